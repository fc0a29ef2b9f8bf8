// The lines a person reads about finished operations, through the program's
// own texts: a failure is told by what failed (a file-system maker, an image
// that changed, the area of the card that could not be read), a figure says
// what it counts, a row's header says where its card is, and a row shows all
// of its words at any width.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <wx/grid.h>

#include "MediumCut.h"
#include "QZMFixture.h"
#include "diagnosticsapp/GridCellRendererOperation.h"
#include "diagnosticsapp/OperationStatusText.h"
#include "diagnosticsapp/QZMReport.h"
#include "diagnosticsapp/ReportBuilder.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationFormat.h"
#include "diagnosticsops/OperationPatterns.h"
#include "diagnosticsops/OperationWipe.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/ErrorMap.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "platform/LastError.h"
#include "testsupport/AppendOnlyFolder.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;

namespace {

FakeDeviceSetup disk(const std::string& identifier, const std::string& path, uint64_t blocks, uint32_t blockSize = 512) {
    FakeDeviceSetup setup;
    setup.identifier = identifier;
    setup.uniquePath = path;
    setup.blockCount = blocks;
    setup.blockSize = blockSize;
    setup.writable = true;
    setup.writeAccess = true;
    setup.readOnly = false;
    return setup;
}

}  // namespace

class MainWindowStatusLinesTest : public QZMFixture {
protected:
    void SetUp() override { OperationPatternIO::setSettleMilliseconds(0); }
    void TearDown() override {
        QZMFixture::TearDown();
        OperationPatternIO::setSettleMilliseconds(100);
    }

    bool start(const std::function<void(FakeDeviceManager&)>& plug) {
        return startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            plug(*manager);
            devices = manager.get();
            return manager;
        });
    }

    template <class T>
    T* queue(std::unique_ptr<T> operation) {
        T* raw = operation.get();
        if (QZMDevice* device = controller->findDevice(raw->getDeviceIdentifier())) raw->recordDevice(*device);
        controller->getOperationManager().addOperation(std::move(operation));
        return raw;
    }

    void runQueued() {
        OperationManager& manager = controller->getOperationManager();
        manager.start();
        ASSERT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 60));
    }

    std::string line(Operation& operation) {
        ReportBuilder builder(*controller);
        Translation::Variables variables;
        builder.exportPlainVariables(operation, variables);
        return variables.get("OperationStatusText");
    }

    ScratchFolder scratch;
    FakeDeviceManager* devices = nullptr;
};

TEST_F(MainWindowStatusLinesTest, AFailureIsToldByWhatFailed) {
    const std::string card = scratch.write("card.img", std::string(2048 * 512, 'c'));
    const std::string shortCard = scratch.write("short.img", std::string(200 * 512, 's'));
    const std::string volume = scratch.write("volume.img", std::string(1022 * 512, '\0'));
    const bool started = start([&](FakeDeviceManager& manager) {
        manager.plugPhysical(disk("PD:card", card, 2048));
        manager.plugPhysical(disk("PD:short", shortCard, 256));
        FakeDeviceSetup small = disk("LD:small", volume, 1022);
        manager.plugLogical(small);
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";

    // A maker that refuses the volume, in the words mkfs.ntfs uses.
    const std::string bin = scratch / "bin";
    std::filesystem::create_directories(bin);
    const std::string maker = scratch.write(
        "bin/mkfs.ntfs", "#!/bin/sh\necho 'Device is too small (511kiB). Minimum NTFS volume size is 1MiB.' >&2\nexit 1\n");
    std::filesystem::permissions(maker, std::filesystem::perms::owner_all);
    const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnvironment environment("PATH", path.c_str());
    auto ntfs = std::make_unique<OperationFormat>("LD:small");
    ntfs->setFileSystem(ffsNTFS);
    Operation* format = queue(std::move(ntfs));

    // An image that was the card's size when it was chosen, and shrank since.
    const std::string image = scratch.write("image.IMG", std::string(2048 * 512, 'i'));
    auto restoring = std::make_unique<OperationRestore>("PD:card");
    restoring->setFileName(image);
    Operation* restore = queue(std::move(restoring));
    std::filesystem::resize_file(image, 1024);

    auto reading = std::make_unique<OperationDiagnosticSequentialRead>("PD:short");
    reading->setBlocksPerOperation(4);
    Operation* read = queue(std::move(reading));

    // The same blocks bounded in a few reads, with no time to read them alone
    // twice: none is called unreadable.
    auto bounding = std::make_unique<OperationDiagnosticSequentialRead>("PD:short");
    bounding->setBlocksPerOperation(64);
    bounding->setAreaReadBudgetMs(0);
    Operation* bounded = queue(std::move(bounding));

    // A backup whose incomplete image cannot be renamed where it lies.
    AppendOnlyFolder kept(scratch / "kept");
    Operation* backup = nullptr;
    const std::string backupImage = kept.path() + "/Card.IMG";
    if (kept.ok()) {
        auto backingUp = std::make_unique<OperationBackup>("PD:short");
        backingUp->setFileName(backupImage);
        backup = queue(std::move(backingUp));
    }
    runQueued();
    screenshot(main, "QZM-main-failure-lines-screenshot.png");

    EXPECT_EQ(line(*format),
              "Failed: mkfs.ntfs did not format the volume: Device is too small (511kiB). Minimum NTFS volume size is "
              "1MiB.");
    EXPECT_EQ(line(*restore),
              "Failed: the image " + image + " no longer matches the card: it holds 1024 bytes, the card 1048576 bytes; the card "
              "was not written");
    EXPECT_EQ(std::string(ScratchFolder::read(card)), std::string(2048 * 512, 'c'));
    EXPECT_EQ(line(*read), "Failed: " + controller->getResultText(resIncompleteIO) +
                               " Blocks 200 to 203 (from byte 102400) could not be read.");
    EXPECT_EQ(line(*bounded), "Failed: " + controller->getResultText(resIncompleteIO) +
                                  " Blocks 200 to 255 (from byte 102400) were not read: the time for the failing area "
                                  "ran out before each was read alone twice, so they are not known to be unreadable.");
    if (backup) {
        EXPECT_EQ(line(*backup), "Failed: " + controller->getResultText(resIncompleteIO) +
                                     " Blocks 200 to 255 (from byte 102400) could not be read. The incomplete image "
                                     "could not be renamed to a .partial name (" +
                                     Utils::getOSErrorText(Platform::fromErrno(EPERM)) + "): it is " + backupImage +
                                     ".qzm-part.");
    }
    for (Operation* operation : {format, restore, read}) {
        const std::string text = line(*operation);
        EXPECT_EQ(text.find(controller->getResultText(resIOError)), std::string::npos) << text;
        EXPECT_EQ(text.find(controller->getResultText(resOutOfSpace)), std::string::npos) << text;
    }
}

TEST_F(MainWindowStatusLinesTest, AFigureSaysWhatItCounts) {
    const std::string card = scratch.write("card.img", std::string(2048 * 512, 'c'));
    const std::string large = scratch.write("large.img", std::string(256 * 4096, 'l'));
    const bool started = start([&](FakeDeviceManager& manager) {
        manager.plugPhysical(disk("PD:card", card, 2048));
        manager.plugPhysical(disk("PD:large", large, 256, 4096));
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    auto twice = std::make_unique<OperationWipe>("PD:card");
    twice->setMethod(wmRandomTwice);
    Operation* wipe = queue(std::move(twice));
    auto writing = std::make_unique<OperationBenchmarkSequentialWrite>("PD:card");
    writing->setBlocksPerOperation(64);
    writing->setMaxMB(1);
    writing->setMaxTime(10);
    Operation* benchmark = queue(std::move(writing));
    auto backingUp = std::make_unique<OperationBackup>("PD:large");
    backingUp->setFileName(scratch / "large.IMG");
    Operation* backup = queue(std::move(backingUp));
    runQueued();
    for (Operation* operation : {wipe, benchmark, backup}) ASSERT_EQ(operation->getStatus().state, osCompleted);
    screenshot(main, "QZM-main-figure-lines-screenshot.png");

    // Both passes are counted, and said to be.
    EXPECT_EQ(line(*wipe).rfind("Done: 2 passes of 1.0 MiB, 2.0 MiB written in ", 0), 0u) << line(*wipe);
    // The benchmark's time is that of its transfers, each flushed.
    const std::string written = line(*benchmark);
    EXPECT_TRUE(std::regex_search(written, std::regex("^Done: 1\\.0 MiB in .* of transfers"))) << written;
    EXPECT_NE(written.find(", flushed after each write"), std::string::npos) << written;
    // A short read of the card: no speed over a time shown as 0.
    const std::string copied = line(*backup);
    EXPECT_TRUE(std::regex_search(copied, std::regex("reading the card took ([1-9][0-9]* ms \\(|[0-9]+\\.[0-9] s \\(|"
                                                     "under 1 ms$)")))
        << copied;
    EXPECT_EQ(copied.find(" 0.0 s"), std::string::npos) << copied;
}

// A card that reports no vendor or model is said to, in the report as in the
// main window; a volume that cannot be read has an unknown label, not none.
TEST_F(MainWindowStatusLinesTest, TheReportTellsADeviceWithoutVendorOrModel) {
    const std::string card = scratch.write("card.img", std::string(64 * 512, 'c'));
    const bool started = start([&](FakeDeviceManager& manager) {
        manager.plugPhysical(disk("PD:card", card, 64));
        for (const char* id : {"LD:closed", "LD:bare", "LD:named"}) {
            FakeDeviceSetup volume = disk(id, card, 64);
            volume.readAccess = std::string(id) != "LD:closed";
            volume.volumeLabel = std::string(id) == "LD:named" ? "CAMERA" : "";
            manager.plugLogical(volume);
        }
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    const struct {
        const char* id;
        const char* device;
    } cases[] = {
        {"PD:card", "Device: (vendor and model not reported)<br>"},
        {"LD:closed", "Device: Volume, label unknown<br>"},
        {"LD:bare", "Device: Volume without label<br>"},
        {"LD:named", "Device: Volume CAMERA<br>"},
    };
    for (const auto& c : cases) queue(std::make_unique<OperationBenchmarkSequentialRead>(c.id));
    ReportBuilder builder(*controller);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        std::vector<bool> only(std::size(cases), false);
        only[i] = true;
        std::vector<std::string> errors;
        const std::string html = builder.buildHTML(only, scratch / "report", errors);
        EXPECT_NE(html.find(cases[i].device), std::string::npos) << html;
    }
    auto* dialog = new QZMReport(main, "Report", wxSize(800, 560));
    dialog->Show();
    pumpUntil([dialog] { return !dialog->isRefreshPending(); }, 3);
    screenshot(dialog, "QZM-report-device-line-screenshot.png");
    dialog->Destroy();
    GuiSession::pump();
}

// A row's card is "removed" only when it is gone: a disk the options leave out
// of the list is still attached, and a whole-disk volume a wipe took away
// leaves its disk and node, with no file system found on it; another card
// under its identifier is told as such.
TEST_F(MainWindowStatusLinesTest, RowHeadersTellWhereTheCardIs) {
    const std::string card = scratch.write("card.img", std::string(2048 * 512, 'c'));
    const bool started = start([&](FakeDeviceManager& manager) {
        FakeDeviceSetup physical = disk("PD:card", card, 2048);
        physical.logicalIds = {"LD:card"};
        physical.model = "Card";
        manager.plugPhysical(physical);
        FakeDeviceSetup volume = disk("LD:card", card, 2048);
        volume.physicalIds = {"PD:card"};
        manager.plugLogical(volume);
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* onDisk = queue(std::make_unique<OperationBenchmarkSequentialRead>("PD:card"));
    Operation* onVolume = queue(std::make_unique<OperationBenchmarkSequentialRead>("LD:card"));
    const auto headers = [&] {
        return operationHeaderTextId(*controller, *onDisk) + " " + operationHeaderTextId(*controller, *onVolume);
    };
    EXPECT_EQ(headers(), "OperationList.Header OperationList.Header");

    controller->setShowPhysicalDevices(false);
    controller->refreshDeviceList();
    ASSERT_EQ(controller->findDevice("PD:card"), nullptr);
    EXPECT_EQ(headers(), "OperationList.Header OperationList.Header");
    GuiSession::pump();
    screenshot(main, "QZM-main-hidden-disk-rows-screenshot.png");

    controller->setShowPhysicalDevices(true);
    devices->unplug("LD:card");
    controller->refreshDeviceList();
    EXPECT_EQ(headers(), "OperationList.Header OperationList.HeaderNoFileSystem");
    main->Refresh();
    screenshot(main, "QZM-main-volume-gone-rows-screenshot.png");

    devices->unplug("PD:card");
    controller->refreshDeviceList();
    EXPECT_EQ(headers(), "OperationList.HeaderRemoved OperationList.HeaderRemoved");

    // Another card in the same reader, listed or left out by the options. (An
    // image file tells no medium: its volume's row can only tell that a disk
    // is there; the loop-device program tests show the card told apart.)
    devices->plugPhysical(disk("PD:card", scratch.write("other.img", std::string(4096 * 512, 'o')), 4096));
    controller->refreshDeviceList();
    EXPECT_EQ(headers(), "OperationList.HeaderAnotherCard OperationList.HeaderVolumeGone");
    controller->setShowPhysicalDevices(false);
    controller->refreshDeviceList();
    EXPECT_EQ(headers(), "OperationList.HeaderAnotherCard OperationList.HeaderVolumeGone");
}

// Every word of a row shows at any width the window allows, from its smallest
// up: header and status wrap onto lines of their own, no line is wider than
// the list shows, and the row is as high as its lines.
TEST_F(MainWindowStatusLinesTest, RowsShowEveryWordAtAnyWidth) {
    const std::string card = scratch.write("card.img", std::string(2048 * 512, 'c'));
    const std::string shortCard = scratch.write("short.img", std::string(200 * 512, 's'));
    const bool started = start([&](FakeDeviceManager& manager) {
        manager.plugPhysical(disk("PD:card", card, 2048));
        manager.plugPhysical(disk("PD:short", shortCard, 256));
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    auto writing = std::make_unique<OperationBenchmarkSequentialWrite>("PD:card");
    writing->setBlocksPerOperation(64);
    writing->setMaxMB(1);
    writing->setMaxTime(10);
    Operation* benchmark = queue(std::move(writing));
    auto reading = std::make_unique<OperationDiagnosticSequentialRead>("PD:short");
    reading->setBlocksPerOperation(4);
    Operation* read = queue(std::move(reading));
    const std::string image = scratch.write("image.IMG", std::string(2048 * 512, 'i'));
    auto restoring = std::make_unique<OperationRestore>("PD:card");
    restoring->setFileName(image);
    Operation* restore = queue(std::move(restoring));
    std::filesystem::resize_file(image, 1024);
    runQueued();
    const Operation* const rows[] = {benchmark, read, restore};

    wxGrid* list = main->getOperationList();
    wxGridCellRenderer* installed = list->GetDefaultRendererForType(wxGRID_VALUE_STRING);
    auto* renderer = dynamic_cast<GridCellRendererOperation*>(installed);
    ASSERT_NE(renderer, nullptr);
    const QZMRows::OperationRowMeasures& m = renderer->getMeasures();
    const wxSize smallest = main->GetMinSize();
    for (const int width : {smallest.GetWidth(), 1000, 1270}) {
        SCOPED_TRACE("window " + std::to_string(width) + " pixels wide");
        main->SetSize(width, smallest.GetHeight());
        pumpUntil([&] {
            return list->GetColSize(0) == list->GetGridWindow()->GetClientSize().GetWidth() &&
                   list->GetRowSize(1) == renderer->rowHeight(*list, 1);
        }, 3);
        GuiSession::pump();
        const int visible = list->GetGridWindow()->GetClientSize().GetWidth();
        wxBitmap bitmap(1, 1, 24);
        wxMemoryDC dc(bitmap);
        for (int row = 0; row < list->GetNumberRows(); ++row) {
            GridCellRendererOperation::Lines lines;
            ASSERT_TRUE(renderer->layoutRow(*list, dc, row, 0, 0, false, lines));
            wxString status;
            for (const wxString& part : lines.status) {
                EXPECT_LE(dc.GetTextExtent(part).GetWidth(), visible - m.iconWidth - 3 * m.horizontalSpace) << part;
                status += (status.empty() ? "" : " ") + part;
            }
            for (const wxString& part : lines.header)
                EXPECT_LE(dc.GetTextExtent(part).GetWidth(), visible - m.iconWidth - 3 * m.horizontalSpace) << part;
            EXPECT_EQ(status.utf8_string(), line(*const_cast<Operation*>(rows[row])));
            EXPECT_GE(list->GetRowSize(row),
                      3 * m.verticalSpace + static_cast<int>(lines.header.size() + lines.status.size()) * lines.lineHeight);
            if (width == smallest.GetWidth() && rows[row] == read) { EXPECT_GT(lines.status.size(), 1u); }
        }
        screenshot(main, "QZM-main-wrapped-rows-" + std::to_string(width) + "-screenshot.png");
    }
    installed->DecRef();
}

// A restore whose image cannot be read midway names the image, the byte from
// which on it failed and the system's words, and tells that the card is now
// only partly restored; the card holds the part that was read.
TEST_F(MainWindowStatusLinesTest, ARestoreWhoseImageFailsMidwayTellsWhereAndWhatIsLeft) {
    if (!MediumCutUnderFile::available()) GTEST_SKIP() << "needs root, losetup, mkfs.ext2 and filefrag";
    const std::string card = scratch.write("card.img", std::string(2048 * 512, 'c'));
    const bool started = start([&](FakeDeviceManager& manager) { manager.plugPhysical(disk("PD:card", card, 2048)); });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    MediumCutUnderFile medium(scratch / "medium");
    if (!medium.ok()) GTEST_SKIP() << "an ext2 volume could not be made and mounted here";
    const std::string image = medium.folder() + "/backup.IMG";
    std::ofstream(image, std::ios::binary) << std::string(2048 * 512, 'i');
    auto restoring = std::make_unique<OperationRestore>("PD:card");
    restoring->setFileName(image);
    Operation* restore = queue(std::move(restoring));
    ASSERT_TRUE(medium.cutAt(image, 1024 * 512));
    runQueued();
    screenshot(main, "QZM-main-restore-image-unreadable-screenshot.png");

    EXPECT_EQ(restore->getStatus().state, osFailed);
    EXPECT_EQ(line(*restore), "Failed: the image " + image +
                                  " could not be read from byte 524288 on (Input/output error); the card is now only "
                                  "partly restored (its first 524288 bytes)");
    EXPECT_EQ(std::string(ScratchFolder::read(card)), std::string(1024 * 512, 'i') + std::string(1024 * 512, 'c'));
}

// "FAT" makes FAT12, FAT16 or FAT32 by the volume's size: the row and the
// report say which one was made, as blkid finds it.
TEST_F(MainWindowStatusLinesTest, AFormatTellsWhichFatItMade) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("blkid"))
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    const std::string volume = scratch / "volume.img";
    std::filesystem::resize_file(scratch.write("volume.img", ""), 20u << 20);
    const bool started = start([&](FakeDeviceManager& manager) {
        manager.plugLogical(disk("LD:volume", volume, (20u << 20) / 512));
    });
    if (!started) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* format = queue(std::make_unique<OperationFormat>("LD:volume"));
    runQueued();
    ASSERT_EQ(format->getStatus().state, osCompleted);
    const std::string made =
        ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s VERSION " + ShellCommand::quote(volume))
            .output;
    ASSERT_EQ(made, "FAT16\n");
    EXPECT_EQ(line(*format).rfind("Done: FAT16 made in ", 0), 0u) << line(*format);
    ReportBuilder builder(*controller);
    std::vector<std::string> errors;
    const std::string html = builder.buildHTML({true}, scratch / "report", errors);
    EXPECT_NE(html.find("file system: FAT, quick (FAT16 made)"), std::string::npos) << html;
    EXPECT_NE(html.find("State: Done: FAT16 made in "), std::string::npos) << html;
    screenshot(main, "QZM-main-format-fat-screenshot.png");
}

// A cancelled format whose writes overwrote its volume's start names the file
// system the volume held before where it was recorded, and only then.
TEST_F(MainWindowStatusLinesTest, AnOverwrittenVolumeIsToldWithTheFileSystemItHeld) {
    if (!start([](FakeDeviceManager&) {})) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    const struct {
        const char* earlier;
        const char* told;
    } cases[] = {
        {"FAT", "Cancelled, but the writes already made reached the card: the FAT file system the volume held before "
                "is no longer there, and its beginning is overwritten"},
        {"", "Cancelled, but the writes already made reached the card: no file system is found on the volume, and "
             "its beginning is overwritten"},
    };
    for (const auto& c : cases) {
        Translation::Variables variables;
        if (*c.earlier) variables.insert("OperationEarlierFileSystem", c.earlier);
        EXPECT_EQ(Utils::toUTF8(controller->translate("OperationList.StatusCancelledFormatOverwritten", variables)),
                  c.told);
    }
}
