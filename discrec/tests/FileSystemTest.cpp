/*
 * Builds ISO images from scratch files, writes them to libburn pseudo-drives whose media are plain
 * files, and compares the outcome with what 7-Zip and xorriso read back. The usual path is
 * driveFor, then the image's capacity taken from that drive, addFile, createResultImage and
 * Device::write. Capacity is guarded twice, when a file is added and again when the result meets
 * the loaded medium, and the tests provoke both refusals. Source files must stay unchanged until
 * the write, because a change after adding shows up only there.
 */
#include "discrec/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "DiscTestSupport.h"
#include "discrec/LibburnBackend.h"
#include "discrec/Recorder.h"
#include "discrec/ResultImage.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TmpfsMount.h"

namespace {

using namespace DiscRec;

// A pseudo-drive writing `mediumPath`, found through its own manager.
class ImageTest : public ::testing::Test {
protected:
    // Puts "stdio:" in front of the path, registers that address as a pseudo-drive and only then
    // rescans, so that the lookup can find it. The manager owns the device, and a later rescan
    // replaces its objects, so the reference is good only until then.
    Device& driveFor(const std::string& mediumPath, int kilobytesPerSecond = 0) {
        address = "stdio:" + mediumPath;
        drives = std::make_unique<DiscTest::PseudoDrives>(std::vector<std::string>{address}, kilobytesPerSecond);
        manager.rescanDevices();
        Device* device = manager.findDevice(address);
        EXPECT_NE(device, nullptr);
        return *device;
    }

    // Members are destroyed in reverse order: the manager goes first, then the pseudo-drives, and
    // last the folders that hold their media and sources.
    ScratchFolder sources;
    ScratchFolder media;
    std::string address;
    std::unique_ptr<DiscTest::PseudoDrives> drives;
    Manager manager{LibburnBackend::instance()};
};

TEST_F(ImageTest, NestedAndReusedFoldersReadBackWithSevenZipAndXorriso) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    const std::string iso = media / "disc.iso";
    Device& drive = driveFor(iso);
    // The set mixes a backslash path with a slash path into the same folder, a nested chain of
    // folders, a name with a space, an empty file and a one-byte file. 4096 bytes fill two
    // 2048-byte blocks exactly, while 5000 leave a third partly used.
    struct Entry {
        std::string imagePath;
        size_t bytes;
    } entries[] = {
        {"top.bin", 70000},   {"a\\b/one.bin", 5000}, {"a/b/two.bin", 123457},
        {"a/three.bin", 1},   {"empty.bin", 0},       {"c/d/e/deep name.jpg", 4096},
    };
    FileSystem image;
    ASSERT_EQ(image.chooseImageDefaults(drive), resOK);
    std::map<std::string, std::string> expected;
    for (const Entry& entry : entries) {
        // The map grows by one per entry, so its size numbers the sources src/0 to src/5. Source
        // names thus share nothing with the image paths, and a mix-up of the two would show.
        const std::string source = DiscTest::makeFile(sources, "src/" + std::to_string(expected.size()), entry.bytes);
        ASSERT_EQ(image.addFile(source, entry.imagePath), resOK) << entry.imagePath;
        // The readers list paths with forward slashes, so the expected key for a\b/one.bin is
        // a/b/one.bin.
        std::string onDisc = entry.imagePath;
        std::replace(onDisc.begin(), onDisc.end(), '\\', '/');
        expected[onDisc] = DiscTest::md5Of(source);
    }
    // Folders a, a/b, c, c/d, c/d/e: each made once.
    EXPECT_EQ(image.getItemCount(), 5u + 6u);

    std::unique_ptr<ResultImage> result;
    ASSERT_EQ(image.createResultImage(result), resOK);
    DiscTest::EventLog events;
    ASSERT_EQ(drive.write(*result, &events), resOK);
    // The file on the medium must hold as many whole blocks as the result announced before the
    // write.
    EXPECT_EQ(std::filesystem::file_size(iso) / 2048, result->getTotalBlocks());

    // Comparing whole maps catches a missing file, an extra one and altered contents alike.
    EXPECT_EQ(DiscTest::filesBy7zip(iso), expected);
    // The xorriso listing gives names without digests, so this second reader checks the folder
    // tree only.
    std::set<std::string> names;
    for (const auto& [name, digest] : expected) names.insert(name);
    EXPECT_EQ(DiscTest::filesByXorriso(iso), names);

    // Must stop the test here when the log is empty, since back() below needs at least one event.
    ASSERT_FALSE(events.events().empty());
    for (const RecordingEvent& event : events.events()) {
        EXPECT_GE(event.fraction, 0.0f);
        EXPECT_LE(event.fraction, 1.0f);
    }
    EXPECT_EQ(events.events().back().action, waCompleted);
}

// A pseudo-drive held to a write speed writes as a recorder does: the progress
// passes through the track instead of jumping to its end.
TEST_F(ImageTest, PseudoDriveAtAWriteSpeedReportsProgressOnTheWay) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    const std::string iso = media / "slow.iso";
    // 2 MiB at 4000 kB/s takes about half a second, long enough for several reports from the
    // middle of the track.
    Device& drive = driveFor(iso, 4000);
    FileSystem image;
    ASSERT_EQ(image.chooseImageDefaults(drive), resOK);
    const std::string source = DiscTest::makeFile(sources, "payload.bin", 2 << 20);
    ASSERT_EQ(image.addFile(source, "payload.bin"), resOK);
    std::unique_ptr<ResultImage> result;
    ASSERT_EQ(image.createResultImage(result), resOK);
    DiscTest::EventLog events;
    ASSERT_EQ(drive.write(*result, &events), resOK);
    std::vector<float> between;
    // The margins of 5% at both ends leave out reports of the start and the end, so a jump from 0
    // to 1 yields an empty list.
    for (const RecordingEvent& event : events.events())
        if (event.action == waWriting && event.fraction > 0.05f && event.fraction < 0.95f) between.push_back(event.fraction);
    EXPECT_GE(between.size(), 3u);
    // Equal neighbours pass; a fraction that goes back does not.
    EXPECT_TRUE(std::is_sorted(between.begin(), between.end()));
    EXPECT_EQ(DiscTest::filesBy7zip(iso), (std::map<std::string, std::string>{{"payload.bin", DiscTest::md5Of(source)}}));
}

TEST_F(ImageTest, ExactFitOnASmallMediumIsWrittenAndOneBlockMoreIsRefused) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    // A mount of 1 MiB holds at most 512 blocks of 2048 bytes, so the drive's free space is a real
    // limit that a small file can reach.
    TmpfsMount small(1 << 20);
    if (!small.isMounted()) GTEST_SKIP() << "tmpfs needs root";
    const std::string iso = small.path() + "/disc.iso";
    Device& drive = driveFor(iso);
    const int64_t freeBlocks = drive.getFreeSectorCount();
    // Keeps the subtraction below positive; a negative block count would turn into a huge number
    // when multiplied as unsigned.
    ASSERT_GT(freeBlocks, FileSystem::kBaseBlocks + 8);
    const uint64_t fitting =
        (freeBlocks - FileSystem::kBaseBlocks - FileSystem::kFileBlocks) * uint64_t{2048};

    {
        LogCapture log;
        FileSystem image;
        ASSERT_EQ(image.chooseImageDefaults(drive), resOK);
        // One byte beyond a whole number of blocks needs a further block, which makes this the
        // smallest file that must be refused.
        const std::string tooBig = DiscTest::makeFile(sources, "big", fitting + 1);
        EXPECT_EQ(image.addFile(tooBig, "big"), resOutOfSpace);
        EXPECT_TRUE(log.contains(Log::llDebug, "Not adding " + tooBig));
        // A refused file leaves no item behind.
        EXPECT_EQ(image.getItemCount(), 0u);
    }

    FileSystem image;
    ASSERT_EQ(image.chooseImageDefaults(drive), resOK);
    const std::string exact = DiscTest::makeFile(sources, "exact", fitting);
    ASSERT_EQ(image.addFile(exact, "exact"), resOK);
    // Zero free blocks shows that the fixed blocks, the file's own record and its data add up to
    // the medium exactly.
    EXPECT_EQ(image.getFreeMediaBlocks(), 0u);
    // Nothing more fits, not even an empty file's record.
    EXPECT_EQ(image.addFile(DiscTest::makeFile(sources, "zero", 0), "zero"), resOutOfSpace);

    std::unique_ptr<ResultImage> result;
    ASSERT_EQ(image.createResultImage(result), resOK);
    // The finished image may come out smaller than the sum kept while adding, but it must not be
    // larger than the medium.
    EXPECT_LE(result->getTotalBlocks(), freeBlocks);
    ASSERT_EQ(drive.write(*result, nullptr), resOK);
    EXPECT_EQ(DiscTest::filesBy7zip(iso), (std::map<std::string, std::string>{{"exact", DiscTest::md5Of(exact)}}));
    EXPECT_EQ(DiscTest::filesByXorriso(iso), std::set<std::string>{"exact"});
}

TEST_F(ImageTest, OverfullImageIsRefusedBeforeWritingAndAFailedWriteIsAFailure) {
    TmpfsMount small(1 << 20);
    if (!small.isMounted()) GTEST_SKIP() << "tmpfs needs root";
    const std::string iso = small.path() + "/disc.iso";
    Device& drive = driveFor(iso);

    // Built for a larger medium than the one loaded.
    FileSystem image;
    // The capacity is set by hand instead of being taken from the drive, so addFile accepts 2 MiB,
    // which is 1024 data blocks against the 512 at most on the mount.
    ASSERT_EQ(image.setMediaBlocks(100000), resOK);
    ASSERT_EQ(image.addFile(DiscTest::makeFile(sources, "large", 2 << 20), "large"), resOK);
    std::unique_ptr<ResultImage> result;
    ASSERT_EQ(image.createResultImage(result), resOK);
    ASSERT_GT(result->getTotalBlocks(), drive.getFreeSectorCount());

    // Device::write compares the result with the loaded medium first and refuses before a byte is
    // written.
    EXPECT_EQ(drive.write(*result, nullptr), resOutOfSpace);
    // A missing file and an empty one both pass. The exists test has to come first, because
    // file_size throws for a path that is not there.
    EXPECT_FALSE(std::filesystem::exists(iso) && std::filesystem::file_size(iso) > 0);

    // The library itself does not refuse it: the write runs into the full
    // medium, which must come back as a failure.
    EXPECT_NE(LibburnBackend::instance().write(address, *result, nullptr), resOK);
}

TEST_F(ImageTest, SourceChangedOrGoneAfterAddingFailsTheWrite) {
    const std::string iso = media / "disc.iso";
    Device& drive = driveFor(iso);
    // Both rounds use the same drive, and makeFile lays the source down again after the first
    // round has changed it.
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "changed");
        FileSystem image;
        ASSERT_EQ(image.chooseImageDefaults(drive), resOK);
        const std::string source = DiscTest::makeFile(sources, "victim", 10000);
        ASSERT_EQ(image.addFile(source, "victim"), resOK);
        if (remove) {
            std::filesystem::remove(source);
        } else {
            // The temporary stream is closed at the end of the statement, so the file has grown
            // from 10000 to 10004 bytes before the write begins.
            std::ofstream(source, std::ios::app) << "more";
        }
        std::unique_ptr<ResultImage> result;
        // Building the result still succeeds with the source changed or gone; the contents are
        // needed only at the write.
        ASSERT_EQ(image.createResultImage(result), resOK);
        const ResultCode written = drive.write(*result, nullptr);
        // A source that no longer exists and one whose size differs from the time of adding give
        // different codes.
        EXPECT_EQ(written, remove ? resNotFound : resIOError);
    }
}

TEST_F(ImageTest, RefusedAdditions) {
    FileSystem image;
    ASSERT_EQ(image.setMediaBlocks(10000), resOK);
    const std::string file = DiscTest::makeFile(sources, "file", 100);
    // Adds two items, the folder dir and the file in it, which the cases below collide with.
    ASSERT_EQ(image.addFile(file, "dir/file"), resOK);
    struct Case {
        std::string source;
        std::string imagePath;
        ResultCode expected;
    } cases[] = {
        {file, "", resInvalidParameter},
        {file, "x//y", resInvalidParameter},
        {file, "dir/", resInvalidParameter},
        {sources / "missing", "missing", resNotFound},
        {sources.path(), "folder", resInvalidParameter},  // not a regular file
        {file, "dir/file/below", resInvalidParameter},    // a piece names a file
        {file, "dir/file", resAlreadyExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imagePath);
        EXPECT_EQ(image.addFile(c.source, c.imagePath), c.expected);
    }
    // Still the folder and the file from the start: a refused path such as x//y must not leave a
    // folder x behind.
    EXPECT_EQ(image.getItemCount(), 2u);
    // The capacity is fixed once the image holds items, since what was added has been measured
    // against it.
    EXPECT_EQ(image.setMediaBlocks(5), resNotEmpty);
}

}  // namespace
