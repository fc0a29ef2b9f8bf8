// The HTML report of real runs (a benchmark and a backup) on image-file cards
// and on a loop device: valid HTML by xmllint, device texts escaped, images
// named by md5sum of their bytes, and write failures reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "QZMFixture.h"
#include "diagnosticsapp/QZMReport.h"
#include "diagnosticsapp/ReportBuilder.h"


#include <wx/checklst.h>
#include <wx/html/htmprint.h>
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/OperationPatterns.h"
#include "enginetesting/FakeDeviceManager.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;

namespace {

const char kScript[] = "<script>alert(1)</script>";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string makeImage(const ScratchFolder& folder, const std::string& name, size_t bytes) {
    return folder.write(name, std::string(bytes, '\x5A'));
}

// The names in the report's img src attributes, empty ones left out.
std::set<std::string> imageReferences(const std::string& html) {
    std::set<std::string> names;
    const std::regex src("<img src=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), src); it != std::sregex_iterator(); ++it)
        if (!(*it)[1].str().empty()) names.insert((*it)[1].str());
    return names;
}

class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) {
        const ShellCommand::Result r =
            ShellCommand::run("losetup -f --show " + ShellCommand::quote(image) + " 2>/dev/null");
        if (r.exitCode == 0 && r.output.size() > 1) node = r.output.substr(0, r.output.find('\n'));
    }
    ~LoopDevice() {
        if (!node.empty()) ShellCommand::run("losetup -d " + ShellCommand::quote(node) + " 2>/dev/null");
    }
    static bool available() { return ::geteuid() == 0 && ShellCommand::haveTool("losetup"); }
    std::string node;
};

}  // namespace

class ReportBuilderTest : public QZMFixture {
protected:
    void SetUp() override { OperationPatternIO::setSettleMilliseconds(0); }
    void TearDown() override {
        QZMFixture::TearDown();
        OperationPatternIO::setSettleMilliseconds(100);
    }

    // A card and a volume on it, both over one image file; the volume's label
    // and the card's model are markup.
    bool startWithCard() {
        image = makeImage(scratch, "card.img", 512 * 2048);
        return startProgram([this] {
            auto manager = std::make_unique<FakeDeviceManager>();
            FakeDeviceSetup card;
            card.identifier = "PD:card";
            card.uniquePath = image;
            card.blockCount = 2048;
            card.vendor = "Q&A";
            card.model = "<b>\"Card\"</b>";
            card.serial = "S'1";
            card.logicalIds = {"LD:card"};
            manager->plugPhysical(card);
            FakeDeviceSetup volume;
            volume.identifier = "LD:card";
            volume.uniquePath = image;
            volume.blockCount = 2048;
            volume.volumeLabel = kScript;
            volume.physicalIds = {"PD:card"};
            manager->plugLogical(volume);
            return manager;
        });
    }

    // Queues a benchmark read of each device and a backup of `backupOf`, runs them.
    void runBenchmarkAndBackup(const std::vector<std::string>& devices, const std::string& backupOf) {
        OperationManager& manager = controller->getOperationManager();
        for (const std::string& id : devices) {
            auto benchmark = std::make_unique<OperationBenchmarkSequentialRead>(id);
            benchmark->setBlocksPerOperation(64);
            benchmark->setMaxMB(1);
            benchmark->setMaxTime(10);
            manager.addOperation(std::move(benchmark));
        }
        auto backup = std::make_unique<OperationBackup>(backupOf);
        backup->setFileName(scratch / "backup.img");
        manager.addOperation(std::move(backup));
        manager.start();
        ASSERT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 60));
        for (int32_t i = 0; i < manager.getOperationCount(); ++i)
            EXPECT_EQ(manager.getOperation(i)->getStatus().state, osCompleted)
                << i << " " << Operation::getKindName(manager.getOperation(i)->getKind()) << " "
                << manager.getOperation(i)->getStatus().result;
    }

    // xmllint finds nothing, every referenced image lies beside the report and
    // every file there but the report is named by its md5sum.
    void checkSavedReport(const std::string& folder) {
        const std::string report = folder + "/index.html";
        if (ShellCommand::haveTool("xmllint")) {
            const ShellCommand::Result lint =
                ShellCommand::run("xmllint --html --noout " + ShellCommand::quote(report) + " 2>&1");
            EXPECT_EQ(lint.exitCode, 0);
            EXPECT_EQ(lint.output, "");
        } else {
            ADD_FAILURE() << "xmllint is missing (package libxml2-utils)";
        }
        const std::string html = readFile(report);
        const std::set<std::string> references = imageReferences(html);
        EXPECT_FALSE(references.empty());
        int images = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name == "index.html") continue;
            ++images;
            EXPECT_EQ(name, ShellCommand::md5sumOf(entry.path().string()));
            EXPECT_EQ(references.count(name), 1u) << name << " is not used";
        }
        for (const std::string& name : references)
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name)) << name;
        EXPECT_EQ(images, static_cast<int>(references.size()));
    }

    ScratchFolder scratch;
    std::string image;
};

TEST_F(ReportBuilderTest, BenchmarkAndBackupReportIsValidAndEscaped) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    runBenchmarkAndBackup({"PD:card", "LD:card"}, "PD:card");

    ReportBuilder builder(*controller);
    std::string error;
    const std::string folder = scratch / "saved";
    ASSERT_TRUE(builder.save(folder + "/index.html", {}, error)) << error;
    checkSavedReport(folder);

    const std::string html = readFile(folder + "/index.html");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;&quot;Card&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("Q&amp;A"), std::string::npos);
    EXPECT_EQ(html.find("[UDV:"), std::string::npos);
    // Three entries, the backup with its file name.
    EXPECT_NE(html.find("backup.img"), std::string::npos);
    size_t entries = 0;
    for (size_t at = html.find("<hr>"); at != std::string::npos; at = html.find("<hr>", at + 1)) ++entries;
    EXPECT_EQ(entries, 3u);

    // The text that xmllint reads shows the label as text.
    const ShellCommand::Result text = ShellCommand::run(
        "xmllint --html --xpath 'string(//body)' " + ShellCommand::quote(folder + "/index.html") + " 2>/dev/null");
    EXPECT_NE(text.output.find(kScript), std::string::npos) << text.output;

    // Rows that are off leave their entries out; the images stay as written.
    std::vector<std::string> errors;
    const std::string backupOnly = builder.buildHTML({false, false, true}, folder, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(backupOnly.find("alert"), std::string::npos);
    EXPECT_NE(backupOnly.find("backup.img"), std::string::npos);
}

TEST_F(ReportBuilderTest, ReportOfALoopDevice) {
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    LoopDevice loop(makeImage(scratch, "loop.img", 4u << 20));
    ASSERT_FALSE(loop.node.empty()) << "losetup failed";
    if (!startProgram(nullptr)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    QZMDeviceWrapper* card = nullptr;
    for (int i = 0; i < controller->getDeviceCount(); ++i)
        if (controller->getDevice(i)->getDevicePath() == loop.node) card = controller->getDevice(i);
    ASSERT_NE(card, nullptr) << "the loop device is not listed";
    runBenchmarkAndBackup({card->getIdentifier()}, card->getIdentifier());

    ReportBuilder builder(*controller);
    std::string error;
    const std::string folder = scratch / "loop-report";
    ASSERT_TRUE(builder.save(folder + "/index.html", {}, error)) << error;
    checkSavedReport(folder);
    EXPECT_EQ(ShellCommand::md5sumOf(scratch / "backup.img"), ShellCommand::md5sumOf(loop.node));
}

TEST_F(ReportBuilderTest, ImagesAreWrittenOnlyWhereMissing) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    ReportBuilder builder(*controller);
    const std::string key = builder.getOperationImageKey(okBenchmarkSequentialRead);
    EXPECT_EQ(key, "UI/Graphics/OperationIcons/BenchmarkRead");

    std::vector<std::string> errors;
    const std::string name = builder.exportImageFile(key, scratch / "first", errors);
    ASSERT_EQ(name.size(), 32u);
    // A file of that name that is already there is left as it is.
    scratch.write("second/" + name, "kept");
    const std::string html = builder.buildHTML({}, scratch / "second", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(scratch / "second/" + name), "kept");
    EXPECT_EQ(ShellCommand::md5sumOf(scratch / "first/" + name), name);
    // Two entries of one kind on one device share their images.
    EXPECT_EQ(imageReferences(html).size(), 2u);
    EXPECT_EQ(builder.exportImageFile("UI/Graphics/OperationIcons/NoSuchIcon", scratch / "first", errors), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReportBuilderTest, WriteFailuresAreReported) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    ReportBuilder builder(*controller);
    std::vector<std::string> ignored;
    const std::string icon =
        builder.exportImageFile(builder.getOperationImageKey(okBenchmarkSequentialRead), scratch / "probe", ignored);

    // The folder cannot be made (a file stands in its way; root ignores modes).
    scratch.write("file", "x");
    std::string error;
    EXPECT_FALSE(builder.save(scratch / "file/report/index.html", {}, error));
    EXPECT_NE(error.find("index.html"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "file"));

    // The report is written but one of its images cannot be.
    std::filesystem::create_directories(scratch / "blocked/" + icon + "/inside");
    error.clear();
    EXPECT_FALSE(builder.save(scratch / "blocked/index.html", {}, error));
    EXPECT_NE(error.find(icon), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "blocked/" + icon + "/inside"));
}

TEST_F(ReportBuilderTest, DialogShowsTheReportAndPrintsThroughTheRenderer) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    runBenchmarkAndBackup({"PD:card", "LD:card"}, "PD:card");
    auto* dialog = new QZMReport(main, wxSize(800, 560));
    dialog->Show();
    EXPECT_EQ(dialog->getList()->GetCount(), 3u);
    dialog->rebuildView();
    const wxString page = dialog->getView()->ToText();
    EXPECT_NE(page.utf8_string().find(kScript), std::string::npos) << page;

    // The printout's rendering, drawn into a bitmap instead of the print dialog.
    wxBitmap bitmap(600, 800);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxHtmlDCRenderer renderer;
        renderer.SetDC(&dc);
        renderer.SetSize(600, 800);
        renderer.SetHtmlText(wxString::FromUTF8(dialog->buildHTML()),
                             wxString::FromUTF8(controller->getAppDataPath() + "/"));
        renderer.Render(0, 0);
        EXPECT_GT(renderer.GetTotalHeight(), 100);
    }
    const wxImage printed = bitmap.ConvertToImage();
    int dark = 0;
    for (int y = 0; y < printed.GetHeight(); y += 2)
        for (int x = 0; x < printed.GetWidth(); x += 2)
            if (printed.GetRed(x, y) < 128) ++dark;
    EXPECT_GT(dark, 200) << "the printout rendered nothing";
    printed.SaveFile(std::string(KX_BUILD_DIR) + "/qzm-report-print.png", wxBITMAP_TYPE_PNG);

    screenshot(dialog, "qzm-report-screenshot.png");
    dialog->Destroy();
    GuiSession::pump();
}
