// The HTML report of real runs (a benchmark and a backup) on image-file cards
// and on a loop device: valid HTML by xmllint, device texts escaped, images
// named by md5sum of their bytes, and write failures reported; and the report
// dialog: its rows, the view that follows a run, saving and the printout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "QZMFixture.h"
#include "diagnosticsapp/QZMReport.h"
#include "diagnosticsapp/ReportBuilder.h"
#include "diagnosticsapp/ReportPrintout.h"


#include <wx/grid.h>
#include <wx/html/htmprint.h>
#include <wx/generic/printps.h>
#include <wx/print.h>
#include <wx/uiaction.h>

#include "diagnosticsops/OperationBackupRestore.h"
#include "framework/OEMError.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/OperationPatterns.h"
#include "diagnosticsops/OperationWipe.h"
#include "enginetesting/FakeDeviceManager.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/LoopDevice.h"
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

    // Queues one benchmark; the file name of its operation's picture.
    std::string queueBenchmark(ReportBuilder& builder) {
        controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
        std::vector<std::string> ignored;
        return builder.exportImageFile(builder.getOperationImageKey(okBenchmarkSequentialRead), scratch / "probe",
                                       ignored);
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
    ASSERT_TRUE(builder.save(folder + "/index.html", {}, false, error)) << error;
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

// A loop device over an NTFS image whose volume label is markup: the disk and
// its volume are benchmarked and the disk backed up, and the dialog saves it.
TEST_F(ReportBuilderTest, ReportOfALoopDeviceShowsItsLabelAsText) {
    if (!LoopDevice::available() || !ShellCommand::haveTool("mkntfs"))
        GTEST_SKIP() << "loop devices need root, losetup and mkntfs";
    const std::string card = makeImage(scratch, "loop.img", 4u << 20);
    ASSERT_EQ(ShellCommand::run("mkntfs -q -Q -F -L " + ShellCommand::quote(kScript) + " " +
                                ShellCommand::quote(card) + " >/dev/null 2>&1")
                  .exitCode,
              0);
    LoopDevice loop(card);
    ASSERT_FALSE(loop.node().empty()) << "losetup failed";
    ShellCommand::run("udevadm settle 2>/dev/null");
    if (!startProgram(nullptr)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    std::string disk;
    std::string volume;
    for (int i = 0; i < controller->getDeviceCount(); ++i) {
        QZMDeviceWrapper* device = controller->getDevice(i);
        if (device->getDevicePath() != loop.node()) continue;
        (device->getDeviceClass() == Devices::dcLogical ? volume : disk) = device->getIdentifier();
    }
    ASSERT_FALSE(disk.empty()) << "the loop device is not listed";
    ASSERT_FALSE(volume.empty()) << "the loop device's volume is not listed";
    runBenchmarkAndBackup({disk, volume}, disk);

    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    int messages = 0;
    dialog->setMessenger([&](const wxString&, const wxString&, int) { return ++messages, 0x4; });
    const std::string folder = scratch / "loop-report";
    EXPECT_TRUE(dialog->saveTo(folder + "/index.html", false));
    EXPECT_EQ(messages, 0);
    dialog->Destroy();
    GuiSession::pump();
    checkSavedReport(folder);
    const std::string html = readFile(folder + "/index.html");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    const ShellCommand::Result text = ShellCommand::run(
        "xmllint --html --xpath 'string(//body)' " + ShellCommand::quote(folder + "/index.html") + " 2>/dev/null");
    EXPECT_NE(text.output.find(std::string("Volume ") + kScript), std::string::npos) << text.output;
    EXPECT_NE(text.output.find(loop.node()), std::string::npos);
    EXPECT_EQ(ShellCommand::md5sumOf(scratch / "backup.img"), ShellCommand::md5sumOf(loop.node()));
}

// Results stay with the card they were queued for: after it is detached, and
// after another card appears under its identifier, the report keeps its model,
// path, size, figures and icon, the failure reads as a sentence, and the wipe
// queued after the failed backup reads as not run.
TEST_F(ReportBuilderTest, ResultsKeepTheirCardAfterItIsDetached) {
    FakeDeviceManager* devices = nullptr;
    image = makeImage(scratch, "card.img", 512 * 2048);
    const bool started = startProgram([&] {
        auto manager = std::make_unique<FakeDeviceManager>();
        FakeDeviceSetup card;
        card.identifier = "PD:card";
        card.uniquePath = image;
        card.blockCount = 2048;
        card.model = "First card";
        manager->plugPhysical(card);
        devices = manager.get();
        return manager;
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OperationManager& manager = controller->getOperationManager();
    QZMDevice& card = *controller->findPhysicalDevice("PD:card");
    auto benchmark = std::make_unique<OperationBenchmarkSequentialRead>("PD:card");
    benchmark->setBlocksPerOperation(64);
    benchmark->setMaxMB(1);
    benchmark->setMaxTime(10);
    auto failing = std::make_unique<OperationBackup>("PD:card");
    failing->setFileName(scratch / "missing-folder/backup.img");
    auto wipe = std::make_unique<OperationWipe>("PD:card");
    for (Operation* operation : {static_cast<Operation*>(benchmark.get()), static_cast<Operation*>(failing.get()),
                                 static_cast<Operation*>(wipe.get())})
        operation->recordDevice(card);
    manager.addOperation(std::move(benchmark));
    manager.addOperation(std::move(failing));
    manager.addOperation(std::move(wipe));
    const std::string before = ShellCommand::md5sumOf(image);
    manager.start();
    ASSERT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 60));
    EXPECT_EQ(ShellCommand::md5sumOf(image), before);

    devices->unplug("PD:card");
    FakeDeviceSetup other;
    other.identifier = "PD:card";
    other.uniquePath = scratch / "other.img";
    other.blockCount = 4096;
    other.model = "Second card";
    devices->plugPhysical(other);
    controller->refreshDeviceList();
    ASSERT_NE(controller->findPhysicalDevice("PD:card"), nullptr);

    ReportBuilder builder(*controller);
    std::vector<std::string> errors;
    const std::string html = builder.buildHTML({}, scratch / "saved", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(html.find("Second card"), std::string::npos);
    EXPECT_EQ(html.find("other.img"), std::string::npos);
    EXPECT_NE(html.find("First card"), std::string::npos);
    EXPECT_NE(html.find(image), std::string::npos);
    EXPECT_NE(html.find("Size: 1.0 MiB (2048 blocks of 512 bytes)"), std::string::npos) << html;
    EXPECT_NE(html.find("State: Done: 1.0 MiB in"), std::string::npos) << html;
    EXPECT_NE(html.find("Settings: 64 blocks per transfer"), std::string::npos) << html;
    EXPECT_NE(html.find("<br>Started: "), std::string::npos) << html;
    EXPECT_NE(html.find("State: Failed: " + controller->getResultText(resDirectoryNotFound)), std::string::npos) << html;
    EXPECT_NE(html.find("State: Not run: the Backup before it on this card failed"), std::string::npos) << html;
    EXPECT_EQ(html.find("<img src=\"\""), std::string::npos) << html;
    EXPECT_EQ(html.find("res"), std::string::npos) << "a result code's name: " << html;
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

// In a folder others may write to (mode 1777), links planted at the report's
// name or at a picture's are never written through: the report replaces only
// the link itself, and only when replacing was agreed; a picture's link is told.
TEST_F(ReportBuilderTest, LinksAtTheReportAndItsPicturesAreNotWrittenThrough) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ReportBuilder builder(*controller);
    const std::string icon = queueBenchmark(builder);
    ASSERT_FALSE(icon.empty());
    namespace fs = std::filesystem;
    const std::string shared = scratch / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    const std::string existing = scratch.write("private/passwd", "root only");
    const std::string absent = scratch / "private/created";
    const std::string report = shared + "/index.html";
    struct Case {
        const char* name;
        std::string linkedTo;
    } cases[] = {{"existing target", existing}, {"missing target", absent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(shared + "/index.html");
        fs::create_symlink(c.linkedTo, report);
        std::string error;
        EXPECT_FALSE(builder.save(report, {}, false, error));
        EXPECT_NE(error.find(report), std::string::npos) << error;
        EXPECT_TRUE(fs::is_symlink(report));
        EXPECT_TRUE(builder.save(report, {}, true, error)) << error;
        EXPECT_FALSE(fs::is_symlink(report));
        EXPECT_NE(readFile(report).find("<hr>"), std::string::npos);
        EXPECT_EQ(readFile(existing), "root only");
        EXPECT_FALSE(fs::exists(absent));
    }
    // A picture's name taken by a link: the report is written, the picture told.
    const std::string pictures = scratch / "pictures";
    fs::create_directories(pictures);
    ASSERT_EQ(0, ::chmod(pictures.c_str(), 01777));
    fs::create_symlink(absent, pictures + "/" + icon);
    std::string error;
    EXPECT_FALSE(builder.save(pictures + "/index.html", {}, false, error));
    EXPECT_NE(error.find(icon), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(pictures + "/" + icon));
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_EQ(readFile(existing), "root only");
}

TEST_F(ReportBuilderTest, WriteFailuresAreReported) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ReportBuilder builder(*controller);
    const std::string icon = queueBenchmark(builder);

    // The folder cannot be made (a file stands in its way; root ignores modes).
    scratch.write("file", "x");
    std::string error;
    EXPECT_FALSE(builder.save(scratch / "file/report/index.html", {}, false, error));
    EXPECT_NE(error.find("index.html"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "file"));

    // The report is written but one of its images cannot be.
    std::filesystem::create_directories(scratch / "blocked/" + icon + "/inside");
    error.clear();
    EXPECT_FALSE(builder.save(scratch / "blocked/index.html", {}, false, error));
    EXPECT_NE(error.find(icon), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "blocked/" + icon + "/inside"));
}

// The dialog's rows: made once, all on; the buttons and a click on a check box
// turn them over, and the report keeps the rows that are on.
TEST_F(ReportBuilderTest, DialogRowsFollowButtonsAndCheckBoxClicks) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OperationManager& manager = controller->getOperationManager();
    manager.addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    manager.addOperation(std::make_unique<OperationBenchmarkSequentialRead>("LD:card"));
    manager.addOperation(std::make_unique<OperationBackup>("PD:card"));
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    dialog->Show();
    wxGrid* grid = dialog->getGrid();
    const auto texts = [grid] {
        std::string all;
        for (int row = 0; row < grid->GetNumberRows(); ++row) all += grid->GetCellValue(row, 0).utf8_string() + " ";
        return all;
    };
    const auto entries = [dialog] {
        const std::string html = dialog->buildHTML();
        size_t count = 0;
        for (size_t at = html.find("<hr>"); at != std::string::npos; at = html.find("<hr>", at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(texts(), "0 1 2 ");
    EXPECT_EQ(entries(), 3u);
    // The first idle event fills the view with the pending operations.
    EXPECT_TRUE(pumpUntil([dialog] { return !dialog->isRefreshPending(); }, 3));
    EXPECT_NE(dialog->getView()->ToText().find("Waiting to start"), wxString::npos);

    const auto press = [dialog](QZMReport::Button button) {
        wxCommandEvent event(wxEVT_BUTTON, dialog->getButton(button)->GetId());
        event.SetEventObject(dialog->getButton(button));
        dialog->getButton(button)->GetEventHandler()->ProcessEvent(event);
    };
    press(QZMReport::SelectNone);
    EXPECT_EQ(texts(), "0:off 1:off 2:off ");
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(dialog->isRefreshPending());
    press(QZMReport::Toggle);
    EXPECT_EQ(texts(), "0:on 1:on 2:on ");
    press(QZMReport::SelectAll);
    EXPECT_EQ(texts(), "0:on 1:on 2:on ");

    // Only the check box turns a row over.
    const int space = dialog->getMeasures().horizontalSpace;
    const int width = dialog->getCheckBoxWidth();
    EXPECT_EQ(grid->GetDefaultRowSize(), dialog->getMeasures().itemHeight);
    EXPECT_GT(space, 0);
    ASSERT_GT(width, 0);
    struct Click {
        int x;
        const char* after;
    };
    for (const Click& click : {Click{space, "0:on 1:off 2:on "}, Click{space + width, "0:on 1:off 2:on "},
                               Click{space - 1, "0:on 1:off 2:on "}, Click{space + width - 1, "0:on 1:on 2:on "}}) {
        dialog->onCheckClick(1, click.x);
        EXPECT_EQ(texts(), click.after) << click.x;
    }
    dialog->onCheckClick(0, space);
    EXPECT_EQ(entries(), 2u);

    // The ids of the window's buttons and what their skins show.
    struct ButtonCase {
        QZMReport::Button button;
        int id;
        const char* caption;
    };
    for (const ButtonCase& c : {ButtonCase{QZMReport::SelectAll, 11003, "Select all"},
                                ButtonCase{QZMReport::SelectNone, 11004, "Select none"},
                                ButtonCase{QZMReport::Toggle, 11005, "Toggle"}, ButtonCase{QZMReport::Save, 11009, "Save"},
                                ButtonCase{QZMReport::Print, 11010, "Print"}, ButtonCase{QZMReport::Close, 11008, "Close"}}) {
        EXPECT_EQ(dialog->getButton(c.button)->GetId(), c.id);
        EXPECT_EQ(dialog->getSkin(c.button).getLabel(), c.caption);
        EXPECT_TRUE(dialog->getButton(c.button)->getStateBitmap(WXUtils::ButtonState::Normal).IsOk()) << c.caption;
    }
    dialog->Destroy();
    GuiSession::pump();
}

// The view reads images given by a bare name from the program's data folder.
TEST_F(ReportBuilderTest, ViewTakesBareImageNamesFromTheDataFolder) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    const std::string data = controller->getAppDataPath();
    struct Case {
        wxHtmlURLType type;
        const char* url;
        std::string redirect;  // empty: opens unchanged
    };
    for (const Case& c : {Case{wxHTML_URL_IMAGE, "0123ABCD", "file:" + data + "/0123ABCD"},
                          Case{wxHTML_URL_IMAGE, "file:0123ABCD", "file:" + data + "/0123ABCD"},
                          Case{wxHTML_URL_IMAGE, "file:/tmp/x.png", ""}, Case{wxHTML_URL_IMAGE, "C:\\x.png", ""},
                          Case{wxHTML_URL_IMAGE, "http://example.invalid/x.png", ""},
                          Case{wxHTML_URL_IMAGE, "sub\\x.png", ""}, Case{wxHTML_URL_PAGE, "0123ABCD", ""}}) {
        std::string redirect;
        EXPECT_EQ(dialog->getView()->redirectImageURL(c.type, c.url, redirect), !c.redirect.empty()) << c.url;
        if (!c.redirect.empty()) { EXPECT_EQ(redirect, c.redirect) << c.url; }
    }
    dialog->Destroy();
    GuiSession::pump();
}

// The view follows a run that goes on while the dialog is open: the manager's
// notifications ask for the rebuilds.
TEST_F(ReportBuilderTest, DialogFollowsARunningOperation) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OperationManager& manager = controller->getOperationManager();
    auto benchmark = std::make_unique<OperationBenchmarkSequentialRead>("PD:card");
    benchmark->setMaxMB(1);
    manager.addOperation(std::move(benchmark));
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    dialog->Show();
    ASSERT_TRUE(pumpUntil([dialog] { return !dialog->isRefreshPending(); }, 3));
    EXPECT_EQ(dialog->getView()->ToText().find("Done"), wxString::npos);
    manager.start();
    ASSERT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 30));
    EXPECT_TRUE(pumpUntil([dialog] { return dialog->getView()->ToText().find("State: Done") != wxString::npos; }, 3))
        << dialog->getView()->ToText();
    dialog->Destroy();
    GuiSession::pump();
    // The closed dialog no longer listens.
    manager.addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    manager.start();
    EXPECT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 30));
}

// A save that fails is told to the user; a refused overwrite leaves the file.
TEST_F(ReportBuilderTest, DialogTellsAFailedSaveAndAsksBeforeReplacing) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    struct Message {
        std::string text;
        std::string caption;
        int flags;
    };
    std::vector<Message> messages;
    int answer = 0x8;  // No
    dialog->setMessenger([&](const wxString& text, const wxString& caption, int flags) {
        messages.push_back({text.utf8_string(), caption.utf8_string(), flags});
        return answer;
    });
    std::string chosen;
    std::string proposed;
    dialog->setFileChooser([&](const wxString&, const wxString& folder, const wxString& name, const wxString&) {
        proposed = (folder + "|" + name).utf8_string();
        return wxString::FromUTF8(chosen);
    });

    // A read-only file system (root writes anywhere else).
    const std::string readOnly = scratch / "readonly";
    std::filesystem::create_directories(readOnly);
    bool mounted = false;
    if (::geteuid() == 0)
        mounted = ShellCommand::run("mount -t tmpfs -o ro,size=1m tmpfs " + ShellCommand::quote(readOnly) +
                                    " 2>/dev/null").exitCode == 0;
    // A folder that cannot be made (a file stands in its way).
    scratch.write("file", "x");
    std::vector<std::string> targets = {scratch / "file/report/index.html"};
    if (mounted) targets.push_back(readOnly + "/index.html");
    for (const std::string& target : targets) {
        messages.clear();
        chosen = target;
        dialog->save();
        ASSERT_EQ(messages.size(), 1u) << target;
        EXPECT_EQ(messages[0].caption, "Report not saved");
        EXPECT_NE(messages[0].text.find(target), std::string::npos) << messages[0].text;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    if (mounted) ShellCommand::run("umount " + ShellCommand::quote(readOnly));

    // The file is there: No leaves it, the path is kept; Yes replaces it.
    chosen = scratch.write("old/index.html", "old report");
    messages.clear();
    dialog->save();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 0x8A);
    EXPECT_NE(messages[0].text.find(chosen), std::string::npos);
    EXPECT_EQ(readFile(chosen), "old report");
    answer = 0x2;
    dialog->save();
    EXPECT_EQ(proposed, scratch / "old" + "|index.html");
    EXPECT_NE(readFile(chosen).find("<hr>"), std::string::npos);

    // A dangling link at the name is asked about too; Yes replaces the link only.
    const std::string target = scratch / "private/report.html";
    chosen = scratch / "old/linked.html";
    std::filesystem::create_directories(scratch / "private");
    std::filesystem::create_symlink(target, chosen);
    answer = 0x8;
    messages.clear();
    dialog->save();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 0x8A);
    EXPECT_TRUE(std::filesystem::is_symlink(chosen));
    answer = 0x2;
    dialog->save();
    EXPECT_FALSE(std::filesystem::is_symlink(chosen));
    EXPECT_FALSE(std::filesystem::exists(target));
    dialog->Destroy();
    GuiSession::pump();
}

// With nothing ticked, or nothing run, there is no report to save or print:
// the user is told so, and no file is asked for or written, nothing printed.
TEST_F(ReportBuilderTest, DialogSavesOrPrintsNoEmptyReport) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    std::vector<std::string> messages;
    int asked = 0;
    int printed = 0;
    const std::string target = scratch / "index.html";
    const auto open = [&] {
        auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
        dialog->setMessenger([&](const wxString& text, const wxString& caption, int) {
            messages.push_back(caption.utf8_string() + ": " + text.utf8_string());
            return 0x4;
        });
        dialog->setFileChooser([&](const wxString&, const wxString&, const wxString&, const wxString&) {
            ++asked;
            return wxString::FromUTF8(target);
        });
        dialog->setPrinter([&](wxPrintout&, wxPrintDialogData&) {
            ++printed;
            return false;
        });
        return dialog;
    };
    const auto press = [](QZMReport* dialog, QZMReport::Button button) {
        wxCommandEvent event(wxEVT_BUTTON, dialog->getButton(button)->GetId());
        event.SetEventObject(dialog->getButton(button));
        dialog->getButton(button)->GetEventHandler()->ProcessEvent(event);
    };
    QZMReport* nothingRun = open();
    press(nothingRun, QZMReport::Save);
    press(nothingRun, QZMReport::Print);
    nothingRun->Destroy();
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    QZMReport* dialog = open();
    press(dialog, QZMReport::SelectNone);
    press(dialog, QZMReport::Save);
    press(dialog, QZMReport::Print);
    ASSERT_EQ(messages.size(), 4u);
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string expected = i % 2 == 0 ? "Report not saved: No operation is ticked in the list"
                                                : "Report not printed: No operation is ticked in the list";
        EXPECT_EQ(messages[i].rfind(expected, 0), 0u) << messages[i];
    }
    EXPECT_NE(messages[3].find("then print it."), std::string::npos) << messages[3];
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(printed, 0);
    EXPECT_FALSE(std::filesystem::exists(target));

    press(dialog, QZMReport::SelectAll);
    press(dialog, QZMReport::Save);
    press(dialog, QZMReport::Print);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_NE(readFile(target).find("<hr>"), std::string::npos);
    dialog->Destroy();
    GuiSession::pump();
}

// The save dialog opens at home (never in the program's folder) until a report
// was saved, then in the folder used last while that folder exists.
TEST_F(ReportBuilderTest, SaveDialogOpensAtHomeThenInTheFolderUsedLast) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    dialog->setMessenger([](const wxString&, const wxString&, int) { return 0x2; });
    std::string chosen;
    std::vector<std::string> folders;
    dialog->setFileChooser([&](const wxString&, const wxString& folder, const wxString&, const wxString&) {
        folders.push_back(folder.utf8_string());
        return wxString::FromUTF8(chosen);
    });
    const std::string home = environment->home();
    std::filesystem::create_directories(home);
    const std::string reports = scratch / "reports";
    const auto opensIn = [&] {
        dialog->save();
        return folders.empty() ? std::string() : folders.back();
    };
    EXPECT_EQ(opensIn(), home) << "cancelled before any report was saved";
    chosen = reports + "/index.html";
    EXPECT_EQ(opensIn(), home);
    ASSERT_TRUE(std::filesystem::exists(chosen));
    chosen.clear();
    EXPECT_EQ(opensIn(), reports) << "the folder used last";
    std::filesystem::remove_all(reports);
    EXPECT_EQ(opensIn(), home) << "the folder used last is gone";
    dialog->Destroy();
    GuiSession::pump();
}

// A report of several pages prints every page: the print dialog is offered
// all pages before they are counted (the toolkit's printout offered "1"), and
// printed to a PDF file the report has them all.
TEST_F(ReportBuilderTest, PrintoutOffersAndPrintsEveryPage) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    runBenchmarkAndBackup({"PD:card", "LD:card", "PD:card", "LD:card", "PD:card", "LD:card", "PD:card"}, "PD:card");
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    const wxString html = wxString::FromUTF8(dialog->buildHTML());
    dialog->Destroy();

    ReportPrintout printout("QZM report");
    printout.SetHtmlText(html, wxString::FromUTF8(controller->getAppDataPath() + "/"), true);
    int minPage = -1, maxPage = -1, from = -1, to = -1;
    printout.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 0);

    // Printed to a PostScript file with "All pages" as the dialog gives it,
    // every counted page is there.
    const std::string ps = scratch / "report.ps";
    wxPrintData print;
    print.SetFilename(wxString::FromUTF8(ps));
    print.SetPrintMode(wxPRINT_MODE_FILE);
    wxPrintDialogData data(print);
    data.SetAllPages(true);
    data.SetFromPage(1);
    data.SetToPage(9999);
    wxPostScriptPrinter printer(&data);
    ReportPrintout file("QZM report");
    file.SetHtmlText(html, wxString::FromUTF8(controller->getAppDataPath() + "/"), true);
    ASSERT_TRUE(printer.Print(main, &file, false));
    file.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_GE(maxPage, 2) << "the report should need several pages";
    const std::string printed = readFile(ps);
    size_t pages = 0;
    for (size_t at = printed.find("%%Page:"); at != std::string::npos; at = printed.find("%%Page:", at + 1)) ++pages;
    EXPECT_EQ(pages, static_cast<size_t>(maxPage));
    if (ShellCommand::haveTool("ps2pdf") && ShellCommand::haveTool("pdfinfo")) {
        const ShellCommand::Result info = ShellCommand::run("ps2pdf " + ShellCommand::quote(ps) + " - | pdfinfo - | sed -n 's/^Pages: *//p'");
        EXPECT_EQ(std::atoi(info.output.c_str()), maxPage) << info.output;
    }
}

// The printout's rendering drawn into a bitmap instead of the print dialog,
// and the live view of a few operations as the screen shows it.
TEST_F(ReportBuilderTest, DialogPrintoutAndScreenshot) {
    if (!startWithCard()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    runBenchmarkAndBackup({"PD:card", "LD:card"}, "PD:card");
    controller->getOperationManager().addOperation(std::make_unique<OperationBenchmarkSequentialWrite>("PD:card"));
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    dialog->Show();
    EXPECT_EQ(dialog->getGrid()->GetNumberRows(), 4);
    dialog->rebuildView();
    const wxString page = dialog->getView()->ToText();
    EXPECT_NE(page.utf8_string().find(kScript), std::string::npos) << page;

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
    int blue = 0;  // the operation and device icons
    for (int y = 0; y < printed.GetHeight(); y += 2)
        for (int x = 0; x < printed.GetWidth(); x += 2) {
            if (printed.GetRed(x, y) < 128) ++dark;
            if (printed.GetBlue(x, y) > printed.GetRed(x, y) + 60) ++blue;
        }
    EXPECT_GT(dark, 200) << "the printout rendered nothing";
    EXPECT_GT(blue, 20) << "the printout has no images";
    printed.SaveFile(std::string(KX_BUILD_DIR) + "/qzm-report-print.png", wxBITMAP_TYPE_PNG);

    // Real pointer clicks on the shared display: a window of a test running
    // beside this one may cover the dialog for a moment, so a click that did
    // not arrive is made again (at most three times) with the dialog raised.
    wxGrid* grid = dialog->getGrid();
    wxUIActionSimulator pointer;
    const auto clickUntil = [&](const wxPoint& point, const std::function<bool()>& arrived) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            dialog->Raise();
            pumpUntil([] { return false; }, 0.3);
            pointer.MouseMove(grid->GetGridWindow()->ClientToScreen(point));
            pointer.MouseClick();
            if (pumpUntil(arrived, 3)) return true;
        }
        return false;
    };
    // A click of the pointer on the last row's check box turns it off.
    const wxRect cell = grid->CellToRect(3, 0);
    EXPECT_TRUE(clickUntil(wxPoint(cell.x + dialog->getMeasures().horizontalSpace + 4, cell.y + cell.height / 2),
                           [grid] { return grid->GetCellValue(3, 0) == "3:off"; }))
        << grid->GetCellValue(3, 0);
    // A click on a row's text only selects the row.
    const wxRect text = grid->CellToRect(1, 0);
    EXPECT_TRUE(clickUntil(wxPoint(text.x + dialog->getMeasures().horizontalSpace + dialog->getCheckBoxWidth() + 20,
                                   text.y + text.height / 2),
                           [grid] { return grid->IsInSelection(1, 0); }));
    EXPECT_EQ(grid->GetCellValue(1, 0), "1");
    dialog->rebuildView();
    screenshot(dialog, "qzm-report-screenshot.png");
    dialog->Destroy();
    GuiSession::pump();
}

// A definition that lacks a value the dialog reads without a test: opening the
// report throws OEM::OEMError naming it (the program turns it into its fatal
// message and exit code 1), and leaves no listener behind.
TEST_F(ReportBuilderTest, MissingDefinitionValueThrowsWhenTheDialogOpens) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(KX_SOURCE_DIR) / "apps";
    const fs::path oem = fs::path(scratch / "apps") / "QZM" / "oem";
    fs::create_directories(oem);
    fs::create_directory_symlink(source / "art", fs::path(scratch / "apps") / "art");
    fs::create_directory_symlink(source / "QZM" / "oem" / "art", oem / "art");
    for (const auto& entry : fs::directory_iterator(source / "QZM" / "oem"))
        if (entry.path().extension() == ".html") fs::create_symlink(entry.path(), oem / entry.path().filename());
    const fs::path program = fs::path(scratch / "program");
    fs::create_directories(program);
    fs::copy(fs::path(KX_APPS_BINARY_DIR) / "QZM" / "lng", program / "lng", fs::copy_options::recursive);

    for (const char* missing : {"UI/Config/ReportWindow/ButtonLabelWidth", "UI/Config/ReportSelectionList/ItemHeight",
                                "UI/Graphics/WindowReport/CheckboxOff", "UI/Graphics/WindowReport/ButtonPrint/"}) {
        std::string fragments;
        for (const auto& entry : fs::directory_iterator(source / "QZM" / "oem")) {
            if (entry.path().extension() != ".txt") continue;
            std::ifstream in(entry.path());
            std::ofstream out(oem / entry.path().filename());
            for (std::string line; std::getline(in, line);)
                if (line.rfind(missing, 0) != 0) out << line << "\n";
            fragments += " " + ShellCommand::quote((oem / entry.path().filename()).string());
        }
        ASSERT_EQ(ShellCommand::run(std::string(KX_KXOEM) + fragments + " " +
                                    ShellCommand::quote((program / "QZM.OEM").string()))
                      .exitCode,
                  0);
        if (!GuiSession::start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        environment = std::make_unique<ProgramEnvironment>();
        controller = std::make_unique<QZMController>("QZM.OEM", program.string() + "/", nullptr);
        controller->start();
        std::string what;
        try {
            QZMReport dialog(nullptr, "Report", wxSize(800, 560));
        } catch (const OEM::OEMError& error) {
            what = error.what();
        }
        // The message names the missing value or the group it would be in.
        bool named = false;
        std::istringstream components(missing);
        for (std::string component; std::getline(components, component, '/');)
            if (component != "UI" && component != "Config" && component != "Graphics")
                named = named || what.find("'" + component + "'") != std::string::npos;
        EXPECT_TRUE(named) << missing << ": " << what;
        GuiSession::pump();
        controller.reset();
        environment.reset();
    }
}
