#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "ScanImageFixture.h"
#include "fileinf/FileTypes.h"
#include "framework/TimeUtils.h"
#include "testsupport/ClaimingHeaders.h"
#include "testsupport/OracleTools.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UserMounts.h"

namespace {

using KXApp::KXBaseController;
namespace ScanMode = KXApp::ScanMode;

class KXBaseControllerScanTest : public ScanImageFixture {
protected:
    // The work folder the run made in the temp folder; empty when there is none.
    std::string madeWorkFolder() {
        for (const auto& entry : std::filesystem::directory_iterator(environment.folder() / "tmp"))
            if (entry.path().filename().string().rfind(".kxwork-", 0) == 0) return entry.path().string();
        return {};
    }
};

TEST_F(KXBaseControllerScanTest, EveryFindBecomesOneIdentifiedItem) {
    TestController& kx = prepare(24);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    // The first 12 work files get space, then the scan waits for it with the
    // events of those 12 finds queued.
    freeSpace.allowed = 12;
    kx.startScan();
    ASSERT_TRUE(kx.hasScanThread());
    EXPECT_EQ(kx.getScanMode(), KXApp::ScanMode::ContentOverlapping);
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(kx.getScanPauseReason(), 1);
    // The folder named to the user is the one that holds the finds.
    ASSERT_FALSE(madeWorkFolder().empty());
    EXPECT_EQ(kx.getWorkFoldersText(), madeWorkFolder());

    // Progress of the running pass: a fraction, blocks within the image.
    EXPECT_GE(kx.getScanProgress(), 0.0f);
    EXPECT_LE(kx.getScanProgress(), 1.0f);
    EXPECT_LE(kx.getLastBlockRead(), Files::getFileSize(environment.folder() / "images/card.img") / 512);

    // While paused the tick hands over the finds made before the pause (the
    // relay that identifies them may still be queueing the last of them).
    const auto found = [&kx] { return kx.getScanResult() != nullptr ? kx.getScanResult()->getItemCount() : 0; };
    for (int round = 0; round < 30000 && found() < 12; ++round) {
        kx.onTimer();
        pause();
    }
    EXPECT_GE(found(), 12u);
    EXPECT_GE(recorder.events(), 12);
    EXPECT_TRUE(kx.isScanPaused());

    // No changes of the source or new runs while the scan exists.
    const uint32_t listed = kx.getDeviceCount();
    kx.setSelectedDevice("/dev/other");
    EXPECT_EQ(kx.deviceChanged, 1);  // the one of prepare()
    kx.rescanDevices();
    EXPECT_EQ(kx.getDeviceCount(), listed);
    const std::string name = kx.getScanName();
    kx.startScan();
    EXPECT_EQ(kx.getScanName(), name);

    // Resumed with space: the scan goes on.
    freeSpace.allowed = 1 << 30;
    kx.resumeScan();
    EXPECT_FALSE(kx.isScanPaused());
    kx.onTimer();
    ASSERT_TRUE(tickUntilScanEnds());

    KXApp::ScanResult& model = *kx.getScanResult();
    EXPECT_EQ(model.getResultCode(), resOK);
    EXPECT_EQ(kx.getErrorBlockCount(), 0u);
    EXPECT_EQ(kx.getFindsNotOffered(), 0u);
    EXPECT_EQ(kx.getScanProgress(), 1.0f);  // where the ended scan stopped: its end
    EXPECT_EQ(kx.getAverageRate(), 0u);
    EXPECT_EQ(kx.getLastBlockRead(), 0u);
    EXPECT_GT(kx.getScanEndTime(), 0);
    EXPECT_EQ(recorder.added, int(model.getItemCount()));
    EXPECT_EQ(recorder.changed, int(model.getItemCount()));  // each completed or canceled once

    for (size_t i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE("jpeg " + std::to_string(i));
        ScanResultItem* item = itemWithContent(planted[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getRecoveryState(), RecoveryState::Recovered);
        EXPECT_EQ(item->getFileInfo().getFileType(), uint32_t(ftJFIFJPEG));
        EXPECT_EQ(item->getFileInfo().getElementText(fieWidth), "160");
        EXPECT_EQ(item->getFileInfo().getElementText(fieHeight), "120");
    }
    // Every item's work file is its own and lies in the work folder.
    std::set<std::string> paths;
    for (size_t i = 0; i < model.getItemCount(); ++i) {
        const ScanResultItem& item = *model.getItem(i);
        EXPECT_TRUE(paths.insert(item.getWorkFilePath()).second);
        if (item.getRecoveryState() == RecoveryState::Recovered) {
            EXPECT_EQ(Files::getFileSize(item.getWorkFilePath()), item.getSize()) << item.getWorkFilePath();
        }
        EXPECT_NE(item.getWorkFilePath().find("/.kxwork-"), std::string::npos) << item.getWorkFilePath();
    }
    EXPECT_TRUE(logged(kx, "==== Start Scan ===="));
    EXPECT_TRUE(logged(kx, "ENABLED : JFIFJPEG"));
    EXPECT_TRUE(logged(kx, "Scan Mode ContentOverlapping"));
}

TEST_F(KXBaseControllerScanTest, NoWorkPlacePauseResumesAndCancelEndsTheScan) {
    TestController& kx = prepare(4);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.setScanMode(7);  // outside the table: the content pass with overlapping finds
    // A file where the temp folder should be: no work place is left.
    std::filesystem::remove_all(environment.folder() / "tmp");
    environment.folder().write("tmp", "in the way");
    kx.startScan();
    ASSERT_TRUE(waitForPause());
    EXPECT_EQ(kx.getScanPauseReason(), 3);
    EXPECT_TRUE(logged(kx, "Scan Mode ContentOverlapping"));

    // The user pauses too: still reported as no work place.
    kx.pauseScan();
    EXPECT_EQ(kx.getScanPauseReason(), 3);

    // Cancel while paused ends the scan once resumed, even with the work folder
    // still blocked (the waiting find gives up rather than pausing again).
    kx.cancelScan();
    EXPECT_TRUE(kx.isScanPaused());  // cancel leaves the flags alone
    kx.resumeScan();
    ASSERT_TRUE(tickUntilScanEnds());
    EXPECT_EQ(kx.getScanResult()->getResultCode(), resCancelled);
}

// A mounted volume being scanned gets no work folder: with its own entry the
// only one enabled, the scan is not started and says why; with another place
// for work files, the finds go there and the volume stays as it was.
TEST_F(KXBaseControllerScanTest, NoWorkFolderOnTheScannedVolume) {
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 16 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    TestSupport::JpegOptions options;
    options.width = 160;
    options.height = 120;
    const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
    std::ofstream(mounted + "/photo.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    ::sync();
    const auto listing = [&mounted] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mounted)) names.insert(entry.path().filename());
        return names;
    };
    const std::set<std::string> names = listing();
    const std::string before = ShellCommand::md5sumOf(volume.node());

    TestController& kx = prepare(0);
    kx.rescanDevices();
    WorkDirectories& directories = kx.getWorkDirectories();
    size_t own = directories.size();
    for (size_t i = 0; i < directories.size(); ++i)
        if (directories.at(i).volume == mounted) own = i;
    ASSERT_LT(own, directories.size()) << "the loop volume is no work volume";
    ASSERT_GE(directories.size(), 2u);
    const size_t other = own == 0 ? 1 : 0;
    // The volume's own entry, and another in the test's temporary folder.
    const auto useOnly = [&](bool withOther) {
        std::string text;
        for (size_t i = 0; i < directories.size(); ++i) {
            const WorkDirectory& entry = directories.at(i);
            text += entry.volume + "|";
            if (i == own) text += mounted + "|true|1;";
            else if (i == other) text += std::string(environment.folder() / "tmp") + (withOther ? "|true|2;" : "|false|2;");
            else text += std::string(environment.folder() / "unused") + "|false|2;";
        }
        directories.load(text);
    };
    kx.setSelectedDevice(volume.volumeName());

    useOnly(false);
    kx.startScan();
    EXPECT_FALSE(kx.hasScanThread());
    EXPECT_TRUE(kx.isScanRefusedForWorkFolders());
    EXPECT_EQ(kx.getScanResult()->getResultCode(), resAccessDenied);
    EXPECT_EQ(listing(), names);

    useOnly(true);
    kx.startScan();
    EXPECT_FALSE(kx.isScanRefusedForWorkFolders());
    // A message about the work folders names only those that take work files.
    EXPECT_EQ(kx.getWorkFoldersText().find(mounted), std::string::npos) << kx.getWorkFoldersText();
    EXPECT_NE(kx.getWorkFoldersText().find(std::string(environment.folder() / "tmp")), std::string::npos);
    ASSERT_TRUE(kx.hasScanThread());
    ASSERT_TRUE(tickUntilScanEnds());
    EXPECT_EQ(kx.getScanResult()->getResultCode(), resOK);
    ASSERT_GE(kx.getScanResult()->getItemCount(), 1u);
    const std::string tmp = environment.folder() / "tmp/";
    for (size_t i = 0; i < kx.getScanResult()->getItemCount(); ++i) {
        const std::string path = kx.getScanResult()->getItem(i)->getWorkFilePath();
        EXPECT_EQ(path.rfind(tmp, 0), 0u) << path;
    }
    EXPECT_EQ(listing(), names);
    controller.reset();
    EXPECT_EQ(listing(), names);
    ::sync();
    EXPECT_EQ(ShellCommand::md5sumOf(volume.node()), before);
}

// A work place the user set onto the scanned volume by any way that does not
// name it (see UserMounts: links, bind mounts, FUSE and loop volumes of images
// on it, its own bytes through a second loop device): the only place enabled,
// the scan is not started and says why; nothing is made there.
TEST_F(KXBaseControllerScanTest, NoWorkFolderOnAnyWayOntoTheScannedVolume) {
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 16 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    UserMounts mounts(environment.folder() / "mounts");
    const std::vector<UserMounts::Folder> ways =
        mounts.ontoVolume(volume.path(), environment.folder() / "volume.img");
    ::sync();
    const std::string before = ShellCommand::md5sumOf(volume.node());

    TestController& kx = prepare(0);
    kx.rescanDevices();
    WorkDirectories& directories = kx.getWorkDirectories();
    ASSERT_GE(directories.size(), 1u);
    kx.setSelectedDevice(volume.volumeName());
    for (const UserMounts::Folder& way : ways) {
        SCOPED_TRACE(way.how + ": " + way.path);
        std::string text;
        for (size_t i = 0; i < directories.size(); ++i)
            text += directories.at(i).volume + "|" + (i == 0 ? way.path + "|true|1;" : "/unused|false|2;");
        directories.load(text);
        kx.startScan();
        EXPECT_FALSE(kx.hasScanThread());
        EXPECT_TRUE(kx.isScanRefusedForWorkFolders());
        EXPECT_FALSE(std::filesystem::exists(way.path));
    }
    controller.reset();
    ::sync();
    EXPECT_EQ(ShellCommand::md5sumOf(volume.node()), before);
}

TEST_F(KXBaseControllerScanTest, UserPauseHoldsTheScanUntilResumed) {
    TestController& kx = prepare(4);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    freeSpace.allowed = 0;
    kx.startScan();
    ASSERT_TRUE(waitForPause());
    kx.pauseScan();
    freeSpace.allowed = 1 << 30;
    EXPECT_EQ(kx.getScanPauseReason(), 1);
    kx.resumeScan();
    ASSERT_TRUE(tickUntilScanEnds());
    EXPECT_EQ(kx.getScanResult()->getResultCode(), resOK);
    for (const std::string& jpeg : planted) EXPECT_NE(itemWithContent(jpeg), nullptr);

    // At exit the work files and the work folder go; the list is stored.
    const std::string workFolder = madeWorkFolder();
    ASSERT_TRUE(Files::isDirectory(workFolder));
    controller.reset();
    EXPECT_FALSE(Files::isDirectory(workFolder));
    writeFiles();
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    EXPECT_NE(settings().getValue("WorkDirectories").getString().find(environment.folder() / "tmp|true|1"),
              std::string::npos);
}

// The engine does not wait for the UI thread: a scan whose events fit in the
// ring runs to its end before any tick, with every event kept in order.
TEST_F(KXBaseControllerScanTest, ScanRunsToItsEndWithoutWaitingForTheTick) {
    TestController& kx = prepare(40);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.startScan();
    ASSERT_TRUE(kx.hasScanThread());
    bool ended = false;
    for (int round = 0; round < 30000 && !ended; ++round) {
        ended = !kx.getScanThread()->isRunning();
        if (!ended) pause();
    }
    ASSERT_TRUE(ended) << "the scan thread waited for the tick";
    // Two events a find: more than the old 32-slot ring held.
    const uint32_t queued = kx.getScanThread()->getQueuedEventCount();
    EXPECT_GE(queued, 2 * planted.size());
    kx.onTimer();
    EXPECT_FALSE(kx.hasScanThread());
    EXPECT_EQ(recorder.events(), int(queued));
    EXPECT_EQ(kx.getScanResult()->getResultCode(), resOK);
    // Finds reach the model in the order of the image.
    KXApp::ScanResult& model = *kx.getScanResult();
    size_t previous = 0;
    for (size_t i = 0; i < planted.size(); ++i) {
        ScanResultItem* item = itemWithContent(planted[i]);
        ASSERT_NE(item, nullptr) << "jpeg " << i;
        EXPECT_EQ(item->getRecoveryState(), RecoveryState::Recovered);
        size_t position = 0;
        while (model.getItem(position) != item) ++position;
        if (i > 0) {
            EXPECT_GT(position, previous) << "jpeg " << i;
        }
        previous = position;
    }
}

// A WAV header claiming 2 GB at every sector: each find lies inside the span
// of the one before, and copying all would write far more than twice the
// medium. Those left out are counted for the pages, also once the scan ended,
// and each find is either an item or counted; a new scan starts from none.
TEST_F(KXBaseControllerScanTest, FindsLeftOutInsideEarlierClaimsAreCounted) {
    const int sectors = 128;
    const std::string medium = TestSupport::wavHeadersAtEverySector(sectors);
    TestController& kx = prepareImage(environment.folder().write("images/heads.img", medium));
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.startScan();
    ASSERT_TRUE(tickUntilScanEnds());
    const uint64_t leftOut = kx.getFindsNotOffered();
    EXPECT_GT(leftOut, 0u);
    EXPECT_EQ(kx.getScanResult()->getItemCount() + leftOut, uint64_t(sectors));
    // Whatever was copied stays within twice the medium.
    uint64_t copied = 0;
    for (size_t i = 0; i < kx.getScanResult()->getItemCount(); ++i) copied += kx.getScanResult()->getItem(i)->getSize();
    EXPECT_LE(copied, 2 * medium.size());

    kx.getScanResult()->clear();
    kx.startScan();
    EXPECT_EQ(kx.getFindsNotOffered(), 0u);
    ASSERT_TRUE(tickUntilScanEnds());
    EXPECT_EQ(kx.getFindsNotOffered(), leftOut);
}

// Discarded finds leave at once; their work files, still being deleted, and
// the work folder are gone when the program ends right after.
TEST_F(KXBaseControllerScanTest, DiscardRightBeforeExitLeavesNoWorkFiles) {
    TestController& kx = prepare(24);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    kx.startScan();
    ASSERT_TRUE(tickUntilScanEnds());
    ASSERT_GE(kx.getScanResult()->getItemCount(), planted.size());
    const std::string workFolder = madeWorkFolder();
    ASSERT_TRUE(Files::isDirectory(workFolder));
    kx.getScanResult()->clear();
    EXPECT_EQ(kx.getScanResult()->getItemCount(), 0u);
    controller.reset();
    EXPECT_FALSE(std::filesystem::exists(workFolder));
}

// The windows refuse to close during a scan; should the controller still go
// with a paused scan, the thread is stopped first and the work files go.
TEST_F(KXBaseControllerScanTest, ControllerGoingDuringAPausedScanStopsItFirst) {
    TestController& kx = prepare(4);
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    freeSpace.allowed = 2;
    kx.startScan();
    ASSERT_TRUE(waitForPause());
    ASSERT_NE("", madeWorkFolder());
    controller.reset();
    EXPECT_EQ("", madeWorkFolder());
}

// Scans of one minute get "(2)", "(3)" ... while folders of the earlier names
// exist; a source that names nothing ends the scan with resNotFound.
TEST_F(KXBaseControllerScanTest, ScanNamesAreMadeUniqueAmongSavedScans) {
    TestController& kx = make();
    kx.rescanDevices();
    kx.setSaveDirectory(environment.folder() / "saved");
    kx.setSelectedDevice("no such device");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Utils::TimeFields now = Utils::toLocalFields(Utils::currentTime());
        char base[32];
        std::snprintf(base, sizeof base, "%04i-%02i-%02i %02i.%02i", int(now.year), int(now.month + 1),
                      int(now.day), int(now.hour), int(now.minute));
        Files::createDirectories(kx.getSaveDirectory() + "/" + base);
        Files::createDirectories(kx.getSaveDirectory() + "/" + base + " (2)");
        Files::createDirectories(kx.getSaveDirectory() + "/" + base + " (4)");
        kx.startScan();
        ASSERT_TRUE(kx.hasScanThread());
        // The thread exists until the tick: no device change meanwhile.
        kx.setSelectedDevice("another");
        ASSERT_TRUE(tickUntilScanEnds());
        EXPECT_EQ(kx.getScanResult()->getResultCode(), resNotFound);
        EXPECT_EQ(recorder.events(), 0);
        if (kx.getScanName().rfind(base, 0) != 0) continue;  // the minute turned meanwhile
        EXPECT_EQ(kx.getScanName(), std::string(base) + " (3)");
        EXPECT_EQ(kx.getScanDirectory(), kx.getSaveDirectory() + "/" + base + " (3)");
        EXPECT_EQ(kx.deviceChanged, 1);
        return;
    }
    FAIL() << "the minute kept turning";
}

// Advice from the layout analysis of a FAT image made by mkfs.fat.
TEST_F(KXBaseControllerScanTest, LayoutAdviceFollowsTheFileSystemsFound) {
    if (!TestSupport::hasTool("mkfs.fat")) GTEST_SKIP() << "mkfs.fat missing (package dosfstools)";
    TestController& kx = make();
    const std::string image = environment.folder().write("images/fat.img", std::string(4 << 20, '\0'));
    ASSERT_EQ(TestSupport::runTool("mkfs.fat '" + image + "'").status, 0);
    ASSERT_NE(kx.openImageFile(image), nullptr);
    kx.setSelectedDevice(image);
    kx.checkSelectedDeviceLayout();
    for (int32_t mode : {0, 1, 3, 4}) EXPECT_TRUE(kx.isScanModeAvailable(mode)) << mode;
    EXPECT_FALSE(kx.isScanModeAvailable(5));
    kx.setScanMode(ScanMode::ContentNonOverlapping);
    EXPECT_EQ(kx.getRecommendedScanMode(), ScanMode::FileSystemNormal);
    kx.setScanMode(ScanMode::FileSystemExtended);
    EXPECT_EQ(kx.getRecommendedScanMode(), ScanMode::ContentOverlapping);
    kx.setScanMode(ScanMode::ContentOverlapping);
    const int32_t recommended = kx.getRecommendedScanMode();
    EXPECT_TRUE(recommended == ScanMode::FileSystemUndelete || recommended == ScanMode::FileSystemNormal);
    kx.setDefaultScanMode();
    EXPECT_EQ(kx.getScanMode(), ScanMode::ContentOverlapping);

    // A device that names nothing: no file systems, content modes only.
    kx.setSelectedDevice("no such device");
    kx.checkSelectedDeviceLayout();
    for (int32_t mode : {0, 1, 4}) EXPECT_TRUE(kx.isScanModeAvailable(mode)) << mode;
    for (int32_t mode : {2, 3}) EXPECT_FALSE(kx.isScanModeAvailable(mode)) << mode;
    EXPECT_EQ(kx.getRecommendedScanMode(), ScanMode::ContentOverlapping);
}

}  // namespace
