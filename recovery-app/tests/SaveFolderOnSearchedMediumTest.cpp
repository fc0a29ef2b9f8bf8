// A save folder on the medium being searched is never written to, wherever it
// comes from: remembered from an earlier run, chosen on the save page, or
// chosen when a file fails. The medium is a mounted ext2 loop volume holding
// photos (root only); its device's bytes are the same after every case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "PageFakes.h"
#include "ScanImageFixture.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/SaveController.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ShellCommand.h"

namespace {

namespace fs = std::filesystem;
using KXApp::SaveController;
using KXApp::SaveUI;
using Verdict = KXApp::KXBaseController::SaveFolderVerdict;

class SaveFolderOnSearchedMediumTest : public ScanImageFixture {
protected:
    void TearDown() override {
        endSaveRun();
        save.reset();
        ScanImageFixture::TearDown();
        volume.reset();
    }

    // The volume with three photos on it, searched to its end, the photos'
    // finds selected. False (with a skip) when it cannot be made here.
    bool searchTheVolume() {
        volume = std::make_unique<PrivateVolume>(environment.folder() / "volume.img", environment.folder() / "volume",
                                                 8 << 20);
        if (!volume->ok()) {
            why = volume->why();
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            TestSupport::JpegOptions options;
            options.width = 96;
            options.height = 64;
            options.seed = uint32_t(20 + i);
            const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
            photos.emplace_back(jpeg.begin(), jpeg.end());
            std::ofstream(volume->path() + "/photo" + std::to_string(i) + ".jpg", std::ios::binary) << photos.back();
        }
        ::sync();
        TestController& kx = make();
        kx.rescanDevices();
        keepWorkFoldersInTheTestFolder();
        if (!hasWorkDirectories()) {
            why = "no fixed-disk volume for work files on this machine";
            return false;
        }
        kx.setSelectedDevice(volume->volumeName());
        if (kx.findDevice(volume->volumeName()) == nullptr) {
            why = volume->volumeName() + " is not among the sources";
            return false;
        }
        for (int32_t category = 0; category < 4; ++category) kx.setCategoryEnabled(category, true);
        kx.setDefaultScanMode();
        kx.applyFileTypeFilter();
        kx.startScan();
        EXPECT_TRUE(tickUntilScanEnds());
        KXApp::ScanResult& model = *kx.getScanResult();
        for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(false);
        for (const std::string& photo : photos)
            if (ScanResultItem* item = itemWithContent(photo)) {
                item->setSelected(true);
                finds.push_back(item);
            }
        EXPECT_EQ(finds.size(), photos.size());
        names = listing();
        digest = deviceDigest();
        EXPECT_FALSE(digest.empty());
        return !finds.empty();
    }

    std::set<std::string> listing() const {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(volume->path()))
            found.insert(entry.path().string());
        return found;
    }
    std::string deviceDigest() const {
        ::sync();
        return ShellCommand::md5sumOf(volume->node());
    }
    // Nothing was made on the volume and its bytes are those searched.
    void expectVolumeUntouched() {
        EXPECT_EQ(listing(), names) << "something was made on the volume being searched";
        EXPECT_EQ(deviceDigest(), digest);
    }
    std::string onVolume(const std::string& name) const { return volume->path() + "/" + name; }

    std::unique_ptr<PrivateVolume> volume;
    std::string why;
    std::vector<std::string> photos;
    std::vector<ScanResultItem*> finds;
    std::set<std::string> names;
    std::string digest;
    RecordingPageHost host;
    RecordingSaveUI ui;
    std::unique_ptr<SaveController> save;
};

#define KX_SEARCH_THE_VOLUME_OR_SKIP() \
    if (!searchTheVolume()) GTEST_SKIP() << why

// The controller's own judgement, and its last word before a run: a folder on
// the volume, there or not yet, is refused before anything is made.
TEST_F(SaveFolderOnSearchedMediumTest, TheControllerRefusesItAndStartsNoRun) {
    KX_SEARCH_THE_VOLUME_OR_SKIP();
    environment.folder().write("plain", "a file, no folder");
    struct Case {
        std::string folder;
        Verdict verdict;
    };
    const Case cases[] = {
        {volume->path(), Verdict::onSearchedMedium},
        {onVolume("recovered"), Verdict::onSearchedMedium},
        {onVolume("recovered/deeper/still"), Verdict::onSearchedMedium},
        {onVolume("recovered/../elsewhere"), Verdict::onSearchedMedium},
        {environment.folder() / "good", Verdict::usable},
        {environment.folder() / "plain/saved", Verdict::notWritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ResultCode why = resOK;
        EXPECT_EQ(controller->judgeSaveFolder(c.folder, &why), c.verdict);
        EXPECT_EQ(why == resOK, c.verdict != Verdict::notWritable);
        EXPECT_EQ(controller->isOnSearchedMedium(c.folder), c.verdict == Verdict::onSearchedMedium);
    }
    expectVolumeUntouched();

    controller->setSaveDirectory(onVolume("recovered"));
    EXPECT_EQ(controller->startSaving(), resAccessDenied);
    EXPECT_FALSE(controller->hasSaveThread());
    for (ScanResultItem* item : finds) EXPECT_TRUE(Files::isFile(item->getWorkFilePath())) << "kept for another folder";
    expectVolumeUntouched();

    // Elsewhere the same finds are saved whole.
    controller->setSaveDirectory(environment.folder() / "good");
    ASSERT_EQ(controller->startSaving(), resOK);
    ASSERT_TRUE(tickUntilSaveEnds());
    for (size_t i = 0; i < finds.size(); ++i) EXPECT_EQ(ScratchFolder::read(finds[i]->getWorkFilePath()), photos[i]);
    expectVolumeUntouched();
}

// The save page with the folder remembered from an earlier run on the volume:
// told (on the source: resOK), another folder asked for; a folder on the
// volume chosen there is refused too. A cancelled chooser stops the run with
// every find kept.
TEST_F(SaveFolderOnSearchedMediumTest, TheSavePageTellsItAndAsksForAnotherFolder) {
    KX_SEARCH_THE_VOLUME_OR_SKIP();
    const std::string remembered = onVolume("recovered");
    const std::string alsoOnIt = onVolume("DCIM");
    const std::string good = environment.folder() / "good";
    const std::string refused = "refused " + remembered + " 0";

    controller->setSaveDirectory(remembered);
    save = std::make_unique<SaveController>(ui, host, *controller);
    EXPECT_TRUE(save->isFinished());
    EXPECT_EQ(ui.calls,
              (std::vector<std::string>{refused, "chooseFolder", "failed " + std::to_string(int(resCancelled))}));
    EXPECT_EQ(controller->getSaveDirectory(), remembered);
    for (ScanResultItem* item : finds) EXPECT_TRUE(Files::isFile(item->getWorkFilePath()));
    expectVolumeUntouched();

    ui.calls.clear();
    ui.chosenFolders = {alsoOnIt, good};
    save.reset();
    save = std::make_unique<SaveController>(ui, host, *controller);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{refused, "chooseFolder", "refused " + alsoOnIt + " 0",
                                                  "chooseFolder", "completed"}));
    EXPECT_EQ(controller->getSaveDirectory(), good);
    for (size_t i = 0; i < finds.size(); ++i) {
        EXPECT_EQ(finds[i]->getWorkFilePath().rfind(good + "/", 0), 0u);
        EXPECT_EQ(ScratchFolder::read(finds[i]->getWorkFilePath()), photos[i]);
    }
    expectVolumeUntouched();
}

// A file that failed during the run, and Yes to "choose another folder": a
// folder on the volume is refused there as well.
TEST_F(SaveFolderOnSearchedMediumTest, AnotherFolderAfterAFailedFileIsNotTakenOnIt) {
    KX_SEARCH_THE_VOLUME_OR_SKIP();
    for (ScanResultItem* item : finds) item->setSelected(false);
    save = std::make_unique<SaveController>(ui, host, *controller);
    const std::string good = environment.folder() / "good";
    ui.folderAnswers = {SaveUI::FolderAnswer::ChooseFolder};
    ui.chosenFolders = {onVolume("recovered"), good};
    ui.calls.clear();
    const std::string full = environment.folder() / "full";
    EXPECT_TRUE(save->askRetrySave(full + "/File001.jpg", resOutOfSpace));
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"askFolderProblem File001.jpg in " + full + " " +
                                                      std::to_string(int(resOutOfSpace)),
                                                  "chooseFolder", "refused " + onVolume("recovered") + " 0",
                                                  "chooseFolder"}));
    EXPECT_EQ(controller->getSaveDirectory(), good);
    expectVolumeUntouched();
}

}  // namespace
