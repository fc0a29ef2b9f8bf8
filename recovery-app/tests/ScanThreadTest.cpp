/*
 * Runs real scans over a small made-up medium and checks the events, work files and figures that
 * come out. The fixture builds the image, one work location and an engine that knows the image; a
 * test then constructs a scan thread, which starts scanning at once, and moves its queued events
 * into a list shared with the checking helpers. A find shows up first as a recoverable event and
 * later as a completed or canceled one naming the same work file. Completed events own their open
 * work file, so clearing the list also deletes files. Two tests skip scanning and call the
 * thread's handlers directly.
 */
#include "recovery-app/ScanThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "engine/Kestrix.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "FreeSpaceOverride.h"
#include "recovery-app/WorkDirectories.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/RefusingVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector rather than an error, so callers see it as a
// content mismatch.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A raw image of filler no signature matches (each 512-byte block starts with
// "KXF!", random bytes follow) holding three JPEGs on block boundaries, and one
// work location in the scratch folder.
class ScanThreadTest : public ::testing::Test {
protected:
    // The order matters: markers go over the random filler, the JPEGs go over the markers, and the
    // image is on disk before the engine is told of it.
    void SetUp() override {
        std::vector<uint8_t> medium(2 << 20);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (auto& byte : medium) {
            // A xorshift generator with a fixed start value, so the filler is the same in each
            // run. The state must not start at zero, since it would then stay zero.
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            byte = uint8_t(state);
        }
        for (size_t block = 0; block < medium.size(); block += 512)
            std::copy_n("KXF!", 4, medium.begin() + block);
        // Byte offsets 65536, 524288 and 1049088, which are blocks 128, 1024 and 2049 of 4096. The
        // tests count on three finds, and the damaged-photo test overwrites the one at 512 KiB.
        const uint64_t offsets[] = {64 << 10, 512 << 10, (1 << 20) + 512};
        for (uint32_t i = 0; i < 3; ++i) {
            TestSupport::JpegOptions options;
            options.width = 160 + 16 * i;
            options.height = 120;
            options.seed = i + 1;
            m_jpegs.push_back(TestSupport::makeJpeg(options));
            std::copy(m_jpegs.back().begin(), m_jpegs.back().end(), medium.begin() + offsets[i]);
        }
        m_image = m_scratch / "medium.img";
        std::ofstream(m_image, std::ios::binary).write(reinterpret_cast<const char*>(medium.data()), medium.size());

        m_dirs.setScratchName("KXScratch");
        // The location loaded next names this same mount in its first field, so the two strings
        // have to change together.
        m_dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/kxtest-w"}}});
        m_dirs.load("/kxtest-w|" + (m_scratch / "w") + "|true|1");
        m_dirs.prepareForScan();

        m_engine = KX::Kestrix::create();
        // Adding the image is followed by a refresh and a lookup, so a setup that failed to
        // register it stops here instead of appearing later as a scan ending in resNotFound.
        ASSERT_EQ(resOK, m_engine->addImageFile(m_image));
        ASSERT_EQ(resOK, m_engine->refreshSources());
        ASSERT_TRUE(m_engine->findImage(m_image.c_str())) << m_engine->getImageCount();
    }

    // Pops until the thread has ended and the ring is empty, or `until` holds.
    template <class Until>
    void drain(KXApp::ScanThread& thread, Until until) {
        // The condition is tested before each pop, so events still queued when it holds stay in
        // the ring.
        for (;;) {
            if (until()) return;
            auto event = thread.popEvent(20);
            if (event) {
                // The thread may queue its last events between the empty pop and the isRunning()
                // check. Once it is known to have ended nothing more can arrive, so this second
                // round empties the ring for good.
                m_events.push_back(std::move(event));
            } else if (!thread.isRunning()) {
                while ((event = thread.popEvent(0))) m_events.push_back(std::move(event));
                return;
            }
        }
    }
    void drain(KXApp::ScanThread& thread) {
        drain(thread, [] { return false; });
    }

    // Every find: one recoverable event, later one completed event of the same
    // work file holding the identified, open file with one planted JPEG.
    void expectEveryFindCompleted() {
        // Counts the events per work file: the recoverable one must find 0 and the completed one
        // 1. A completed event without a predecessor finds 0 and a repeated one finds 2, so both
        // fail.
        std::map<std::string, int> recoverable;
        std::vector<bool> seen(m_jpegs.size());
        for (auto& event : m_events) {
            if (event->getKind() == KXApp::ScanThreadEvent::kindRecoverableContent) {
                auto* r = static_cast<KXApp::ScanThreadEventFileRecoverableContent*>(event.get());
                EXPECT_TRUE(WorkDirectories::isWorkFileName(Files::getFileName(r->getWorkFilePath())));
                EXPECT_EQ(m_dirs.getMadeWorkFolder(m_dirs.at(0)), Files::getDirectory(r->getWorkFilePath()));
                EXPECT_EQ(0, recoverable[r->getWorkFilePath()]++);
                continue;
            }
            // Any other kind, such as a canceled find, ends the check here. An ASSERT leaves only
            // this helper; the calling test carries on.
            ASSERT_EQ(KXApp::ScanThreadEvent::kindCompleted, event->getKind());
            auto* c = static_cast<KXApp::ScanThreadEventFileRecoveryCompleted*>(event.get());
            EXPECT_EQ(1, recoverable[c->getWorkFilePath()]++) << c->getWorkFilePath();
            ASSERT_TRUE(c->getFile());
            ASSERT_TRUE(c->getFileInfo());
            const uint32_t type = c->getFileInfo()->getFileType();
            EXPECT_TRUE(type == ftJFIFJPEG || type == ftGenericJPEG) << type;
            const std::vector<uint8_t> bytes = readAll(c->getWorkFilePath());
            // Only the beginning is compared, so a recovered file may be longer than the planted
            // JPEG. A JPEG that no file starts with is reported after the loop.
            for (size_t i = 0; i < m_jpegs.size(); ++i)
                if (bytes.size() >= m_jpegs[i].size() && std::equal(m_jpegs[i].begin(), m_jpegs[i].end(), bytes.begin()))
                    seen[i] = true;
        }
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "JPEG " << i;
    }

    size_t countKind(int32_t kind) const {
        size_t n = 0;
        for (const auto& event : m_events) n += event->getKind() == kind;
        return n;
    }

    // There is no timeout. A condition that waits for a state of the thread must also accept that
    // the thread has ended, or a failed scan would hang the test.
    static void waitUntil(const std::function<bool()>& condition) {
        while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Declared first and so destroyed last: the events go before it, and they may still delete
    // work files inside this folder.
    ScratchFolder m_scratch;
    std::string m_image;
    std::vector<std::vector<uint8_t>> m_jpegs;
    WorkDirectories m_dirs;
    std::unique_ptr<KX::Kestrix> m_engine;
    std::vector<std::unique_ptr<KXApp::ScanThreadEvent>> m_events;
};

// Three planted JPEGs give three events of each kind. The last block read is 2 MiB / 512 = 4096,
// one past the last block's index, 4095.
TEST_F(ScanThreadTest, EveryFindBecomesARecoverableThenACompletedEvent) {
    FreeSpaceOverride space;
    KXApp::ScanThread thread(*m_engine, m_image, m_dirs);
    drain(thread);
    EXPECT_EQ(resOK, thread.getResult());
    EXPECT_EQ(3u, countKind(KXApp::ScanThreadEvent::kindRecoverableContent));
    EXPECT_EQ(3u, countKind(KXApp::ScanThreadEvent::kindCompleted));
    expectEveryFindCompleted();
    EXPECT_FLOAT_EQ(1.0f, thread.getProgress());
    EXPECT_EQ(uint64_t(2 << 20) / 512, thread.getLastBlockRead());
    EXPECT_EQ(0u, thread.getErrorBlockCount());
    EXPECT_EQ(thread.getUnreadableAreas(), KXApp::UnreadableAreaTally{});
    EXPECT_FALSE(thread.isPaused());
}

// The end hook is the run's last step: by then every event of the scan is
// in the ring, completed finds identified, though nobody popped one.
TEST_F(ScanThreadTest, EndHookRunsOnceWithEveryEventQueued) {
    // Declared before the thread, as is the counter the hook refers to, so both outlive it even
    // when an assertion leaves the test early.
    FreeSpaceOverride space;
    std::atomic<int> calls{0};
    KXApp::ScanThread thread(*m_engine, m_image, m_dirs, [&calls] { ++calls; });
    waitUntil([&] { return !thread.isRunning(); });
    EXPECT_TRUE(thread.isEnding());
    EXPECT_EQ(1, calls.load());
    // Three recoverable and three completed events, all held in the ring without anyone popping.
    // Draining after the thread has ended must still deliver them.
    EXPECT_EQ(6u, thread.getQueuedEventCount());
    drain(thread);
    EXPECT_EQ(6u, m_events.size());
    expectEveryFindCompleted();
}

TEST_F(ScanThreadTest, CompletedEventDestroyedWithItsFileDeletesTheWorkFile) {
    FreeSpaceOverride space;
    {
        KXApp::ScanThread thread(*m_engine, m_image, m_dirs);
        drain(thread);
    }
    std::vector<std::string> kept, dropped;
    for (auto& event : m_events) {
        if (event->getKind() != KXApp::ScanThreadEvent::kindCompleted) continue;
        auto* c = static_cast<KXApp::ScanThreadEventFileRecoveryCompleted*>(event.get());
        if (kept.empty()) {
            kept.push_back(c->getWorkFilePath());
            // Taking the file out of the event passes on its ownership, so destroying the event
            // later leaves this work file on disk. The other two events keep theirs.
            auto file = c->takeFile();
            file->close();
        } else {
            dropped.push_back(c->getWorkFilePath());
        }
    }
    ASSERT_EQ(1u, kept.size());
    ASSERT_EQ(2u, dropped.size());
    for (const auto& path : dropped) ASSERT_TRUE(fs::exists(path));
    m_events.clear();
    EXPECT_TRUE(fs::exists(kept[0]));
    for (const auto& path : dropped) EXPECT_FALSE(fs::exists(path));
}

// A work folder whose volume fails the close (as a full network or FUSE
// volume may): what its work files hold is not known, so no find completes
// and no work file is left.
TEST_F(ScanThreadTest, AWorkFileWhoseCloseFailsIsNoFind) {
    const RefusingVolume volume("fail-close", m_scratch / "kept", m_scratch / "failing");
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    // Replaces the fixture's work location by the failing volume. Preparing again is needed so
    // that the work folder is made there before the scan starts.
    m_dirs.load("/kxtest-w|" + volume.path() + "|true|1");
    m_dirs.prepareForScan();
    FreeSpaceOverride space;
    {
        KXApp::ScanThread thread(*m_engine, m_image, m_dirs);
        drain(thread);
        EXPECT_EQ(resOK, thread.getResult());
    }
    // A find is announced before its file is closed, so the three recoverable events still come;
    // the failed close then turns each into a canceled one. Folders may remain on the volume, but
    // no regular file.
    EXPECT_EQ(3u, countKind(KXApp::ScanThreadEvent::kindRecoverableContent));
    EXPECT_EQ(3u, countKind(KXApp::ScanThreadEvent::kindCanceled));
    EXPECT_EQ(0u, countKind(KXApp::ScanThreadEvent::kindCompleted));
    for (const auto& entry : fs::recursive_directory_iterator(volume.path()))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

// A photo with 4 KiB the medium cannot give (served through FUSE, read as an
// image file and through a loop device, where the system's cache fails a
// whole window around them) is kept, told as damaged with exactly its
// unreadable blocks; its work file holds the photo with zeros there alone.
// The other finds stay whole.
TEST_F(ScanThreadTest, AFindOverUnreadableBlocksIsKeptAsDamaged) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    TestSupport::JpegOptions options;
    options.width = 640;
    options.height = 480;
    options.quality = 95;
    const std::vector<uint8_t> photo = TestSupport::makeJpeg(options);
    // The offset of the fixture's second JPEG, which this larger photo replaces. That leaves one
    // damaged find and two whole ones.
    constexpr uint64_t kPhotoAt = 512 << 10;
    constexpr uint64_t kHoleAt = 16 << 10;  // in the middle of a 32 KiB window
    constexpr uint64_t kHoleLength = 4096;
    // At least 4 KiB of the photo must follow the hole, so it needs more than 16384 + 4096 + 4096
    // = 24576 bytes. It must also end before 1 MiB to leave the third JPEG, at 1 MiB + 512,
    // intact.
    ASSERT_GT(photo.size(), kHoleAt + kHoleLength + 4096);
    ASSERT_LT(kPhotoAt + photo.size(), uint64_t(1) << 20);
    {
        std::fstream medium(m_image, std::ios::binary | std::ios::in | std::ios::out);
        medium.seekp(std::streamoff(kPhotoAt));
        medium.write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
    }
    // The hole is given in bytes of the whole medium: 524288 + 16384 = 540672, which is block
    // 1056, and 4096 bytes make 8 unreadable blocks.
    UnreadableLoopDevice served(UNREADABLE_IMAGE_FS, m_image, kPhotoAt + kHoleAt, kHoleLength);
    if (served.servedPath().empty()) GTEST_SKIP() << "no FUSE mount here";
    ASSERT_EQ(resOK, m_engine->addImageFile(served.servedPath()));
    ASSERT_EQ(resOK, m_engine->refreshSources());
    std::vector<std::pair<std::string, std::string>> sources = {{"the image file", served.servedPath()}};
    // The cut of five characters drops the leading "/dev/", so "/dev/loop7" gives a source ending
    // in "loop7". Without a loop device the image file case still runs.
    if (!served.node().empty())
        sources.emplace_back("the loop device", "PD:/devices/virtual/block/" + served.node().substr(5));
    else
        std::cout << "loop device case skipped: " << served.skipReason() << std::endl;
    std::vector<uint8_t> expected = photo;
    std::fill_n(expected.begin() + kHoleAt, kHoleLength, 0);
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        // Also deletes the previous source's work files, since their completed events still own
        // them.
        m_events.clear();
        FreeSpaceOverride space;
        {
            KXApp::ScanThread thread(*m_engine, source, m_dirs);
            drain(thread);
            EXPECT_EQ(resOK, thread.getResult());
            EXPECT_EQ(kHoleLength / 512, thread.getErrorBlockCount());
            // One area, of those blocks.
            const KXApp::UnreadableAreaTally areas = thread.getUnreadableAreas();
            EXPECT_EQ(areas.areas, 1u);
            EXPECT_EQ(areas.blocks, kHoleLength / 512);
        }
        size_t damaged = 0;
        size_t whole = 0;
        for (auto& event : m_events) {
            if (event->getKind() != KXApp::ScanThreadEvent::kindCompleted) continue;
            auto* c = static_cast<KXApp::ScanThreadEventFileRecoveryCompleted*>(event.get());
            ASSERT_TRUE(c->getFile());
            const std::vector<uint8_t> bytes = readAll(c->getWorkFilePath());
            if (!c->isDamaged()) {
                ++whole;
                EXPECT_EQ(0u, c->getUnreadableBlocks());
                continue;
            }
            ++damaged;
            EXPECT_EQ(kHoleLength / 512, c->getUnreadableBlocks());
            // Unlike the prefix check of the other tests, this needs the exact length too: nothing
            // may follow the photo, and only the 4096 bytes of the hole may differ from it.
            EXPECT_TRUE(bytes == expected) << "a damaged find of " << bytes.size() << " bytes";
        }
        EXPECT_EQ(1u, damaged);
        EXPECT_EQ(2u, whole);
        EXPECT_EQ(0u, countKind(KXApp::ScanThreadEvent::kindCanceled));
    }
#endif
}

TEST_F(ScanThreadTest, SourceNameThatNamesNothingEndsWithNotFound) {
    KXApp::ScanThread thread(*m_engine, m_scratch / "other.img", m_dirs);
    drain(thread);
    EXPECT_EQ(resNotFound, thread.getResult());
    EXPECT_TRUE(m_events.empty());
}

// An area asked again once the rest was read: the blocks that read leave the
// error count and the areas' tally (only those told unreadable count).
TEST_F(ScanThreadTest, BlocksReadAtTheLaterTryAreNoLongerErrors) {
    KXApp::ScanThread thread(*m_engine, "nothing", m_dirs);
    // The unknown source ends the run, and waiting for that leaves the test as the only caller of
    // the handlers below.
    thread.wait();
    thread.handleUnreadableArea(100, 100, 5000);
    EXPECT_TRUE(thread.handleDefect(100, 28));
    EXPECT_TRUE(thread.handleDefect(300, 4));
    // Of blocks 100 to 199, 101 to 198 stay unreadable. Blocks 100 to 127 had been told as
    // defects, so only block 100 leaves the count: 28 - 1 = 27. Block 199 was not told and takes
    // nothing off. The 4 defects at 300 lie outside the area, and the third tally figure grows to
    // 5000 + 2000.
    thread.handleUnreadableAreaRetried(100, 100, 101, 98, 2000);
    EXPECT_EQ(thread.getErrorBlockCount(), 27u + 4u);
    EXPECT_EQ(thread.getUnreadableAreas(), (KXApp::UnreadableAreaTally{1, 98, 7000}));
    // Nothing is left unreadable, so the remaining 27 errors and the area itself go, while the
    // third figure still adds up to 8000.
    thread.handleUnreadableAreaRetried(101, 98, 199, 0, 1000);
    EXPECT_EQ(thread.getErrorBlockCount(), 4u);
    EXPECT_EQ(thread.getUnreadableAreas(), (KXApp::UnreadableAreaTally{0, 0, 8000}));
}

TEST_F(ScanThreadTest, FiguresOfTheHandlersAreKeptIn64Bits) {
    KXApp::ScanThread thread(*m_engine, "nothing", m_dirs);
    thread.wait();
    // Error blocks past 2^32 must not wrap.
    EXPECT_TRUE(thread.handleDefect(0, 0xFFFFFFFFu));
    // Twice 4294967295 is 8589934590, or 0x1FFFFFFFE; a 32-bit sum would show 0xFFFFFFFE.
    EXPECT_TRUE(thread.handleDefect(0x100000000ull, 0xFFFFFFFFu));
    EXPECT_EQ(0x1FFFFFFFEull, thread.getErrorBlockCount());
    // Start plus count, 0xFFFFFFFF00 + 0x200, gives the block after the last one read.
    EXPECT_TRUE(thread.handleBlocksRead(0xFFFFFFFF00ull, 0x200));
    EXPECT_EQ(0x10000000100ull, thread.getLastBlockRead());
    // A total of 0 must give a progress of 0 rather than a division by zero.
    EXPECT_TRUE(thread.handleProgress(5, 0, 1ull << 40, 3));
    EXPECT_EQ(0.0f, thread.getProgress());
    EXPECT_EQ(1ull << 40, thread.getCurrentRate());
    EXPECT_EQ(3u, thread.getAverageRate());
    EXPECT_TRUE(thread.handleProgress(1ull << 40, 1ull << 41, 0, 0));
    EXPECT_FLOAT_EQ(0.5f, thread.getProgress());
}

// Each case breaks the work place before the scan starts, waits for the pause, mends it and
// resumes. The limit itself is tested: one byte under the minimum pauses, exactly the minimum is
// enough.
TEST_F(ScanThreadTest, PausesForSpaceAndForNoWorkPlaceThenResumes) {
    struct Case {
        const char* name;
        std::function<void(FreeSpaceOverride&)> breakIt, mendIt;
        bool outOfSpace;
    } cases[] = {
        {"out of space", [](FreeSpaceOverride& s) { s.setFallback(WorkDirectories::minimumFreeBytes - 1); },
         [](FreeSpaceOverride& s) { s.setFallback(WorkDirectories::minimumFreeBytes); }, true},
        // A file where the work folders' folder belongs: no work place at all.
        {"no work place",
         [this](FreeSpaceOverride&) {
             fs::remove_all(m_scratch / "w");
             std::ofstream(m_scratch / "w") << "in the way";
         },
         [this](FreeSpaceOverride&) {
             // Only the top folder comes back. The work folder below it was removed too, so the
             // resumed scan has to make it again before a find can be stored.
             fs::remove(m_scratch / "w");
             fs::create_directory(m_scratch / "w");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Done while the work location is still intact, because the previous case's events delete
        // their work files there.
        m_events.clear();
        FreeSpaceOverride space;
        c.breakIt(space);
        KXApp::ScanThread thread(*m_engine, m_image, m_dirs);
        waitUntil([&] { return thread.isPaused() || !thread.isRunning(); });
        ASSERT_TRUE(thread.isPaused());
        EXPECT_EQ(c.outOfSpace, thread.isOutOfSpace());
        EXPECT_EQ(!c.outOfSpace, thread.hasNoWorkPlace());
        EXPECT_FALSE(thread.isAccessDenied());
        // No find got through while there was nowhere to put it.
        EXPECT_FALSE(thread.popEvent(0));
        // Mending comes before resuming, since a scan released with the cause still in place would
        // have nowhere to put its finds.
        c.mendIt(space);
        thread.resume();
        drain(thread);
        EXPECT_EQ(resOK, thread.getResult());
        EXPECT_FALSE(thread.isPaused());
        expectEveryFindCompleted();
    }
}

TEST_F(ScanThreadTest, CancelWhilePausedEndsCancelledOnceResumed) {
    FreeSpaceOverride space;
    space.setFallback(0);
    KXApp::ScanThread thread(*m_engine, m_image, m_dirs);
    waitUntil([&] { return thread.isPaused() || !thread.isRunning(); });
    ASSERT_TRUE(thread.isOutOfSpace());
    // Cancelling does not wake the paused scan; it takes the resume to let it run on, notice the
    // cancel and end with resCancelled.
    thread.cancel();
    EXPECT_TRUE(thread.isPaused());  // a cancel alone lets nothing go on
    thread.resume();
    drain(thread);
    EXPECT_EQ(resCancelled, thread.getResult());
    EXPECT_EQ(0u, countKind(KXApp::ScanThreadEvent::kindCompleted));
}

TEST_F(ScanThreadTest, UserPauseHoldsTheScanAndDestroyingAPausedThreadEndsIt) {
    FreeSpaceOverride space;
    auto thread = std::make_unique<KXApp::ScanThread>(*m_engine, m_image, m_dirs);
    thread->pause();
    EXPECT_TRUE(thread->isPaused());
    EXPECT_FALSE(thread->isOutOfSpace());
    // The destructor stops and releases the waiting handlers before members go.
    thread.reset();
    // Reached only if the destructor ended the run without a resume from outside; the engine must
    // then be free for another scan.
    EXPECT_FALSE(m_engine->isBusy());
}

}  // namespace
