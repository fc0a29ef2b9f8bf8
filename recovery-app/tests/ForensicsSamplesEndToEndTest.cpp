// End to end on Debian's forensics-samples vfat image (packages
// forensics-samples-vfat and forensics-samples-files): the file-system pass,
// then the content pass, through the base controller with the tick driven by
// hand; the save controller saves every find; saved files are compared with
// the originals by md5sum. tools/count-forensics-samples.sh prints the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "PageFakes.h"
#include "ScanImageFixture.h"
#include "engine/Kestrix.h"
#include "recovery-app/SaveController.h"
#include "recovery-app/ScanMode.h"
#include "testsupport/ShellCommand.h"

namespace {

const std::string samples = "/usr/share/forensics-samples";

// The distinct MD5 digests of the regular files below a folder.
std::set<std::string> digestsBelow(const std::string& folder) {
    const ShellCommand::Result result =
        ShellCommand::run("find " + ShellCommand::quote(folder) + " -type f -exec md5sum {} +");
    std::set<std::string> digests;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 32) digests.insert(line.substr(0, 32));
    return digests;
}

class ForensicsSamplesEndToEnd : public ScanImageFixture {
protected:
    void TearDown() override {
        save.reset();
        ScanImageFixture::TearDown();
    }

    void scanWith(int32_t mode) {
        controller->setScanMode(mode);
        controller->applyFileTypeFilter();
        controller->startScan();
        ASSERT_TRUE(controller->hasScanThread());
        ASSERT_TRUE(tickUntilScanEnds());
        EXPECT_EQ(controller->getScanResult()->getResultCode(), resOK) << KXApp::ScanMode::getName(mode);
    }

    // The sample unpacked into the test's folder; empty (and the test
    // skipped) without the packages or tools.
    std::string unpackSample() {
        if (!Files::isFile(samples + "/fs.vfat.xz")) return std::string();
        if (!ShellCommand::haveTool("xz")) return std::string();
        const std::string image = environment.folder() / "images/fs.vfat";
        Files::createDirectories(environment.folder() / "images");
        const int unpacked = ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " +
                                               ShellCommand::quote(image))
                                 .exitCode;
        return unpacked == 0 ? image : std::string();
    }

    // Type and size of every video find of the last scan.
    std::multiset<std::pair<uint32_t, uint64_t>> videoFinds() {
        std::multiset<std::pair<uint32_t, uint64_t>> found;
        KXApp::ScanResult* results = controller->getScanResult();
        for (size_t index = 0; results != nullptr && index < results->getItemCount(); ++index) {
            const FileInfo& information = results->getItem(index)->getFileInfo();
            const uint32_t type = information.getFileType();
            if (KXApp::DataTypeCategory::fromFileCategory(KX::getFileTypeCategory(type)) ==
                KXApp::DataTypeCategory::Video)
                found.emplace(type, information.getFileSize());
        }
        return found;
    }

    RecordingPageHost host;
    RecordingSaveUI ui;
    std::unique_ptr<KXApp::SaveController> save;
};

TEST_F(ForensicsSamplesEndToEnd, SavedFindsMatchTheOriginals) {
    KX_REQUIRE_GUI();
    if (!Files::isFile(samples + "/fs.vfat.xz"))
        GTEST_SKIP() << "no " << samples << "/fs.vfat.xz: install forensics-samples-vfat";
    if (!Files::isDirectory(samples + "/original-files"))
        GTEST_SKIP() << "no " << samples << "/original-files: install forensics-samples-files";
    if (!ShellCommand::haveTool("xz") || !ShellCommand::haveTool("md5sum"))
        GTEST_SKIP() << "xz or md5sum missing";

    const std::string image = environment.folder() / "images/fs.vfat";
    Files::createDirectories(environment.folder() / "images");
    ASSERT_EQ(ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " +
                                ShellCommand::quote(image))
                  .exitCode,
              0);

    TestController& kx = make();
    kx.rescanDevices();
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    keepWorkFoldersInTheTestFolder();
    ASSERT_NE(kx.openImageFile(image), nullptr);
    kx.setSelectedDevice(image);
    for (int32_t category = 0; category < 4; ++category) kx.setCategoryEnabled(category, true);
    // The hand-run comparison keeps the saved files where it asks.
    const char* keep = std::getenv("KX_E2E_SAVE_DIR");
    kx.setSaveDirectory(keep != nullptr && *keep != '\0' ? std::string(keep) : environment.folder() / "saved");

    scanWith(KXApp::ScanMode::FileSystemExtended);
    const size_t fileSystemFinds = kx.getScanResult()->getItemCount();
    scanWith(KXApp::ScanMode::ContentOverlapping);
    const size_t allFinds = kx.getScanResult()->getItemCount();
    EXPECT_GT(fileSystemFinds, 0u);
    EXPECT_GT(allFinds, fileSystemFinds);

    save = std::make_unique<KXApp::SaveController>(ui, host, kx);
    for (int round = 0; round < 60000 && kx.hasSaveThread(); ++round) {
        kx.onTimer();
        pause();
    }
    ASSERT_FALSE(kx.hasSaveThread());
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"completed"}));
    EXPECT_EQ(ui.failedRows, std::vector<std::string>());
    EXPECT_EQ(ui.savedRows.size(), allFinds);

    const std::set<std::string> originals = digestsBelow(samples + "/original-files");
    const std::set<std::string> saved = digestsBelow(kx.getScanDirectory());
    size_t recovered = 0;
    for (const std::string& digest : saved) recovered += originals.count(digest);
    std::cout << "originals recovered: " << recovered << " of " << originals.size() << " (" << fileSystemFinds
              << " file-system finds, " << allFinds - fileSystemFinds << " content finds)" << std::endl;
    RecordProperty("originalsRecovered", int(recovered));
    // 31 of them come back at present; the check keeps a margin of two.
    EXPECT_GE(recovered, 29u);
}

}  // namespace

namespace {

// A camera brand narrows the photos only: with every kind ticked, the videos
// found are those found without a brand (the MP4 and MPEG movies of the
// sample were once dropped for a brand whose list named other containers).
TEST_F(ForensicsSamplesEndToEnd, ABrandKeepsEveryVideo) {
    KX_REQUIRE_GUI();
    // The shipped brands.
    std::ifstream oem(std::string(KX_SOURCE_DIR) + "/apps/KX5/oem/page-typebrand.oem.txt");
    const std::regex brandLine(R"#(^(Settings/Brands/[^=]*[^ ]) = string "(.*)"$)#");
    std::vector<std::string> brands;
    for (std::string line; std::getline(oem, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, brandLine)) continue;
        setOEM(m[1], Variant(std::string(m[2])));
        brands.push_back(KXApp::KXBaseController::stripSortPrefix(std::string(m[1]).substr(16)));
    }
    ASSERT_GE(brands.size(), 8u);
    const std::string image = unpackSample();
    if (image.empty()) GTEST_SKIP() << "no " << samples << "/fs.vfat.xz (install forensics-samples-vfat) or no xz";

    TestController& kx = make();
    kx.rescanDevices();
    KX_SKIP_WITHOUT_WORK_DIRECTORIES();
    keepWorkFoldersInTheTestFolder();
    ASSERT_NE(kx.openImageFile(image), nullptr);
    kx.setSelectedDevice(image);
    for (int32_t category = 0; category < 4; ++category) kx.setCategoryEnabled(category, true);

    scanWith(KXApp::ScanMode::ContentOverlapping);
    const auto withoutBrand = videoFinds();
    const size_t allFinds = kx.getScanResult()->getItemCount();
    std::set<uint32_t> videoTypes;
    for (const auto& find : withoutBrand) videoTypes.insert(find.first);
    // The sample's MP4 and MPEG movies.
    EXPECT_TRUE(videoTypes.count(ftMP4) != 0) << withoutBrand.size() << " videos";
    EXPECT_TRUE(videoTypes.count(ftMPEG1) != 0 || videoTypes.count(ftMPEG2) != 0) << withoutBrand.size() << " videos";

    // A scan adds its finds to those of the scans before.
    auto before = withoutBrand;
    size_t findsBefore = allFinds;
    for (const char* brand : {"Canon", "Kodak", "Olympus", "Pentax"}) {
        SCOPED_TRACE(brand);
        kx.setSelectedBrand(brand);
        ASSERT_NE(kx.findBrand(brand), nullptr);
        scanWith(KXApp::ScanMode::ContentOverlapping);
        const auto now = videoFinds();
        std::multiset<std::pair<uint32_t, uint64_t>> added;
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(added, added.end()));
        EXPECT_EQ(added, withoutBrand);
        // The photos are still narrowed to the brand's.
        EXPECT_LE(kx.getScanResult()->getItemCount() - findsBefore, allFinds);
        before = now;
        findsBefore = kx.getScanResult()->getItemCount();
    }
}

}  // namespace
