// The producer pool: queue order, cancels, results per half, thread counts
// and a clean end even with a full response ring.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "ImageProducerTestSupport.h"
#include "fileinf/FileTypes.h"
#include "ImagingTestSupport.h"
#include "imaging/PixelBuffer.h"
#include "imaging/ImageProducerPool.h"

using namespace Image;
using namespace ImagingTest;

namespace {

// Leaves the thumbnail size at its default, so only the preview half is asked for. The default
// priority of 1 leaves 0 free for a request that has to overtake the others.
ImageRequest previewRequest(const std::string& path, int32_t priority = 1) {
    ImageRequest request;
    request.path = path;
    request.type = ftNEF;
    request.previewWidth = 16;
    request.previewHeight = 16;
    request.priority = priority;
    return request;
}

// Empties the pool on every round, so it can return more than `count` responses. The result of
// `pumpUntil` is dropped, and a wait that runs out gives a shorter list. Callers therefore check
// the size before they index.
std::vector<std::unique_ptr<ImageResponse>> collect(ImageProducerPool& pool, size_t count) {
    std::vector<std::unique_ptr<ImageResponse>> responses;
    pumpUntil(
        [&] {
            while (auto response = pool.takeResponse()) responses.push_back(std::move(response));
        },
        [&] { return responses.size() >= count; });
    return responses;
}

}  // namespace

TEST(ImageProducerPoolTest, SmallerKeysFirstThenSubmissionOrder) {
    PictureProgram program;
    ImageProducerPool pool(program.program());
    pool.setThreadCount(1);
    pool.submit(previewRequest(program.input("8x8-slow")));
    // Without this pause the request with key 0 could be queued before the single thread has taken
    // the slow one, and would then come out first.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the producer holds it
    pool.submit(previewRequest(program.input("8x8-a")));
    pool.submit(previewRequest(program.input("8x8-b")));
    // Submitted last, but key 0 is below the 1 of a and b, so it is taken first of the three that
    // wait.
    pool.submit(previewRequest(program.input("8x8-c"), 0));
    const auto responses = collect(pool, 4);
    ASSERT_EQ(responses.size(), 4u);
    std::string order;
    // The last letter of each path names its request: w for slow, then c by its key, then a and b
    // in the order they were submitted.
    for (const auto& response : responses) order += response->request->path.substr(response->request->path.size() - 1);
    EXPECT_EQ(order, "wcab");
    for (const auto& response : responses) {
        EXPECT_EQ(response->previewResult, Success);
        ASSERT_TRUE(response->preview);
        EXPECT_EQ(response->preview->getWidth(), 8u);  // never enlarged
        // A half that was not asked for reports Success with a null picture, so callers have to
        // test the pointer as well as the result.
        EXPECT_EQ(response->thumbnailResult, Success);
        EXPECT_FALSE(response->thumbnail);
    }
}

TEST(ImageProducerPoolTest, CancelledRequests) {
    PictureProgram program;
    ImageProducerPool pool(program.program());
    pool.setThreadCount(1);
    ImageRequest both = previewRequest(program.input("64x64-slow"));
    // Both halves are asked for so that the cancel has to show up in both results.
    both.thumbnailWidth = both.thumbnailHeight = 8;
    // `submit` hands back the pool's own request, which serves as the handle for `cancel`. The
    // response later carries this same object, so the pointers can be compared. The `queued`
    // pointer is dead once it has been cancelled.
    ImageRequest* held = pool.submit(both);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ImageRequest* queued = pool.submit(previewRequest(program.input("8x8-queued")));
    pool.cancel(queued);  // freed at once: no response
    pool.cancel(held);    // the producer finishes the decode, then answers Canceled
    const auto responses = collect(pool, 1);
    // Gives a second response time to turn up, so that the empty `takeResponse` below means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(pool.takeResponse());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]->request.get(), held);
    EXPECT_TRUE(responses[0]->request->canceled.load());
    EXPECT_EQ(responses[0]->thumbnailResult, Canceled);
    EXPECT_EQ(responses[0]->previewResult, Canceled);
    EXPECT_FALSE(responses[0]->thumbnail);
    // The single run belongs to the held request; the queued one never got as far as the program.
    EXPECT_EQ(program.wholeRuns(), 1u);
}

TEST(ImageProducerPoolTest, ResultsPerHalf) {
    PictureProgram program;
    // `thumbnail` and `preview` are the sides of square boxes, 0 meaning not asked for. An
    // expected width of 0 means no picture. For 1x500, a box of 100 scales by 1/5 and the width of
    // 0.2 is held at 1; a box of 300 would give 0.6, and the preview stays unscaled at width 1.
    struct Case {
        const char* what;
        const char* name;
        int32_t thumbnail, preview;
        EImageParseResult thumbnailResult, previewResult;
        uint32_t thumbnailWidth, previewWidth;
    } cases[] = {
        {"nothing asked", "8x8", 0, 0, Success, Success, 0, 0},
        {"both halves", "400x200", 100, 300, Success, Success, 100, 300},
        {"thumbnail fails: preview not tried", "nopicture", 100, 300, Failed, Canceled, 0, 0},
        {"thin thumbnail keeps one pixel across", "1x500", 100, 300, Success, Success, 1, 1},
        {"preview too thin is delivered unscaled", "1x500", 0, 300, Success, Success, 0, 1},
    };
    ImageProducerPool pool(program.program());
    for (const Case& c : cases) {
        ImageRequest request;
        request.path = program.input(c.name);
        request.type = ftNEF;
        request.thumbnailWidth = request.thumbnailHeight = c.thumbnail;
        request.previewWidth = request.previewHeight = c.preview;
        pool.submit(request);
        // Each response is collected before the next submit, so with several threads it still
        // belongs to the current case.
        const auto responses = collect(pool, 1);
        ASSERT_EQ(responses.size(), 1u) << c.what;
        const ImageResponse& r = *responses[0];
        EXPECT_EQ(r.thumbnailResult, c.thumbnailResult) << c.what;
        EXPECT_EQ(r.previewResult, c.previewResult) << c.what;
        // A missing picture counts as width 0, so one comparison covers both presence and size.
        EXPECT_EQ(r.thumbnail ? r.thumbnail->getWidth() : 0u, c.thumbnailWidth) << c.what;
        EXPECT_EQ(r.preview ? r.preview->getWidth() : 0u, c.previewWidth) << c.what;
    }
}

// A valid 161 x 1 JPEG: its thumbnail for a 160 x 120 box is one row of 160
// pixels, the colours djpeg decodes.
TEST(ImageProducerPoolTest, OneRowJpegGetsAThumbnail) {
    if (!haveProgram("convert") || !haveProgram("djpeg")) GTEST_SKIP() << "ImageMagick or djpeg missing";
    ScratchFolder folder;
    const std::string path = folder / "row.jpg";
    ASSERT_TRUE(makeFixture("convert -size 161x1 gradient:red-blue -quality 95 " + quote(path)));
    Pnm reference;
    ASSERT_TRUE(parsePnm(runCommand("djpeg -ppm " + quote(path)), reference));
    // The sampling below relies on this width to stay inside the reference row.
    ASSERT_EQ(reference.width, 161u);
    ImageProducerPool pool(KX_PIXMORN);
    ImageRequest request;
    request.path = path;
    request.type = 6;  // a JPEG without EXIF
    request.thumbnailWidth = 160;
    request.thumbnailHeight = 120;
    pool.submit(request);
    const auto responses = collect(pool, 1);
    ASSERT_EQ(responses.size(), 1u);
    ASSERT_EQ(responses[0]->thumbnailResult, Success);
    const PixelBuffer& thumbnail = *responses[0]->thumbnail;
    ASSERT_EQ(thumbnail.getWidth(), 160u);
    // Scaling by 160/161 leaves a height of about 0.99, which has to become one row and not zero.
    ASSERT_EQ(thumbnail.getHeight(), 1u);
    for (const uint32_t x : {0u, 80u, 159u}) {
        const uint8_t* got = thumbnail.getRow(0) + 4 * x;
        // Maps a thumbnail column back to the source: 0 to 0, 80 to 80 (from 80.5) and 159 to 159
        // (from 159.99). The reference has three bytes per pixel, the thumbnail four.
        const uint8_t* want = reference.pixels.data() + 3 * size_t(x * 161 / 160);
        // The thumbnail stores blue first and the reference red first, hence `2 - c`. The fourth
        // byte is not compared, and the tolerance of 8 absorbs small differences in decoding and
        // scaling.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[2 - c], want[c], 8) << x << " channel " << c;
    }
}

TEST(ImageProducerPoolTest, LoweringTheCountStopsTheOldestThreads) {
    PictureProgram program;
    ImageProducerPool pool(program.program());
    pool.setThreadCount(3);
    // `setThreadCount` sets the target; the live count is polled while repeated `adjustThreads`
    // calls bring it there.
    EXPECT_TRUE(pumpUntil([&] { pool.adjustThreads(); }, [&] { return pool.getLiveThreadCount() == 3; }));
    pool.setThreadCount(1);
    EXPECT_EQ(pool.getThreadCount(), 1u);
    EXPECT_TRUE(pumpUntil([&] { pool.adjustThreads(); }, [&] { return pool.getLiveThreadCount() == 1; }));
    // Zero leaves one thread as the target, so queued requests still have a producer.
    pool.setThreadCount(0);
    EXPECT_EQ(pool.getThreadCount(), 1u);
}

TEST(ImageProducerPoolTest, DestructionWithAFullRingLeavesNoThread) {
    PictureProgram program;
    // Counted after `program` is built and before the pool exists, so any difference at the end
    // comes from the pool.
    const size_t before = threadCount();
    {
        ImageProducerPool pool(program.program());
        pool.setThreadCount(2);
        ImageRequest nothing;
        nothing.path = program.input("x");
        // No response is ever taken, so the ring fills with 36 requests still to be answered.
        for (int i = 0; i < 100; ++i) pool.submit(nothing);  // more than the 64 slots
        // Lets the producers fill the ring before the destructor runs, which then has to end them
        // although no slot comes free.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(threadCount(), before);
}

TEST(ImageProducerPoolTest, ThreadCountFollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const uint32_t cpus = uint32_t(CPU_COUNT(&saved));
    EXPECT_EQ(countProcessAffinityCpus(), cpus);
    // One CPU is left over for other work when there are several: 8 give 7 producers, while 1
    // still gives 1.
    EXPECT_EQ(defaultProducerThreadCount(), cpus > 1 ? cpus - 1 : 1);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the first CPU from the saved mask, as CPU 0 may not be allowed to this process and the
    // call below would then fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(countProcessAffinityCpus(), 1u);
    EXPECT_EQ(defaultProducerThreadCount(), 1u);
    // Later tests run in the same process, and new threads inherit the mask, so it has to be put
    // back.
    sched_setaffinity(0, sizeof saved, &saved);
}
