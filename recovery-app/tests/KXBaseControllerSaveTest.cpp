#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "ScanImageFixture.h"
#include "recovery-app/SaveEventHandler.h"
#include "recovery-app/SaveFolderCheck.h"
#include "recovery-app/SavedFinds.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/FatLongNames.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableImage.h"

namespace {

// Records the save run's calls and answers the retry questions by a policy.
class SaveRecorder : public KXApp::SaveEventHandler {
public:
    void handleFileSaveStarted(const std::string& source, const std::string&) override { started.push_back(source); }
    void handleFileSaveFailed(const std::string& source, const std::string& destination, ResultCode result,
                              KXApp::SaveFailure) override {
        failed.push_back({source, destination, result});
    }
    void handleFileSaveCompleted(const std::string& source, const std::string& destination) override {
        completed[source] = destination;
        if (onCompleted) onCompleted();
    }
    void handleFileSaveProgress(const std::string&, const std::string&, uint32_t, uint32_t, uint32_t,
                                uint32_t) override {}
    void handleFileSaveSkipped(const std::string&, const std::string&) override {}
    void handleAllFilesSaved() override { ++allSaved; }
    void handleSaveAborted(ResultCode result) override { aborted.push_back(result); }
    bool askRetrySave(const std::string& destination, ResultCode result) override {
        askedFor.push_back(destination);
        reasons.push_back(result);
        return answer(result == resOutOfSpace ? "space" : "write");
    }

    bool answer(const std::string& question) {
        questions.push_back(question);
        return policy ? policy() : false;
    }

    struct Failure {
        std::string source;
        std::string destination;
        ResultCode result;
    };
    std::vector<std::string> started;
    std::vector<Failure> failed;
    std::map<std::string, std::string> completed;
    int allSaved = 0;
    std::vector<ResultCode> aborted;
    std::vector<std::string> questions;
    std::vector<std::string> askedFor;  // the destinations asked about
    std::vector<ResultCode> reasons;     // and why
    std::function<void()> onCompleted;
    std::function<bool()> policy;  // none: refuse
};

class KXBaseControllerSaveTest : public ScanImageFixture {
protected:
    // A finished scan of `jpegCount` JPEGs with every item selected.
    TestController& scanned(int jpegCount) {
        TestController& kx = prepare(jpegCount);
        if (!hasWorkDirectories()) return kx;
        kx.startScan();
        EXPECT_TRUE(tickUntilScanEnds());
        KXApp::ScanResult& model = *kx.getScanResult();
        for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(true);
        kx.setSaveEventHandler(&saves);
        return kx;
    }

    SaveRecorder saves;
};

TEST_F(KXBaseControllerSaveTest, AllItemsGoIntoTheScanFolderAndExistingFilesStay) {
    TestController& kx = scanned(6);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    KXApp::ScanResult& model = *kx.getScanResult();
    ASSERT_GE(model.getItemCount(), 6u);
    const uint32_t selected = model.countSelected();

    // A file of one item's output name already waits in the scan folder.
    ScanResultItem* blocked = itemWithContent(planted[0]);
    ASSERT_NE(blocked, nullptr);
    const std::string blockedKey = blocked->getKey();
    const std::string folder = kx.getScanDirectory();
    Files::createDirectories(folder);
    environment.folder().write(folder.substr(environment.folder().path().size() + 1) + "/" +
                                   blocked->getOutputName(),
                               "not ours");

    kx.startSaving();
    EXPECT_TRUE(kx.hasSaveThread());
    EXPECT_EQ(kx.getSaveTotalCount(), selected);
    kx.startScan();  // refused while saving
    EXPECT_FALSE(kx.hasScanThread());
    ASSERT_TRUE(tickUntilSaveEnds());

    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_TRUE(saves.aborted.empty());
    EXPECT_EQ(saves.started.size(), size_t(selected));
    ASSERT_EQ(saves.failed.size(), 1u);
    EXPECT_EQ(saves.failed[0].source, blockedKey);
    EXPECT_EQ(saves.failed[0].result, resAlreadyExists);
    EXPECT_EQ(ScratchFolder::read(folder + "/" + blocked->getOutputName()), "not ours");
    EXPECT_EQ(kx.getSaveFailedCount(), 1u);
    EXPECT_EQ(kx.getSaveSavedCount(), selected - 1);
    EXPECT_FLOAT_EQ(kx.getSaveProgress(), 1.0f);  // failed files count as done

    for (size_t i = 1; i < planted.size(); ++i) {
        ScanResultItem* item = itemWithContent(planted[i]);  // reads the item's new path
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->getWorkFilePath(), folder + "/" + item->getOutputName());
        EXPECT_EQ(saves.completed[item->getKey()], item->getWorkFilePath());
        EXPECT_FALSE(Files::isFile(item->getKey()));  // the work file moved
    }
    EXPECT_GT(kx.getSaveEndTime(), 0);
}

// A photo with blocks the medium cannot give (served through FUSE) is saved
// as damaged: each run counts its damaged files apart (the save page's
// words), the scan's count of them (the Completed page's) spans the runs.
TEST_F(KXBaseControllerSaveTest, ARunCountsItsDamagedFilesApart) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    std::string image;
    const auto photo = [](uint32_t seed, int width, int height) {
        TestSupport::JpegOptions options;
        options.width = width;
        options.height = height;
        options.quality = 95;
        options.seed = seed;
        const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
        return std::string(jpeg.begin(), jpeg.end());
    };
    const auto filler = [&image] { image.resize((image.size() + 4095) / 4096 * 4096 + 4096, '\x5A'); };
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        filler();
        planted.push_back(photo(seed, 160, 120));
        image += planted.back();
    }
    filler();
    const size_t holeAt = image.size() + (16 << 10);
    const std::string big = photo(4, 640, 480);
    ASSERT_GT(big.size(), size_t(24 << 10));
    image += big;
    filler();
    UnreadableImage served(UNREADABLE_IMAGE_FS, environment.folder().write("images/holed.img", image), holeAt, 4096);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    prepareImage(served.path());
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    TestController& kx = *controller;
    kx.startScan();
    ASSERT_TRUE(tickUntilScanEnds());
    KXApp::ScanResult& model = *kx.getScanResult();
    ScanResultItem* damaged = nullptr;
    for (size_t i = 0; i < model.getItemCount(); ++i) {
        ScanResultItem* item = model.getItem(i);
        item->setSelected(false);
        if (item->isDamaged()) damaged = item;
    }
    ASSERT_NE(damaged, nullptr) << "the photo over the unreadable blocks is not marked damaged";
    kx.setSaveEventHandler(&saves);

    // First run: two whole photos.
    for (size_t i = 0; i < 2; ++i) itemWithContent(planted[i])->setSelected(true);
    ASSERT_EQ(kx.startSaving(), resOK);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(kx.getSaveSavedCount(), 2u);
    EXPECT_EQ(kx.getSaveSavedDamagedCount(), 0u);

    // Second run, into another folder: the last whole photo and the damaged one.
    itemWithContent(planted[2])->setSelected(true);
    damaged->setSelected(true);
    kx.setSaveDirectory(environment.folder() / "second");
    ASSERT_EQ(kx.startSaving(), resOK);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(kx.getSaveSavedCount(), 2u);
    EXPECT_EQ(kx.getSaveSavedDamagedCount(), 1u);
    EXPECT_NE(damaged->getWorkFilePath().find(".partial."), std::string::npos) << damaged->getWorkFilePath();
    EXPECT_EQ(kx.countSaved(), 4u);
    EXPECT_EQ(kx.countSavedDamaged(), 1u);

    // A run that saves nothing counts nothing.
    ASSERT_EQ(kx.startSaving(), resOK);
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(kx.getSaveSavedDamagedCount(), 0u);
#endif
}

// A photo whose long name on the card (100 CJK characters, 304 bytes) is more
// than a folder takes is saved under that name shortened at a character, its
// extension kept, and byte for byte.
TEST_F(KXBaseControllerSaveTest, AFileWithALongNameOnTheCardIsSavedUnderItsShortenedName) {
    if (!ShellCommand::haveTool("mkfs.vfat") || !ShellCommand::haveTool("mcopy"))
        GTEST_SKIP() << "mkfs.vfat and mcopy (dosfstools, mtools) are needed";
    std::u16string wide;
    std::string stem;  // the same in UTF-8
    for (int i = 0; i < 50; ++i) {
        wide += u"\u5199\u771F";
        stem += "\u5199\u771F";
    }
    TestSupport::JpegOptions options;
    options.width = 160;
    options.height = 120;
    const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
    const std::string photo = environment.folder().write("images/photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    const std::string image = environment.folder() / "images/fat.img";
    ASSERT_EQ(ShellCommand::run("truncate -s 16M " + ShellCommand::quote(image) + " && mkfs.vfat -F 16 " +
                                ShellCommand::quote(image) + " >/dev/null && mcopy -i " + ShellCommand::quote(image) +
                                " " + ShellCommand::quote(photo) + " ::/PHOTO.JPG")
                  .exitCode,
              0);
    ASSERT_TRUE(TestSupport::giveLongNames(image, {{"PHOTO   JPG", wide + u".jpg"}}));
    TestController& kx = prepareImage(image);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.setScanMode(KXApp::ScanMode::FileSystemNormal);
    kx.startScan();
    ASSERT_TRUE(tickUntilScanEnds());
    KXApp::ScanResult& model = *kx.getScanResult();
    for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(true);
    kx.setSaveEventHandler(&saves);
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());

    EXPECT_TRUE(saves.failed.empty()) << saves.failed.front().destination << ": " << saves.failed.front().result;
    EXPECT_TRUE(saves.questions.empty());
    // 83 characters (249 bytes) and ".jpg": within 255 bytes, cut at a character.
    const std::string saved = kx.getScanDirectory() + "/" + stem.substr(0, 83 * 3) + ".jpg";
    ASSERT_TRUE(Files::isFile(saved)) << "not saved under its shortened name";
    EXPECT_EQ(ShellCommand::md5sumOf(saved), ShellCommand::md5sumOf(photo));
}

// Labels the user types become file names: one that would leave the scan
// folder is refused, so the save writes nothing outside it.
TEST_F(KXBaseControllerSaveTest, ARenameOutOfTheScanFolderIsRefusedAndNothingIsWrittenOutside) {
    TestController& kx = scanned(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    KXApp::ScanResult& model = *kx.getScanResult();
    ASSERT_GE(model.getItemCount(), 3u);
    const std::string folder = kx.getScanDirectory();
    const std::string parent = Files::getDirectory(folder);
    for (size_t i = 0; i < 3; ++i) {
        ScanResultItem* item = model.getItem(i);
        EXPECT_FALSE(item->rename("../escaped" + std::to_string(i) + ".jpg"));
        EXPECT_FALSE(item->rename("sub/escaped.jpg"));
        // Other systems' separator: path handling makes a "/" of it.
        EXPECT_FALSE(item->rename("..\\..\\escaped" + std::to_string(i) + ".jpg"));
        EXPECT_FALSE(item->rename(""));
    }
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(saves.allSaved, 1);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(Files::isFile(parent + "/escaped" + std::to_string(i) + ".jpg"));
        EXPECT_FALSE(Files::isFile(Files::getDirectory(parent) + "/escaped" + std::to_string(i) + ".jpg"));
        EXPECT_EQ(Files::getDirectory(model.getItem(i)->getWorkFilePath()), folder);
    }
}

// A save folder others may write to (mode 1777): a link planted at the scan
// folder's name after the scan is not followed; the save goes to the next
// free name, readable as any new file of the user.
TEST_F(KXBaseControllerSaveTest, ALinkPlantedAtTheScanFolderIsNotFollowed) {
    TestController& kx = scanned(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    const std::string shared = environment.folder() / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    kx.setSaveDirectory(shared);
    const std::string target = environment.folder() / "private";
    std::filesystem::create_directories(target);
    const std::string planted = kx.getScanDirectory();
    std::filesystem::create_directory_symlink(target, planted);

    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_TRUE(saves.failed.empty());
    EXPECT_TRUE(std::filesystem::is_empty(target));
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    const std::string folder = kx.getScanDirectory();
    EXPECT_EQ(folder, planted + " (2)");
    ASSERT_EQ(saves.completed.size(), kx.getScanResult()->countSelected());
    const unsigned umask = ::umask(022);
    ::umask(umask);
    for (const auto& [source, destination] : saves.completed) {
        EXPECT_EQ(Files::getDirectory(destination), folder);
        struct stat st {};
        ASSERT_EQ(0, ::lstat(destination.c_str(), &st)) << destination;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0666u & ~umask, st.st_mode & 07777) << destination;
    }
}

// A save folder reached through another user's link (to a folder only root
// may enter), the link at its end or further up (in a shared folder, in that
// user's folder inside it, or in that user's own shared folder): no folder is
// made behind the link and nothing is saved; the user is asked, and the finds
// stay for another try. Root's own link and a user's link to its own folder
// lead on.
TEST_F(KXBaseControllerSaveTest, NothingIsSavedBehindAnotherUsersLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
    TestController& kx = scanned(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    const std::string shared = environment.folder() / "shared";
    const std::string target = environment.folder() / "private";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(target);
    ASSERT_EQ(0, ::chmod(environment.folder().path().c_str(), 0755));  // for the other user
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(target.c_str(), 0700));
    std::filesystem::create_directory_symlink(target, shared + "/link");
    ASSERT_EQ(0, ::lchown((shared + "/link").c_str(), 65534, 65534));
    // Another user's 0755 folder inside the shared one, and a shared folder of
    // that user, with links that user made.
    const std::string theirs = shared + "/d";
    const std::string hosted = shared + "/hosted";
    for (const std::string& command :
         {"mkdir -m 0755 " + theirs + " " + theirs + "/own", "mkdir -m 1777 " + hosted,
          "ln -s " + target + " " + theirs + "/link", "ln -s " + target + " " + hosted + "/owners",
          "ln -s " + theirs + "/own " + theirs + "/to-own"})
        ASSERT_EQ(0, ShellCommand::run("setpriv --reuid=65534 --regid=65534 --clear-groups " + command).exitCode)
            << command;
    for (const std::string& folder :
         {shared + "/link/.", shared + "/link/out", theirs + "/link/out", hosted + "/owners/out"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(resAccessDenied, KXApp::checkSaveFolder(folder));
        saves = SaveRecorder();
        kx.setSaveDirectory(folder);
        kx.startSaving();
        ASSERT_TRUE(tickUntilSaveEnds());
        EXPECT_TRUE(std::filesystem::is_empty(target));
        EXPECT_EQ(saves.questions, std::vector<std::string>{"write"});
        EXPECT_EQ(saves.aborted, std::vector<ResultCode>{resAccessDenied});
        EXPECT_TRUE(saves.completed.empty());
        KXApp::ScanResult& model = *kx.getScanResult();
        for (size_t i = 0; i < model.getItemCount(); ++i)
            EXPECT_TRUE(Files::isFile(model.getItem(i)->getWorkFilePath())) << model.getItem(i)->getWorkFilePath();
    }

    std::filesystem::create_directory_symlink(target, shared + "/roots");
    EXPECT_EQ(resOK, KXApp::checkSaveFolder(shared + "/roots/out"));
    saves = SaveRecorder();
    kx.setSaveDirectory(theirs + "/to-own/out");
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_EQ(saves.completed.size(), kx.getScanResult()->countSelected());
    for (const auto& [key, destination] : saves.completed) {
        SCOPED_TRACE(destination);
        const std::string reached = theirs + "/own/out/" + Files::getFileName(Files::getDirectory(destination)) + "/" +
                                    Files::getFileName(destination);
        EXPECT_TRUE(Files::isFile(reached)) << reached;
    }
}

TEST_F(KXBaseControllerSaveTest, NothingSelectedFinishesAtOnce) {
    TestController& kx = scanned(2);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    KXApp::ScanResult& model = *kx.getScanResult();
    for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(false);
    kx.startSaving();
    EXPECT_FALSE(kx.hasSaveThread());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_FALSE(Files::isDirectory(kx.getScanDirectory())) << "an empty dated folder was left";
    EXPECT_EQ(kx.getSaveProgress(), 0.0f);
}

// A scan folder that cannot be made: the write error is put to the user. A
// refusal ends the run; a retry after picking another folder saves there.
TEST_F(KXBaseControllerSaveTest, WriteErrorsAskForRetryOrAbort) {
    TestController& kx = scanned(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    const std::string good = environment.folder() / "good";
    environment.folder().write("saved", "a file where the save folder should be");

    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    ASSERT_EQ(saves.questions, std::vector<std::string>{"write"});
    ASSERT_EQ(saves.aborted, std::vector<ResultCode>{resAccessDenied});
    EXPECT_EQ(saves.allSaved, 0);
    KXApp::ScanResult& model = *kx.getScanResult();
    for (size_t i = 0; i < model.getItemCount(); ++i)  // nothing lost
        EXPECT_TRUE(Files::isFile(model.getItem(i)->getWorkFilePath())) << model.getItem(i)->getWorkFilePath();

    saves = SaveRecorder();
    // The new folder does not exist yet: the retry makes its scan folder.
    saves.policy = [&] {
        kx.setSaveDirectory(good);
        return true;
    };
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_FALSE(saves.questions.empty());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_TRUE(saves.failed.empty());
    EXPECT_EQ(saves.completed.size(), model.getItemCount());
    for (const auto& [key, destination] : saves.completed)
        EXPECT_EQ(destination.rfind(good + "/", 0), 0u) << destination;
    for (const std::string& jpeg : planted) {
        ScanResultItem* item = itemWithContent(jpeg);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getWorkFilePath().rfind(good + "/", 0), 0u);
    }
}

// A second run (after the user chose another folder for what a first run
// left unsaved) saves only the files not saved yet; both folders are told.
TEST_F(KXBaseControllerSaveTest, ALaterRunSavesOnlyWhatIsNotSavedYet) {
    TestController& kx = scanned(4);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    KXApp::ScanResult& model = *kx.getScanResult();
    const size_t count = model.getItemCount();
    ASSERT_GE(count, 4u);
    for (size_t i = 2; i < count; ++i) model.getItem(i)->setSelected(false);
    kx.setSaveDirectory(environment.folder() / "first");
    const std::string first = kx.getScanDirectory();
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(kx.countSaved(), 2u);

    for (size_t i = 0; i < count; ++i) model.getItem(i)->setSelected(true);
    EXPECT_EQ(kx.countUnsaved(), uint32_t(count - 2));
    kx.setSaveDirectory(environment.folder() / "second");
    const std::string second = kx.getScanDirectory();
    saves = SaveRecorder();
    kx.startSaving();
    EXPECT_EQ(kx.getSaveTotalCount(), uint32_t(count - 2));
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_EQ(saves.completed.size(), count - 2);
    EXPECT_EQ(kx.countSaved(), uint32_t(count));
    EXPECT_EQ(kx.countUnsaved(), 0u);
    EXPECT_EQ(kx.getSavedFolders(), (std::vector<std::string>{first, second}));
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(Files::getDirectory(model.getItem(i)->getWorkFilePath()), i < 2 ? first : second) << i;
}

TEST_F(KXBaseControllerSaveTest, OutOfSpaceOnASmallVolumeAbortsWhenRefused) {
    TmpfsMount small(16 * 1024);
    if (!small.isMounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    TestController& kx = scanned(6);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.setSaveDirectory(small.path());
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    ASSERT_FALSE(saves.questions.empty());
    EXPECT_EQ(saves.questions.back(), "space");
    ASSERT_EQ(saves.aborted.size(), 1u);
    EXPECT_EQ(saves.aborted[0], resOutOfSpace);
    // What could not be saved keeps its work file.
    KXApp::ScanResult& model = *kx.getScanResult();
    for (size_t i = 0; i < model.getItemCount(); ++i)
        EXPECT_TRUE(Files::isFile(model.getItem(i)->getWorkFilePath())) << model.getItem(i)->getWorkFilePath();
}

// The save folder fills up midway and the user chooses another: the files
// not saved yet, queued ones included, go to a new dated folder there, with
// one question; both folders are told.
TEST_F(KXBaseControllerSaveTest, AFolderFullMidwayMovesTheRestToTheFolderChosen) {
    TmpfsMount small(16 * 1024);
    if (!small.isMounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    TestController& kx = scanned(8);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    KXApp::ScanResult& model = *kx.getScanResult();
    kx.setSaveDirectory(small.path());
    const std::string full = kx.getScanDirectory();
    const std::string chosen = environment.folder() / "chosen";
    std::filesystem::create_directories(chosen);
    saves.policy = [&] {
        kx.setSaveDirectory(chosen);
        return true;
    };
    kx.startSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    EXPECT_EQ(saves.questions, std::vector<std::string>{"space"}) << "asked again after the move";
    EXPECT_TRUE(saves.aborted.empty());
    EXPECT_EQ(saves.allSaved, 1);
    EXPECT_TRUE(saves.failed.empty());
    EXPECT_EQ(saves.completed.size(), model.getItemCount());
    EXPECT_EQ(kx.countUnsaved(), 0u);
    const std::string moved = kx.getScanDirectory();
    EXPECT_EQ(moved.rfind(chosen + "/", 0), 0u) << moved;
    EXPECT_EQ(kx.getSavedFolders(), (std::vector<std::string>{full, moved}));
    size_t inFull = 0;
    for (const std::string& jpeg : planted) {
        ScanResultItem* item = itemWithContent(jpeg);  // the saved file holds the find's bytes
        ASSERT_NE(item, nullptr);
        const std::string folder = Files::getDirectory(item->getWorkFilePath());
        EXPECT_TRUE(folder == full || folder == moved) << item->getWorkFilePath();
        inFull += folder == full;
    }
    EXPECT_GT(inFull, 0u) << "the small folder took none";
    EXPECT_LT(inFull, planted.size());
    // Where the finds are now: each in the folder it went to.
    const KXApp::SavedFinds where = KXApp::locateSavedFinds(model);
    ASSERT_EQ(where.folders.size(), 2u);
    EXPECT_EQ(where.folders[0].path, full);
    EXPECT_EQ(where.folders[0].files.size(), inFull);
    EXPECT_EQ(where.folders[1].path, moved);
    EXPECT_EQ(where.stillThere(), uint32_t(model.getItemCount()));
}

// The dated folder is moved away (as with mv) after the first file is saved,
// with the rest queued: one question tells the folder is gone, and its answer
// serves every file queued behind. Trying again makes the folder anew for the
// rest, another folder takes them, stopping keeps them; nothing is lost.
TEST_F(KXBaseControllerSaveTest, AFolderMovedAwayMidwayIsToldOnceAndTheAnswerServesTheRest) {
    enum class Answer { TryAgain, AnotherFolder, Stop };
    for (const Answer answer : {Answer::TryAgain, Answer::AnotherFolder, Answer::Stop}) {
        SCOPED_TRACE(int(answer));
        saves = SaveRecorder();
        planted.clear();
        // More files than the event ring holds: the thread is still at work
        // when the first one is told saved.
        TestController& kx = scanned(40);
        KX_SKIP_WITHOUT_WORK_DIRECTORIES();
        KXApp::ScanResult& model = *kx.getScanResult();
        const size_t count = model.getItemCount();
        ASSERT_GE(count, 40u);
        kx.setSaveDirectory(environment.folder() / ("saved" + std::to_string(int(answer))));
        const std::string folder = kx.getScanDirectory();
        const std::string movedTo = folder + " moved";
        saves.onCompleted = [&] {
            if (Files::isDirectory(folder) && !Files::isDirectory(movedTo)) std::filesystem::rename(folder, movedTo);
        };
        const std::string chosen = environment.folder() / ("chosen" + std::to_string(int(answer)));
        std::filesystem::create_directories(chosen);
        saves.policy = [&] {
            if (answer == Answer::AnotherFolder) kx.setSaveDirectory(chosen);
            return answer != Answer::Stop;
        };
        kx.startSaving();
        ASSERT_TRUE(tickUntilSaveEnds());

        EXPECT_EQ(saves.reasons, std::vector<ResultCode>{resDirectoryNotFound});
        EXPECT_TRUE(saves.failed.empty());
        // Where each find lies now: the moved folder holds the first files,
        // the rest are in the folder the answer named or still in their work
        // files.
        std::map<std::string, int> found;
        auto take = [&](const std::string& dir) {
            size_t files = 0;
            if (!Files::isDirectory(dir)) return files;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                ++found[ScratchFolder::read(entry.path().string())];
                ++files;
            }
            return files;
        };
        const size_t wentWithTheFolder = take(movedTo);
        EXPECT_GT(wentWithTheFolder, 0u);
        // The finds saved before the move are no longer where they were saved;
        // the folder is there again only when the save made it anew.
        const KXApp::SavedFinds where = KXApp::locateSavedFinds(model);
        ASSERT_FALSE(where.folders.empty());
        EXPECT_EQ(where.folders[0].path, folder);
        EXPECT_EQ(where.folders[0].state,
                  answer == Answer::TryAgain ? KXApp::SavedFolder::State::here : KXApp::SavedFolder::State::gone);
        EXPECT_EQ(where.missing(), wentWithTheFolder);
        EXPECT_EQ(where.saved(), kx.countSaved());
        if (answer == Answer::Stop) {
            EXPECT_EQ(saves.aborted, std::vector<ResultCode>{resDirectoryNotFound});
            EXPECT_FALSE(Files::isDirectory(folder)) << "made anew though the user stopped";
            for (size_t i = 0; i < count; ++i)
                if (model.getItem(i)->getSaveResult() != resOK)
                    ++found[ScratchFolder::read(model.getItem(i)->getWorkFilePath())];
        } else {
            EXPECT_TRUE(saves.aborted.empty());
            EXPECT_EQ(saves.allSaved, 1);
            EXPECT_EQ(kx.countUnsaved(), 0u);
            const std::string rest = answer == Answer::TryAgain ? folder : kx.getScanDirectory();
            EXPECT_EQ(rest.rfind((answer == Answer::TryAgain ? Files::getDirectory(folder) : chosen) + "/", 0), 0u);
            EXPECT_GT(take(rest), 0u);
        }
        for (const std::string& jpeg : planted) EXPECT_EQ(found[jpeg], 1) << "a find lost or doubled";
        controller.reset();
    }
}

TEST_F(KXBaseControllerSaveTest, CancelEndsTheRunAtTheNextStep) {
    TestController& kx = scanned(3);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.startSaving();
    kx.pauseSaving();
    kx.cancelSaving();
    kx.resumeSaving();
    ASSERT_TRUE(tickUntilSaveEnds());
    ASSERT_EQ(saves.aborted.size(), 1u);
    EXPECT_EQ(saves.aborted[0], resCancelled);
    EXPECT_EQ(saves.allSaved, 0);
}

}  // namespace
