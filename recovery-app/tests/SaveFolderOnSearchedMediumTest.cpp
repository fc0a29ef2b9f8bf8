// A save folder on the medium being searched is never written to, wherever it
// comes from: remembered from an earlier run, chosen on the save page, or
// chosen when a file fails. The medium is a mounted ext2 loop volume holding
// photos (root only); its device's bytes are the same after every case.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "PageFakes.h"
#include "ScanImageFixture.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/SaveController.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/UserMounts.h"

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
        // The mounts of images on the volume go before the volume.
        userMounts.reset();
        imageVolume.reset();
        volume.reset();
    }

    // The volume with three photos on it, searched to its end, the photos'
    // finds selected. False (with a skip) when it cannot be made here.
    // `beforeSearch` runs once the photos are there.
    bool searchTheVolume(const std::function<void()>& beforeSearch = {}) {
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
        if (beforeSearch) beforeSearch();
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
    std::unique_ptr<PrivateVolume> imageVolume;
    std::unique_ptr<UserMounts> userMounts;
    std::string why;
    std::vector<std::string> photos;
    std::vector<ScanResultItem*> finds;
    std::set<std::string> names;
    std::string digest;
    RecordingPageHost host;
    RecordingSaveUI ui;
    std::unique_ptr<SaveController> save;
};

#define KX_SEARCH_THE_VOLUME_OR_SKIP(...) \
    if (!searchTheVolume(__VA_ARGS__)) GTEST_SKIP() << why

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
    EXPECT_FALSE(controller->isChooserStoreOnSearchedMedium());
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

// Every way a user has onto the searched volume without naming it (see
// UserMounts): a relative path, a link on the way, bind mounts, volumes of
// images lying on it through FUSE (fusefat started with relative paths,
// bind-mounted, or with a link in its mount point; ntfs-3g) and through a loop
// device, and the volume's own image through a second loop device, directly
// or served by a FUSE one-file server. A folder in any of them is on the
// searched medium: refused, nothing made there, the device's bytes as searched.
TEST_F(SaveFolderOnSearchedMediumTest, EveryWayOntoItIsOnIt) {
    std::vector<UserMounts::Folder> ways;
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] {
        userMounts = std::make_unique<UserMounts>(environment.folder() / "mounts");
        ways = userMounts->ontoVolume(volume->path(), environment.folder() / "volume.img");
    });
    for (const UserMounts::Folder& way : ways) {
        SCOPED_TRACE(way.how + ": " + way.path);
        EXPECT_TRUE(controller->isOnSearchedMedium(way.path));
        EXPECT_EQ(controller->judgeSaveFolder(way.path), Verdict::onSearchedMedium);
        controller->setSaveDirectory(way.path);
        EXPECT_EQ(controller->startSaving(), resAccessDenied);
        EXPECT_FALSE(fs::exists(way.path));
    }
    EXPECT_FALSE(controller->isOnSearchedMedium(environment.folder() / "good"));
    expectVolumeUntouched();
}

// A folder whose storage cannot be told (a view whose server names nothing
// that stores its files: its source moved away) may lie on the searched
// medium: the save asks first, a No asks for another folder, and only a Yes
// takes it; a disc's image file there is asked about the same way; a folder
// shown on the medium stays refused whatever was agreed.
TEST_F(SaveFolderOnSearchedMediumTest, AFolderWhosePlaceCannotBeToldIsAskedAbout) {
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    std::string view;
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] {
        userMounts = std::make_unique<UserMounts>(environment.folder() / "mounts");
        fs::create_directories(environment.folder() / "source");
        view = userMounts->view("a view of a folder", environment.folder().path(), "source", "mounts/view");
        fs::rename(environment.folder() / "source", environment.folder() / "moved");
    });
    ASSERT_FALSE(view.empty());
    const std::string folder = view + "/recovered";
    EXPECT_TRUE(controller->isOnSearchedMedium(folder));
    EXPECT_NE(controller->whyPlaceUntold(folder).find("holds and names no file or folder"), std::string::npos)
        << controller->whyPlaceUntold(folder);
    EXPECT_EQ(controller->judgeSaveFolder(folder), Verdict::placeUntold);
    EXPECT_EQ(controller->whyPlaceUntold(onVolume("recovered")), "");

    const std::string good = environment.folder() / "good";
    controller->setSaveDirectory(folder);
    ui.chosenFolders = {good};
    save = std::make_unique<SaveController>(ui, host, *controller);
    ASSERT_TRUE(tickUntilSaveEnds());
    ASSERT_EQ(ui.calls.size(), 3u);
    EXPECT_EQ(ui.calls[0], "askUntoldPlace " + folder + " (" + controller->whyPlaceUntold(folder) + ")");
    EXPECT_EQ(ui.calls[1], "chooseFolder");
    EXPECT_EQ(ui.calls[2], "completed");
    EXPECT_EQ(controller->getSaveDirectory(), good);
    EXPECT_TRUE(fs::is_empty(environment.folder() / "moved"));

    // A file there (a disc's image): asked with its folder and why; a No
    // leaves it refused, a Yes agrees to its folder.
    std::vector<std::string> asked;
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](const std::string& where, const std::string& why) {
            asked.push_back(where + " (" + why + ")");
            return yes;
        };
    };
    EXPECT_FALSE(controller->mayWriteFileAt(folder + "/Disc1.iso", answer(false)));
    EXPECT_FALSE(controller->mayWriteFileAt(onVolume("Disc1.iso"), answer(true))) << "shown on it: not asked";
    EXPECT_EQ(asked, std::vector<std::string>{folder + " (" + controller->whyPlaceUntold(folder) + ")"});
    EXPECT_TRUE(controller->mayWriteFileAt(view + "/Disc1.iso", answer(true)));
    EXPECT_FALSE(controller->isOnSearchedMedium(folder));
    EXPECT_NE(controller->judgeSaveFolder(folder), Verdict::placeUntold);
    controller->agreeToUntoldPlace(volume->path());
    EXPECT_TRUE(controller->isOnSearchedMedium(onVolume("recovered")));
    EXPECT_EQ(controller->judgeSaveFolder(onVolume("recovered")), Verdict::onSearchedMedium);
    expectVolumeUntouched();
}

// Views whose server's command line names only a file (a configuration file,
// an interpreter's script) with the searched volume's folder written inside,
// or a folder elsewhere: names are no place a server is known to write, so
// where their bytes go cannot be told and the save asks; one whose mount's
// source names the folder on the volume is on it. Nothing is made there.
TEST_F(SaveFolderOnSearchedMediumTest, AViewTellsNothingByWhatItsCommandLineNames) {
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    const auto q = ShellCommand::quote;
    std::vector<std::pair<std::string, Verdict>> cases;
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] {
        userMounts = std::make_unique<UserMounts>(environment.folder() / "mounts");
        const std::string cwd = environment.folder().path();
        fs::create_directories(volume->path() + "/DCIM");
        fs::create_directories(environment.folder() / "source");
        environment.folder().write("view.conf", volume->path() + "/DCIM\n");
        environment.folder().write("view.py", volume->path() + "/DCIM\n");
        const auto serve = [&](const std::string& how, const std::string& arguments, const std::string& point,
                               Verdict verdict) {
            const std::string mounted = userMounts->typed(
                how, cwd,
                "(" + q(UserMounts::passThroughServer()) + " " + arguments + " " + q(cwd + "/" + point) +
                    " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " + q(point) +
                    " && break; sleep 0.05; done",
                cwd + "/" + point);
            EXPECT_FALSE(mounted.empty()) << how;
            if (!mounted.empty()) cases.emplace_back(mounted + "/recovered", verdict);
        };
        serve("a view configured by a file", "--conf=view.conf -", "mounts/conf", Verdict::placeUntold);
        serve("a view of a script", "--script view.py -", "mounts/script", Verdict::placeUntold);
        serve("a view of a folder elsewhere", "source", "mounts/off", Verdict::placeUntold);
        serve("an alias remote", "--conf=view.conf --fsname=" + q(volume->path() + "/DCIM") + " -", "mounts/alias",
              Verdict::onSearchedMedium);
    });
    for (const auto& [folder, verdict] : cases) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(controller->isOnSearchedMedium(folder));
        EXPECT_EQ(controller->judgeSaveFolder(folder), verdict);
        controller->setSaveDirectory(folder);
        EXPECT_EQ(controller->startSaving(), resAccessDenied);
        EXPECT_FALSE(fs::exists(folder));
    }
    expectVolumeUntouched();
}

// The searched image served per request by a server that names it only in
// its environment, searched as a file and through a loop device over the
// served file: the image's own loop mount lies on it (the medium's side is
// walked down to what the server names), and a folder on another volume
// cannot be told (the server shows nothing of where it stores): refused,
// asked.
TEST_F(SaveFolderOnSearchedMediumTest, AMediumWhoseServerNamesItsImageInItsEnvironment) {
    if (UserMounts::passThroughServer().empty() || !LoopDevice::available())
        GTEST_SKIP() << "needs the pass-through FUSE helper and loop devices";
    const std::string image = environment.folder() / "searched.img";
    imageVolume = std::make_unique<PrivateVolume>(image, environment.folder() / "own", 8 << 20);
    if (!imageVolume->ok()) GTEST_SKIP() << imageVolume->why();
    userMounts = std::make_unique<UserMounts>(environment.folder() / "mounts");
    const auto q = ShellCommand::quote;
    const std::string point = environment.folder() / "mounts/environment";
    const std::string served = userMounts->typed(
        "the image named in its server's environment", environment.folder().path(),
        "(PASS_THROUGH_SOURCE=" + q(image) + " " + q(UserMounts::passThroughServer()) + " - " + q(point) +
            " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " + q(point) +
            " && break; sleep 0.05; done",
        point);
    ASSERT_FALSE(served.empty());
    LoopDevice loop(served + "/searched.img", 512, true);
    ASSERT_TRUE(loop.ok());
    const std::string onIt = imageVolume->path() + "/recovered";
    // Off the file systems of the server's working and root folders, which
    // count as where it may store.
    TmpfsMount elsewhere(1 << 20);
    if (!elsewhere.isMounted()) GTEST_SKIP() << "a tmpfs could not be mounted";
    const std::string good = elsewhere.path() + "/good";
    ::sync();
    const std::string before = ShellCommand::md5sumOf(image);
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device ? "a loop device over the served image" : "the served image");
        controller.reset();
        TestController& kx = device ? make() : prepareImage(served + "/searched.img");
        if (device) {
            kx.rescanDevices();
            keepWorkFoldersInTheTestFolder();
            kx.setSelectedDevice("LD:/devices/virtual/block/" + loop.node().substr(5));
            ASSERT_NE(kx.findDevice(kx.getSelectedDevice()), nullptr);
        }
        EXPECT_EQ(kx.judgeSaveFolder(onIt), Verdict::onSearchedMedium);
        EXPECT_EQ(kx.judgeSaveFolder(good), Verdict::placeUntold);
        EXPECT_NE(kx.whyPlaceUntold(good).find("holds and names no file or folder"), std::string::npos)
            << kx.whyPlaceUntold(good);
        EXPECT_FALSE(fs::exists(onIt));
        EXPECT_FALSE(fs::exists(good));
        ::sync();
        EXPECT_EQ(ShellCommand::md5sumOf(image), before);
    }
}

// An image file searched while its own volume is mounted, through a loop
// device or FUSE (fusefat started with relative paths, which its daemon takes
// from "/"): a folder in that volume, or a disc's image file there, is in the
// image, and so are the image file itself and its loop device. So is the loop
// mount of the image behind a searched FUSE view of it that opens it by name
// per request: the searched medium's side is walked down to that image (which
// the view names, no place it is known to write: where else its bytes lie
// cannot be told).
TEST_F(SaveFolderOnSearchedMediumTest, TheSearchedImagesOwnVolumeIsOnIt) {
    const std::string image = environment.folder() / "searched.img";
    imageVolume = std::make_unique<PrivateVolume>(image, environment.folder() / "own", 8 << 20);
    if (!imageVolume->ok()) GTEST_SKIP() << imageVolume->why();
    const std::string fatImage = environment.folder().write("fat/searched-fat.img", "");
    UserMounts::makeImage(fatImage);
    userMounts = std::make_unique<UserMounts>(environment.folder() / "mounts");
    const std::string fuse = userMounts->typed("fusefat with relative paths", environment.folder().path(),
                                               "fusefat -o rw+ fat/searched-fat.img fat-fuse",
                                               environment.folder() / "fat-fuse");
    struct Case {
        const char* name;
        std::string image;
        std::string folder;
        std::string node;  // the loop device of the image, if any
        // Whether the medium's storage is shown; where it is not, the file
        // systems of its server's own folders (the test's among them) count.
        bool told = true;
    };
    std::vector<Case> cases{{"ext2 through a loop device", image, imageVolume->path() + "/recovered", imageVolume->node()}};
    if (!fuse.empty()) cases.push_back({"FAT through FUSE", fatImage, fuse + "/recovered", ""});
    const std::string view = userMounts->view("a view of the image", environment.folder().path(), "searched.img",
                                              "view");
    if (!view.empty())
        cases.push_back({"a view of the image searched, its image's loop mount", view + "/searched.img",
                         imageVolume->path() + "/recovered", imageVolume->node(), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::sync();
        const std::string before = ShellCommand::md5sumOf(c.image);
        controller.reset();
        TestController& kx = prepareImage(c.image);
        kx.startScan();
        ASSERT_TRUE(tickUntilScanEnds());
        EXPECT_TRUE(kx.isOnSearchedMedium(c.folder));
        EXPECT_EQ(kx.judgeSaveFolder(c.folder), Verdict::onSearchedMedium);
        EXPECT_FALSE(fs::exists(c.folder));
        // A disc's image file there, or the searched image itself, is too.
        const std::string discImage = (fs::path(c.folder).parent_path() / "disc1.iso").string();
        EXPECT_TRUE(kx.isOnSearchedMedium(discImage));
        EXPECT_FALSE(fs::exists(discImage));
        EXPECT_TRUE(kx.isOnSearchedMedium(c.image));
        if (!c.node.empty()) { EXPECT_TRUE(kx.isOnSearchedMedium(c.node)); }
        EXPECT_NE(kx.isOnSearchedMedium(environment.folder() / "good"), c.told);
        EXPECT_NE(kx.isOnSearchedMedium(environment.folder() / "good/disc1.iso"), c.told);
        ::sync();
        EXPECT_EQ(ShellCommand::md5sumOf(c.image), before);
    }
}

// One's own home searched: the default save folder there is refused without
// being made, the debug log there is no longer written once the volume is
// chosen, and the settings, whose file lies there, stay in memory: the end of
// the program writes nothing onto the volume.
TEST_F(SaveFolderOnSearchedMediumTest, AHomeOnItGetsNeitherDocumentsNorSettingsNorLogWritten) {
    std::optional<ScopedEnvironment> home, config;
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] {
        home.emplace("HOME", volume->path().c_str());
        config.emplace("XDG_CONFIG_HOME", onVolume(".config").c_str());
        Platform::RegistryKey key;
        key.setValue("DebugLog", Platform::RegistryType::Dword, std::string("\1\0\0\0", 4));
        key.setValue("DebugLogFile", Platform::RegistryType::String, onVolume("debug.log") + '\0');
        ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\Test").save(key));
    });
    EXPECT_EQ(controller->getDebugLogSink(), nullptr) << "the debug log is held";
    const std::string settings = controller->getConfigurationLocation();
    ASSERT_EQ(settings.rfind(volume->path() + "/", 0), 0u) << settings;
    const std::string settingsBytes = ScratchFolder::read(settings);
    EXPECT_EQ(controller->getSaveDirectory().rfind(onVolume("Documents/"), 0), 0u);
    EXPECT_EQ(controller->judgeSaveFolder(controller->getSaveDirectory()), Verdict::onSearchedMedium);
    EXPECT_EQ(controller->startSaving(), resAccessDenied);
    EXPECT_TRUE(controller->areSettingsOnSearchedMedium());
    EXPECT_TRUE(controller->isChooserStoreOnSearchedMedium()) << "the file chooser's folders lie there too";
    controller->setCategoryEnabled(2, false);  // a change the end would have saved
    controller.reset();
    EXPECT_FALSE(fs::exists(onVolume("Documents")));
    EXPECT_EQ(ScratchFolder::read(settings), settingsBytes);
    expectVolumeUntouched();

    // With another medium selected the same settings are saved at the end.
    TestController& kx = make();
    EXPECT_FALSE(kx.areSettingsOnSearchedMedium());
    kx.setSelectedDevice("");
    kx.setCategoryEnabled(2, false);
    controller.reset();
    EXPECT_NE(ScratchFolder::read(settings), settingsBytes);
}

// The source remembered from the last run is the volume, which holds the
// debug log, the home and the data folder (neither made yet): from start-up,
// before the devices are listed, through the search, and with the log
// switched off and on in Options, nothing is made or written there. A log
// elsewhere gets the whole run.
TEST_F(SaveFolderOnSearchedMediumTest, NothingIsWrittenOnTheRememberedMediumFromStartUpOn) {
    std::optional<ScopedEnvironment> home, data;
    const auto untouchedSoFar = [this] {
        for (const char* name : {"debug.log", "home", "data"}) EXPECT_FALSE(fs::exists(onVolume(name))) << name;
    };
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] {
        home.emplace("HOME", onVolume("home").c_str());
        data.emplace("XDG_DATA_HOME", onVolume("data").c_str());
        // As the program's own definition: the log opens at start() only.
        setOEM("Settings/SingleInstanceID", Variant("Maker Test"));
        Platform::RegistryKey key;
        key.setValue("DebugLog", Platform::RegistryType::Dword, std::string("\1\0\0\0", 4));
        key.setValue("DebugLogFile", Platform::RegistryType::String, onVolume("debug.log") + '\0');
        key.setValue("SelectedDevice", Platform::RegistryType::String, volume->volumeName() + '\0');
        ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\Test").save(key));
    });
    EXPECT_EQ(controller->getSelectedDevice(), volume->volumeName());
    EXPECT_EQ(controller->getDebugLogSink(), nullptr);
    // The chooser would make its folders in the home there: a path is typed.
    EXPECT_TRUE(controller->isChooserStoreOnSearchedMedium());
    untouchedSoFar();
    controller->setDebugLogEnabled(false);
    controller->setDebugLogEnabled(true);
    EXPECT_EQ(controller->getDebugLogSink(), nullptr);
    untouchedSoFar();

    const std::string elsewhere = environment.folder() / "elsewhere.log";
    controller->setDebugLogFile(elsewhere);
    ASSERT_NE(controller->getDebugLogSink(), nullptr);
    controller->setDebugLogFile(onVolume("debug.log"));
    EXPECT_EQ(controller->getDebugLogSink(), nullptr);
    EXPECT_NE(ScratchFolder::read(elsewhere).find("Using OEM"), std::string::npos) << "the whole run, from its start";
    controller.reset();
    untouchedSoFar();
    expectVolumeUntouched();
}

// Customer-name mode with the documents folder on the searched volume: the
// forced folder is refused, and the folder chosen instead is the one used
// (it was stored and ignored, so every later look refused again).
TEST_F(SaveFolderOnSearchedMediumTest, AFolderChosenAfterTheCustomersFolderWasRefusedIsUsed) {
    std::optional<ScopedEnvironment> home;
    KX_SEARCH_THE_VOLUME_OR_SKIP([&] { home.emplace("HOME", volume->path().c_str()); });
    controller->customerName = u"Jane Doe";
    const std::string forced = controller->getSaveDirectory();
    EXPECT_EQ(forced.rfind(onVolume("Documents/"), 0), 0u) << forced;
    EXPECT_EQ(controller->judgeSaveFolder(forced), Verdict::onSearchedMedium);

    const std::string good = environment.folder() / "for-jane";
    ui.chosenFolders = {good};
    save = std::make_unique<SaveController>(ui, host, *controller);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"refused " + forced + " 0", "chooseFolder", "completed"}));
    EXPECT_EQ(controller->getSaveDirectory(), good);
    for (size_t i = 0; i < finds.size(); ++i) {
        EXPECT_EQ(finds[i]->getWorkFilePath().rfind(good + "/", 0), 0u);
        EXPECT_EQ(ScratchFolder::read(finds[i]->getWorkFilePath()), photos[i]);
    }
    save.reset();
    controller.reset();
    EXPECT_FALSE(fs::exists(onVolume("Documents")));
    expectVolumeUntouched();
}

}  // namespace
