// The built recovery program scans Debian's forensics-samples vfat image
// (packages forensics-samples-vfat and forensics-samples-files) through its
// window and saves every find, as a user would: the image is the selected
// source in the user's settings (the main controller opens it again), Next
// leads through the pages to the scan, Next again to the save. The saved files
// are compared with the originals by md5sum.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "ShippedProgram.h"
#include "discrec/Recorder.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/OpenDocumentMaker.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"

// Last: Xlib defines macros such as None and Success.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

const std::string samples = "/usr/share/forensics-samples";

std::string screenshotPath(const std::string& window) {
    return std::string(KX_BUILD_DIR) + "/kx5-" + window + "-screenshot.png";
}

std::set<std::string> digestsBelow(const std::string& folder) {
    const ShellCommand::Result result =
        ShellCommand::run("find " + ShellCommand::quote(folder) + " -type f -exec md5sum {} +");
    std::set<std::string> digests;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 32) digests.insert(line.substr(0, 32));
    return digests;
}

std::string littleEndian(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The user's settings the program starts with.
void storeSettings(const std::string& device, const std::string& saveDir) {
    Platform::RegistryKey key;
    key.setValue("SelectedDevice", Platform::RegistryType::String, device + '\0');
    key.setValue("SaveDir", Platform::RegistryType::String, saveDir + '\0');
    key.setValue("EnabledDataTypeCategories", Platform::RegistryType::Dword, littleEndian(15));
    // The catch-all brand: every file type.
    key.setValue("SelectedBrand", Platform::RegistryType::String, std::string("Unlisted") + '\0');
    ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").save(key));
}

class KX5ScanSaveProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test's display server is gone with its program, and the
        // next one may get its number: that connection is forgotten (closing
        // it would end this process with an I/O error).
        pixelConnection() = {std::string(), nullptr};
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        if (!fs::exists(samples + "/fs.vfat.xz")) GTEST_SKIP() << "install forensics-samples-vfat";
        if (!fs::is_directory(samples + "/original-files")) GTEST_SKIP() << "install forensics-samples-files";
        if (!ShellCommand::haveTool("xz") || !ShellCommand::haveTool("md5sum")) GTEST_SKIP() << "xz or md5sum missing";
    }

    // The colour of one pixel of the program's screen, "#RRGGBB"; read over
    // one connection to the display (starting import for each read takes
    // the better part of a second on a busy machine).
    static std::string pixel(GuiProgram& program, int x, int y) {
        if (pixelConnection().first != program.display()) {
            auto& [openedFor, display] = pixelConnection();
            display = XOpenDisplay(program.display().c_str());
            openedFor = program.display();
        }
        Display* display = pixelConnection().second;
        if (display == nullptr) return std::string();
        // Outside the screen XGetImage raises an error that ends the process.
        if (x < 0 || y < 0 || x >= DisplayWidth(display, DefaultScreen(display)) ||
            y >= DisplayHeight(display, DefaultScreen(display)))
            return std::string();
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return std::string();
        const unsigned long value = XGetPixel(image, 0, 0);
        auto channel = [value](unsigned long mask) {
            if (mask == 0) return 0u;
            unsigned long shifted = value & mask;
            while ((mask & 1) == 0) {
                mask >>= 1;
                shifted >>= 1;
            }
            return unsigned(shifted * 255 / mask);
        };
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(image->red_mask), channel(image->green_mask),
                      channel(image->blue_mask));
        XDestroyImage(image);
        return text;
    }

    // The display the pixels are read from, and the connection to it.
    static std::pair<std::string, Display*>& pixelConnection() {
        static std::pair<std::string, Display*> connection;
        return connection;
    }

    // Next is drawn in the accent colour when it can be pressed.
    static bool waitForNextEnabled(GuiProgram& program, const GuiProgram::Geometry& main, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string colour = pixel(program, main.x + main.width - 32, main.y + main.height - 24);
            if (colour == "#2A6F97" || colour == "#3A85B0") return true;
            if (!program.isRunning()) return false;
            GuiProgram::pause(20);
        }
        return false;
    }

    // Starts the program and presses Next through Welcome, file types, device
    // and review; the scan starts. The main window's id and geometry.
    static void startScan(GuiProgram& program, std::string& main, GuiProgram::Geometry& box) {
        ASSERT_TRUE(program.start());
        if (!DiscRec::isRecordingSupported()) {
            const std::string notice = program.waitForWindow("^Disc recording$");
            ASSERT_FALSE(notice.empty()) << program.log();
            program.key(notice, "Escape");
            ASSERT_TRUE(program.waitForWindowGone("^Disc recording$"));
        }
        main = program.waitForWindow("^KX5 File Recovery$");
        ASSERT_FALSE(main.empty());
        box = program.geometry(main);
        for (int page = 0; page < 4; ++page) {
            ASSERT_TRUE(waitForNextEnabled(program, box, 10000))
                << "page " << page << " Next " << pixel(program, box.x + box.width - 32, box.y + box.height - 24) << " at "
                << box.x << "," << box.y << " " << box.width << "x" << box.height << "\n"
                << program.log();
            if (page == 0) program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-welcome-next.png", main);
            ASSERT_TRUE(program.click(main, box.width - 23, box.height - 24));
            GuiProgram::pause(300);
        }
    }

    ProgramEnvironment environment;
};

TEST_F(KX5ScanSaveProgramTest, ScansTheSampleImageAndSavesEveryFind) {
    const std::string image = environment.folder() / "fs.vfat";
    ASSERT_EQ(ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " + ShellCommand::quote(image))
                  .exitCode,
              0);
    // A blank tail after the volume (sparse, read as zeros) keeps the scan
    // running for a moment after the finds have appeared.
    ASSERT_EQ(ShellCommand::run("truncate -s +2G " + ShellCommand::quote(image)).exitCode, 0);
    const std::string saveDir = environment.folder() / "saved";
    storeSettings(image, saveDir);

    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    std::string main;
    GuiProgram::Geometry box;
    startScan(program, main, box);
    if (HasFatalFailure()) return;
    const int nextX = box.width - 23;
    const int nextY = box.height - 24;
    GuiProgram::pause(1200);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-running"), main));
    ASSERT_TRUE(waitForNextEnabled(program, box, 300000)) << program.log();
    GuiProgram::pause(1000);  // the last thumbnails
    // The first find selected: its preview and meta information show.
    ASSERT_TRUE(program.click(main, 98, 205));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-done"), main));

    // Back asks before the finds are discarded; closing the question keeps them.
    ASSERT_TRUE(program.click(main, 23, nextY));
    const std::string question = program.waitForWindow("^Discard the files found", 5000);
    ASSERT_FALSE(question.empty()) << program.log();
    program.key(question, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Discard the files found"));
    GuiProgram::pause(300);

    ASSERT_TRUE(program.click(main, nextX, nextY));
    GuiProgram::pause(500);
    ASSERT_TRUE(waitForNextEnabled(program, box, 300000)) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-done"), main));

    const std::set<std::string> originals = digestsBelow(samples + "/original-files");
    const std::set<std::string> saved = digestsBelow(saveDir);
    size_t recovered = 0;
    for (const std::string& digest : saved) recovered += originals.count(digest);
    std::cout << "originals recovered through the window: " << recovered << " of " << originals.size() << std::endl;
    RecordProperty("originalsRecovered", int(recovered));
    // The window always runs the content pass: 28 of them come back whole
    // (photorec 7.1: 29; the logic with its file-system pass first: 31). The
    // one photorec adds is a 42-byte shell script, a type no content
    // signature covers.
    EXPECT_GE(recovered, 28u);

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Photos stored turned (EXIF orientation 6 and 3) show upright in the strip
// and the preview; an OpenDocument text and spreadsheet are saved as .odt and
// .ods; the strip is driven by a click and keys alone: the click gives it the
// keyboard, Right moves the selection and the preview, Space unticks.
TEST_F(KX5ScanSaveProgramTest, TurnedPhotosAndOfficeFilesThroughTheStrip) {
    if (!ShellCommand::haveTool("convert") || !ShellCommand::haveTool("exiftool") || !ShellCommand::haveTool("python3"))
        GTEST_SKIP() << "ImageMagick, exiftool or python3 missing";
    const fs::path folder = environment.folder().path();
    const auto run = [](const std::string& command) { return ShellCommand::run(command).exitCode; };
    // An arrow pointing up with "UP" under it, stored turned.
    for (const int orientation : {6, 3}) {
        const std::string photo = (folder / ("o" + std::to_string(orientation) + ".jpg")).string();
        const std::string turn = orientation == 6 ? "-rotate -90" : "-rotate 180";
        ASSERT_EQ(run("convert -size 480x360 xc:'#F4E9D8' -fill '#1F5573' -draw 'polygon 240,30 330,150 150,150' "
                      "-draw 'rectangle 215,150 265,250' -pointsize 60 -annotate +180+330 UP " + turn +
                      " -quality 90 " + ShellCommand::quote(photo)),
                  0);
        ASSERT_EQ(run("exiftool -q -n -overwrite_original -Make=Test -Model=Turned -DateTimeOriginal='2020:01:24 23:11:53' "
                      "-Orientation=" + std::to_string(orientation) + " " + ShellCommand::quote(photo)),
                  0);
    }
    ASSERT_TRUE(TestSupport::makeOpenDocument((folder / "a.odt").string(), "text"));
    ASSERT_TRUE(TestSupport::makeOpenDocument((folder / "b.ods").string(), "spreadsheet"));
    // The four at 1 MiB steps of an 8 MiB image.
    const std::string image = (folder / "card.img").string();
    ASSERT_EQ(run("truncate -s 8M " + ShellCommand::quote(image)), 0);
    int slot = 1;
    for (const char* name : {"o6.jpg", "o3.jpg", "a.odt", "b.ods"})
        ASSERT_EQ(run("dd status=none conv=notrunc bs=1M seek=" + std::to_string(slot++) + " if=" +
                      ShellCommand::quote((folder / name).string()) + " of=" + ShellCommand::quote(image)),
                  0);
    const std::string saveDir = (folder / "saved").string();
    storeSettings(image, saveDir);

    GuiProgram program((ShippedProgram::folder() / "KX5").string(), folder / "kx5.log");
    std::string main;
    GuiProgram::Geometry box;
    startScan(program, main, box);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(program, box, 60000)) << program.log();
    GuiProgram::pause(1500);  // the thumbnails
    ASSERT_TRUE(program.click(main, 98, 205));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-orientation-6"), main));
    program.key(main, "Right");
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-orientation-3"), main));
    program.key(main, "space");  // the second photo is not saved
    GuiProgram::pause(300);
    program.key(main, "Right");
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-document"), main));

    ASSERT_TRUE(program.click(main, box.width - 23, box.height - 24));
    GuiProgram::pause(500);
    ASSERT_TRUE(waitForNextEnabled(program, box, 60000)) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-office"), main));
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(saveDir))
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    const auto saved = [&](const std::string& extension) {
        for (const std::string& name : names)
            if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(saved(".odt")) << "saved: " << names.size();
    EXPECT_TRUE(saved(".ods"));
    const std::set<std::string> digests = digestsBelow(saveDir);
    EXPECT_EQ(digests.count(*digestsBelow((folder / "a.odt").string()).begin()), 1u);
    EXPECT_EQ(digests.count(*digestsBelow((folder / "o6.jpg").string()).begin()), 1u) << "the first photo is saved";
    EXPECT_EQ(digests.count(*digestsBelow((folder / "o3.jpg").string()).begin()), 0u) << "Space unticked the second";

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Run by tools/kx5-scan-bench.sh: the time of the window's scan of the image
// in KX_BENCH_IMAGE, from Next on the review page until Next is offered again.
TEST_F(KX5ScanSaveProgramTest, BenchScanTime) {
    const char* image = std::getenv("KX_BENCH_IMAGE");
    if (image == nullptr || *image == '\0') GTEST_SKIP() << "set KX_BENCH_IMAGE (tools/kx5-scan-bench.sh)";
    storeSettings(image, environment.folder() / "saved");
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    std::string main;
    GuiProgram::Geometry box;
    startScan(program, main, box);
    if (HasFatalFailure()) return;
    // The last Next was pressed 0.3 s before startScan returned.
    const auto started = std::chrono::steady_clock::now() - std::chrono::milliseconds(300);
    ASSERT_TRUE(waitForNextEnabled(program, box, 3600000)) << program.log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "window scan seconds: " << seconds << std::endl;
    ASSERT_TRUE(program.terminate());
    program.waitForExit();
}

}  // namespace
