// The built recovery program scans Debian's forensics-samples vfat image
// (packages forensics-samples-vfat and forensics-samples-files) through its
// window and saves every find, as a user would: the image is the selected
// source in the user's settings (the main controller opens it again), Next
// leads through the pages to the scan, Next again to the save. The saved files
// are compared with the originals by md5sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>

#include <sys/mount.h>
#include <unistd.h>
#include <sstream>
#include <vector>

#include "ShippedProgram.h"
#include "discrec/Recorder.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "platform/Sanitizers.h"
#include "WindowCloseRequest.h"
#include "testsupport/ByteSearch.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/OpenDocumentMaker.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/RefusingVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/PhotoCard.h"
#include "testsupport/UnreadableImage.h"
#include "testsupport/UnreadableLoopDevice.h"
#include "testsupport/UserMounts.h"

// Last: Xlib defines macros such as None and Success.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

const std::string samples = "/usr/share/forensics-samples";

// The scan page's Stop button and its progress bar, in the main window.
constexpr int kStopX = 719;
constexpr int kStopY = 521;
constexpr int kBarY = 542;
constexpr int kBarLeftX = 9;
constexpr int kBarRightX = 525;
// The line above the bar telling the unreadable areas met, once the bar's text
// takes two lines.
constexpr int kAreasLineY = 491;
// The preview area of the scan page, in the main window.
constexpr int kPreviewX = 70;
constexpr int kPreviewY = 300;
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 210;
// A point of the line between the scan page's preview and information panel.
constexpr int kScanSeparatorX = 539;
constexpr int kScanSeparatorY = 505;
// The middle of the strip's second thumbnail.
constexpr int kSecondThumbnailX = 234;
constexpr int kThumbnailY = 205;
// The save page's preview column, and its progress bar's left end and the
// background beside it.
constexpr int kSavePreviewX = 10;
constexpr int kSavePreviewY = 162;
constexpr int kSavePreviewWidth = 120;
constexpr int kSavePreviewHeight = 90;
constexpr int kSaveBarFrameX = 145;
constexpr int kSaveBarY = 202;
// The Completed page's Open and burn buttons, in the main window; the burn window's
// recorder row and its Start button, in that window.
constexpr int kOpenX = 160;
constexpr int kBurnX = 640;
constexpr int kActionY = 357;
constexpr int kRecorderRowY = 75;
constexpr int kBurnStartY = 231;

#ifdef KX_ADDRESS_SPACE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using ShippedProgram::screenshotPath;

std::set<std::string> digestsBelow(const std::string& folder) {
    const ShellCommand::Result result =
        ShellCommand::run("find " + ShellCommand::quote(folder) + " -type f -exec md5sum {} +");
    std::set<std::string> digests;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 32) digests.insert(line.substr(0, 32));
    return digests;
}

// How many of the sample's original files lie below `folder`, whole (md5sum).
size_t originalsBelow(const std::string& folder) {
    const std::set<std::string> originals = digestsBelow(samples + "/original-files");
    size_t count = 0;
    for (const std::string& digest : digestsBelow(folder)) count += originals.count(digest);
    return count;
}

std::string littleEndian(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The user's settings the program starts with: by default every kind of file
// and the catch-all brand, which takes every file type.
// `debugLog`, when given, is where the program writes its debug log.
void storeSettings(const std::string& device, const std::string& saveDir, uint32_t categories = 15,
                   const std::string& brand = "Unlisted", const std::string& debugLog = std::string()) {
    Platform::RegistryKey key;
    if (!debugLog.empty()) {
        key.setValue("DebugLog", Platform::RegistryType::Dword, littleEndian(1));
        key.setValue("DebugLogFile", Platform::RegistryType::String, debugLog + '\0');
    }
    key.setValue("SelectedDevice", Platform::RegistryType::String, device + '\0');
    key.setValue("SaveDir", Platform::RegistryType::String, saveDir + '\0');
    key.setValue("EnabledDataTypeCategories", Platform::RegistryType::Dword, littleEndian(categories));
    key.setValue("SelectedBrand", Platform::RegistryType::String, brand + '\0');
    ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").save(key));
}

// An empty read-only tmpfs on `path` while the object lives (root only).
struct ReadOnlyFolder {
    explicit ReadOnlyFolder(std::string folder) : path(std::move(folder)) {
        fs::create_directories(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=1M") == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    std::string path;
    bool mounted = false;
};

class KX5ScanSaveProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        if (!fs::exists(samples + "/fs.vfat.xz")) GTEST_SKIP() << "install forensics-samples-vfat";
        if (!fs::is_directory(samples + "/original-files")) GTEST_SKIP() << "install forensics-samples-files";
        if (!ShellCommand::haveTool("xz") || !ShellCommand::haveTool("md5sum")) GTEST_SKIP() << "xz or md5sum missing";
    }

    // The colour of one pixel of the program's screen, "#RRGGBB"; read over
    // one connection to the display (starting import for each read takes
    // the better part of a second on a busy machine).
    // A program started later may get the display name of one that has
    // ended: its connection is dropped with forgetDisplay.
    static std::string openedFor;
    static Display* display;
    // (Left open: closing a connection whose server has gone ends the process.)
    static void forgetDisplay() {
        display = nullptr;
        openedFor.clear();
    }
    static std::string pixel(GuiProgram& program, int x, int y) {
        if (openedFor != program.display()) {
            if (display != nullptr) XCloseDisplay(display);
            display = XOpenDisplay(program.display().c_str());
            openedFor = program.display();
        }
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

    // How many colours a rectangle of the main window shows: 1 for a blank
    // area, 0 when it cannot be read.
    int colours(int x, int y, int width, int height) {
        pixel(program, box.x + x, box.y + y);  // connects
        if (display == nullptr) return 0;
        XImage* image = XGetImage(display, DefaultRootWindow(display), box.x + x, box.y + y, unsigned(width),
                                  unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        std::set<unsigned long> seen;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) seen.insert(XGetPixel(image, column, row));
        XDestroyImage(image);
        return int(seen.size());
    }

    // Until `done()` holds (at most `limitSeconds`), Next is pressed again
    // each `againSeconds` while it is enabled (and `onPage()`, when given):
    // a click a slow build lost while it changed pages. `atOnce`: the first
    // press too. Returns done().
    bool pressNextUntil(const std::function<bool()>& done, int againSeconds, int limitSeconds = 60,
                        bool atOnce = false, const std::function<bool()>& onPage = nullptr, int pollMs = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        auto clicked = atOnce ? std::chrono::steady_clock::time_point() : std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline && program.isRunning() && !done()) {
            if (std::chrono::steady_clock::now() - clicked > std::chrono::seconds(againSeconds) &&
                (!onPage || onPage()) && nextEnabled()) {
                program.click(main, nextX(), nextY());
                clicked = std::chrono::steady_clock::now();
            }
            GuiProgram::pause(pollMs);
        }
        return done();
    }

    // Next is drawn in the accent colour when it can be pressed.
    bool waitForNextEnabled(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (nextEnabled()) return true;
            if (!program.isRunning()) return false;
            GuiProgram::pause(20);
        }
        return false;
    }
    bool nextEnabled() {
        const std::string colour = pixel(program, box.x + box.width - 32, box.y + box.height - 24);
        return colour == "#2A6F97" || colour == "#3A85B0";
    }

    // Once the search is started: waits for the scan page and the search's
    // end, goes on to the save and waits until each photo (by its digest) lies
    // below `saveDir` and Next can be pressed again.
    void searchAndSaveEvery(const std::vector<std::string>& photos, const std::string& saveDir) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && program.isRunning() && !scanPageShown())
            GuiProgram::pause(50);
        ASSERT_TRUE(scanPageShown()) << "the search did not start\n" << program.log();
        GuiProgram::pause(1000);
        ASSERT_TRUE(waitForNextEnabled(120000)) << program.log();
        GuiProgram::pause(500);
        ASSERT_TRUE(program.click(main, nextX(), nextY()));
        const auto allSaved = [&] {
            const std::set<std::string> saved = digestsBelow(saveDir);
            for (const std::string& photo : photos)
                if (saved.count(photo) == 0) return false;
            return true;
        };
        // A click a slow build took before its search had begun or ended (the
        // scan page still shows, Next drawn as it was) is made again.
        pressNextUntil([&] { return allSaved() && nextEnabled(); }, 5, 120, false, [this] { return scanPageShown(); },
                       250);
        EXPECT_TRUE(allSaved()) << program.log() << "[its threads:]\n" << (allSaved() ? "" : program.threads());
    }

    // Waits for a save into `folder` to end: Next can be pressed again and at
    // least `expected` of the sample's originals lie below the folder (until
    // the page redraws, Next still shows as it was before the save started).
    // Returns how many lie there when it ends or `timeoutMs` has passed.
    size_t waitForSaved(const std::string& folder, size_t expected, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && program.isRunning()) {
            if (nextEnabled() && originalsBelow(folder) >= expected) break;
            GuiProgram::pause(250);
        }
        return originalsBelow(folder);
    }

    // Stores the settings (`image` the source, `saveDir` the save folder),
    // starts the program (`managed`: under a window manager, when one is
    // installed) and leads it to the scan.
    void startScan(const std::string& image, const std::string& saveDir, bool managed = false) {
        storeSettings(image, saveDir, 15, "Unlisted", debugLog);
        if (HasFatalFailure()) return;
        this->managed = managed && GuiProgram::haveWindowManager();
        ASSERT_TRUE(this->managed ? program.startWithWindowManager() : program.start());
        leadToScan();
    }

    // Under a window manager xdotool counts the frame twice in the window's
    // place: it is read with xwininfo once the manager has placed it.
    void placeManaged() {
        GuiProgram::pause(1000);
        box = program.geometry(main);
        const ShellCommand::Result info =
            ShellCommand::run("DISPLAY=" + ShellCommand::quote(program.display()) + " xwininfo -id " + main);
        std::istringstream lines(info.output);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + colon + 1);
            if (line.find("Absolute upper-left X:") != std::string::npos) box.x = value;
            if (line.find("Absolute upper-left Y:") != std::string::npos) box.y = value;
        }
    }

    // A 16 MiB image holding an empty FAT volume; empty when it could not be made.
    static std::string makeEmptyVolume(const fs::path& path) {
        const std::string image = path.string();
        const bool made = ShellCommand::run("truncate -s 16M " + ShellCommand::quote(image) +
                                            " && PATH=\"$PATH:/usr/sbin\" mkfs.vfat " + ShellCommand::quote(image) +
                                            " >/dev/null").exitCode == 0;
        return made ? image : std::string();
    }

    // Stop on the scan page, and Yes in the box that asks.
    void stopAndConfirm() {
        ASSERT_TRUE(program.click(main, kStopX, kStopY));
        const std::string question = program.waitForWindow("^Stop searching\\?$", 30000);
        ASSERT_FALSE(question.empty()) << program.log();
        GuiProgram::pause(300);
        program.key(question, "shift+Tab");  // from No to Yes
        program.key(question, "Return");
        ASSERT_TRUE(program.waitForWindowGone("^Stop searching\\?$"));
    }

    // Presses Next through Welcome, file types, device and review of the
    // started program; the scan starts. Sets main and box.
    void leadToScan() {
        forgetDisplay();
        main = ShippedProgram::waitForMainWindow(program);
        ASSERT_FALSE(main.empty()) << program.log() << program.threads();
        box = program.geometry(main);
        if (managed) placeManaged();
        for (int page = 0; page < 4; ++page) {
            ASSERT_TRUE(waitForNextEnabled(60000))
                << "page " << page << " Next " << pixel(program, box.x + box.width - 32, box.y + box.height - 24) << " at "
                << box.x << "," << box.y << " " << box.width << "x" << box.height << "\n"
                << program.log();
            if (page == 0) program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-welcome-next.png", main);
            if (page == 2 && !devicePageShot.empty()) program.screenshot(screenshotPath(devicePageShot), main);
            ASSERT_TRUE(program.click(main, nextX(), nextY()));
            // With a debug log, the page the program shows next is awaited and
            // a click it did not take (a busy desktop) is made again.
            for (int waited = 0; lastPage() >= 0 && lastPage() <= page && program.isRunning(); waited += 50) {
                ASSERT_LT(waited, 20000) << "Next on page " << page << " was not taken";
                if (waited > 0 && waited % 5000 == 0 && nextEnabled()) program.click(main, nextX(), nextY());
                GuiProgram::pause(50);
            }
            GuiProgram::pause(300);
        }
        // The scan page shows (a slow build may still show the review page and
        // its Next, which callers must not take for the scan's end); a click a
        // slow build lost while it changed pages is made again. The scan page
        // holds Next back while it scans.
        pressNextUntil([this] { return scanPageShown(); }, 8);
        ASSERT_TRUE(scanPageShown()) << "the scan page did not show (program "
                                     << (program.isRunning() ? std::string("running") : "ended with " + std::to_string(program.waitForExit(0))) << ", last page " << lastPage()
                                     << ")\n" << program.log()
                                     << (debugLog.empty() ? std::string() : ScratchFolder::read(debugLog));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && program.isRunning() && nextEnabled()) GuiProgram::pause(20);
    }

    // Stores the settings, starts the program under a window manager and
    // presses Next through Welcome, file types and device: the review page
    // shows.
    // `store`: the settings are written first (else they were already).
    void leadToReview(const std::string& device, const std::string& saveDir, bool store = true) {
        if (!GuiProgram::haveWindowManager()) GTEST_FAIL() << "openbox or xprop missing";
        if (store) storeSettings(device, saveDir);
        if (HasFatalFailure()) return;
        managed = true;
        ASSERT_TRUE(program.startWithWindowManager());
        forgetDisplay();
        main = ShippedProgram::waitForMainWindow(program);
        ASSERT_FALSE(main.empty()) << program.log() << program.threads();
        placeManaged();
        for (int page = 0; page < 3; ++page) {
            ASSERT_TRUE(waitForNextEnabled(60000)) << "page " << page << "\n" << program.log();
            ASSERT_TRUE(program.click(main, nextX(), nextY()));
            GuiProgram::pause(300);
        }
    }

    // The save page shows, its bar empty: Previous is held back, the bar's
    // frame is drawn and its left end is not filled.
    bool savePageAtZero() {
        const std::string previous = pixel(program, box.x + 32, box.y + nextY());
        const std::string beside = pixel(program, box.x + kSaveBarFrameX - 5, box.y + kSaveBarY);
        return previous != "#2A6F97" && previous != "#3A85B0" &&
               pixel(program, box.x + kSaveBarFrameX, box.y + kSaveBarY) != beside &&
               pixel(program, box.x + kSaveBarFrameX + 5, box.y + kSaveBarY) == beside;
    }

    // The round icon beside the device page's list.
    bool devicePageShown() { return pixel(program, box.x + 25, box.y + 280) == "#E3EDF5"; }

    // The line between the scan page's preview and its information panel (a
    // few pixels further left when a window manager's frame takes part of
    // the window's width).
    bool scanPageShown() {
        for (int x = kScanSeparatorX - 4; x <= kScanSeparatorX; ++x)
            if (pixel(program, box.x + x, box.y + kScanSeparatorY) == "#C9D4DE") return true;
        return false;
    }

    int lastPage() const { return ShippedProgram::lastPageShown(debugLog); }

    // Where Previous and Next are, in the main window.
    int nextX() const { return box.width - 23; }
    int nextY() const { return box.height - 24; }
    static constexpr int kPreviousX = 23;

    // Has the program started next list the disc image `disc` as a recorder
    // (libburn's stdio pseudo-drive); false when discs cannot be recorded here.
    bool offerDisc() {
        if (!DiscRec::isRecordingSupported() || !ShellCommand::haveTool("xorriso")) return false;
        disc = environment.folder() / "disc.iso";
        environment.set("KX_EXTRA_RECORDERS", "stdio:" + disc);
        return true;
    }

    // From the Completed page: burns to the disc image, leaving screenshots
    // of the burn window before Start (`name`-burn) and of the closing box,
    // and gives the MD5 sums of the files on the disc (xorriso extracts them).
    std::set<std::string> burnToDisc(const std::string& name) {
        EXPECT_TRUE(program.click(main, kBurnX, kActionY));
        const std::string burn = program.waitForWindow("^Burn to disc$", 30000);
        EXPECT_FALSE(burn.empty()) << program.log();
        if (burn.empty()) return {};
        GuiProgram::pause(1500);  // framed and settled
        EXPECT_TRUE(program.screenshot(screenshotPath(name + "-burn"), burn));
        const GuiProgram::Geometry burnBox = program.geometry(burn);
        program.click(burn, burnBox.width / 2, kRecorderRowY);
        GuiProgram::pause(500);
        program.click(burn, burnBox.width / 2, kBurnStartY);
        const std::string finished = program.waitForWindow("^Burning finished$", 120000);
        EXPECT_FALSE(finished.empty()) << program.log();
        if (finished.empty()) return {};
        GuiProgram::pause(1000);
        EXPECT_TRUE(program.screenshot(screenshotPath(name + "-burnt")));
        program.key(finished, "Escape");
        EXPECT_TRUE(program.waitForWindowGone("^Burn to disc$", 10000));
        const std::string extracted = environment.folder() / (name + "-disc");
        EXPECT_EQ(ShellCommand::run("xorriso -osirrox on -indev " + ShellCommand::quote(disc) + " -extract / " +
                                    ShellCommand::quote(extracted) + " >/dev/null 2>&1")
                      .exitCode,
                  0);
        return digestsBelow(extracted);
    }

    // A stand-in for the desktop's opener that records its argument in the
    // file returned.
    std::string recordOpener() {
        const std::string record = environment.folder() / "xdg-open.txt";
        const std::string bin = environment.folder() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << ".part' && mv '"
                                         << record << ".part' '" << record << "'\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        environment.set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        return record;
    }

    // `count` small photos written into `folder` as photo0.jpg, ...: each
    // within one 4 KiB block (a file spread over two runs of blocks cannot
    // come back by its content alone once deleted). Their MD5 sums, in order.
    std::vector<std::string> writePhotos(const std::string& folder, uint32_t count, uint32_t firstSeed) {
        std::vector<std::string> digests;
        for (uint32_t i = 0; i < count; ++i) {
            TestSupport::JpegOptions options;
            options.width = 64 + 8 * i;
            options.height = 48;
            options.seed = firstSeed + i;
            const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
            EXPECT_LT(jpeg.size(), 4096u);
            const std::string path = folder + "/photo" + std::to_string(i) + ".jpg";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            const std::set<std::string> digest = digestsBelow(path);
            digests.push_back(digest.empty() ? std::string() : *digest.begin());
        }
        ::sync();
        return digests;
    }
    // Every path below `folder`.
    static std::set<std::string> pathsBelow(const std::string& folder) {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(entry.path().string());
        return paths;
    }
    // The bytes of the volume's device, once what is cached is written back.
    static std::string deviceDigest(const PrivateVolume& volume) {
        ::sync();
        return ShellCommand::md5sumOf(volume.node());
    }
    // Answers the box that tells the save folder lies on the device searched
    // (its screenshot taken first when `shot` names one).
    void answerFolderOnSource(const std::string& shot = std::string()) {
        const std::string told = program.waitForWindow("^Choose another folder$", 30000);
        ASSERT_FALSE(told.empty()) << program.log();
        GuiProgram::pause(500);
        if (!shot.empty()) { EXPECT_TRUE(program.screenshot(screenshotPath(shot), told)); }
        program.key(told, "Return");
        ASSERT_TRUE(program.waitForWindowGone("^Choose another folder$"));
    }

    // The sample volume, unpacked into the test's folder.
    std::string unpackSample() {
        const std::string image = environment.folder() / "fs.vfat";
        EXPECT_EQ(ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " +
                                    ShellCommand::quote(image))
                      .exitCode,
                  0);
        return image;
    }

    ProgramEnvironment environment;
    GuiProgram program{(ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log"};
    std::string main;  // the main window's id
    GuiProgram::Geometry box;  // and where it lies
    bool managed = false;      // under a window manager
    std::string debugLog;      // set before startScan: the program's debug log
    std::string disc;          // the disc image offered as a recorder
    std::string devicePageShot;  // set before startScan: a screenshot of the device page, by this name

    // Searches a card whose third photo has 64 KiB that cannot be read, as an
    // image file or through a loop device, and saves the finds.
    void scanAndSaveAPhotoWithUnreadableBlocks(bool throughLoopDevice);
};

std::string KX5ScanSaveProgramTest::openedFor;
Display* KX5ScanSaveProgramTest::display = nullptr;

TEST_F(KX5ScanSaveProgramTest, ScansTheSampleImageAndSavesEveryFind) {
    const std::string image = unpackSample();
    // A blank tail after the volume (sparse, read as zeros) keeps the scan
    // running for a moment after the finds have appeared.
    ASSERT_EQ(ShellCommand::run("truncate -s +2G " + ShellCommand::quote(image)).exitCode, 0);
    const std::string saveDir = environment.folder() / "saved";
    startScan(image, saveDir);
    if (HasFatalFailure()) return;
    GuiProgram::pause(1200);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-running"), main));
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(1000);  // the last thumbnails
    // The first find selected: its preview and meta information show.
    ASSERT_TRUE(program.click(main, 98, 205));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-done"), main));

    // Back asks before the finds are discarded; closing the question keeps them.
    ASSERT_TRUE(program.click(main, kPreviousX, nextY()));
    const std::string question = program.waitForWindow("^Discard the files found", 30000);
    ASSERT_FALSE(question.empty()) << program.log();
    program.key(question, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Discard the files found"));
    GuiProgram::pause(300);

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const size_t recovered = waitForSaved(saveDir, 28, 120000);
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-done"), main));

    std::cout << "originals recovered through the window: " << recovered << std::endl;
    RecordProperty("originalsRecovered", int(recovered));
    // The window always runs the content pass: 28 of them come back whole
    // (the logic with its file-system pass first: 31). One more is a 42-byte
    // shell script, a type no content signature covers.
    EXPECT_GE(recovered, 28u);

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Music alone and a camera brand: the brand answers which camera took the
// photos and leaves the music, so the songs of a FAT32 card are found and
// saved, and its photos are not (Music was ticked alone).
TEST_F(KX5ScanSaveProgramTest, MusicWithACameraBrandFindsTheMusic) {
    for (const char* tool : {"mkfs.fat", "mcopy", "ffmpeg", "convert"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
    const fs::path folder = environment.folder().path();
    const auto run = [](const std::string& command) { return ShellCommand::run(command).exitCode; };
    const std::string card = (folder / "card.img").string();
    ASSERT_EQ(run("truncate -s 64M " + ShellCommand::quote(card) + " && mkfs.fat -F 32 " + ShellCommand::quote(card) +
                  " >/dev/null"),
              0);
    for (int song = 1; song <= 3; ++song) {
        const std::string mp3 = (folder / ("song" + std::to_string(song) + ".mp3")).string();
        ASSERT_EQ(run("ffmpeg -loglevel error -f lavfi -i sine=frequency=" + std::to_string(300 + 100 * song) +
                      ":duration=2 -codec:a libmp3lame -b:a 64k " + ShellCommand::quote(mp3)),
                  0);
        const std::string photo = (folder / ("photo" + std::to_string(song) + ".jpg")).string();
        ASSERT_EQ(run("convert -seed " + std::to_string(song) + " -size 320x240 plasma:fractal -quality 85 " +
                      ShellCommand::quote(photo)),
                  0);
        ASSERT_EQ(run("mcopy -i " + ShellCommand::quote(card) + " " + ShellCommand::quote(mp3) + " " +
                      ShellCommand::quote(photo) + " ::"),
                  0);
    }
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    const std::string saveDir = folder / "saved";
    storeSettings(card, saveDir, 1u << 2, "Canon");
    ASSERT_TRUE(program.startWithWindowManager());
    managed = true;
    leadToScan();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(120000)) << program.log();
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-music-brand"), main));
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    GuiProgram::pause(1500);
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    const auto count = [&](const char* extension) {
        return ShellCommand::run("find " + ShellCommand::quote(saveDir) + " -type f -iname '*." + extension +
                                 "' | wc -l")
            .output;
    };
    EXPECT_EQ(count("mp3"), "3\n") << program.log();
    EXPECT_EQ(count("jpg"), "0\n");
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(program.log().find("Gtk-CRITICAL"), std::string::npos) << program.log();
}

// Photos stored turned (EXIF orientation 6 and 3) show upright in the strip
// and the preview; an OpenDocument text and spreadsheet are saved as .odt and
// .ods; a sound shows the placeholder; the strip is driven by a click and keys
// alone: the click gives it the keyboard, Right and Left move the selection
// and the preview, Space unticks, Tab leaves it. The save page shows its bar
// and a preview from the start.
TEST_F(KX5ScanSaveProgramTest, TurnedPhotosAndOfficeFilesThroughTheStrip) {
    if (!ShellCommand::haveTool("convert") || !ShellCommand::haveTool("exiftool") || !ShellCommand::haveTool("python3") ||
        !ShellCommand::haveTool("sox"))
        GTEST_SKIP() << "ImageMagick, exiftool, python3 or sox missing";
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
    // A second of a tone in Ogg Vorbis: a find with no picture.
    ASSERT_EQ(run("sox -n -r 22050 -c 1 " + ShellCommand::quote((folder / "c.ogg").string()) + " synth 1 sine 440"), 0);
    // A sound of 256 MiB of silence (its data the image's zeros) first: saved
    // first, and copied for a moment into the save folder, which lies on
    // another volume than the work files. The others at 1 MiB steps after it.
    const std::string image = (folder / "card.img").string();
    ASSERT_EQ(run("truncate -s 264M " + ShellCommand::quote(image)), 0);
    constexpr uint32_t kSilence = 256u << 20;
    {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(1 << 20);
        out << "RIFF" << littleEndian(kSilence + 36) << "WAVEfmt " << littleEndian(16)
            << std::string("\x01\x00\x02\x00", 4) << littleEndian(48000) << littleEndian(48000 * 4)
            << std::string("\x04\x00\x10\x00", 4) << "data" << littleEndian(kSilence);
        ASSERT_TRUE(out.good());
    }
    int slot = 258;
    for (const char* name : {"o6.jpg", "o3.jpg", "a.odt", "b.ods", "c.ogg"})
        ASSERT_EQ(run("dd status=none conv=notrunc bs=1M seek=" + std::to_string(slot++) + " if=" +
                      ShellCommand::quote((folder / name).string()) + " of=" + ShellCommand::quote(image)),
                  0);
    const ScratchFolder otherVolume("/dev/shm");
    if (otherVolume.path().empty()) GTEST_SKIP() << "no /dev/shm";
    const std::string saveDir = otherVolume / "saved";
    startScan(image, saveDir);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    GuiProgram::pause(1500);  // the thumbnails
    ASSERT_TRUE(program.click(main, kSecondThumbnailX, kThumbnailY));  // the first photo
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
    program.key(main, "Right");
    GuiProgram::pause(300);
    program.key(main, "Right");
    GuiProgram::pause(800);
    // The sound has no picture: its preview is the placeholder, not blank.
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-ogg"), main));
    EXPECT_GT(colours(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight), 1);

    // Tab leaves the strip for the next control, Previous: Space there asks
    // about discarding the finds, and ticks nothing in the strip.
    program.key(main, "Left");
    GuiProgram::pause(300);
    program.key(main, "Tab");
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-tab-left-strip"), main));
    // Shift+Tab goes back into the strip, which shows its focus mark.
    program.key(main, "shift+Tab");
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("strip-focus"), main));
    program.key(main, "Tab");
    GuiProgram::pause(500);
    program.key(main, "space");
    const std::string question = program.waitForWindow("^Discard the files found", 30000);
    ASSERT_FALSE(question.empty()) << "Space after Tab did not reach Previous\n" << program.log();
    program.key(question, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Discard the files found"));
    GuiProgram::pause(300);

    // The save page at its start, held while the sound is copied: the bar is
    // there at 0 % and the preview column shows the sound's placeholder.
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    // Held as soon as the column shows something while the bar is empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline && program.isRunning()) {
        const bool atZero = savePageAtZero();
        if (seen && !atZero) break;
        seen = atZero;
        if (!atZero || colours(kSavePreviewX, kSavePreviewY, kSavePreviewWidth, kSavePreviewHeight) < 2) continue;
        program.suspend();
        held = savePageAtZero();  // drawn before the program stopped: still so?
        if (!held) program.resume();
    }
    ASSERT_TRUE(seen) << "the save page at 0 % was not seen";
    // A sanitized build's copy can leave 0 % before its slower painting has
    // drawn the column: the moment is checked in the plain build.
    if (!kSanitized || held) {
        ASSERT_TRUE(held) << "the preview column stayed blank at 0 %";
        EXPECT_TRUE(program.screenshot(screenshotPath("save0"), main));
    }
    program.resume();
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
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
    EXPECT_TRUE(saved(".ods")) << "Space after Tab unticked the spreadsheet";
    EXPECT_TRUE(saved(".ogg"));
    EXPECT_TRUE(saved(".wav"));
    const std::set<std::string> digests = digestsBelow(saveDir);
    EXPECT_EQ(digests.count(*digestsBelow((folder / "a.odt").string()).begin()), 1u);
    EXPECT_EQ(digests.count(*digestsBelow((folder / "o6.jpg").string()).begin()), 1u) << "the first photo is saved";
    EXPECT_EQ(digests.count(*digestsBelow((folder / "o3.jpg").string()).begin()), 0u) << "Space unticked the second";

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// A save folder nothing can be written to (a read-only mount): the save ends
// with a message before any file, the page says why and nothing claims the
// files were recovered; Next offers another folder for the unsaved finds,
// and that second save takes every find.
TEST_F(KX5ScanSaveProgramTest, ASaveIntoAReadOnlyFolderIsToldAndAnotherFolderTakesEveryFind) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only folder needs root";
    const ReadOnlyFolder readOnlyMount(environment.folder() / "read-only");
    if (!readOnlyMount.mounted) GTEST_SKIP() << "no read-only mount";
    const std::string& readOnly = readOnlyMount.path;
    startScan(unpackSample(), readOnly);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));

    // The folder check before the first file: the box names folder and reason.
    const std::string problem = program.waitForWindow("^The files cannot be saved there$", 30000);
    ASSERT_FALSE(problem.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-read-only-message"), problem));
    program.key(problem, "Escape");  // stop saving
    ASSERT_TRUE(program.waitForWindowGone("^The files cannot be saved there$"));
    ASSERT_TRUE(waitForNextEnabled(60000));
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-read-only-stopped"), main));
    EXPECT_TRUE(digestsBelow(readOnly).empty());

    // Next: the unsaved finds are offered another folder (Yes has the focus).
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const std::string offer = program.waitForWindow("^Save the files not saved\\?$", 30000);
    ASSERT_FALSE(offer.empty()) << program.log();
    GuiProgram::pause(300);
    program.key(offer, "Return");
    const std::string saveDir = environment.folder() / "saved";
    fs::create_directories(saveDir);
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", saveDir + "/")) << program.log();
    const size_t recovered = waitForSaved(saveDir, 28, 120000);
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-second-folder-done"), main));
    EXPECT_GE(recovered, 28u);

    // Nothing left unsaved: Next leads to the Completed page without a question.
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("completed-after-second-folder"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// A save folder whose volume's driver refuses to set a file's size and then
// keeps none of what is written (zeros at the file's size, each write
// answered as done): no find is told saved, none is left under its name or a
// temporary one, and each failure is logged as the bytes not kept.
TEST_F(KX5ScanSaveProgramTest, ASaveThroughADriverThatDropsTheWritesSavesNothing) {
    const RefusingVolume volume("drop-after-refused-size", environment.folder() / "kept", environment.folder() / "fat");
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    debugLog = environment.folder() / "kx5-debug.log";
    startScan(unpackSample(), volume.path());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    // The save has ended once Next is offered again and no file has ended
    // for a while.
    const auto ended = [&] {
        const std::string log = ScratchFolder::read(debugLog);
        size_t count = 0;
        for (const char* what : {"handleFileSaveFailed ", "handleFileSaveCompleted "})
            for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++count;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (size_t last = 0, quiet = 0; std::chrono::steady_clock::now() < deadline && program.isRunning() && quiet < 12;) {
        GuiProgram::pause(250);
        const size_t now = ended();
        quiet = now == last && now > 0 && nextEnabled() ? quiet + 1 : 0;
        last = now;
    }
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-dropped-writes"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();

    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(environment.folder() / "kept"))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    EXPECT_EQ(files, std::vector<std::string>{}) << "a file that does not hold its find keeps a name";
    const std::string log = ScratchFolder::read(debugLog);
    size_t failures = 0;
    for (size_t at = log.find("handleFileSaveFailed "); at != std::string::npos;
         at = log.find("handleFileSaveFailed ", at + 1)) {
        ++failures;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(" Result 11"), std::string::npos) << line;
    }
    EXPECT_GE(failures, 28u) << "debug log " << debugLog;
    EXPECT_EQ(log.find("handleFileSaveCompleted "), std::string::npos);
}

// The save folder fills up midway (a small tmpfs): the box asks once, Yes
// and another folder move the save, and the finds not saved yet go to a new
// dated folder there; between both folders every find is saved whole
// (md5sum against the originals), and the Completed page names both.
TEST_F(KX5ScanSaveProgramTest, AFolderFullMidwayYesMovesTheRestToAnotherFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small folder needs root";
    const std::string small = environment.folder() / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=12m") != 0) GTEST_SKIP() << "no tmpfs mount";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    const bool burning = offerDisc();
    startScan(unpackSample(), small, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));

    const std::string problem = program.waitForWindow("^The files cannot be saved there$", 120000);
    ASSERT_FALSE(problem.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-full-midway-message"), problem));
    const size_t before = originalsBelow(small);
    EXPECT_GT(before, 0u) << "the folder filled up before the first file";
    program.key(problem, "Return");  // Yes has the focus: another folder
    const std::string other = environment.folder() / "other";
    fs::create_directories(other);
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", other + "/"))
        << program.log();

    // One question only: the rest follows the save into the new folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool askedAgain = false;
    while (std::chrono::steady_clock::now() < deadline && program.isRunning()) {
        if (!program.waitForWindow("^The files cannot be saved there$", 200).empty()) {
            askedAgain = true;
            break;
        }
        if (nextEnabled() && originalsBelow(small) + originalsBelow(other) >= 28) break;
        GuiProgram::pause(250);
    }
    EXPECT_FALSE(askedAgain) << "the box came back after another folder was chosen";
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-full-midway-moved"), main));
    std::set<std::string> saved = digestsBelow(small);
    const std::set<std::string> moved = digestsBelow(other);
    EXPECT_FALSE(moved.empty());
    saved.insert(moved.begin(), moved.end());
    size_t originals = 0;
    for (const std::string& digest : digestsBelow(samples + "/original-files")) originals += saved.count(digest);
    EXPECT_GE(originals, 28u);
    // The rest went to a dated folder of its own in the folder chosen.
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(other)) folders += entry.is_directory();
    EXPECT_EQ(folders, 1u);

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("completed-two-folders"), main));
    // The burn offers the finds of both folders: the disc holds every one.
    if (burning) { EXPECT_EQ(burnToDisc("two-folders"), saved); }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// The dated save folder is moved away (mv) while 300 finds are being saved:
// one box says the folder is gone; No saves the rest in a folder made anew
// under its name, Yes in a dated folder in another folder chosen; no box
// comes back for the files queued behind; between the moved folder and the
// other every find is saved whole (md5sum). The Completed page's Open opens
// the folder holding the rest, and the burn offers those and counts the ones
// that went with the moved folder.
class KX5SaveFolderMovedTest : public KX5ScanSaveProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KX5SaveFolderMovedTest, IsToldOnceAndTheAnswerSavesTheRest) {
    const bool another = GetParam();  // Yes: another folder; else No
    const std::string suffix = another ? "-another" : "";
    constexpr int kPhotos = 300;
    std::string card;
    for (int i = 0; i < kPhotos; ++i) {
        TestSupport::JpegOptions options;
        options.seed = uint32_t(i + 1);
        const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
        card.resize(card.size() + 4096, '\0');
        card.append(jpeg.begin(), jpeg.end());
        card.resize((card.size() + 4095) / 4096 * 4096, '\0');
        environment.folder().write("originals/" + std::to_string(i) + ".jpg", std::string(jpeg.begin(), jpeg.end()));
    }
    card.resize(card.size() + 65536, '\0');
    const std::string image = environment.folder().write("card.img", card);
    const std::set<std::string> originals = digestsBelow(environment.folder() / "originals");
    ASSERT_EQ(originals.size(), size_t(kPhotos));
    // How many of the photos lie below `folder`, whole.
    auto photosBelow = [&](const std::string& folder) {
        size_t count = 0;
        for (const std::string& digest : digestsBelow(folder)) count += originals.count(digest);
        return count;
    };
    const std::string saveDir = environment.folder() / "saved";
    const std::string movedAway = environment.folder() / "moved away";
    const std::string other = environment.folder() / "other";
    debugLog = environment.folder() / "kx5-debug.log";
    const bool burning = offerDisc();
    const std::string opened = recordOpener();
    startScan(image, saveDir, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));

    // The first files are in the dated folder: it is moved away with the
    // program held still, so most finds are still to be saved.
    std::string dated;
    for (int waited = 0; waited < 120000 && dated.empty() && program.isRunning(); waited += 10) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(saveDir, error))
            if (entry.is_directory() && !fs::is_empty(entry.path())) dated = entry.path().string();
        if (dated.empty()) GuiProgram::pause(10);
    }
    ASSERT_FALSE(dated.empty()) << "nothing was saved\n" << program.log();
    ASSERT_TRUE(program.suspend());
    fs::rename(dated, movedAway);
    const size_t before = photosBelow(movedAway);
    ASSERT_TRUE(program.resume());
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, size_t(kPhotos) / 2) << "the save was nearly done before the folder was moved";

    const std::string problem = program.waitForWindow("^The files cannot be saved there$", 60000);
    ASSERT_FALSE(problem.empty()) << program.log();
    GuiProgram::pause(1200);  // framed and settled
    EXPECT_TRUE(program.screenshot(screenshotPath("save-folder-gone-message" + suffix)));
    if (another) {
        program.key(problem, "Return");  // Yes has the focus
        fs::create_directories(other);
        ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", other + "/"))
            << program.log();
    } else {
        program.key(problem, "Tab");  // from Yes to No
        program.key(problem, "space");
        ASSERT_TRUE(program.waitForWindowIdGone(problem));
    }
    const std::string restBelow = another ? other : dated;

    // One question only: its answer serves the files queued behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool askedAgain = false;
    while (std::chrono::steady_clock::now() < deadline && program.isRunning()) {
        if (!program.waitForWindow("^The files cannot be saved there$", 200).empty()) {
            askedAgain = true;
            break;
        }
        if (nextEnabled() && photosBelow(restBelow) + photosBelow(movedAway) >= size_t(kPhotos)) break;
        GuiProgram::pause(250);
    }
    EXPECT_FALSE(askedAgain) << "the box came back for the files queued behind";
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-folder-gone-saved" + suffix), main));
    // The files saved before the move are in the moved folder, the rest in
    // the folder made anew or in the one chosen; each find once, whole.
    // The one file being written at the move (the save thread writes one at a
    // time, into the folder it opened) is finished there; no other goes there.
    const size_t moved = photosBelow(movedAway);
    EXPECT_GE(moved, before);
    EXPECT_LE(moved, before + 1) << "a file was started in the moved folder after the move";
    EXPECT_EQ(fs::exists(dated), !another) << "the old folder made anew, or not";
    std::string restFolder = dated;
    if (another)
        for (const auto& entry : fs::directory_iterator(other)) restFolder = entry.path().string();
    std::set<std::string> saved = digestsBelow(movedAway);
    const std::set<std::string> rest = digestsBelow(restFolder);
    EXPECT_FALSE(rest.empty());
    saved.insert(rest.begin(), rest.end());
    size_t whole = 0;
    for (const std::string& digest : originals) whole += saved.count(digest);
    EXPECT_EQ(whole, size_t(kPhotos));

    // The Completed page: Open opens the folder holding the rest, never the
    // moved one's old path; the burn offers the rest and counts the others.
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("completed-folder-moved" + suffix), main));
    ASSERT_TRUE(program.click(main, kOpenX, kActionY));
    for (int waited = 0; waited < 5000 && !fs::exists(opened); waited += 100) GuiProgram::pause(100);
    EXPECT_EQ(ScratchFolder::read(opened), restFolder);
    if (burning) { EXPECT_EQ(burnToDisc("folder-moved" + suffix), rest); }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();

    const std::string log = ScratchFolder::read(debugLog);
    // The burn offered the finds still there and counted the rest left out.
    if (burning) {
        EXPECT_NE(log.find("Burn offers " + std::to_string(kPhotos - moved) + " of " + std::to_string(kPhotos) +
                           " saved files; not offered:\n" + dated + ": "),
                  std::string::npos);
    }
    // The box was asked once, for the folder gone (30), not for access.
    size_t failures = 0;
    for (size_t at = log.find("handleFileSaveFailed "); at != std::string::npos;
         at = log.find("handleFileSaveFailed ", at + 1)) {
        ++failures;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(" Result 30"), std::string::npos) << line;
    }
    EXPECT_EQ(failures, 1u) << "debug log " << debugLog;
}

INSTANTIATE_TEST_SUITE_P(Answers, KX5SaveFolderMovedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "YesAnotherFolder" : "NoTheSameFolder");
                         });

// The image file is deleted while the device page shows it chosen: Next
// says it is gone, in words, and the page stays; nothing is searched.
TEST_F(KX5ScanSaveProgramTest, AnImageFileDeletedOnTheDevicePageIsToldAtNext) {
    const std::string image = unpackSample();
    storeSettings(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.start());
    forgetDisplay();
    main = ShippedProgram::waitForMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    box = program.geometry(main);
    for (int page = 0; page < 2; ++page) {  // Welcome, then file types
        ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
        ASSERT_TRUE(program.click(main, nextX(), nextY()));
        GuiProgram::pause(300);
    }
    // A click a slow build lost while it changed pages is made again.
    pressNextUntil([this] { return devicePageShown(); }, 8);
    ASSERT_TRUE(devicePageShown()) << "the device page did not show\n" << program.log();
    ASSERT_TRUE(waitForNextEnabled(60000)) << "the image is not offered\n" << program.log();
    GuiProgram::pause(500);
    fs::remove(image);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const std::string gone = program.waitForWindow("^The image file is gone$", 30000);
    ASSERT_FALSE(gone.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("image-gone-message")));
    program.key(gone, "Return");
    ASSERT_TRUE(program.waitForWindowGone("^The image file is gone$"));
    // The list is made anew first (beside another program's slow card, for
    // as long as the refresh waits for it).
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < listed && program.isRunning() && nextEnabled()) GuiProgram::pause(100);
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("image-gone-device-page"), main));
    EXPECT_FALSE(nextEnabled()) << "the deleted file is still offered";
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// A find renamed in the strip to a name with another system's separators
// ("..\..\escaped.gif") is refused: the label stays, and the save writes
// every find into its dated folder, nothing above it.
TEST_F(KX5ScanSaveProgramTest, ARenameWithBackslashesIsRefusedAndTheSaveStaysInItsFolder) {
    const std::string saveDir = environment.folder() / "saved";
    startScan(unpackSample(), saveDir, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(1000);
    ASSERT_TRUE(program.click(main, kSecondThumbnailX, kThumbnailY));
    GuiProgram::pause(500);
    program.key(main, "F2");
    GuiProgram::pause(500);
    program.key(main, "ctrl+a");
    program.type(main, "..\\..\\escaped.gif");
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("rename-backslashes"), main));
    program.key(main, "Return");
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("rename-backslashes-refused"), main));

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    EXPECT_GE(waitForSaved(saveDir, 28, 120000), 28u);
    // Every saved file lies in the one dated folder; none above it.
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(environment.folder().path()))
        if (entry.is_regular_file() && entry.path().filename().string().find("escaped") != std::string::npos)
            ADD_FAILURE() << "written outside: " << entry.path();
    for (const auto& entry : fs::recursive_directory_iterator(saveDir))
        if (entry.is_regular_file()) folders.insert(entry.path().parent_path().string());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(fs::path(*folders.begin()).parent_path(), fs::path(saveDir));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Closing the window after a scan whose finds are not saved asks first; No
// keeps the program and its finds. A logout (SIGTERM) asks nothing.
TEST_F(KX5ScanSaveProgramTest, ClosingAfterAnUnsavedScanAsksAndNoKeepsTheFinds) {
    const std::string image = unpackSample();
    startScan(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);

    ASSERT_TRUE(requestWindowClose(program.display(), main));
    const std::string question = program.waitForWindow("^Discard the files found\\?$", 30000);
    ASSERT_FALSE(question.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("close-discard-question"), question));
    program.key(question, "Return");  // No has the focus
    ASSERT_TRUE(program.waitForWindowGone("^Discard the files found\\?$"));
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.isRunning());
    EXPECT_FALSE(program.waitForWindow("^KX5 File Recovery$", 2000).empty());
    EXPECT_TRUE(waitForNextEnabled(2000)) << "still on the scan page, its finds ready to save";
    EXPECT_TRUE(program.screenshot(screenshotPath("close-refused-finds-kept"), main));

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Stop early in a long scan: the page shows where the search stopped.
TEST_F(KX5ScanSaveProgramTest, StopAtALowPercentShowsThatPercent) {
    const std::string image = unpackSample();
    ASSERT_EQ(ShellCommand::run("truncate -s +16G " + ShellCommand::quote(image)).exitCode, 0);
    startScan(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    // Until the bar's left end fills (a loaded machine may take a while to
    // get there), then a few seconds more.
    const std::string empty = pixel(program, box.x + kBarRightX, box.y + kBarY);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pixel(program, box.x + kBarLeftX, box.y + kBarY) == empty && std::chrono::steady_clock::now() < deadline)
        GuiProgram::pause(250);
    GuiProgram::pause(3000);
    EXPECT_TRUE(program.screenshot(screenshotPath("stop-early-running"), main));
    stopAndConfirm();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("stop-early-stopped"), main));
    // The bar's right end is not filled.
    EXPECT_NE(pixel(program, box.x + kBarRightX, box.y + kBarY), pixel(program, box.x + kBarLeftX, box.y + kBarY));

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// Stop amid a failing area whose every read waits 5 s and fails: the search
// ends once the read under way returns, long before the area's own end.
TEST_F(KX5ScanSaveProgramTest, StopAmidAHangingAreaEndsAfterTheReadUnderWay) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    if (!ShellCommand::haveTool("fusermount3")) GTEST_SKIP() << "fusermount3 missing";
    const std::string card = environment.folder() / "card.img";
    ASSERT_EQ(ShellCommand::run("head -c 32M /dev/urandom > " + ShellCommand::quote(card)).exitCode, 0);
    // 4 MiB from 1 MiB on: searching its extent alone takes well over a minute.
    UnreadableImage served(UNREADABLE_IMAGE_FS, card, 1 << 20, 4 << 20, EIO, 5000);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    startScan(served.path(), environment.folder() / "saved");
    if (HasFatalFailure()) return;
    GuiProgram::pause(8000);
    stopAndConfirm();
    if (HasFatalFailure()) return;
    // One read's wait after Yes, however loaded the machine: far below the
    // area's own minute and a half.
    EXPECT_TRUE(waitForNextEnabled(45000)) << program.log();
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(60000), 0) << program.log();
#endif
}

// A card with 64 KiB that cannot be read, each read of them answered after
// half a second: the scan page tells the area met on a line of its own, with
// its blocks and the time spent reading it (the debug log records each line
// shown).
TEST_F(KX5ScanSaveProgramTest, TheScanPageTellsTheUnreadableAreasMet) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    if (!ShellCommand::haveTool("fusermount3")) GTEST_SKIP() << "fusermount3 missing";
    const std::string card = environment.folder() / "card.img";
    ASSERT_EQ(ShellCommand::run("head -c 8M /dev/urandom > " + ShellCommand::quote(card)).exitCode, 0);
    UnreadableImage served(UNREADABLE_IMAGE_FS, card, 1 << 20, 64 << 10, EIO, 500);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    debugLog = environment.folder() / "kx5-debug.log";
    startScan(served.path(), environment.folder() / "saved");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-unreadable-areas"), main));
    const std::string log = ScratchFolder::read(debugLog);
    const std::string shown = "Scan page: 1 failing area (128 blocks not read), ";
    const size_t at = log.rfind(shown);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // A dozen reads of the area failed, each after half a second.
    EXPECT_GE(std::atoi(line.c_str() + shown.size()), 3) << line;
    EXPECT_NE(line.find(" s spent reading it"), std::string::npos) << line;
    // Drawn above the bar, across the middle of the preview's column.
    EXPECT_GT(colours(kBarLeftX + 100, kAreasLineY - 5, kBarRightX - kBarLeftX - 200, 10), 1);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
#endif
}

// A mounted ext2 volume with deleted photos, searched and saved elsewhere
// under a window manager: the volume is only read. No work folder is made on
// it at any point, and its device's bytes are the same after the search, the
// save and the program's end.
TEST_F(KX5ScanSaveProgramTest, AMountedVolumeIsOnlyReadWhileSearchedAndSaved) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    const std::vector<std::string> photos = writePhotos(mounted, 6, 40);
    std::vector<std::string> deleted;
    for (uint32_t i = 0; i < 6; i += 2) {
        deleted.push_back(photos[i]);
        fs::remove(mounted + "/photo" + std::to_string(i) + ".jpg");
    }
    ::sync();
    const auto listing = [&mounted] { return pathsBelow(mounted); };
    const std::set<std::string> names = listing();
    const auto digest = [&volume] { return deviceDigest(volume); };
    const std::string before = digest();
    ASSERT_FALSE(before.empty());

    const std::string saveDir = environment.folder() / "saved";
    startScan(volume.volumeName(), saveDir, true);
    if (HasFatalFailure()) return;
    std::set<std::string> seen = names;
    const auto watch = [&](int timeoutMs, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && program.isRunning() && !done()) {
            for (const std::string& name : listing()) seen.insert(name);
            GuiProgram::pause(20);
        }
        return done();
    };
    ASSERT_TRUE(watch(120000, [&] { return nextEnabled(); })) << program.log();
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("mounted-volume-searched"), main));
    EXPECT_EQ(seen, names) << "something was made on the volume being searched";
    EXPECT_EQ(digest(), before);

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const auto allSaved = [&] {
        const std::set<std::string> saved = digestsBelow(saveDir);
        for (const std::string& photo : deleted)
            if (saved.count(photo) == 0) return false;
        return true;
    };
    EXPECT_TRUE(watch(120000, allSaved)) << "the deleted photos were not saved whole\n" << program.log();
    ASSERT_TRUE(watch(60000, [&] { return nextEnabled(); })) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("mounted-volume-saved"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(seen, names) << "something was made on the volume being searched";
    EXPECT_EQ(listing(), names);
    EXPECT_EQ(digest(), before);
    // The work folder the program made went with it at the logout.
    for (const auto& entry : fs::directory_iterator(environment.temporary()))
        EXPECT_NE(entry.path().filename().string().rfind(".kx5work", 0), 0u) << entry.path();
}

// The save folder remembered from an earlier run lies on the mounted volume
// chosen as the source now: the review page says so as it shows and asks for
// another folder; with the chooser cancelled Next is refused the same way,
// and the search starts only once a folder elsewhere is chosen. The finds go
// there; the volume's device bytes are the same after the search, the save
// and the program's end, and nothing was made on it.
TEST_F(KX5ScanSaveProgramTest, ARememberedSaveFolderOnTheSearchedVolumeIsRefused) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    const std::vector<std::string> photos = writePhotos(mounted, 4, 60);
    const auto listing = [&mounted] { return pathsBelow(mounted); };
    const std::set<std::string> names = listing();
    const auto digest = [&volume] { return deviceDigest(volume); };
    const std::string before = digest();
    ASSERT_FALSE(before.empty());

    const std::string remembered = mounted + "/recovered";
    leadToReview(volume.volumeName(), remembered);
    if (HasFatalFailure()) return;
    const auto refusedThenCancelled = [&](const std::string& shot) {
        answerFolderOnSource(shot);
        if (HasFatalFailure()) return;
        const std::string chooser = program.waitForWindow("^Choose the folder for the recovered files$", 30000);
        ASSERT_FALSE(chooser.empty()) << program.log();
        GuiProgram::pause(600);
        program.key(chooser, "Escape");
        ASSERT_TRUE(program.waitForWindowGone("^Choose the folder for the recovered files$"));
        GuiProgram::pause(500);
    };
    refusedThenCancelled("review-folder-on-source");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(program.screenshot(screenshotPath("review-folder-on-source-kept"), main));
    EXPECT_FALSE(scanPageShown());

    // Next with the folder still on the volume: told again, nothing searched.
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    refusedThenCancelled("");
    if (HasFatalFailure()) return;
    EXPECT_FALSE(scanPageShown());

    // Next once more, and a folder elsewhere: the search starts.
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const std::string told = program.waitForWindow("^Choose another folder$", 30000);
    ASSERT_FALSE(told.empty()) << program.log();
    GuiProgram::pause(300);
    program.key(told, "Return");
    const std::string saveDir = environment.folder() / "saved";
    fs::create_directories(saveDir);
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", saveDir + "/")) << program.log();
    searchAndSaveEvery(photos, saveDir);
    if (HasFatalFailure()) return;
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("folder-on-source-saved-elsewhere"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(listing(), names) << "something was made on the volume being searched";
    EXPECT_FALSE(fs::exists(remembered));
    EXPECT_EQ(digest(), before);
}

// The save folder remembered from an earlier run lies in a view of a folder
// on the searched volume that opens by name per request and holds nothing
// open, and the folder chosen instead is an overlay whose upper layer, given
// relative to where it was mounted, lies on the volume; then views whose
// servers keep a state file of their own open or name the folder on the
// volume in their environment, an overlay whose upper folder's bind mount was
// taken away since, and the volume's node through a second loop device: each
// is told as on the device and another asked for; the finds go to a folder
// elsewhere, and the volume's device bytes and files are the same after the
// search, the save and the program's end.
TEST_F(KX5ScanSaveProgramTest, AViewAndARelativeOverlayOfTheSearchedVolumeAreRefused) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    const std::vector<std::string> photos = writePhotos(mounted, 4, 60);
    // Gone after the mount over it.
    LoopDevice nodeLoop(volume.node(), 512, true);
    UserMounts mounts(environment.folder() / "mounts");
    fs::create_directories(mounted + "/DCIM");
    fs::create_directories(mounted + "/upper");
    fs::create_directories(mounted + "/overlaywork");
    fs::create_directories(environment.folder() / "mounts/lower");
    const std::string view = mounts.view("a view of a folder on it", environment.folder() / "mounts", "../volume/DCIM",
                                         "view");
    // Without access times, as the volume: the chooser's listing of the
    // overlay would otherwise stamp its upper folder's access time.
    const std::string overlay = mounts.typed("an overlay with relative folders", environment.folder() / "mounts",
                                             "mount -t overlay overlay -o noatime,lowerdir=lower,upperdir=../volume/upper,"
                                             "workdir=../volume/overlaywork overlay",
                                             environment.folder() / "mounts/overlay");
    if (view.empty() || overlay.empty()) GTEST_SKIP() << "the view or the overlay could not be mounted here";
    const std::string folder = environment.folder() / "mounts";
    const auto q = ShellCommand::quote;
    std::vector<std::string> others{
        mounts.view("a view keeping a state file", folder, "../volume/DCIM", "stateful",
                    UserMounts::ViewServer{environment.folder() / "stateful.db", false}),
        mounts.view("a view named in its server's environment", folder, mounted + "/DCIM", "environment",
                    UserMounts::ViewServer{std::string(), true})};
    fs::create_directories(mounted + "/layers/upper");
    fs::create_directories(mounted + "/layers/work");
    if (!mounts.typed("a bind mount of the layers' folder", "/",
                      "mount --bind " + q(mounted + "/layers") + " " + q(folder + "/layers"), folder + "/layers")
             .empty())
        others.push_back(mounts.typed("an overlay over a bind mount taken away", folder,
                                      "mount -t overlay overlay -o noatime,lowerdir=lower,upperdir=" + folder +
                                          "/layers/upper,workdir=" + folder + "/layers/work unbound && umount -l layers",
                                      folder + "/unbound"));
    if (nodeLoop.ok())
        others.push_back(mounts.typed("the volume's node through a loop device", "/",
                                      "mount -o ro " + q(nodeLoop.node()) + " " + q(folder + "/nodeloop"),
                                      folder + "/nodeloop"));
    const std::set<std::string> names = pathsBelow(mounted);
    const std::string before = deviceDigest(volume);
    ASSERT_FALSE(before.empty());

    leadToReview(volume.volumeName(), view + "/recovered");
    if (HasFatalFailure()) return;
    answerFolderOnSource();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", overlay + "/"))
        << program.log();
    answerFolderOnSource("review-folder-in-overlay");
    if (HasFatalFailure()) return;
    GuiProgram::pause(500);
    EXPECT_FALSE(scanPageShown());
    for (const std::string& other : others) {
        if (other.empty()) continue;
        SCOPED_TRACE(other);
        ASSERT_TRUE(program.click(main, nextX(), nextY()));
        answerFolderOnSource();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", other + "/"))
            << program.log();
        answerFolderOnSource();
        if (HasFatalFailure()) return;
        GuiProgram::pause(500);
        EXPECT_FALSE(scanPageShown());
    }

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    answerFolderOnSource();
    if (HasFatalFailure()) return;
    const std::string saveDir = environment.folder() / "saved";
    fs::create_directories(saveDir);
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", saveDir + "/"))
        << program.log();
    searchAndSaveEvery(photos, saveDir);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(pathsBelow(mounted), names) << "something was made on the volume being searched";
    EXPECT_EQ(deviceDigest(volume), before);
}

// The debug log set into a folder on the remembered medium that is not there
// (so it is held): Options, OK on the Welcome page, nothing changed, closes
// without telling that folder "not found", and nothing is made or probed on
// the volume, whose bytes stay as they were.
TEST_F(KX5ScanSaveProgramTest, OptionsOkWithAHeldDebugLogSaysNothingAndWritesNothing) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    storeSettings(volume.volumeName(), environment.folder() / "saved", 15, "Unlisted", mounted + "/logs/kx5.log");
    if (HasFatalFailure()) return;
    const std::set<std::string> names = pathsBelow(mounted);
    const std::string before = deviceDigest(volume);
    ASSERT_FALSE(before.empty());

    managed = true;
    ASSERT_TRUE(program.startWithWindowManager());
    forgetDisplay();
    main = ShippedProgram::waitForMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    placeManaged();
    ASSERT_TRUE(program.click(main, 37, 30));  // Options
    const std::string options = program.waitForWindow("^Options$", 30000);
    ASSERT_FALSE(options.empty()) << program.log();
    GuiProgram::pause(600);
    ASSERT_TRUE(program.click(options, 487, 120));  // OK
    EXPECT_TRUE(program.waitForWindowGone("^Options$", 10000)) << "OK was refused";
    EXPECT_TRUE(program.waitForWindow("^Debug log not writable$", 1500).empty()) << "the held log was told unwritable";
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_FALSE(fs::exists(mounted + "/logs"));
    EXPECT_EQ(pathsBelow(mounted), names) << "something was made on the remembered medium";
    EXPECT_EQ(deviceDigest(volume), before);
}

// The user's configuration folder on the searched volume: no file chooser,
// the save folder is typed. A relative path is told and asked again (it would
// land in the program's own folder); "~/rescued" is the home folder's, and
// the finds go there, not into a folder named "~". The volume is as it was.
// Leaves build/kx5-typed-path-not-absolute-screenshot.png.
TEST_F(KX5ScanSaveProgramTest, ATypedTildePathSavesIntoTheHomeFolderAndARelativeOneIsAskedAgain) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    const std::vector<std::string> photos = writePhotos(mounted, 4, 90);
    environment.set("XDG_CONFIG_HOME", mounted + "/.config");
    fs::create_directories(mounted + "/.config/gtk-3.0");
    const std::string programFolder = ShippedProgram::folder().string();
    const bool tildeBefore = fs::exists(programFolder + "/~");
    storeSettings(volume.volumeName(), mounted + "/recovered");
    if (HasFatalFailure()) return;
    const std::set<std::string> names = pathsBelow(mounted);
    const std::string before = deviceDigest(volume);
    ASSERT_FALSE(before.empty());

    leadToReview(volume.volumeName(), mounted + "/recovered", false);
    if (HasFatalFailure()) return;
    const std::string told = program.waitForWindow("^Choose another folder$", 30000);
    ASSERT_FALSE(told.empty()) << program.log();
    GuiProgram::pause(300);
    program.key(told, "Return");
    const std::string title = "^Choose the folder for the recovered files$";
    ASSERT_TRUE(program.chooseInFileDialog(title, "rescued")) << program.log();
    const std::string notAbsolute = program.waitForWindow("^Type the full path$", 30000);
    ASSERT_FALSE(notAbsolute.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("typed-path-not-absolute")));
    program.key(notAbsolute, "Return");
    ASSERT_TRUE(program.chooseInFileDialog(title, "~/rescued")) << program.log();
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const std::string rescued = environment.home() + "/rescued";
    searchAndSaveEvery(photos, rescued);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(fs::exists(programFolder + "/~"), tildeBefore) << "a folder named ~ was made";
    EXPECT_FALSE(fs::exists(programFolder + "/rescued"));
    EXPECT_EQ(deviceDigest(volume), before);
    EXPECT_EQ(pathsBelow(mounted), names) << "something was made on the medium being searched";
}

// Nothing is written onto the medium searched, whatever leads there: one's
// own home on the searched volume (the default save folder missing there,
// the settings file there), a save folder in a FUSE volume of an image file
// lying on the searched volume, and an image file searched while its own
// volume is loop-mounted, the save folder in that mount. Each time the review
// page refuses the folder, the folder chosen instead takes every find, and the
// medium's bytes are the same after the search, the save and the program's
// end (a logout; in the home case the close box, and the box telling that
// the settings were not saved); in the home case the settings file is as it
// was.
enum class WayOnto { home, fuseImageOnIt, ownLoopMount };

class KX5NothingOnTheSearchedMediumTest : public KX5ScanSaveProgramTest,
                                          public ::testing::WithParamInterface<WayOnto> {};

TEST_P(KX5NothingOnTheSearchedMediumTest, ThroughSearchSaveAndEnd) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    const std::string image = environment.folder() / "volume.img";
    PrivateVolume volume(image, environment.folder() / "volume", 32 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    const std::vector<std::string> photos = writePhotos(mounted, 4, 80);
    std::string device = volume.volumeName(), medium = volume.node(), remembered, settings, fuse;
    switch (GetParam()) {
    case WayOnto::home:
        environment.set("HOME", mounted);
        environment.set("XDG_CONFIG_HOME", mounted + "/.config");
        // The window manager's cache is not the program's; the toolkit's
        // folder of a used home is there already.
        environment.set("XDG_CACHE_HOME", environment.folder() / "cache");
        fs::create_directories(mounted + "/.config/gtk-3.0");
        break;
    case WayOnto::fuseImageOnIt: {
        const std::string fat = mounted + "/fat.img";
        fuse = environment.folder() / "fat-fuse";
        fs::create_directories(fuse);
        if (ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\"; truncate -s 4M " + ShellCommand::quote(fat) +
                              " && mkfs.vfat " + ShellCommand::quote(fat) + " >/dev/null && fusefat -o rw+ " +
                              ShellCommand::quote(fat) + " " + ShellCommand::quote(fuse) + " >/dev/null 2>&1")
                .exitCode != 0)
            GTEST_SKIP() << "fusefat cannot mount here";
        remembered = fuse + "/recovered";
        break;
    }
    case WayOnto::ownLoopMount:
        device = medium = image;
        remembered = mounted + "/recovered";
        break;
    }
    // A FUSE mount goes before the volume it serves from.
    struct Unmount {
        std::string folder;
        ~Unmount() {
            if (!folder.empty()) ShellCommand::run("umount " + ShellCommand::quote(folder) + " >/dev/null 2>&1");
        }
    } unmount{fuse};
    storeSettings(device, remembered);
    if (HasFatalFailure()) return;
    if (GetParam() == WayOnto::home) {
        settings = Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").getPath();
        ASSERT_EQ(settings.rfind(mounted + "/", 0), 0u) << settings;
    }
    const std::string settingsBytes = settings.empty() ? std::string() : ScratchFolder::read(settings);
    const std::set<std::string> names = pathsBelow(mounted);
    ::sync();
    const std::string before = ShellCommand::md5sumOf(medium);
    ASSERT_FALSE(before.empty());

    leadToReview(device, remembered, false);
    if (HasFatalFailure()) return;
    const std::string told = program.waitForWindow("^Choose another folder$", 30000);
    ASSERT_FALSE(told.empty()) << program.log();
    GuiProgram::pause(300);
    program.key(told, "Return");
    const std::string saveDir = environment.folder() / "saved";
    fs::create_directories(saveDir);
    ASSERT_TRUE(program.chooseInFileDialog("^Choose the folder for the recovered files$", saveDir + "/")) << program.log();
    // The folder chosen is the one shown: Next starts the search.
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    searchAndSaveEvery(photos, saveDir);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(program.screenshot(screenshotPath("nothing-on-medium-saved"), main));
    if (GetParam() == WayOnto::home) {
        ASSERT_TRUE(requestWindowClose(program.display(), main));
        const std::string notSaved = program.waitForWindow("^Settings not saved$", 30000);
        ASSERT_FALSE(notSaved.empty()) << program.log();
        GuiProgram::pause(300);
        EXPECT_TRUE(program.screenshot(screenshotPath("settings-not-saved")));
        program.key(notSaved, "Return");
    } else {
        ASSERT_TRUE(program.terminate());
    }
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    ::sync();
    EXPECT_EQ(ShellCommand::md5sumOf(medium), before);
    EXPECT_EQ(pathsBelow(mounted), names) << "something was made on the medium being searched";
    if (!remembered.empty()) { EXPECT_FALSE(fs::exists(remembered)); }
    if (!settings.empty()) { EXPECT_EQ(ScratchFolder::read(settings), settingsBytes); }
}

INSTANTIATE_TEST_SUITE_P(Ways, KX5NothingOnTheSearchedMediumTest,
                         ::testing::Values(WayOnto::home, WayOnto::fuseImageOnIt, WayOnto::ownLoopMount),
                         [](const ::testing::TestParamInfo<WayOnto>& info) {
                             return info.param == WayOnto::home            ? std::string("HomeOnIt")
                                    : info.param == WayOnto::fuseImageOnIt ? std::string("FuseVolumeOfAnImageOnIt")
                                                                           : std::string("TheSearchedImagesOwnMount");
                         });

// An image file that shrinks while it is searched: the blocks past its new
// end cannot be read, and the page says so.
TEST_F(KX5ScanSaveProgramTest, AnImageThatShrinksShowsItsUnreadableBlocks) {
    const std::string image = unpackSample();
    const uintmax_t size = fs::file_size(image);
    ASSERT_EQ(ShellCommand::run("truncate -s +60G " + ShellCommand::quote(image)).exitCode, 0);
    startScan(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    GuiProgram::pause(1500);
    ASSERT_EQ(ShellCommand::run("truncate -s " + std::to_string(size) + " " + ShellCommand::quote(image)).exitCode, 0);
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(800);
    EXPECT_TRUE(program.screenshot(screenshotPath("shrunk-image-unreadable"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// A FAT32 card of camera photos whose third photo has 64 KiB the card cannot
// give (served through FUSE), searched as an image file or through a loop
// device (where the system's cache fails a whole window around the bad
// sectors): the photo is listed, its information tells the unreadable
// blocks, and it is saved under its partial name, the photo's bytes outside
// those blocks and zeros inside; the other photos are saved whole.
void KX5ScanSaveProgramTest::scanAndSaveAPhotoWithUnreadableBlocks(bool throughLoopDevice) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    for (const char* tool : {"mkfs.vfat", "mcopy", "fusermount3"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    constexpr int kPhotos = 6;
    constexpr int kDamaged = 2;  // the third
    constexpr size_t kHoleLength = 64 << 10;
    const fs::path folder = environment.folder().path();
    const std::string card = (folder / "card.img").string();
    fs::create_directories(folder / "originals");
    const std::vector<std::string> photos = TestSupport::makePhotoCard(card, 64, kPhotos, folder / "originals");
    ASSERT_EQ(photos.size(), size_t(kPhotos)) << "mkfs.vfat or mcopy failed";
    const std::string& damaged = photos[kDamaged];
    const std::string cardBytes = ScratchFolder::read(card);
    const size_t at = TestSupport::findBytes(cardBytes, damaged);
    ASSERT_NE(at, std::string::npos) << "the photo is not stored in one piece";
    // From the first sector 64 KiB into the photo that lies 8 sectors before
    // the end of a 32 KiB window (on a 4 KiB page).
    const size_t kHoleAt = TestSupport::sectorInWindowAfter(at, 64 << 10, 56) * 512 - at;
    ASSERT_GT(damaged.size(), kHoleAt + kHoleLength + 4096);
    UnreadableLoopDevice served(UNREADABLE_IMAGE_FS, card, at + kHoleAt, kHoleLength);
    if (served.servedPath().empty()) GTEST_SKIP() << "no FUSE mount here";
    if (throughLoopDevice && served.node().empty()) GTEST_SKIP() << served.skipReason();
    const std::string source =
        throughLoopDevice ? "PD:/devices/virtual/block/" + served.node().substr(5) : served.servedPath();
    const std::string shots = throughLoopDevice ? "-loop-device" : "";

    const std::string saveDir = (folder / "saved").string();
    debugLog = (folder / "kx5-debug.log").string();
    startScan(source, saveDir, true);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(1000);
    // The damaged photo chosen in the strip: its information shows.
    ASSERT_TRUE(program.click(main, 98 + kDamaged * (kSecondThumbnailX - 98), kThumbnailY));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("scan-damaged-photo" + shots), main));

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const auto files = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(saveDir, error); !error && it != fs::end(it); it.increment(error))
            if (it->is_regular_file()) found.push_back(it->path());
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    GuiProgram::pause(1000);
    while (std::chrono::steady_clock::now() < deadline && program.isRunning() &&
           !(nextEnabled() && files().size() >= size_t(kPhotos)))
        GuiProgram::pause(250);
    std::string expected = damaged;
    std::fill_n(expected.begin() + kHoleAt, kHoleLength, '\0');
    size_t whole = 0;
    std::vector<std::string> partial;
    for (const fs::path& file : files()) {
        const std::string bytes = ScratchFolder::read(file.string());
        if (file.filename().string().find(".partial.") != std::string::npos) {
            partial.push_back(file.filename().string());
            EXPECT_TRUE(bytes == expected) << file << ": " << bytes.size() << " bytes, the photo " << damaged.size();
        } else {
            EXPECT_NE(std::find(photos.begin(), photos.end(), bytes), photos.end()) << file << " is not a whole photo";
            whole += bytes != damaged;
        }
    }
    EXPECT_EQ(partial, std::vector<std::string>{"File003.partial.jpg"});
    EXPECT_EQ(whole, size_t(kPhotos - 1));
    // The save page's last line counts the damaged photo apart, as the
    // Completed page does.
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-damaged-photo"), main));

    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    GuiProgram::pause(1500);
    EXPECT_TRUE(program.screenshot(screenshotPath("completed-damaged-photo" + shots), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
#endif
}

TEST_F(KX5ScanSaveProgramTest, APhotoWithUnreadableBlocksIsKeptAndSavedAsPartial) {
    scanAndSaveAPhotoWithUnreadableBlocks(false);
}

TEST_F(KX5ScanSaveProgramTest, APhotoWithUnreadableBlocksOfACardInAReaderLosesOnlyThem) {
    scanAndSaveAPhotoWithUnreadableBlocks(true);
}

// A logout while the box "the work folder is full" is open (shown by the
// program's tick): the box closes and the program ends cleanly. Another fixed
// volume mounted on the machine meanwhile is a work place too, and the box
// then says no work folder has room.
TEST_F(KX5ScanSaveProgramTest, ALogoutWhileTheWorkFolderFullBoxIsOpenEndsTheProgram) {
    const std::string image = unpackSample();
    storeSettings(image, environment.folder() / "saved");
    {
        // Finds above 20000 bytes cannot be written: the work folder counts as full.
        FileSizeLimit limit(20000);
        ASSERT_TRUE(program.start());
    }
    leadToScan();
    if (HasFatalFailure()) return;
    const std::string full = program.waitForWindow("^(The work folder is full|No work folder has room)$", 60000);
    ASSERT_FALSE(full.empty()) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("work-folder-full")));  // the box over the page
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
}

// No work place the program uses: the temporary folder's place is a file,
// every other place is switched off. The scan pauses with a box that says no
// usable work folder is set, names the place and why ("a file, not a
// folder", not "full" nor "cannot be written"), and where the places are set.
// Leaves build/kx5-no-work-place-screenshot.png.
TEST_F(KX5ScanSaveProgramTest, WithNoUsableWorkPlaceTheBoxSaysWhyAndWhere) {
    const std::string image = unpackSample();
    storeSettings(image, environment.folder() / "saved");
    // Every mount point may name a place: all are switched off but the
    // temporary folder's volume, whose place is a file.
    const std::string temporary = fs::canonical(environment.temporary()).string();
    std::vector<std::string> points;
    std::ifstream mountInfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountInfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        fields >> id >> parent >> numbers >> root >> point;
        for (size_t at; (at = point.find("\\040")) != std::string::npos;) point.replace(at, 4, " ");
        points.push_back(point);
    }
    const auto holds = [](const std::string& point, const std::string& path) {
        return (path + "/").rfind(point == "/" ? point : point + "/", 0) == 0;
    };
    std::string tempVolume;
    for (const std::string& point : points)
        if (holds(point, temporary) && point.size() >= tempVolume.size()) tempVolume = point;
    ASSERT_FALSE(tempVolume.empty());
    const std::string blocker = environment.folder().write("tmp-place", "a file");
    ASSERT_TRUE(holds(tempVolume, fs::canonical(blocker).string()));
    std::string text;
    for (const std::string& point : points)
        text += (text.empty() ? "" : ";") +
                (point == tempVolume ? point + "|" + blocker + "|true|1" : point + "|" + point + "|false|2");
    const Platform::RegistryFile file(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    Platform::RegistryKey key;
    ASSERT_TRUE(file.load(key));
    key.setValue("WorkDirectories", Platform::RegistryType::String, text + '\0');
    ASSERT_TRUE(file.save(key));

    ASSERT_TRUE(program.start());
    leadToScan();
    if (HasFatalFailure()) return;
    const std::string box = program.waitForWindow("^No usable work folder is set$", 60000);
    ASSERT_FALSE(box.empty()) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("no-work-place")));
    EXPECT_TRUE(program.waitForWindow("^The work folder cannot be written$", 200).empty());
    EXPECT_TRUE(program.waitForWindow("^The work folder is full$", 200).empty());
    EXPECT_EQ(ScratchFolder::read(blocker), "a file");
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
}

// A logout while the save page asks about a folder that takes no files (a
// box of the page's start, not of the tick): the box closes and the program
// ends cleanly.
TEST_F(KX5ScanSaveProgramTest, ALogoutWhileTheSaveFolderBoxIsOpenEndsTheProgram) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only folder needs root";
    const ReadOnlyFolder readOnly(environment.folder() / "read-only");
    if (!readOnly.mounted) GTEST_SKIP() << "no read-only mount";
    startScan(unpackSample(), readOnly.path);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(300000)) << program.log();
    GuiProgram::pause(500);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    ASSERT_FALSE(program.waitForWindow("^The files cannot be saved there$", 30000).empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("save-folder-box-page")));  // the box over the page
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
}

// A logout while the chooser the review page opened for another folder is
// open (after the box saying the remembered folder lies on the volume being
// searched): the program ends cleanly, and the volume is as it was.
TEST_F(KX5ScanSaveProgramTest, ALogoutWhileTheFolderOnSourceChooserIsOpenEndsTheProgram) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    PrivateVolume volume(environment.folder() / "volume.img", environment.folder() / "volume", 8 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string before = deviceDigest(volume);
    leadToReview(volume.volumeName(), volume.path() + "/recovered");
    if (HasFatalFailure()) return;
    const std::string told = program.waitForWindow("^Choose another folder$", 30000);
    ASSERT_FALSE(told.empty()) << program.log();
    GuiProgram::pause(300);
    program.key(told, "Return");
    ASSERT_FALSE(program.waitForWindow("^Choose the folder for the recovered files$", 30000).empty()) << program.log();
    GuiProgram::pause(600);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
    EXPECT_EQ(deviceDigest(volume), before);
    EXPECT_FALSE(fs::exists(volume.path() + "/recovered"));
}

// Run by tools/kx5-scan-bench.sh: the time of the window's scan of the image
// in KX_BENCH_IMAGE, from Next on the review page until Next is offered again.
TEST_F(KX5ScanSaveProgramTest, BenchScanTime) {
    const char* image = std::getenv("KX_BENCH_IMAGE");
    if (image == nullptr || *image == '\0') GTEST_SKIP() << "set KX_BENCH_IMAGE (tools/kx5-scan-bench.sh)";
    startScan(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    // The last Next was pressed 0.3 s before startScan returned.
    const auto started = std::chrono::steady_clock::now() - std::chrono::milliseconds(300);
    ASSERT_TRUE(waitForNextEnabled(3600000)) << program.log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "window scan seconds: " << seconds << std::endl;
    ASSERT_TRUE(program.terminate());
    program.waitForExit();
}

}  // namespace

namespace {

// Photos with a long camera make and model: the information panel wraps them
// at their spaces (they once broke inside a word, "EASTMAN KODAK COMP" /
// "ANY") and keeps Pause, Resume and Stop whole (the extra lines once
// squashed them into strips). Screenshots of both photos' panels.
TEST_F(KX5ScanSaveProgramTest, LongCameraNamesWrapAtSpacesAndTheButtonsStayWhole) {
    if (!ShellCommand::haveTool("exiftool") || !ShellCommand::haveTool("convert")) GTEST_SKIP() << "exiftool or convert missing";
    const std::string image = environment.folder() / "photos.img";
    LoopDevice::blankImage(image, 8 << 20);
    const struct {
        const char* name;
        const char* make;
        const char* model;
    } photos[] = {{"kodak.jpg", "EASTMAN KODAK COMPANY", "KODAK DC4800 ZOOM DIGITAL CAMERA"},
                  {"canon.jpg", "Canon", "Canon EOS 350D DIGITAL"},
                  {"hp.jpg", "Hewlett-Packard Development Company, L.P.",
                   "HP Photosmart R967 Digital Camera with HP Instant Share"}};
    int slot = 1;
    for (const auto& photo : photos) {
        const std::string path = environment.folder() / photo.name;
        ASSERT_EQ(ShellCommand::run("convert -seed " + std::to_string(slot) + " -size 640x480 plasma:fractal " +
                                    ShellCommand::quote(path) + " 2>/dev/null")
                      .exitCode,
                  0);
        ASSERT_EQ(ShellCommand::run("exiftool -q -overwrite_original -Make=" + ShellCommand::quote(photo.make) +
                                    " -Model=" + ShellCommand::quote(photo.model) +
                                    " -DateTimeOriginal='2024:05:06 07:08:09' " + ShellCommand::quote(path))
                      .exitCode,
                  0);
        ASSERT_EQ(ShellCommand::run("exiftool -s3 -Make " + ShellCommand::quote(path)).output, std::string(photo.make) + "\n");
        ASSERT_EQ(ShellCommand::run("dd status=none conv=notrunc bs=1M seek=" + std::to_string(slot++) + " if=" +
                                    ShellCommand::quote(path) + " of=" + ShellCommand::quote(image))
                      .exitCode,
                  0);
    }
    startScan(image, environment.folder() / "saved");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitForNextEnabled(60000)) << program.log();
    // The Stop button, drawn disabled once the search has ended: its picture
    // fills the square around its middle.
    const auto stopWhole = [&] {
        return colours(kStopX - 12, kStopY - 12, 24, 6) > 1 && colours(kStopX - 12, kStopY + 6, 24, 6) > 1;
    };
    EXPECT_TRUE(stopWhole()) << "before a photo is chosen";
    // Each photo's information in turn: the second (clicked), the first, the third.
    ASSERT_TRUE(program.click(main, kSecondThumbnailX, kThumbnailY));
    const struct {
        std::vector<const char*> keys;
        const char* which;
    } steps[] = {{{}, "second"}, {{"Left"}, "first"}, {{"Right", "Right"}, "third"}};
    int shown = 0;
    for (const auto& step : steps) {
        for (const char* key : step.keys) program.key(main, key);
        GuiProgram::pause(1500);
        EXPECT_TRUE(program.screenshot(screenshotPath("scan-long-camera-" + std::to_string(++shown)), main));
        EXPECT_TRUE(stopWhole()) << "beside the " << step.which << " photo's information";
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// The device page lists what was connected when it was shown, and says so: a
// card connected later is listed after Previous and Next, as the page tells.
// The card is the one chosen last time, so Next can be pressed once it is
// listed.
TEST_F(KX5ScanSaveProgramTest, ACardConnectedLaterIsListedAfterPreviousAndNext) {
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    // What the page says.
    std::string footer;
    for (const auto& entry : fs::directory_iterator(ShippedProgram::folder() / "lng")) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (line.find("\"PageDevice.LabelDeviceListFooter\"") != std::string::npos) footer = line;
    }
    EXPECT_EQ(footer.find("show up here"), std::string::npos) << footer;
    EXPECT_NE(footer.find("Previous, then Next"), std::string::npos) << footer;

    const std::string backing = LoopDevice::blankImage(environment.folder() / "card.img", 8 << 20);
    // A free node is kept free for this test until the card goes in: one no
    // loop device attached beside the tests takes meanwhile.
    auto nodeLock = std::make_unique<LoopNodeLock>();
    const std::string node = LoopDevice::spareNode();
    ASSERT_EQ(node.rfind("/dev/loop", 0), 0u) << node;
    storeSettings("PD:/devices/virtual/block/" + node.substr(5), environment.folder() / "saved");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.start());
    forgetDisplay();
    main = ShippedProgram::waitForMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    box = program.geometry(main);
    const auto waitFor = [&](const std::function<bool()>& state) {
        for (int waited = 0; waited < 30000 && program.isRunning(); waited += 20) {
            if (state()) return true;
            GuiProgram::pause(20);
        }
        return state();
    };
    // Next until the device page shows (through Welcome and the type page;
    // a click a slow build lost while it changed pages is made again).
    const auto nextToDevicePage = [&] { return pressNextUntil([&] { return devicePageShown(); }, 3, 60, true); };
    ASSERT_TRUE(nextToDevicePage()) << "the device page did not show\n" << program.log();
    // The card chosen last time is not connected: nothing is chosen.
    EXPECT_FALSE(nextEnabled());
    EXPECT_TRUE(program.screenshot(screenshotPath("device-no-card"), main));

    LoopDevice card(backing, node);
    nodeLock.reset();
    ASSERT_TRUE(card.ok()) << "the kernel refused a loop device at " << node;
    // Previous, then Next: the page looks again.
    ASSERT_TRUE(program.click(main, kPreviousX, nextY()));
    ASSERT_TRUE(waitFor([&] { return !devicePageShown(); })) << "Previous did not leave the device page";
    ASSERT_TRUE(nextToDevicePage()) << "Next did not lead to the device page\n" << program.log();
    EXPECT_TRUE(waitForNextEnabled(30000)) << node << " is not listed\n" << program.log();
    EXPECT_TRUE(program.screenshot(screenshotPath("device-card-listed"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

}  // namespace

// A card whose reads hang, attached beside the card searched: the device page
// lists both without waiting for it, and the other card is searched and its
// photos saved.
// Closed while the device page's probe of a card that does not answer waits
// (by the close box, or a logout's SIGTERM), the window goes at once; the
// process ends once that read has ended.
TEST_F(KX5ScanSaveProgramTest, ACardThatDoesNotAnswerKeepsNoWindowAfterClose) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    for (const char* tool : {"mkfs.vfat", "fusermount3"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    const fs::path folder = environment.folder().path();
    const std::string hangingImage = makeEmptyVolume(folder / "hanging.img");
    ASSERT_FALSE(hangingImage.empty()) << "mkfs.vfat failed";
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox ? "close box" : "SIGTERM");
        UnreadableLoopDevice hanging(UNREADABLE_IMAGE_FS, hangingImage, 0, 64 << 10, UnreadableImage::Fault::hang);
        if (hanging.node().empty()) GTEST_SKIP() << hanging.skipReason();
        debugLog = (folder / (closeBox ? "close-box.log" : "sigterm.log")).string();
        storeSettings(hangingImage, (folder / "saved").string(), 15, "Unlisted", debugLog);
        if (HasFatalFailure()) return;
        GuiProgram program{(ShippedProgram::folder() / "KX5").string(),
                           environment.folder() / (closeBox ? "kx5-close-box.log" : "kx5-sigterm.log")};
        ASSERT_TRUE(program.startWithWindowManager());
        const std::string window = ShippedProgram::waitForMainWindow(program);
        ASSERT_FALSE(window.empty()) << program.log();
        // Welcome, then file types: the device page probes every card.
        GuiProgram::pause(1000);
        const GuiProgram::Geometry frame = program.geometry(window);
        for (int page = 0; page < 2; ++page) {
            GuiProgram::pause(1500);
            ASSERT_TRUE(program.click(window, frame.width - 23, frame.height - 24));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline &&
               ScratchFolder::read(debugLog).find(hanging.node() + " did not answer") == std::string::npos)
            GuiProgram::pause(200);
        ASSERT_NE(ScratchFolder::read(debugLog).find(hanging.node() + " did not answer"), std::string::npos)
            << "no probe of the card that does not answer was given up\n" << program.log();
        if (closeBox)
            ASSERT_TRUE(requestWindowClose(program.display(), window));
        else
            ASSERT_TRUE(program.terminate());
        EXPECT_TRUE(program.waitForWindowIdGone(window, 30000)) << "the window stayed while the card hung";
        hanging.release();
        EXPECT_EQ(program.waitForExit(120000), 0) << program.log();
    }
#endif
}

TEST_F(KX5ScanSaveProgramTest, ACardThatDoesNotAnswerLeavesTheOtherCardSearchable) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    for (const char* tool : {"mkfs.vfat", "mcopy", "fusermount3"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    constexpr int kPhotos = 4;
    const fs::path folder = environment.folder().path();
    const std::string hangingImage = makeEmptyVolume(folder / "hanging.img");
    ASSERT_FALSE(hangingImage.empty()) << "mkfs.vfat failed";
    // Its first 64 KiB, where every probe reads, never answer while the test runs.
    UnreadableLoopDevice hanging(UNREADABLE_IMAGE_FS, hangingImage, 0, 64 << 10, UnreadableImage::Fault::hang);
    if (hanging.node().empty()) GTEST_SKIP() << hanging.skipReason();
    const std::string cardImage = (folder / "card.img").string();
    fs::create_directories(folder / "originals");
    const std::vector<std::string> photos = TestSupport::makePhotoCard(cardImage, 64, kPhotos, folder / "originals");
    ASSERT_EQ(photos.size(), size_t(kPhotos)) << "mkfs.vfat or mcopy failed";
    LoopDevice card(cardImage, 512, true);
    ASSERT_TRUE(card.ok()) << "losetup failed";

    debugLog = (folder / "kx5-debug.log").string();
    devicePageShot = "device-page-card-not-answering";
    const std::string saveDir = (folder / "saved").string();
    startScan("PD:/devices/virtual/block/" + card.node().substr(5), saveDir, true);
    if (HasFatalFailure()) return;
    EXPECT_NE(ScratchFolder::read(debugLog).find(hanging.node() + " did not answer"), std::string::npos)
        << "the probe of the card that does not answer was not given up";
    // Answering again: the read that waits ends. (Other programs on this
    // machine that open the card wait meanwhile; a program ends only once its
    // reads have: the system holds it until then.)
    hanging.release();
    ASSERT_TRUE(waitForNextEnabled(120000)) << program.log();
    GuiProgram::pause(1000);
    ASSERT_TRUE(program.click(main, nextX(), nextY()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t saved = 0;
    while (std::chrono::steady_clock::now() < deadline && program.isRunning()) {
        saved = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(saveDir, error); !error && it != fs::end(it); it.increment(error))
            if (it->is_regular_file())
                saved += std::find(photos.begin(), photos.end(), ScratchFolder::read(it->path().string())) != photos.end();
        if (saved >= size_t(kPhotos) && nextEnabled()) break;
        GuiProgram::pause(250);
    }
    EXPECT_EQ(saved, size_t(kPhotos)) << "the photos of the card searched were not all saved";
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
#endif
}
