#include "recovery-app/ScanController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "PageFakes.h"
#include "ScanImageFixture.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/File.h"
#include "imaging/ImageCache.h"
#include "imaging/PixelBuffer.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThreadEvents.h"
#include "recovery-app/WorkDirectories.h"

namespace {

using KXApp::PageHost;
using KXApp::ScanController;

TEST(ScanControllerLookAhead, SizedFromTheThumbnailBudgetBeyondOneScreen) {
    struct Case {
        int32_t screenWidth, pitch;
        uint64_t budgetMB;
        int32_t width, height, ahead, behind;
    };
    const Case cases[] = {
        {1920, 120, 32, 160, 120, 413, 5},  // 436 thumbnails, 16 on screen
        {1920, 120, 4, 320, 240, 0, 0},     // 13 thumbnails: only what is in view
        {1920, 120, 1, 40, 40, 140, 5},     // 163 thumbnails
        {1440, 120, 1, 64, 64, 45, 5},      // capacity 64 = 12 + 7 + 45
        {1440, 120, 1, 128, 128, 0, 0},     // capacity 16 < 12 + 7
        {1920, 0, 32, 160, 120, 429, 5},    // no pitch: nothing counts as visible
        {1920, 120, 32, 0, 120, 0, 0},      // no thumbnail size: no capacity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screenWidth << "/" << c.pitch << " " << c.budgetMB << " MiB " << c.width
                                          << "x" << c.height);
        const ScanController::LookAhead result =
            ScanController::computeLookAhead(c.screenWidth, c.pitch, c.budgetMB, c.width, c.height);
        EXPECT_EQ(result.ahead, c.ahead);
        EXPECT_EQ(result.behind, c.behind);
    }
}

// A started base controller (96 x 72 thumbnails in 8 MiB: 303 of them), the
// scan controller over a recording page with an in-memory strip (client 500,
// pitch 120: positions 0..4 in view), and the page's tick.
class ScanControllerTest : public ScanImageFixture {
protected:
    void TearDown() override {
        scan.reset();
        ui.reset();
        ScanImageFixture::TearDown();
    }

    void startController() {
        WXUtils::StripGeometry geometry;
        geometry.clientWidth = 500;
        ui = std::make_unique<RecordingScanUI>(geometry);
        scan = std::make_unique<ScanController>(*ui, host, *controller);
    }

    // The page's hook runs before the base controller's tick.
    void tick() {
        scan->checkScanState();
        controller->onTimer();
    }

    // Ticks until the scan has ended and the controller has seen it.
    bool runToEnd() {
        for (int round = 0; round < 60000 && !scan->isCompleted(); ++round) {
            tick();
            pause();
        }
        return scan->isCompleted();
    }

    KXApp::ScanResult& model() { return *controller->getScanResult(); }
    WXUtils::MemoryThumbnailStrip& strip() { return ui->strip; }

    // Placeholders a test can tell apart: thumbnails 96 x 72, previews 20 x 10
    // (left uncropped: smaller than a thumbnail they are padded).
    void setPlaceholders() {
        for (uint32_t category = 0; category < KXApp::ScanResult::kCategoryCount; ++category) {
            model().setThumbnailGeneratingBitmap(category, GuiSession::solidBitmap(96, 72, *wxBLUE));
            model().setThumbnailFailedBitmap(category, GuiSession::solidBitmap(96, 72, *wxRED));
            model().setThumbnailUnsupportedBitmap(category, GuiSession::solidBitmap(96, 72, *wxGREEN));
            model().setPreviewGeneratingBitmap(category, GuiSession::solidBitmap(96, 72, *wxCYAN));
            model().setPreviewFailedBitmap(category, GuiSession::solidBitmap(96, 72, *wxRED));
            model().setPreviewUnsupportedBitmap(category, GuiSession::solidBitmap(96, 72, *wxYELLOW));
        }
    }
    const wxBitmap& placeholder(KXApp::ScanResult::Placeholder which) {
        return model().getPlaceholder(which, fcImage);
    }

    // A content find the scan thread would report: its work file in the
    // test folder.
    std::string addFind(uint32_t type = ftJFIFJPEG) {
        const std::string key = environment.folder() / ("finds/KX" + std::to_string(++finds));
        std::filesystem::create_directories(environment.folder() / "finds");
        KXApp::ScanThreadEventFileRecoverableContent event("", 5, key, type);
        model().dispatchEvent(event);
        return key;
    }
    void completeFind(const std::string& key, uint32_t type = ftJFIFJPEG) {
        std::ofstream(key, std::ios::binary) << "bytes";
        auto file = std::make_unique<Files::File>(key);
        ASSERT_TRUE(file->open(true));
        auto info = std::make_unique<FileInfo>();
        info->setFileType(type);
        KXApp::ScanThreadEventFileRecoveryCompleted event(std::move(file), std::move(info), key);
        model().dispatchEvent(event);
    }
    void cancelFind(const std::string& key) {
        KXApp::ScanThreadEventFileRecoveryCanceled event(key);
        model().dispatchEvent(event);
    }
    ScanResultItem* item(const std::string& key) { return model().findItem(key); }
    // A decoded preview of 12 x 8 delivered as the preview cache would.
    void deliverPreview(const std::string& key) {
        Image::PixelBuffer image;
        image.resize(12, 24, 8);
        model().handleImageReady(&model().getPreviewCache(), key, Success, &image);
    }

    // The controller over a scan that has ended, with `count` completed
    // finds of its own.
    std::vector<std::string> startWithFinds(int count) {
        make();
        startController();
        EXPECT_TRUE(runToEnd());
        setPlaceholders();
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) keys.push_back(addFind());
        for (const std::string& key : keys) completeFind(key);
        return keys;
    }

    std::vector<ImageState> thumbnailStates(const std::vector<std::string>& keys) {
        std::vector<ImageState> states;
        for (const std::string& key : keys) states.push_back(item(key)->getThumbnailState());
        return states;
    }

    RecordingPageHost host;
    std::unique_ptr<RecordingScanUI> ui;
    std::unique_ptr<ScanController> scan;
    int finds = 0;
};

TEST_F(ScanControllerTest, ScanOfAnImageFillsTheStripAndEndsAtFullProgress) {
    prepare(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    host.screenWidth = 1920;
    startController();
    EXPECT_EQ(controller->getScanMode(), 1) << "content, overlapping";
    EXPECT_TRUE(controller->hasScanThread());
    EXPECT_EQ(host.navigationRefreshes, 1);
    // 303 thumbnails fit the budget, 16 items of pitch 120 the screen.
    EXPECT_EQ(scan->getAhead(), 303 - 16 - 7);
    EXPECT_EQ(scan->getBehind(), 5);

    // The base controller's tick alone: the thread ends and is deleted, the
    // page has not looked yet.
    ASSERT_TRUE(tickUntilScanEnds());
    EXPECT_FALSE(scan->isCompleted());
    EXPECT_EQ(scan->getProgressPercent(), 0);
    scan->checkScanState();
    EXPECT_TRUE(scan->isCompleted());
    EXPECT_EQ(scan->getProgressPercent(), 100);
    EXPECT_EQ(host.navigationRefreshes, 2);
    EXPECT_EQ(host.pageDataRefreshes, 1);
    scan->checkScanState();
    EXPECT_EQ(host.pageDataRefreshes, 1) << "nothing once completed";

    ASSERT_EQ(size_t(strip().getItemCount()), model().getItemCount());
    ASSERT_GE(model().getItemCount(), planted.size());
    for (size_t i = 0; i < model().getItemCount(); ++i) {
        ScanResultItem* found = model().getItem(i);
        WXUtils::WXThumbnailsItem* entry = strip().getItem(int32_t(i));
        EXPECT_EQ(found->getViewEntry(), entry);
        EXPECT_EQ(entry->key, found->getKey());
        EXPECT_EQ(entry->getLabel().utf8_string(), found->getOutputName());
        EXPECT_EQ(found->getRecoveryState(), RecoveryState::Recovered);
        // Everything lies inside the look-ahead: every thumbnail was asked for.
        EXPECT_NE(found->getThumbnailState(), ImageState::Idle) << found->getOutputName();
    }
    for (const std::string& jpeg : planted) EXPECT_NE(itemWithContent(jpeg), nullptr);
}

TEST_F(ScanControllerTest, ThumbnailsLeavingTheWindowAreWithdrawnAndAskedForAgain) {
    // A screen of 293 items leaves 303 - 293 - 7 = 3 items of look-ahead.
    host.screenWidth = 293 * 120;
    const std::vector<std::string> keys = startWithFinds(30);
    ASSERT_EQ(scan->getAhead(), 3);
    using S = ImageState;
    const S G = ImageState::Generating, I = ImageState::Idle;

    // At completion: the 5 in view and 3 ahead.
    std::vector<S> expected(30, I);
    std::fill_n(expected.begin(), 8, G);
    EXPECT_EQ(thumbnailStates(keys), expected);
    EXPECT_THAT(strip().getItem(0)->getBitmap(), SameBitmap(placeholder(KXApp::ScanResult::ThumbnailGenerating)));

    // Items 10..14 in view: the window is [5, 18).
    strip().setScrollOffset(10 * 120);
    expected.assign(30, I);
    std::fill(expected.begin() + 5, expected.begin() + 18, G);
    EXPECT_EQ(thumbnailStates(keys), expected);

    // Back to the start: [0, 8) again; 8..17 are withdrawn.
    strip().setScrollOffset(0);
    expected.assign(30, I);
    std::fill_n(expected.begin(), 8, G);
    EXPECT_EQ(thumbnailStates(keys), expected);
}

TEST_F(ScanControllerTest, StillRecoveringSelectionGetsItsPreviewAtCompletion) {
    startWithFinds(0);
    const std::string first = addFind();
    const std::string second = addFind();
    strip().setSelection(0);
    EXPECT_EQ(ui->metaInfo, (std::vector<std::string>{"File001.jpg"}));
    ASSERT_EQ(ui->previews.size(), 1u);
    EXPECT_THAT(ui->previews.back(), SameBitmap(placeholder(KXApp::ScanResult::PreviewGenerating)));

    completeFind(first);
    EXPECT_EQ(item(first)->getPreviewState(), ImageState::Generating) << "asked for at completion";
    deliverPreview(first);
    ASSERT_EQ(ui->previews.size(), 3u);
    EXPECT_EQ(ui->previews.back().GetWidth(), 12);

    // A new selection drops what the old one waited for.
    strip().setSelection(1);
    EXPECT_EQ(ui->metaInfo.back(), "File002.jpg");
    const size_t shown = ui->previews.size();
    strip().setSelection(0);  // Recovered, preview Loaded: shown at once
    EXPECT_EQ(ui->previews.size(), shown + 1);
    strip().setSelection(1);
    strip().setSelection(-1);
    EXPECT_EQ(ui->metaInfo.back(), "(none)");
    completeFind(second);
    EXPECT_EQ(item(second)->getPreviewState(), ImageState::Idle) << "nobody waits for it any more";
    EXPECT_EQ(ui->previews.size(), shown + 2);
}

TEST_F(ScanControllerTest, UnshowableFindSelectedWhileRecoveringEndsWithItsPlaceholder) {
    startWithFinds(0);
    const std::string video = addFind(ftMOV);
    strip().setSelection(0);
    completeFind(video, ftMOV);
    EXPECT_THAT(ui->previews.back(), SameBitmap(model().getPlaceholder(KXApp::ScanResult::PreviewUnsupported, fcVideo)));
}

TEST_F(ScanControllerTest, CanceledFindDisappearsFromTheStrip) {
    startWithFinds(0);
    const std::string a = addFind(), b = addFind(), c = addFind();
    completeFind(a);
    strip().setSelection(1);
    strip().simulateHover(1);

    cancelFind(b);
    EXPECT_EQ(item(b), nullptr);
    ASSERT_EQ(strip().getItemCount(), 2);
    EXPECT_EQ(strip().getItem(0)->key, a);
    EXPECT_EQ(strip().getItem(1)->key, c);
    EXPECT_EQ(strip().getSelection(), -1);
    EXPECT_EQ(ui->metaInfo.back(), "(none)");
}

// The page showed a find under the mouse that was not selected; the find is
// canceled. The page must not keep showing (and later touching) the freed item.
TEST_F(ScanControllerTest, HoveredFindThatIsCanceledIsNoLongerShown) {
    startWithFinds(0);
    const std::string a = addFind(), b = addFind();
    completeFind(a);
    strip().setSelection(0);
    strip().simulateHover(1);
    EXPECT_EQ(ui->metaInfo.back(), "File002.jpg");
    cancelFind(b);
    EXPECT_EQ(ui->metaInfo.back(), "File001.jpg") << "back to the selected find";
    strip().simulateHover(-1);  // the shown item is the selected one: nothing new
    EXPECT_EQ(ui->metaInfo.size(), 3u);
}

TEST_F(ScanControllerTest, CheckBoxesAndLabelEditsReachTheModel) {
    const std::vector<std::string> keys = startWithFinds(2);
    strip().simulateCheckClick(1);
    EXPECT_FALSE(item(keys[1])->isSelected());
    EXPECT_EQ(model().countSelected(), 1u);

    EXPECT_TRUE(strip().simulateLabelEdit(0, "Holiday.jpg"));
    EXPECT_EQ(item(keys[0])->getOutputName(), "Holiday.jpg");
    EXPECT_FALSE(strip().simulateLabelEdit(1, "HOLIDAY.JPG")) << "in use in other capitals";
    EXPECT_EQ(item(keys[1])->getOutputName(), "File002.jpg");
    EXPECT_TRUE(strip().simulateLabelEdit(0, "holiday.jpg")) << "its own name in other capitals";
    EXPECT_EQ(item(keys[0])->getOutputName(), "holiday.jpg");
    // A label is a file name in the scan folder: nothing that leaves it.
    for (const char* label : {"../x", "a/b", "", "..", "."}) {
        EXPECT_FALSE(strip().simulateLabelEdit(0, label)) << label;
        EXPECT_EQ(item(keys[0])->getOutputName(), "holiday.jpg") << label;
    }

    // An entry whose key names no find: ignored.
    strip().insertItem(2, "stray")->key = "no such find";
    EXPECT_FALSE(strip().simulateLabelEdit(2, "x.jpg"));
    strip().simulateCheckClick(2);
    strip().setSelection(2);
    EXPECT_TRUE(ui->metaInfo.empty());
    EXPECT_EQ(model().countSelected(), 1u);
}

TEST_F(ScanControllerTest, PauseForSpaceIsShownOnceAndTheCancelQuestionKeepsIt) {
    freeSpace.allowed = 2;
    prepare(6);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    startController();
    ASSERT_TRUE(waitForPause());
    tick();
    EXPECT_TRUE(scan->isPaused());
    EXPECT_EQ(scan->getPauseReason(), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    // The box names the work folder and the space it needs.
    EXPECT_EQ(host.messages[0].text, "Scan.MessagePausedOutOfSpace Folder=" + controller->getWorkFoldersText() +
                                         " Needed=1024 MB");
    EXPECT_FALSE(controller->getWorkFoldersText().empty());
    EXPECT_EQ(host.messages[0].caption, "Scan.CaptionPausedOutOfSpace");
    // The page read "paused" before the box opened.
    EXPECT_GE(host.pageDataRefreshes, 2);
    EXPECT_EQ(host.messages[0].flags, 5);

    // No: a scan paused for space stays paused for space.
    host.answers = {PageHost::messageNo};
    scan->confirmCancel();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, "Scan.MessageConfirmCancel");
    EXPECT_EQ(host.messages[1].caption, "Scan.CaptionConfirmCancel");
    EXPECT_EQ(host.messages[1].flags, 139);
    EXPECT_TRUE(scan->isPaused());
    EXPECT_EQ(scan->getPauseReason(), 1);

    // Still no space: Resume cannot help and does nothing.
    EXPECT_FALSE(scan->canResume());
    scan->resumeScan();
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_TRUE(scan->isPaused());
    ASSERT_EQ(host.messages.size(), 2u);

    // Room told once, taken before a find: the same stall again at once
    // shows no box.
    freeSpace.allowed = 1;
    scan->resumeScan();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(scan->getPauseReason(), 1);
    for (int i = 0; i < 5; ++i) tick();
    ASSERT_EQ(host.messages.size(), 2u);

    // Room for one find, then none: a stall after a find is told again.
    freeSpace.allowed = 2;
    scan->resumeScan();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(scan->getPauseReason(), 1);
    for (int i = 0; i < 5; ++i) tick();
    ASSERT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(host.messages[2].caption, "Scan.CaptionPausedOutOfSpace");

    // Space again, and a No while it runs: it goes on.
    freeSpace.allowed = 1 << 30;
    scan->resumeScan();
    EXPECT_FALSE(scan->isPaused());
    host.answers = {PageHost::messageNo};
    scan->confirmCancel();
    EXPECT_FALSE(scan->isPaused());
    EXPECT_EQ(scan->getPauseReason(), 0);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(model().getResultCode(), resOK);
}

// No work place has room, and another user's folder stands among them: the
// scan pauses for space (not "cannot be written"), and the box names the
// places tried, never the folder the program refuses to use; one place has
// the one-place words, several the words for all of them.
class EveryWorkPlaceFullTest : public ScanControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryWorkPlaceFullTest, IsToldWithThePlacesTriedAndNotTheRefusedOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    const int placeCount = GetParam();
    freeSpace.allowed = 0;
    prepare(2);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    const std::string others = environment.folder() / "others";
    std::filesystem::create_directories(others);
    ASSERT_EQ(0, ::chown(others.c_str(), 65534, 65534));
    std::vector<WorkDirectories::FixedVolume> volumes{{{"/kx-others"}}};
    std::string stored = "/kx-others|" + others + "|true|1";
    std::vector<std::string> places;
    for (int i = 0; i < placeCount; ++i) {
        places.push_back(environment.folder() / ("place" + std::to_string(i)));
        std::filesystem::create_directories(places.back());
        volumes.push_back({{"/kx-place" + std::to_string(i)}});
        stored += ";/kx-place" + std::to_string(i) + "|" + places.back() + "|true|" + std::to_string(1 + i % 2);
    }
    WorkDirectories& directories = controller->getWorkDirectories();
    directories.rebuildFromMounts(volumes);
    directories.load(stored);

    startController();
    ASSERT_TRUE(waitForPause());
    tick();
    EXPECT_EQ(scan->getPauseReason(), 1);
    EXPECT_EQ(scan->isEveryPlaceFull(), placeCount > 1);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string word = placeCount > 1 ? "PausedOutOfSpaceAll" : "PausedOutOfSpace";
    EXPECT_EQ(host.messages[0].caption, "Scan.Caption" + word);
    const std::string folders = controller->getWorkFoldersText();
    EXPECT_EQ(host.messages[0].text, "Scan.Message" + word + " Folder=" + folders + " Needed=1024 MB");
    for (const std::string& place : places) EXPECT_NE(folders.find(place + "/"), std::string::npos) << folders;
    EXPECT_EQ(folders.find(others), std::string::npos) << folders;
    EXPECT_EQ(controller->getWorkFolders().size(), places.size());
    EXPECT_TRUE(std::filesystem::is_empty(others));

    host.answers = {PageHost::messageYes};
    scan->confirmCancel();
    ASSERT_TRUE(runToEnd());
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralPlaces, EveryWorkPlaceFullTest, ::testing::Values(1, 3));

// Two places full and one set where a file stands on the way: the box names
// the full places as full and the blocked one with the file in its way (not
// only the debug log does); Resume is not offered until one can take work
// files, and once the file is gone and room is there, it is.
TEST_F(ScanControllerTest, APlaceBlockedByAFileIsNamedBesideTheFullOnes) {
    freeSpace.allowed = 0;
    prepare(2);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    const std::string blocker = environment.folder().write("blocker", "a file");
    const std::string blocked = blocker + "/work";
    std::vector<WorkDirectories::FixedVolume> volumes{{{"/kx-blocked"}}};
    std::string stored = "/kx-blocked|" + blocked + "|true|1";
    for (int i = 0; i < 2; ++i) {
        const std::string place = environment.folder() / ("full" + std::to_string(i));
        std::filesystem::create_directories(place);
        volumes.push_back({{"/kx-full" + std::to_string(i)}});
        stored += ";/kx-full" + std::to_string(i) + "|" + place + "|true|2";
    }
    WorkDirectories& directories = controller->getWorkDirectories();
    directories.rebuildFromMounts(volumes);
    directories.load(stored);

    startController();
    ASSERT_TRUE(waitForPause());
    tick();
    EXPECT_EQ(scan->getPauseReason(), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Scan.CaptionPausedOutOfSpaceAll");
    EXPECT_EQ(host.messages[0].text, "Scan.MessagePausedOutOfSpaceAll Folder=" + controller->getWorkFoldersText() +
                                         " Needed=1024 MB\n\nScan.MessageUnusableWorkPlaces Folder=Scan.WorkPlaceBelowAFile File=" +
                                         blocker + " Folder=" + blocked +
                                         " Settings=" + controller->getConfigurationLocation());
    EXPECT_EQ(controller->getWorkFolders().size(), 2u);
    EXPECT_FALSE(scan->canResume());

    std::filesystem::remove(blocker);
    freeSpace.allowed = 1 << 30;
    tick();
    EXPECT_TRUE(scan->canResume());
    scan->resumeScan();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(model().getResultCode(), resOK);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

TEST_F(ScanControllerTest, YesToTheCancelQuestionEndsAScanPausedForSpace) {
    freeSpace.allowed = 1;
    prepare(4);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    startController();
    ASSERT_TRUE(waitForPause());
    host.answers = {PageHost::messageYes};
    scan->confirmCancel();
    EXPECT_FALSE(scan->isPaused()) << "every pause flag cleared, so the thread can end";
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(model().getResultCode(), resCancelled);
    // Where the search stopped: as far as it had searched when it paused at
    // its first find (on this small card its read-ahead may hold the rest).
    EXPECT_EQ(scan->getProgressPercent(), int32_t(controller->getScanProgress() * 100.0f));
}

}  // namespace

namespace {

// A work place nothing can be made in, and places that are no place at all
// (a file at the path or on its way, the only other place disabled): each
// pauses the scan with its own message naming the place and, for the latter,
// why it is not used and where the places are set; never "full". Resume is
// offered only once it can help, and a stall that tells the same before a
// work file was made shows no box again.
TEST_F(ScanControllerTest, PausesForAccessAndForNoWorkPlaceAreShownOnceWithTheirOwnMessages) {
    enum class Kind { fileAtThePlace, belowAFile, nameTooLong };
    for (const Kind kind : {Kind::fileAtThePlace, Kind::belowAFile, Kind::nameTooLong}) {
        SCOPED_TRACE(static_cast<int>(kind));
        scan.reset();
        controller.reset();
        prepare(2);
        KX_SKIP_WITHOUT_WORK_DIRECTORIES();
        WorkDirectories& directories = controller->getWorkDirectories();
        const std::string blocker =
            environment.folder().write("blocker" + std::to_string(static_cast<int>(kind)), "a file");
        const std::string place = kind == Kind::fileAtThePlace ? blocker
                                  : kind == Kind::belowAFile   ? blocker + "/sub"
                                                               : environment.folder() / std::string(300, 'n');
        std::string text = directories.at(0).volume + "|" + place + "|true|1";
        for (size_t i = 1; i < directories.size(); ++i)
            text += ";" + directories.at(i).volume + "|" + (environment.folder() / ("other" + std::to_string(i))) +
                    "|false|2";
        directories.load(text);
        host.messages.clear();

        startController();
        ASSERT_TRUE(waitForPause());
        tick();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].flags, 5);
        if (kind == Kind::nameTooLong) {
            EXPECT_EQ(scan->getPauseReason(), 2);
            EXPECT_NE(controller->getWorkFoldersText().find(place + "/"), std::string::npos);
            EXPECT_EQ(host.messages[0].text, "Scan.MessagePausedAccess Folder=" + controller->getWorkFoldersText() +
                                                 " Needed=1024 MB");
            EXPECT_EQ(host.messages[0].caption, "Scan.CaptionPausedAccess");
            // Nothing tells that Resume cannot help: it is offered, the scan
            // stops again at once, and the same box is not shown again.
            EXPECT_TRUE(scan->canResume());
            scan->resumeScan();
            ASSERT_TRUE(waitForPause());
            for (int i = 0; i < 3; ++i) tick();
            EXPECT_EQ(scan->getPauseReason(), 2);
            EXPECT_EQ(host.messages.size(), 1u) << "the same box again";
            host.answers = {PageHost::messageYes};
            scan->confirmCancel();
            ASSERT_TRUE(runToEnd());
            EXPECT_EQ(model().getResultCode(), resCancelled);
        } else {
            EXPECT_EQ(scan->getPauseReason(), 3);
            const std::string why = kind == Kind::fileAtThePlace
                                        ? "Scan.WorkPlaceNotAFolder Folder=" + blocker
                                        : "Scan.WorkPlaceBelowAFile File=" + blocker + " Folder=" + place;
            EXPECT_EQ(host.messages[0].text, "Scan.MessagePausedNoWorkPlace Folder=" + why + " Needed=1024 MB Settings=" +
                                                 controller->getConfigurationLocation());
            EXPECT_EQ(host.messages[0].caption, "Scan.CaptionPausedNoWorkPlace");
            EXPECT_EQ(ScratchFolder::read(blocker), "a file");
            // Resume cannot help: not offered, and pressed anyway it does nothing.
            EXPECT_FALSE(scan->canResume());
            scan->resumeScan();
            for (int i = 0; i < 3; ++i) tick();
            EXPECT_TRUE(scan->isPaused());
            EXPECT_EQ(host.messages.size(), 1u);
            // The file taken away: Resume is offered, the folder is made and
            // the scan ends.
            std::filesystem::remove(blocker);
            const int navigation = host.navigationRefreshes;
            tick();
            EXPECT_GT(host.navigationRefreshes, navigation) << "the page learns that Resume can help";
            EXPECT_TRUE(scan->canResume());
            scan->resumeScan();
            ASSERT_TRUE(runToEnd());
            EXPECT_EQ(model().getResultCode(), resOK);
            EXPECT_EQ(host.messages.size(), 1u);
            EXPECT_TRUE(std::filesystem::is_directory(place));
        }
    }
}

}  // namespace
