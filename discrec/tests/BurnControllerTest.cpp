#include "discrec/BurnController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DiscTestSupport.h"
#include "FakeBackend.h"
#include "discrec/BurnThread.h"
#include "discrec/BurnUI.h"
#include "discrec/FileSystem.h"
#include "testsupport/TmpfsMount.h"

namespace {

using namespace std::chrono_literals;

class RecordingUI : public BurnUI {
public:
    void onStateChanged(BurnState state) override { states.push_back(state); }
    void onWriteProgress(int32_t percent) override { progress.push_back(percent); }
    void onMediaTooSmall(uint64_t smallestFile) override { tooSmall.push_back(smallestFile); }

    std::vector<BurnState> states;
    std::vector<int32_t> progress;
    std::vector<uint64_t> tooSmall;
};

const std::string kDrive = "/dev/sr9";

class BurnTest : public ::testing::Test {
protected:
    std::deque<PendingFile> makeFiles(const std::vector<size_t>& sizes) {
        std::deque<PendingFile> files;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string path = DiscTest::makeFile(sources, "scan/File" + std::to_string(100 + i) + ".jpg", sizes[i]);
            files.push_back({path, sizes[i], false});
        }
        return files;
    }
    // Ticks until the state is final or `until` holds, at most a few seconds.
    template <class Until>
    void tickUntil(BurnController& controller, Until until, int ticks = 3000) {
        for (int i = 0; i < ticks; ++i) {
            if (controller.getState() == bsCompletedOK || controller.getState() == bsFailed || until()) return;
            controller.tick();
            std::this_thread::sleep_for(2ms);
        }
    }

    ScratchFolder sources;
    DiscTest::FakeBackend backend;
    DiscTest::BackendInstall install{backend};
};

TEST_F(BurnTest, StateSequences) {
    struct Case {
        const char* name;
        DiscTest::FakeDrive drive;
        std::vector<BurnState> states;
        ResultCode error;
        size_t tooSmallReports;
        bool discIncomplete = false;
    } cases[] = {
        {"blank medium, everything fits",
         {.state = DiscRec::LoadedBlank, .freeBlocks = 1000},
         {bsWaitingForMedia, bsCheckingMedia, bsBuildingImage, bsInitializingWrite, bsWriting,
          bsFinalizingWrite, bsCompletedOK},
         resOK, 0},
        {"medium not blank is ejected",
         {.state = DiscRec::LoadedNotBlank, .freeBlocks = 1000},
         {bsWaitingForMedia, bsCheckingMedia, bsWaitingForMedia}, resOK, 0},
        {"write refused before it began: the disc is untouched",
         {.state = DiscRec::LoadedBlank, .freeBlocks = 1000, .writeResult = resIOError},
         {bsWaitingForMedia, bsCheckingMedia, bsBuildingImage, bsFailed}, resIOError, 0},
        {"write fails midway: the disc is incomplete",
         {.state = DiscRec::LoadedBlank, .freeBlocks = 1000, .writeResult = resIOError, .failsMidway = true},
         {bsWaitingForMedia, bsCheckingMedia, bsBuildingImage, bsInitializingWrite, bsWriting, bsFailed}, resIOError,
         0, true},
        {"medium smaller for the thread than it showed: too small, not a failure",
         {.state = DiscRec::LoadedBlank, .freeBlocks = 1000, .freeBlocksLater = 10},
         {bsWaitingForMedia, bsCheckingMedia, bsBuildingImage, bsWaitingForMedia}, resOK, 1},
        {"too small with a tray that does not open: reported once",
         {.state = DiscRec::LoadedBlank, .freeBlocks = DiscRec::FileSystem::kBaseBlocks + 2,
          .ejectResult = resNotReady},
         {bsWaitingForMedia, bsCheckingMedia}, resOK, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = kDrive + "-" + std::to_string(&c - cases);
        backend.addDrive(id, c.drive);
        RecordingUI ui;
        BurnController controller(ui, makeFiles({10000, 20000, 3000}));
        ASSERT_EQ(controller.startBurn(id), resOK);
        tickUntil(controller, [] { return false; }, 250);
        EXPECT_EQ(ui.states, c.states);
        EXPECT_EQ(controller.getErrorCode(), c.error);
        EXPECT_EQ(ui.tooSmall.size(), c.tooSmallReports);
        EXPECT_EQ(controller.isDiscIncomplete(), c.discIncomplete);
        EXPECT_EQ(controller.getCompletedSize() + controller.getPendingSize(), controller.getTotalSize());
        if (c.error == resOK && controller.getState() == bsCompletedOK) {
            EXPECT_EQ(ui.progress, (std::vector<int32_t>{50, 100}));
            EXPECT_EQ(controller.getCompletedCount(), 3u);
            EXPECT_EQ(controller.getConsumedDVD(), 1u);
        } else {
            EXPECT_EQ(controller.getCompletedCount(), 0u);
            EXPECT_EQ(controller.getPendingCount(), 3u);
        }
        if (c.tooSmallReports) {
            EXPECT_EQ(ui.tooSmall.front(), 3000u);
        }
    }
}

TEST_F(BurnTest, FirstFitLeavesTheLargeFileAtTheFront) {
    backend.addDrive(kDrive, {.state = DiscRec::LoadedBlank,
                              .freeBlocks = DiscRec::FileSystem::kBaseBlocks + 20});
    RecordingUI ui;
    BurnController controller(ui, makeFiles({100000, 4096, 2048 * 10}));
    ASSERT_EQ(controller.startBurn(kDrive), resOK);
    tickUntil(controller, [&] { return controller.getCompletedCount() > 0; });
    EXPECT_EQ(controller.getState(), bsWaitingForMedia);
    EXPECT_EQ(controller.getCompletedCount(), 2u);
    ASSERT_EQ(controller.getPendingFiles().size(), 1u);
    EXPECT_EQ(controller.getPendingFiles().front().size, 100000u);
    EXPECT_EQ(backend.drive(kDrive).writes, 1);
}

// Cancel, or stop() as an owner that goes away calls it, before any disc:
// no thread runs, the burn fails at once and no disc is incomplete.
TEST_F(BurnTest, CancelWhileWaitingForAMediumFails) {
    backend.addDrive(kDrive);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "stop()");
        RecordingUI ui;
        BurnController controller(ui, makeFiles({1000}));
        ASSERT_EQ(controller.startBurn(kDrive), resOK);
        controller.tick();
        EXPECT_EQ(controller.getState(), bsWaitingForMedia);
        if (cancel)
            controller.cancel();
        else
            controller.stop();
        EXPECT_EQ(controller.getState(), bsFailed);
        EXPECT_EQ(controller.getErrorCode(), resCancelled);
        EXPECT_FALSE(controller.isDiscIncomplete());
        EXPECT_EQ(controller.startBurn(kDrive), resActive);
    }
}

// A long write (a drive that writes until asked to stop) stopped by Cancel,
// or by stop() as an owner that goes away calls it: it ends in Failed with
// the disc told incomplete, and no file of it counts as burnt.
TEST_F(BurnTest, AStopDuringTheWriteEndsItAndTellsTheDiscIncomplete) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "stop()");
        const std::string id = kDrive + (cancel ? "-cancel" : "-stop");
        backend.addDrive(id, {.state = DiscRec::LoadedBlank, .freeBlocks = 1000, .writesUntilStopped = true});
        RecordingUI ui;
        BurnController controller(ui, makeFiles({10000, 20000}));
        ASSERT_EQ(controller.startBurn(id), resOK);
        tickUntil(controller, [&] { return controller.getState() == bsWriting; });
        ASSERT_EQ(controller.getState(), bsWriting);
        if (cancel) {
            controller.cancel();
            tickUntil(controller, [] { return false; }, 30000);
        } else {
            controller.stop();
        }
        EXPECT_EQ(controller.getState(), bsFailed);
        EXPECT_EQ(ui.states.back(), bsFailed);
        EXPECT_EQ(controller.getErrorCode(), resCancelled);
        EXPECT_TRUE(controller.isDiscIncomplete());
        EXPECT_EQ(controller.getCompletedCount(), 0u);
        EXPECT_EQ(controller.getPendingCount(), 2u);
        EXPECT_EQ(controller.getConsumedDVD(), 0u);
        EXPECT_EQ(backend.drive(id).ejects, 1);
    }
}

TEST_F(BurnTest, StartIsRefusedForMissingFilesAndUnknownRecorders) {
    backend.addDrive(kDrive);
    RecordingUI ui;
    std::deque<PendingFile> files = makeFiles({1000});
    files.push_back({sources / "scan/gone.jpg", 10, false});
    BurnController missing(ui, files);
    EXPECT_EQ(missing.startBurn(kDrive), resNotFound);
    EXPECT_EQ(missing.getState(), bsIdle);

    BurnController unknown(ui, makeFiles({1000}));
    EXPECT_EQ(unknown.startBurn("/dev/sr77"), resNotFound);
    BurnController empty(ui, {});
    EXPECT_EQ(empty.startBurn(kDrive), resInvalidRequestType);
    EXPECT_TRUE(ui.states.empty());
}

TEST_F(BurnTest, StopDuringTheLastFileWritesNothing) {
    ScratchFolder media;
    const std::string medium = "stdio:" + media / "disc.iso";
    backend.addDrive(kDrive, {.state = DiscRec::LoadedBlank});
    backend.insert(kDrive, medium);
    std::deque<PendingFile> files = makeFiles({5000, 7000});
    BurnThread thread(&files, kDrive);
    // The flag is read after each file, the last one included.
    thread.requestStop();
    ASSERT_TRUE(thread.start());
    thread.wait();
    EXPECT_EQ(thread.getResult(), resCancelled);
    EXPECT_FALSE(thread.isDiscIncomplete());
    EXPECT_EQ(backend.drive(kDrive).writes, 0);
    EXPECT_FALSE(std::filesystem::exists(media / "disc.iso") &&
                 std::filesystem::file_size(media / "disc.iso") > 0);
}

TEST_F(BurnTest, FortyFilesOverTwoMediaAreAllOnTheDiscs) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    TmpfsMount small(1 << 20);
    if (!small.isMounted()) GTEST_SKIP() << "tmpfs needs root";
    ScratchFolder large;
    const std::vector<std::string> media = {small.path() + "/disc1.iso", large / "disc2.iso"};
    backend.addDrive(kDrive, {.type = DiscRec::mtCDR});
    backend.insert(kDrive, "stdio:" + media[0]);

    std::vector<size_t> sizes;
    for (size_t i = 0; i < 40; ++i) sizes.push_back(20000 + i * 1500);  // 20 KB .. 78 KB, 1.97 MB in all
    std::deque<PendingFile> files = makeFiles(sizes);
    std::map<std::string, std::string> expected;
    for (const PendingFile& file : files)
        expected[std::filesystem::path(file.path).filename().string()] = DiscTest::md5Of(file.path);

    RecordingUI ui;
    BurnController controller(ui, files);
    ASSERT_EQ(controller.startBurn(kDrive), resOK);
    size_t inserted = 1;
    std::vector<uint32_t> completedAfterDisc;
    tickUntil(controller, [&] {
        if (controller.getState() == bsWaitingForMedia && backend.drive(kDrive).medium.empty()) {
            completedAfterDisc.push_back(controller.getCompletedCount());
            EXPECT_EQ(controller.getCompletedSize() + controller.getPendingSize(), controller.getTotalSize());
            if (inserted == media.size()) return true;
            backend.insert(kDrive, "stdio:" + media[inserted++]);
        }
        return false;
    });
    ASSERT_EQ(controller.getState(), bsCompletedOK) << controller.getErrorCode();
    EXPECT_EQ(inserted, 2u);
    ASSERT_EQ(completedAfterDisc.size(), 1u);
    EXPECT_GT(completedAfterDisc[0], 0u);
    EXPECT_LT(completedAfterDisc[0], 40u);
    EXPECT_EQ(controller.getCompletedCount(), 40u);
    EXPECT_EQ(controller.getPendingCount(), 0u);
    EXPECT_EQ(controller.getCompletedSize(), controller.getTotalSize());
    EXPECT_EQ(controller.getConsumedCD(), 2u);

    std::map<std::string, std::string> found;
    size_t onFirst = 0;
    for (const std::string& medium : media) {
        const auto files7z = DiscTest::filesBy7zip(medium);
        if (&medium == &media[0]) onFirst = files7z.size();
        std::set<std::string> names;
        for (const auto& [name, digest] : files7z) {
            EXPECT_FALSE(found.count(name)) << name << " on two discs";
            found[name] = digest;
            names.insert(name);
        }
        EXPECT_EQ(DiscTest::filesByXorriso(medium), names);
        EXPECT_FALSE(DiscTest::isCutShort(medium));
    }
    EXPECT_EQ(onFirst, completedAfterDisc[0]);
    EXPECT_EQ(found, expected);
}

// Answers the question for the next image file from a list, recording it.
class ImageFileUI : public RecordingUI {
public:
    std::string askNextImageFile(uint32_t disc, const std::string& refused, ImageFileRefusal why) override {
        asked.push_back(std::to_string(disc) + " " + refused);
        reasons.push_back(why);
        if (asked.size() == 1 && controller != nullptr) completedWhenAsked = controller->getCompletedCount();
        if (answers.empty()) return std::string();
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::string> answers;
    std::vector<std::string> asked;
    std::vector<ImageFileRefusal> reasons;
    // Paths below it stand for the medium being searched.
    std::string searched = "/nowhere/";
    bool isOnSearchedMedium(const std::string& path) override { return path.rfind(searched, 0) == 0; }
    const BurnController* controller = nullptr;
    uint32_t completedWhenAsked = 0;
};

// A burn to an image file on a volume with less room than the files (the
// real library's pseudo-drive): the next disc goes to a new file it asks for
// (the first disc's file, a file already there and a file on the medium
// being searched are refused, each told why, and asked again), never over the
// first; every file is on one disc only. Stopped at
// the question, only the first disc's files count as burnt.
TEST(ImageFileBurnTest, EachFurtherDiscGoesToANewFileItAsksFor) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    for (const bool stopAtTheQuestion : {false, true}) {
        SCOPED_TRACE(stopAtTheQuestion ? "stopped at the question" : "a second file given");
        TmpfsMount small(1 << 20);
        if (!small.isMounted()) GTEST_SKIP() << "tmpfs needs root";
        ScratchFolder sources, large, searched;
        const std::string first = small.path() + "/disc1.iso", second = large / "disc2.iso";
        const std::string planted = large.write("taken.iso", "not a disc");
        const std::string onSearched = searched / "disc2.iso";
        DiscTest::PseudoDrives drives({"stdio:" + first});
        std::deque<PendingFile> files;
        std::map<std::string, std::string> expected;
        for (size_t i = 0; i < 40; ++i) {  // 20 KB .. 78 KB, 1.97 MB in all
            const size_t size = 20000 + i * 1500;
            files.push_back({DiscTest::makeFile(sources, "File" + std::to_string(100 + i) + ".jpg", size), size, false});
            expected[std::filesystem::path(files.back().path).filename().string()] = DiscTest::md5Of(files.back().path);
        }
        ImageFileUI ui;
        ui.searched = searched.path() + "/";
        if (!stopAtTheQuestion) ui.answers = {first, onSearched, planted, second};
        BurnController controller(ui, files);
        ui.controller = &controller;
        ASSERT_EQ(controller.startBurn("stdio:" + first), resOK);
        for (int i = 0; i < 30000 && controller.getState() != bsCompletedOK && controller.getState() != bsFailed; ++i) {
            controller.tick();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(ScratchFolder::read(planted), "not a disc");
        const uint32_t onFirstDisc = ui.completedWhenAsked;
        const auto firstDisc = DiscTest::filesBy7zip(first);
        EXPECT_EQ(firstDisc.size(), onFirstDisc);
        EXPECT_GT(onFirstDisc, 0u);
        EXPECT_LT(onFirstDisc, 40u);
        EXPECT_FALSE(DiscTest::isCutShort(first));
        if (stopAtTheQuestion) {
            EXPECT_EQ(ui.asked, (std::vector<std::string>{"2 "}));
            EXPECT_EQ(controller.getState(), bsFailed);
            EXPECT_EQ(controller.getErrorCode(), resCancelled);
            EXPECT_FALSE(controller.isDiscIncomplete());
            EXPECT_EQ(controller.getCompletedCount(), onFirstDisc);
            EXPECT_EQ(controller.getPendingCount(), 40u - onFirstDisc);
            EXPECT_EQ(controller.getConsumedImageFiles(), 1u);
            EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
            EXPECT_FALSE(std::filesystem::exists(second));
            continue;
        }
        using Why = BurnUI::ImageFileRefusal;
        EXPECT_EQ(ui.asked, (std::vector<std::string>{"2 ", "2 " + first, "2 " + onSearched, "2 " + planted}));
        EXPECT_EQ(ui.reasons, (std::vector<Why>{Why::none, Why::taken, Why::onSearchedMedium, Why::taken}));
        EXPECT_FALSE(std::filesystem::exists(onSearched));
        ASSERT_EQ(controller.getState(), bsCompletedOK) << controller.getErrorCode();
        EXPECT_EQ(controller.getCompletedCount(), 40u);
        EXPECT_EQ(controller.getConsumedImageFiles(), 2u);
        EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
        std::map<std::string, std::string> found = firstDisc;
        for (const auto& [name, digest] : DiscTest::filesBy7zip(second)) {
            EXPECT_FALSE(found.count(name)) << name << " on two discs";
            found[name] = digest;
        }
        EXPECT_EQ(found, expected);
    }
}

// The recorder's own image file (the first disc's) on the medium being
// searched: refused before the recorder is asked anything, told as a further
// disc's file is, and another file asked for disc 1; nothing is made there.
// Without an answer the burn ends cancelled; a file on the searched medium
// given again is refused again; a file elsewhere takes the disc.
TEST(ImageFileBurnTest, TheFirstDiscsFileOnTheSearchedMediumIsRefusedBeforeAnythingIsMade) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    ScratchFolder sources, searched, elsewhere;
    const std::deque<PendingFile> files = {{DiscTest::makeFile(sources, "File100.jpg", 30000), 30000, false}};
    const std::string first = searched / "disc1.iso", alsoOnIt = searched / "again.iso";
    DiscTest::PseudoDrives drives({"stdio:" + first});
    using Why = BurnUI::ImageFileRefusal;
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        std::vector<std::string> asked;
        std::vector<Why> reasons;
        BurnState end;
    } cases[] = {
        {"stopped at the question", {}, {"1 " + first}, {Why::onSearchedMedium}, bsFailed},
        {"another file on it, then one elsewhere",
         {alsoOnIt, elsewhere / "disc1.iso"},
         {"1 " + first, "1 " + alsoOnIt},
         {Why::onSearchedMedium, Why::onSearchedMedium},
         bsCompletedOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFileUI ui;
        ui.searched = searched.path() + "/";
        ui.answers = c.answers;
        BurnController controller(ui, files);
        const ResultCode started = controller.startBurn("stdio:" + first);
        for (int i = 0; i < 30000 && controller.getState() != bsCompletedOK && controller.getState() != bsFailed; ++i) {
            controller.tick();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(ui.asked, c.asked);
        EXPECT_EQ(ui.reasons, c.reasons);
        ASSERT_EQ(controller.getState(), c.end) << controller.getErrorCode();
        EXPECT_TRUE(std::filesystem::is_empty(searched.path())) << "something was made on the searched medium";
        if (c.end == bsFailed) {
            EXPECT_EQ(started, resCancelled);
            EXPECT_EQ(controller.getErrorCode(), resCancelled);
            EXPECT_EQ(ui.states, (std::vector<BurnState>{bsFailed}));
            EXPECT_FALSE(controller.isDiscIncomplete());
            EXPECT_EQ(controller.getCompletedCount(), 0u);
            EXPECT_EQ(controller.getConsumedImageFiles(), 0u);
            EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
        } else {
            EXPECT_EQ(started, resOK);
            EXPECT_EQ(controller.getCompletedCount(), 1u);
            EXPECT_EQ(controller.getConsumedImageFiles(), 1u);
            EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
            EXPECT_EQ(DiscTest::filesBy7zip(elsewhere / "disc1.iso").size(), 1u);
        }
    }
}

// The first disc's image file holds bytes already (a disc of an earlier
// burn, another file): it is never written over and never becomes blank, so
// the burn does not wait for a disc: the file is refused as taken, as a
// further disc's is, and another is asked for disc 1. Without an answer the
// burn ends cancelled; a file elsewhere takes the disc, counted as an image
// file, not as a CD or DVD.
TEST(ImageFileBurnTest, AFirstDiscsFileThatHoldsBytesIsRefusedNotWaitedOn) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    ScratchFolder sources, elsewhere;
    const std::deque<PendingFile> files = {{DiscTest::makeFile(sources, "File100.jpg", 30000), 30000, false}};
    const std::string first = elsewhere.write("disc1.iso", "an earlier disc");
    const std::string fresh = elsewhere / "fresh.iso";
    DiscTest::PseudoDrives drives({"stdio:" + first});
    using Why = BurnUI::ImageFileRefusal;
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "another file given" : "stopped at the question");
        ImageFileUI ui;
        if (answered) ui.answers = {first, fresh};
        BurnController controller(ui, files);
        const ResultCode started = controller.startBurn("stdio:" + first);
        for (int i = 0; i < 30000 && controller.getState() != bsCompletedOK && controller.getState() != bsFailed; ++i) {
            controller.tick();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(ScratchFolder::read(first), "an earlier disc");
        EXPECT_EQ(ui.reasons.front(), Why::taken);
        EXPECT_EQ(ui.asked.front(), "1 " + first);
        EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
        if (!answered) {
            EXPECT_EQ(started, resCancelled);
            EXPECT_EQ(controller.getState(), bsFailed);
            EXPECT_EQ(ui.asked.size(), 1u);
            EXPECT_EQ(controller.getConsumedImageFiles(), 0u);
            EXPECT_FALSE(controller.isDiscIncomplete());
            continue;
        }
        // The same file given again is refused again.
        EXPECT_EQ(ui.asked, (std::vector<std::string>{"1 " + first, "1 " + first}));
        ASSERT_EQ(controller.getState(), bsCompletedOK) << controller.getErrorCode();
        EXPECT_EQ(controller.getConsumedImageFiles(), 1u);
        EXPECT_EQ(controller.getRecorderId(), "stdio:" + fresh);
        EXPECT_EQ(DiscTest::filesBy7zip(fresh).size(), 1u);
    }
}

// An image file on a volume without room for any file: no waiting for a
// larger disc that never comes; another file is asked for the same disc.
TEST(ImageFileBurnTest, AFileWithoutRoomForAnyFileAsksForAnother) {
    if (!DiscTest::haveImageTools()) GTEST_SKIP() << "7zz, xorriso or md5sum missing";
    TmpfsMount tiny(64 << 10);
    if (!tiny.isMounted()) GTEST_SKIP() << "tmpfs needs root";
    ScratchFolder sources, large;
    const std::string first = tiny.path() + "/disc1.iso", second = large / "disc1.iso";
    DiscTest::PseudoDrives drives({"stdio:" + first});
    const std::deque<PendingFile> files = {{DiscTest::makeFile(sources, "File100.jpg", 30000), 30000, false}};
    ImageFileUI ui;
    ui.answers = {second};
    BurnController controller(ui, files);
    ASSERT_EQ(controller.startBurn("stdio:" + first), resOK);
    for (int i = 0; i < 30000 && controller.getState() != bsCompletedOK && controller.getState() != bsFailed; ++i) {
        controller.tick();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(ui.asked, (std::vector<std::string>{"1 "}));
    EXPECT_TRUE(ui.tooSmall.empty());
    ASSERT_EQ(controller.getState(), bsCompletedOK) << controller.getErrorCode();
    EXPECT_EQ(controller.getCompletedCount(), 1u);
    EXPECT_EQ(controller.getConsumedImageFiles(), 1u);
    EXPECT_EQ(controller.getConsumedCD() + controller.getConsumedDVD(), 0u);
    EXPECT_EQ(DiscTest::filesBy7zip(second).size(), 1u);
}

}  // namespace

// A disc being written (libburn's pseudo-drive, a file written at 100 kB/s)
// when the controller goes away (the window's end at a logout), or when the
// burn is cancelled: the recording stops, the file holds less than the files
// burnt and grows no more, and xorriso finds the image cut short. The second
// write follows a cancelled one in the same library: it is written (the
// library refuses a write while the last one's thread ends, and answers
// "wrote well" for it).
TEST_F(BurnTest, CancelAndTheEndOfTheControllerStopAWriteInProgress) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "controller destroyed" : "cancelled");
        ScratchFolder media;
        const std::string disc = media / "disc.iso";
        DiscTest::PseudoDrives paced({"stdio:" + disc}, 100);
        const std::string drive = kDrive + (destroy ? "-destroyed" : "-cancelled");
        backend.addDrive(drive);
        backend.insert(drive, "stdio:" + disc);
        std::deque<PendingFile> files = makeFiles({1000000, 1500000, 2000000});  // 45 s at 100 kB/s
        uint64_t bytes = 0;
        for (const PendingFile& file : files) bytes += file.size;

        RecordingUI ui;
        auto controller = std::make_unique<BurnController>(ui, files);
        ASSERT_EQ(controller->startBurn(drive), resOK);
        tickUntil(*controller, [&] {
            return controller->getState() == bsWriting && std::filesystem::exists(disc) &&
                   std::filesystem::file_size(disc) > 64 * 1024;
        });
        ASSERT_EQ(controller->getState(), bsWriting);
        if (destroy) {
            controller.reset();
        } else {
            controller->cancel();
            tickUntil(*controller, [] { return false; }, 100000);
            EXPECT_EQ(controller->getState(), bsFailed);
            EXPECT_EQ(controller->getErrorCode(), resCancelled);
            EXPECT_TRUE(controller->isDiscIncomplete());
            EXPECT_EQ(controller->getCompletedCount(), 0u);
            EXPECT_EQ(controller->getPendingCount(), 3u);
        }
        const uintmax_t written = std::filesystem::file_size(disc);
        EXPECT_LT(written, bytes);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(std::filesystem::file_size(disc), written) << "still written";
        if (ShellCommand::haveTool("xorriso")) {
            EXPECT_TRUE(DiscTest::isCutShort(disc));
        }
    }
}

namespace {

// An exit handler that lets the process's other threads run to their end
// (at most 10 s), as an exit slowed by a loaded machine does.
void awaitOtherThreads() {
    for (int i = 0; i < 1000; ++i) {
        const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
        if (std::distance(begin(tasks), end(tasks)) <= 1) return;
        std::this_thread::sleep_for(10ms);
    }
}

// Ends the process with a failure told on stderr.
[[noreturn]] void failWith(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

// A program that ends right after a write to libburn's pseudo-drive was
// stopped (a logout during the burn), libburn ending at exit.
void stopAWriteAndExit() {
    // Registered before the library starts: runs after its end.
    std::atexit(awaitOtherThreads);
    {
        ScratchFolder sources;
        ScratchFolder media;
        const std::string disc = media / "disc.iso";
        DiscTest::PseudoDrives paced({"stdio:" + disc}, 100);
        std::deque<PendingFile> files;
        for (const std::string name : {"File100.jpg", "File101.jpg"})
            files.push_back({DiscTest::makeFile(sources, name, 300000), 300000, false});
        RecordingUI ui;
        BurnController controller(ui, files);
        if (controller.startBurn("stdio:" + disc) != resOK) failWith("the burn did not start");
        for (int i = 0; i < 30000 && !(controller.getState() == bsWriting && std::filesystem::exists(disc) &&
                                        std::filesystem::file_size(disc) > 48 * 1024);
             ++i) {
            controller.tick();
            std::this_thread::sleep_for(2ms);
        }
        if (controller.getState() != bsWriting) failWith("the disc was not being written");
        controller.stop();
        if (controller.getErrorCode() != resCancelled) failWith("the write was not stopped");
    }
    std::exit(0);
}

}  // namespace

// The write's end leaves nothing of libburn running: the library, ended at
// the program's exit right after a stopped write, is not used after its end.
TEST(LibburnBurn, AProgramEndingRightAfterAStoppedWriteExitsCleanly) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopAWriteAndExit(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
