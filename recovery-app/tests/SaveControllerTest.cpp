/*
 * Runs real saves of recovered JPEGs and checks what the page is told and what lands on disk. Each
 * test scans an image with three planted photos, builds a SaveController, which starts the run in
 * its constructor, and then ticks the scan controller until the run ends. A recording page stands
 * in for the user: it gives prepared answers and keeps the calls, previews and rows in order,
 * which the tests compare exactly. Settings the start depends on, such as the save folder and the
 * selection, must be made before the controller is built.
 */
#include "recovery-app/SaveController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "PageFakes.h"
#include "ScanImageFixture.h"
#include "framework/FileSystem.h"
#include "framework/Utf.h"
#include "recovery-app/MetaInfoText.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "testsupport/RefusingVolume.h"

namespace {

using KXApp::SaveController;
using KXApp::SaveUI;

// A finished scan of three JPEGs with only those selected, and a save
// controller over a recording page.
class SaveControllerTest : public ScanImageFixture {
protected:
    // The run is ended while its save controller still exists, and that one goes before the base
    // takes down the controller it was built on.
    void TearDown() override {
        endSaveRun();
        save.reset();
        ScanImageFixture::TearDown();
    }

    // False when the machine offers no place for work files.
    bool scanThreeJpegs() {
        prepare(3);
        if (!hasWorkDirectories()) return false;
        controller->startScan();
        EXPECT_TRUE(tickUntilScanEnds());
        KXApp::ScanResult& model = *controller->getScanResult();
        // Deselects everything first, so that a find beyond the three planted ones cannot change
        // the counts, rows and percentages the tests expect.
        for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(false);
        // Finds are matched by content, because their order in the model need not be the planted
        // one. jpegs follows the planted order, so jpegs[i] and planted[i] belong together.
        for (const std::string& jpeg : planted) {
            ScanResultItem* item = itemWithContent(jpeg);
            EXPECT_NE(item, nullptr);
            if (item == nullptr) continue;
            item->setSelected(true);
            jpegs.push_back(item);
        }
        // With a find missing, the indexes would no longer pair up; the caller then leaves the
        // test, and the expectation above has already recorded the failure.
        return jpegs.size() == 3;
    }

    void startSave() { save = std::make_unique<SaveController>(ui, host, *controller); }

    // Ticks until the condition holds (false when it never does).
    bool tickUntil(const std::function<bool()>& condition) {
        // The limit turns a condition that never comes true into a false result and not a hang.
        // The condition is checked before the first tick, so one that already holds costs no tick,
        // and once more after the last.
        for (int round = 0; round < 60000; ++round) {
            if (condition()) return true;
            controller->onTimer();
            pause();
        }
        return condition();
    }

    // Built from the controller's current scan directory, so the result changes when another save
    // folder is chosen. Normalized because the tests compare it as text with the paths the page
    // was given.
    std::string destinationOf(ScanResultItem* item) {
        std::string path = controller->getScanDirectory() + "/" + item->getOutputName();
        Files::normalizePath(path);
        return path;
    }

    RecordingPageHost host;
    RecordingSaveUI ui;
    // Empty until startSave, as building it already starts a run.
    std::unique_ptr<SaveController> save;
    // Not owned: the items belong to the controller's scan result and are valid only as long as it
    // is.
    std::vector<ScanResultItem*> jpegs;
};

TEST_F(SaveControllerTest, LoadedThumbnailsShowAtStartAndCompletionAndNothingIsRequested) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    // Loaded before the save starts, so the run finds each thumbnail ready and has none to ask
    // for.
    for (ScanResultItem* item : jpegs) item->requestThumbnail();
    ASSERT_TRUE(tickUntil([&] {
        for (ScanResultItem* item : jpegs)
            if (item->getThumbnailState() != ImageState::Loaded) return false;
        return true;
    }));

    startSave();
    EXPECT_EQ(host.navigationRefreshes, 1);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_TRUE(save->isFinished());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    // Two previews for each of the three files and an empty one at the end: 2 * 3 + 1 = 7. File i
    // has the entries 2 * i and 2 * i + 1, so the last file's are 4 and 5 and the clearing is 6.
    ASSERT_EQ(ui.previews.size(), 7u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(jpegs[i]->getOutputName());
        EXPECT_EQ(jpegs[i]->getThumbnailState(), ImageState::Loaded);
        EXPECT_THAT(ui.previews[2 * i], SameBitmap(jpegs[i]->getThumbnailBitmap())) << "at its start";
        EXPECT_THAT(ui.previews[2 * i + 1], SameBitmap(jpegs[i]->getThumbnailBitmap())) << "at its completion";
        EXPECT_EQ(ui.currentFiles[i], destinationOf(jpegs[i]));
        EXPECT_EQ(jpegs[i]->getSaveResult(), resOK);
        EXPECT_EQ(ScratchFolder::read(destinationOf(jpegs[i])), planted[i]);
    }
    EXPECT_FALSE(ui.previews.back().IsOk()) << "cleared at the end";
    EXPECT_EQ(ui.currentFiles.back(), "");
    EXPECT_EQ(ui.savedRows.size(), 3u);
    EXPECT_EQ(save->getProgressPercent(), 100);
}

TEST_F(SaveControllerTest, MissingThumbnailIsAskedForOnceAndDecodedFromTheSavedFile) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    // With a single file left, every preview recorded belongs to jpegs[0].
    jpegs[1]->setSelected(false);
    jpegs[2]->setSelected(false);
    startSave();
    // Hold the end of the run back so the thumbnail can arrive while it runs.
    controller->pauseSaving();
    ASSERT_TRUE(tickUntil([&] { return jpegs[0]->getThumbnailState() == ImageState::Loaded; }));
    // The key still names the old work file, while getWorkFilePath follows the file to its
    // destination. As nothing is left under the key, the thumbnail must have been decoded from the
    // saved file.
    EXPECT_FALSE(Files::isFile(jpegs[0]->getKey())) << "the work file was moved";
    EXPECT_EQ(jpegs[0]->getWorkFilePath(), destinationOf(jpegs[0]));
    ASSERT_EQ(ui.previews.size(), 2u) << "a placeholder at the start, the thumbnail once decoded";
    EXPECT_THAT(ui.previews.back(), SameBitmap(jpegs[0]->getThumbnailBitmap()));

    controller->resumeSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    // The third entry is the empty preview that clears the page at the end.
    EXPECT_EQ(ui.previews.size(), 3u);
    EXPECT_FALSE(ui.previews.back().IsOk());
}

TEST_F(SaveControllerTest, UnshowableFirstFileKeepsLaterThumbnailsUnrequested) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    jpegs[0]->setThumbnailState(ImageState::Unsupported);  // as a video's
    startSave();
    controller->pauseSaving();
    // Files are still saved while the run is paused; only its end waits. That gives a thumbnail
    // request time to show before the states are checked.
    ASSERT_TRUE(tickUntil([&] { return controller->getSaveSavedCount() == 3; }));
    EXPECT_EQ(jpegs[1]->getThumbnailState(), ImageState::Idle);
    EXPECT_EQ(jpegs[2]->getThumbnailState(), ImageState::Idle);
    // No file has a second preview, since a completion shows one only when a thumbnail is loaded.
    // The clearing at the end makes the fourth.
    ASSERT_EQ(ui.previews.size(), 3u) << "each file's placeholder at its start";
    EXPECT_THAT(ui.previews[0], SameBitmap(jpegs[0]->getThumbnailBitmap()));
    controller->resumeSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.previews.size(), 4u);
}

// The list gives sizes in units and the type of each saved find.
TEST_F(SaveControllerTest, SavedRowsGiveTheSizeWithItsUnit) {
    // Each text is cut down to one variable, so a cell holds just the value under test. They are
    // added before scanThreeJpegs prepares the controller.
    strings.push_back({"PageSave.FileListSize", "$(FileSizeText)"});
    strings.push_back({"PageSave.FileListProperties", "$(FileTypeExtension)"});
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";

    startSave();
    ASSERT_TRUE(tickUntilSaveEnds());
    ASSERT_EQ(ui.savedCells.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const std::string size = Utils::toUTF8(ui.savedCells[i].size);
        SCOPED_TRACE(std::to_string(planted[i].size()) + " bytes shown as " + size);
        // Demands one decimal and the unit: "12.3 KB" matches, "12 KB" or a bare byte count does
        // not. The next line checks the number itself against the planted size.
        EXPECT_TRUE(std::regex_match(size, std::regex("[0-9]+\\.[0-9] KB")));
        EXPECT_EQ(size, KXApp::formatByteSize(planted[i].size()));
        EXPECT_EQ(Utils::toUTF8(ui.savedCells[i].type), "JPG");
    }
}

TEST_F(SaveControllerTest, ExistingDestinationIsListedAsFailedAndCountsAsDone) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    // The destination is known before the run, so a file can be put in its way. The run has not
    // made the folder yet, hence createDirectories.
    const std::string taken = destinationOf(jpegs[1]);
    Files::createDirectories(controller->getScanDirectory());
    std::ofstream(taken, std::ios::binary) << "keep";
    std::vector<int32_t> progress;
    // Called for saved and failed rows alike. It uses save, which is set only after the
    // constructor returns, so it relies on the rows arriving during later ticks.
    ui.onRow = [&] { progress.push_back(save->getProgressPercent()); };

    startSave();
    ASSERT_TRUE(tickUntilSaveEnds());
    // Whole percent, rounded down: 1 of 3 is 33, 2 of 3 is 66. The failed second file moves the
    // progress on like a saved one.
    EXPECT_EQ(progress, (std::vector<int32_t>{33, 66, 100}));
    EXPECT_EQ(ui.failedRows, (std::vector<std::string>{jpegs[1]->getOutputName() + " -> " + taken + " 35"}));
    EXPECT_EQ(ui.failedWhys, std::vector<KXApp::SaveFailure>{KXApp::SaveFailure::unknown}) << "its result says it all";
    EXPECT_EQ(jpegs[1]->getSaveResult(), resAlreadyExists);
    EXPECT_EQ(jpegs[0]->getSaveResult(), resOK);
    // The file that was there first keeps its content.
    EXPECT_EQ(ScratchFolder::read(taken), "keep");
    EXPECT_EQ(ui.savedRows.size(), 2u);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    EXPECT_EQ(save->getProgressPercent(), 100) << "2 saved and 1 failed of 3";
}

TEST_F(SaveControllerTest, YesToTheStopQuestionEndsTheRunCancelled) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    startSave();
    ui.cancelAnswer = true;
    EXPECT_TRUE(save->confirmCancel());
    // confirmCancel only passes the stop on; the run reaches its end during the ticks that follow.
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"confirmCancel", "failed 3"}));
    EXPECT_EQ(ui.currentFiles.back(), "");
}

TEST_F(SaveControllerTest, NoToTheStopQuestionLetsTheRunFinish) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    startSave();
    ui.cancelAnswer = false;
    EXPECT_FALSE(save->confirmCancel());
    ASSERT_TRUE(tickUntilSaveEnds());
    // The question leaves no trace in the run: it completes with all three files.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"confirmCancel", "completed"}));
    EXPECT_EQ(ui.savedRows.size(), 3u);
}

TEST_F(SaveControllerTest, NothingSelectedCompletesAtOnceAtZeroProgress) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    for (ScanResultItem* item : jpegs) item->setSelected(false);
    startSave();
    // Finished without a single tick, so the constructor itself reports completion.
    EXPECT_TRUE(save->isFinished());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    // Nothing of nothing counts as 0 percent, although a finished run with files ends at 100.
    EXPECT_EQ(save->getProgressPercent(), 0);
    // An empty run must not leave an empty folder behind.
    EXPECT_FALSE(Files::isDirectory(controller->getScanDirectory()));
    // Without a run the stop question is only asked.
    ui.cancelAnswer = true;
    EXPECT_TRUE(save->confirmCancel());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed", "confirmCancel"}));
}

// A save folder that takes no files (here: below a plain file) is found
// before the run starts; the user chooses another until one takes files,
// and only that one is stored.
TEST_F(SaveControllerTest, AnUnwritableFolderIsRefusedBeforeTheRunAndAnotherIsChosen) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    // A folder cannot be made below a plain file, not even by root, so this refusal does not
    // depend on the rights the test runs with.
    environment.folder().write("plain", "a file, no folder");
    const std::string blocked = environment.folder() / "plain/saved";
    const std::string alsoBlocked = environment.folder() / "plain/other";
    const std::string good = environment.folder() / "good";
    controller->setSaveDirectory(blocked);
    // One answer is enough: after a refused choice the chooser opens again without repeating the
    // question.
    ui.folderAnswers = {SaveUI::FolderAnswer::ChooseFolder};
    ui.chosenFolders = {alsoBlocked, good};
    startSave();
    ASSERT_TRUE(tickUntilSaveEnds());
    // No file is concerned yet, so the file name in the question is empty, which leaves two spaces
    // before "in".
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"askFolderProblem  in " + blocked + " " + std::to_string(int(resAccessDenied)),
                                                  "chooseFolder",
                                                  "refused " + alsoBlocked + " " + std::to_string(int(resAccessDenied)),
                                                  "chooseFolder", "completed"}));
    EXPECT_EQ(controller->getSaveDirectory(), good);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ScratchFolder::read(destinationOf(jpegs[i])), planted[i]);
    // destinationOf follows the folder now in use, so this shows that the scan directory moved
    // under the chosen one.
    EXPECT_EQ(destinationOf(jpegs[0]).rfind(good + "/", 0), 0u);
}

// Stopped at the folder check, nothing is saved and nothing lost: Next on the
// page offers another folder for the unsaved files and saves them there.
TEST_F(SaveControllerTest, StoppedAtTheFolderCheckTheUnsavedFilesCanGoToAnotherFolder) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    environment.folder().write("plain", "a file, no folder");
    controller->setSaveDirectory(environment.folder() / "plain/saved");
    // No folder answer is prepared, and the question then ends in a stop: the second call is the
    // failure with the folder's result.
    startSave();
    EXPECT_TRUE(save->isFinished());
    ASSERT_EQ(ui.calls.size(), 2u);
    EXPECT_EQ(ui.calls[1], "failed " + std::to_string(int(resAccessDenied)));
    // The work files are the only copies at this point, so a stopped run must leave them in place.
    for (ScanResultItem* item : jpegs) EXPECT_TRUE(Files::isFile(item->getWorkFilePath()));

    ui.calls.clear();
    // Stay returns false and changes nothing, so the next call asks again with the same count of
    // 3.
    ui.remainingAnswer = SaveUI::RemainingAnswer::Stay;
    EXPECT_FALSE(save->offerAnotherFolder());
    ui.remainingAnswer = SaveUI::RemainingAnswer::ChooseFolder;
    const std::string good = environment.folder() / "good";
    ui.chosenFolders = {good};
    EXPECT_FALSE(save->offerAnotherFolder()) << "the page stays for the new run";
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"askSaveRemaining 3", "askSaveRemaining 3", "chooseFolder",
                                                  "completed"}));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ScratchFolder::read(destinationOf(jpegs[i])), planted[i]);
    // Only the folder that took files is listed, not the one refused at the check.
    EXPECT_EQ(controller->getSavedFolders(), std::vector<std::string>{controller->getScanDirectory()});
    // True lets the page be left. The call count stays at 4, so no question was put.
    EXPECT_TRUE(save->offerAnotherFolder()) << "nothing left unsaved: no question";
    EXPECT_EQ(ui.calls.size(), 4u);
}

// A file the folder did not take during the run: the question names the file
// and its folder; the answer decides between retry, another folder and stop.
TEST_F(SaveControllerTest, AFailedFileAsksWithItsNameAndFolder) {
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    // With nothing selected the run ends at once, which leaves a save controller whose
    // askRetrySave can be called directly.
    for (ScanResultItem* item : jpegs) item->setSelected(false);
    startSave();
    const std::string good = environment.folder() / "good";
    struct Case {
        std::vector<SaveUI::FolderAnswer> answers;
        std::vector<std::string> chosen;
        bool retry;
    };
    using A = SaveUI::FolderAnswer;
    // The last case must be the one that chooses a folder, since the check after the loop reads
    // the save directory it leaves behind. In the third case the chooser has no folder to give, so
    // the question comes back and gets the answer Stop.
    const Case cases[] = {{{A::Retry}, {}, true},
                          {{A::Stop}, {}, false},
                          {{A::ChooseFolder, A::Stop}, {}, false},  // chooser cancelled: asked again
                          {{A::ChooseFolder}, {good}, true}};
    for (const Case& c : cases) {
        ui.calls.clear();
        ui.folderAnswers = c.answers;
        ui.chosenFolders = c.chosen;
        // The path is split at its last slash: file "DCIM 1.jpg" in folder "/media/full". The
        // space in the name must survive.
        EXPECT_EQ(save->askRetrySave("/media/full/DCIM 1.jpg", resOutOfSpace), c.retry);
        EXPECT_EQ(ui.calls.front(), "askFolderProblem DCIM 1.jpg in /media/full " + std::to_string(int(resOutOfSpace)));
    }
    EXPECT_EQ(controller->getSaveDirectory(), good);
}

// A save folder whose drive refuses a step of the save: each file not saved
// says what its copy met (read back, it differed; it could not be read back;
// its close or its writes failed), with the page's shipped English text; the work files
// stay. Refused only the size but keeping what is written, the files are
// saved.
struct RefusingDrive {
    // Selects how the drive misbehaves and also names the test case, so it must differ between the
    // cases.
    const char* mode;
    ResultCode result;
    // The reason expected for every file; it has no part in the resOK case, which returns before
    // it is compared.
    KXApp::SaveFailure why;
};

class SaveControllerRefusingDriveTest : public SaveControllerTest, public testing::WithParamInterface<RefusingDrive> {};

TEST_P(SaveControllerRefusingDriveTest, EachFileNotSavedSaysWhatItsCopyMet) {
    const RefusingDrive& c = GetParam();
    if (!scanThreeJpegs()) GTEST_SKIP() << "no work directories or no JPEG finds";
    const RefusingVolume drive(c.mode, environment.folder() / "kept", environment.folder() / "drive");
    // The drive may not be available on this machine; the test is then skipped with the drive's
    // own explanation.
    if (!drive.ok()) GTEST_SKIP() << drive.why();
    controller->setSaveDirectory(drive.path());
    startSave();
    ASSERT_TRUE(tickUntilSaveEnds());
    // Files that fail one by one do not fail the run: it still completes, and no folder question
    // is asked.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    if (c.result == resOK) {
        EXPECT_EQ(ui.savedRows.size(), 3u);
        EXPECT_TRUE(ui.failedRows.empty());
        return;
    }
    EXPECT_TRUE(ui.savedRows.empty());
    EXPECT_EQ(ui.failedWhys, std::vector<KXApp::SaveFailure>(3, c.why));
    for (ScanResultItem* item : jpegs) {
        EXPECT_EQ(item->getSaveResult(), c.result);
        EXPECT_TRUE(Files::isFile(item->getWorkFilePath())) << "the find is kept for another folder";
        // A failed copy must not leave a partial file at the destination, where it could pass for
        // a saved one.
        EXPECT_FALSE(Files::isFile(destinationOf(item)));
    }
    // Each failure expected here needs a text ID, and the shipped English file must define a
    // string with it. A reason added without its text fails here.
    const char* reason = KXApp::saveFailureReasonId(c.why);
    ASSERT_NE(reason, nullptr);
    std::ifstream texts(std::string(KX_SOURCE_DIR) + "/apps/KX5/lng/en/save.lng");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A text file that cannot be opened gives an empty string, and the search below
    // then fails.
    const std::string shipped((std::istreambuf_iterator<char>(texts)), std::istreambuf_iterator<char>());
    EXPECT_NE(shipped.find("<String ID=\"" + std::string(reason) + "\" Value=\""), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Modes, SaveControllerRefusingDriveTest,
                         testing::Values(RefusingDrive{"refuse-size", resOK, KXApp::SaveFailure::unknown},
                                         RefusingDrive{"drop-after-refused-size", resIncompleteIO,
                                                       KXApp::SaveFailure::notKept},
                                         RefusingDrive{"refuse-size-unreadable", resIOError,
                                                       KXApp::SaveFailure::notReadBack},
                                         RefusingDrive{"fail-close", resIOError, KXApp::SaveFailure::notFinished},
                                         // Not a full drive: each file fails on its own.
                                         RefusingDrive{"fail-write", resIOError, KXApp::SaveFailure::notFinished}),
                         [](const testing::TestParamInfo<RefusingDrive>& info) {
                             std::string name = info.param.mode;
                             // googletest allows only letters, digits and underscores in these
                             // names, so "fail-write" becomes "fail_write".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
