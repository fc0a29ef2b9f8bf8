// The image cache: request life cycle, repeated and failed requests,
// withdrawn requests, least-recently-used expiry within 64-bit budgets, and
// delivery on the calling thread only.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ImageProducerTestSupport.h"
#include "fileinf/FileTypes.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageCacheEventHandler.h"
#include "testsupport/LogCapture.h"

using namespace Image;
using namespace ImagingTest;

namespace {

// Notes the callbacks in the order they come. The image pointer is kept as handed over, without
// copying the picture, so a test must read through it while the cache still holds that image.
struct Recorder : ImageCacheEventHandler {
    struct Ready {
        std::string name;
        EImageParseResult result;
        const PixelBuffer* image;
    };
    std::vector<Ready> ready;
    std::vector<std::string> expired;
    // One entry per callback of either kind, so that a test can check on which thread the cache
    // delivered.
    std::vector<std::thread::id> threads;
    void handleImageReady(ImageCache*, const std::string& name, EImageParseResult result,
                          const PixelBuffer* image) override {
        ready.push_back({name, result, image});
        threads.push_back(std::this_thread::get_id());
    }
    void handleImageExpired(ImageCache*, const std::string& name) override {
        expired.push_back(name);
        threads.push_back(std::this_thread::get_id());
    }
    size_t count(EImageParseResult result) const {
        size_t n = 0;
        for (const Ready& r : ready) n += r.result == result;
        return n;
    }
};

// A thumbnail cache of 512 x 512 boxes: a 512 x 512 picture is 1 MiB.
struct CacheFixture : ::testing::Test {
    LogCapture log;  // outlives the cache, whose producers log
    PictureProgram program;
    // Declared before the cache and so destroyed after it: the handler pointer stays valid for as
    // long as the cache exists.
    Recorder recorder;
    ImageCache cache{program.program(), 512, 512, true};
    CacheFixture() { cache.setEventHandler(&recorder); }
    void add(const std::string& name, const std::string& file) { cache.addImage(name, program.input(file), ftNEF); }
    // Delivery happens inside handleImageData, so waiting means calling it again and again on the
    // test's own thread. The qualified name is needed because this method hides the helper of the
    // same name.
    bool pumpUntil(const std::function<bool()>& done) {
        return ImagingTest::pumpUntil([&] { cache.handleImageData(); }, done);
    }
};

}  // namespace

TEST_F(CacheFixture, AskingTwiceWhileDecodingMakesOneRequest) {
    add("a", "512x512-slow");
    cache.requestImageData("a");
    cache.requestImageData("a");
    // A single pump must bring just the Canceled answer to the repeated request. This counts on
    // the slow picture not being finished yet; its Success comes as the second entry below.
    cache.handleImageData();
    ASSERT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(recorder.ready[0].result, Canceled);
    EXPECT_EQ(recorder.ready[0].image, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return recorder.ready.size() == 2; }));
    EXPECT_EQ(recorder.ready[1].result, Success);
    ASSERT_NE(recorder.ready[1].image, nullptr);
    EXPECT_EQ(recorder.ready[1].image->getWidth(), 512u);
    EXPECT_EQ(cache.getUsedBytes(), 512u * 512 * 4);
    EXPECT_EQ(program.wholeRuns(), 1u);
    for (std::thread::id id : recorder.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// A file that is not whole is shown from its own picture data: its embedded
// preview (which would look whole) is never asked for, also when it was
// known before it was marked so; a whole one's thumbnail starts with it.
TEST_F(CacheFixture, AnImageOfItsOwnDataOnlyNeverAsksForTheEmbeddedPreview) {
    cache.addImage("partial", program.input("64x48-partial"), ftNEF, true);
    add("whole", "64x48-whole");
    add("later", "64x48-later");
    // The second call for a known name must still take over the flag, although the item exists
    // already.
    cache.addImage("later", program.input("64x48-later"), ftNEF, true);
    for (const char* name : {"partial", "later"}) cache.requestImageData(name);
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == 2; }));
    EXPECT_EQ(program.embeddedRuns(), 0u);
    EXPECT_EQ(program.wholeRuns(), 2u);
    cache.requestImageData("whole");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == 3; }));
    EXPECT_EQ(program.embeddedRuns(), 1u) << "a whole file's thumbnail starts with its embedded preview";
}

TEST_F(CacheFixture, FailedItemIsNotDecodedAgain) {
    add("bad", "nopicture");
    cache.requestImageData("bad");
    ASSERT_TRUE(pumpUntil([&] { return recorder.ready.size() == 1; }));
    // Each further request is answered Failed from the remembered result: three failures are
    // reported, yet the program ran once.
    cache.requestImageData("bad");
    cache.handleImageData();
    cache.requestImageData("bad");
    cache.handleImageData();
    EXPECT_EQ(recorder.count(Failed), 3u);
    EXPECT_EQ(program.wholeRuns(), 1u);
}

TEST_F(CacheFixture, LeastRecentlyUsedExpiresFirst) {
    // Room for four pictures of 1 MiB, so the fifth one pushes out exactly one.
    cache.setCacheSizeMB(4);
    for (const char* name : {"1", "2", "3", "4", "5"}) add(name, std::string("512x512-") + name);
    // One at a time, so the age order is the request order; "1" is touched
    // after "2" arrived and so outlives it.
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        // Waiting for one more Success than before keeps the decodes strictly one after the other,
        // even with several producers.
        const size_t before = recorder.count(Success);
        cache.requestImageData(name);
        ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == before + 1; })) << name;
        // From oldest to newest the order becomes 2, 1, then 3 and 4 fill the 4 MiB; picture 5
        // makes it 5 MiB and "2" has to go.
        if (std::string(name) == "2") cache.touch("1");
    }
    EXPECT_EQ(recorder.expired, std::vector<std::string>{"2"});
    EXPECT_EQ(cache.getItemsWithImages(), 4u);
    EXPECT_EQ(cache.getUsedBytes(), 4u << 20);
    EXPECT_TRUE(log.contains("Expiring 2 image data - 4 items left"));
    // An expired item decodes again on request.
    cache.requestImageData("2");
    // Five first decodes and one repeat make six runs.
    EXPECT_TRUE(pumpUntil([&] { return program.wholeRuns() == 6; }));
}

TEST_F(CacheFixture, BudgetsAreSixtyFourBit) {
    // A size of 0 does not switch the cache off; it reads back as 4.
    cache.setCacheSizeMB(0);
    EXPECT_EQ(cache.getCacheSizeMB(), 4u);
    // 4096 MiB shifted to bytes in 32 bits would be 0 and expire everything.
    cache.setCacheSizeMB(4096);
    add("a", "512x512");
    cache.requestImageData("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == 1; }));
    EXPECT_TRUE(recorder.expired.empty());
    EXPECT_EQ(cache.getUsedMB(), 1u);
}

TEST_F(CacheFixture, WithdrawnRequestIsDroppedAndAskedAgain) {
    add("a", "64x64-slow");
    cache.requestImageData("a");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a producer holds it
    cache.cancelImageData("a");
    // A withdrawn picture causes no callback, so the log line is the one sign that its late result
    // arrived and was dropped.
    ASSERT_TRUE(pumpUntil([&] { return log.contains("No pending request for " + program.input("64x64-slow")); }));
    EXPECT_TRUE(recorder.ready.empty());
    EXPECT_EQ(cache.getUsedBytes(), 0u);
    cache.requestImageData("a");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == 1; }));
    // The withdrawn decode counts as a run too: nothing of it was kept, so the new request had to
    // start the program again.
    EXPECT_EQ(program.wholeRuns(), 2u);
}

TEST_F(CacheFixture, RemoveGivesBackTheImageBytes) {
    add("a", "100x50");
    add("b", "512x512");
    cache.requestImageData("a");
    cache.requestImageData("b");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(Success) == 2; }));
    // Taken while both pictures are held; removing the smaller one must give back 100 * 50 * 4 =
    // 20000 bytes.
    const uint64_t used = cache.getUsedBytes();
    cache.removeImage("a");
    EXPECT_EQ(cache.getUsedBytes(), used - 100u * 50 * 4);
    EXPECT_EQ(cache.findItem("a"), nullptr);
    // Unknown names change nothing.
    cache.removeImage("a");
    cache.requestImageData("zzz");
    cache.touch("zzz");
    cache.handleImageData();
    EXPECT_EQ(recorder.ready.size(), 2u);
}

TEST(ImageCacheTest, UpdatingAnUnknownNameListsTheKnownOnes) {
    LogCapture log;
    PictureProgram program;
    ImageCache cache(program.program(), 64, 64, false);
    cache.addImage("known", "/x", ftNEF);
    // Adding a known name again keeps the first path; a new path has to go through updateFilePath.
    cache.addImage("known", "/other", ftNEF);  // no change
    EXPECT_EQ(cache.findItem("known")->path, "/x");
    cache.updateFilePath("known", "/y");
    EXPECT_EQ(cache.findItem("known")->path, "/y");
    cache.updateFilePath("ghost", "/z");
    EXPECT_TRUE(log.contains(Log::llError, "Could not find ghost in ItemsByName"));
    EXPECT_TRUE(log.contains(Log::llNotice, "known"));
}

TEST(ImageCacheTest, DestructionLeavesNoThread) {
    PictureProgram program;
    // Counted before the cache exists, to be compared after the inner scope has run its
    // destructor.
    const size_t before = threadCount();
    {
        ImageCache cache(program.program(), 64, 64, true);
        cache.getPool().setThreadCount(3);
        for (int i = 0; i < 10; ++i) {
            cache.addImage(std::to_string(i), program.input("300x300-slow"), ftNEF);
            cache.requestImageData(std::to_string(i));
        }
        // Gives the three producers time to start, so that the destructor meets running decodes as
        // well as requests still queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(threadCount(), before);
}
