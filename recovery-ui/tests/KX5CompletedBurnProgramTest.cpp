// The built recovery program after a save, driven as a user drives it (under
// Xvfb, fresh HOME and XDG folders): a small card image holding three JPEG
// pictures is scanned and its finds saved; on the completed page the burn
// command opens the burn window with a libburn pseudo-drive (a file, held to a
// recorder's write speed) as recorder, and the saved files are burnt to it;
// 7-Zip and md5sum check that the disc holds every saved file. The burn
// window's close box is refused while the burn runs. Open reaches a stand-in
// xdg-open that records its argument, and Restart leaves no work file and
// shows the Welcome page. Under a window manager the burn window opens whole
// and centred on the main window each time (it stuck out past its right
// edge). Cancel and a logout (SIGTERM) during the write, under openbox, stop
// the write: the image stops growing well short of the files, xorriso finds
// it cut short, and the end (the message, the debug log) says the disc is
// incomplete. Leaves build/kx5-managed-burn-<n>-screenshot.png and
// build/kx5-burn-cancelled-screenshot.png.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "DiscTestSupport.h"
#include "ShippedProgram.h"
#include "WindowCloseRequest.h"
#include "discrec/Recorder.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/TmpfsMount.h"
#include "discrec/FileSystem.h"

namespace fs = std::filesystem;

namespace {

using ShippedProgram::screenshotPath;

std::string littleEndian(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// File name -> MD5 of the regular files below `folder`.
std::map<std::string, std::string> digestsByName(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string sum = ShellCommand::run("md5sum " + ShellCommand::quote(entry.path().string())).output;
        files[entry.path().filename().string()] = sum.substr(0, 32);
    }
    return files;
}

size_t regularFilesBelow(const std::string& folder) {
    size_t count = 0;
    if (!fs::is_directory(folder)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// The colour of one pixel of the screen, "#RRGGBB".
std::string pixel(GuiProgram& program, int x, int y) {
    const ShellCommand::Result result =
        ShellCommand::run("DISPLAY=" + program.display() + " import -window root -crop 1x1+" + std::to_string(x) + "+" +
                          std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
    const size_t hash = result.output.find('#', result.output.find('\n'));
    return hash == std::string::npos ? std::string() : result.output.substr(hash, 7);
}

// Pixels of `colour` ("#RRGGBB") in a w x h area of the screen at (x, y).
int pixelsOf(GuiProgram& program, const std::string& colour, int x, int y, int w, int h) {
    const ShellCommand::Result result = ShellCommand::run(
        "DISPLAY=" + program.display() + " import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) +
        "+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null | grep -c " +
        ShellCommand::quote(colour));
    return std::atoi(result.output.c_str());
}

bool waitForPixel(GuiProgram& program, int x, int y, const std::set<std::string>& colours, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline && program.isRunning()) {
        if (colours.count(pixel(program, x, y)) != 0) return true;
        GuiProgram::pause(50);
    }
    return false;
}

// The main window's layout at its start size (800 x 600).
constexpr int kNextFromRight = 23;
constexpr int kNavigationFromBottom = 24;
constexpr int kActionY = 357;  // the completed page's three buttons
constexpr int kOpenX = 160;
constexpr int kRestartX = 400;
constexpr int kBurnX = 640;
// Next (or Finish) and Previous are drawn in the accent colour (or its hover) when they can be pressed.
const std::set<std::string> kAccent = {"#2A6F97", "#3A85B0"};
// The burn window's progress colour.
const std::set<std::string> kProgress = {"#8FB9D8"};

class KX5CompletedBurnProgramTest : public ::testing::Test {
protected:
    // The card's pictures, 0 to 2.
    static std::vector<uint8_t> picture(size_t index) {
        TestSupport::JpegOptions options;
        options.seed = 11 + uint32_t(index);
        options.width = 1000 + options.seed * 8;
        options.height = 750;
        return TestSupport::makeJpeg(options);
    }

    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        if (!ShellCommand::haveTool("7zz") || !ShellCommand::haveTool("md5sum")) GTEST_SKIP() << "7zz or md5sum missing";
        if (!DiscRec::isRecordingSupported()) GTEST_SKIP() << "libburn cannot start here";

        // Three pictures on an 8 MiB card, the rest zeros.
        std::string card(8 << 20, '\0');
        const size_t offsets[] = {64 << 10, (2 << 20) + 4096, (5 << 20) + 8192};
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> jpeg = picture(i);
            card.replace(offsets[i], jpeg.size(), reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        }
        image = environment.folder().write("card.img", card);
        saveDir = environment.folder() / "saved";
        disc = environment.folder() / "disc.iso";
        openRecord = environment.folder() / "xdg-open.txt";

        debugLog = environment.folder() / "kx5-debug.log";
        storeSettings(image);
        if (HasFatalFailure()) return;

        // The desktop's opener: records its argument.
        const std::string bin = environment.folder() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << openRecord << ".part' && mv '"
                                         << openRecord << ".part' '" << openRecord << "'\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        environment.set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        // The disc: a file written at 100 kB/s (below 1x CD), so the burn lasts some seconds.
        environment.set("KX_EXTRA_RECORDERS", "stdio:" + disc);
        environment.set("KX_EXTRA_RECORDERS_SPEED", "100");
    }

    // The settings a run starts with: `device` searched, the finds saved to saveDir.
    void storeSettings(const std::string& device) {
        Platform::RegistryKey key;
        key.setValue("DebugLog", Platform::RegistryType::Dword, littleEndian(1));
        key.setValue("DebugLogFile", Platform::RegistryType::String, debugLog + '\0');
        key.setValue("SelectedDevice", Platform::RegistryType::String, device + '\0');
        key.setValue("SaveDir", Platform::RegistryType::String, saveDir + '\0');
        key.setValue("EnabledDataTypeCategories", Platform::RegistryType::Dword, littleEndian(15));
        key.setValue("SelectedBrand", Platform::RegistryType::String, std::string("Unlisted") + '\0');
        ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").save(key));
    }

    // Presses Next (or Finish) once it can be pressed.
    void next(GuiProgram& program, int timeoutMs) {
        ASSERT_TRUE(waitForPixel(program, box.x + box.width - 32, box.y + box.height - kNavigationFromBottom, kAccent,
                                 timeoutMs))
            << program.log();
        ASSERT_TRUE(program.click(main, box.width - kNextFromRight, box.height - kNavigationFromBottom));
        GuiProgram::pause(300);
    }

    // From the Welcome page through the scan and the save to the completed page.
    void reachCompletedPage(GuiProgram& program) {
        for (int page = 0; page < 4; ++page) {
            next(program, 10000);
            if (HasFatalFailure()) return;
        }
        // The scan's finds are work files in the program's temporary folder; Next
        // can be pressed again once it has ended (a slow build may still show the
        // review page's Next here, hence the files first).
        for (int waited = 0; waited < 60000 && regularFilesBelow(environment.temporary()) < 3; waited += 100)
            GuiProgram::pause(100);
        ASSERT_TRUE(waitForPixel(program, box.x + box.width - 32, box.y + box.height - kNavigationFromBottom, kAccent,
                                 60000))
            << program.log();
        workFiles = regularFilesBelow(environment.temporary());
        next(program, 1000);  // save
        if (HasFatalFailure()) return;
        next(program, 60000);  // saved: the completed page
        if (HasFatalFailure()) return;
        GuiProgram::pause(800);
    }

    // Under openbox, the main window moved away from the screen's corner
    // (where a window placed by no rule lands); then to the completed page.
    void reachCompletedPageFramed(GuiProgram& program) {
        ASSERT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow("^KX5 File Recovery$");
        ASSERT_FALSE(main.empty()) << program.log() << program.threads();
        ASSERT_TRUE(program.moveAndWait(main, 240, 180)) << "the move did not arrive";
        box = program.geometry(main);
        reachCompletedPage(program);
    }

    // Chooses the burn window's recorder and presses Start.
    void startOnTheRecorder(GuiProgram& program, const std::string& burn) {
        const GuiProgram::Geometry burnBox = program.geometry(burn);
        ASSERT_TRUE(program.click(burn, burnBox.width / 2, 75));  // the recorder's row
        GuiProgram::pause(400);
        ASSERT_TRUE(program.click(burn, burnBox.width / 2, 231));  // Start
    }

    // A click that lands while the completed page is still being laid out
    // (a loaded machine, a sanitized build) is not taken: clicked again.
    std::string openBurnWindow(GuiProgram& program) {
        std::string window;
        for (int click = 0; click < 3 && window.empty(); ++click) {
            if (!program.click(main, kBurnX, kActionY)) return std::string();
            window = program.waitForWindow("^Burn to disc$", 20000);
        }
        GuiProgram::pause(700);
        return window;
    }

    ProgramEnvironment environment;
    std::string image;
    std::string saveDir;
    std::string disc;
    std::string openRecord;
    std::string debugLog;
    std::string main;
    GuiProgram::Geometry box;
    size_t workFiles = 0;
};

TEST_F(KX5CompletedBurnProgramTest, BurnsTheSavedFilesOpensTheFolderAndRestarts) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    ASSERT_TRUE(program.start());
    main = program.waitForWindow("^KX5 File Recovery$");
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    box = program.geometry(main);
    ASSERT_EQ(box.width, 800);
    ASSERT_EQ(box.height, 600);
    // Welcome, file types, device, review: the scan starts; then the save; then the completed page.
    reachCompletedPage(program);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(program.screenshot(screenshotPath("completed"), main));
    // Finish is offered, Previous is not and does not look it.
    EXPECT_EQ(kAccent.count(pixel(program, box.x + box.width - 32, box.y + box.height - kNavigationFromBottom)), 1u);
    EXPECT_EQ(kAccent.count(pixel(program, box.x + kNextFromRight, box.y + box.height - kNavigationFromBottom)), 0u);
    // The captions: "Finish" in the accent colour, "Previous" not.
    const int captionY = box.y + box.height - kNavigationFromBottom - 8;
    EXPECT_GT(pixelsOf(program, "#2A6F97", box.x + box.width - 110, captionY, 60, 16), 10);
    EXPECT_EQ(pixelsOf(program, "#2A6F97", box.x + 45, captionY, 80, 16), 0);

    const std::map<std::string, std::string> saved = digestsByName(saveDir);
    ASSERT_EQ(saved.size(), 3u) << program.log();

    // The close box closes the idle burn window.
    std::string burn = openBurnWindow(program);
    ASSERT_FALSE(burn.empty()) << program.log();
    ASSERT_TRUE(requestWindowClose(program.display(), burn));
    ASSERT_TRUE(program.waitForWindowGone("^Burn to disc$", 5000));

    burn = openBurnWindow(program);
    ASSERT_FALSE(burn.empty()) << program.log();
    const GuiProgram::Geometry burnBox = program.geometry(burn);
    ASSERT_TRUE(program.click(burn, burnBox.width / 2, 75));  // the recorder's row
    GuiProgram::pause(400);
    ASSERT_TRUE(program.click(burn, burnBox.width / 2, 231));  // Start
    // The bar fills from the left. Once it shows, the close box is pressed:
    // refused, the window stays and the disc is still being written.
    const int barX = burnBox.x + burnBox.width / 10;
    const int barY = burnBox.y + burnBox.height - 12;
    ASSERT_TRUE(waitForPixel(program, barX, barY, kProgress, 20000)) << pixel(program, barX, barY) << "\n"
                                                                      << program.log();
    ASSERT_TRUE(requestWindowClose(program.display(), burn));
    GuiProgram::pause(300);
    EXPECT_FALSE(program.waitForWindow("^Burn to disc$", 1000).empty());
    EXPECT_EQ(kProgress.count(pixel(program, barX, barY)), 1u) << "still writing";
    EXPECT_TRUE(program.screenshot(screenshotPath("burn"), burn));

    const std::string finished = program.waitForWindow("^Burning finished$", 30000);
    ASSERT_FALSE(finished.empty()) << program.log();
    program.key(finished, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Burning finished$"));
    ASSERT_TRUE(program.waitForWindowGone("^Burn to disc$"));

    // The disc holds every saved file.
    const std::string extracted = environment.folder() / "disc";
    ASSERT_EQ(ShellCommand::run("7zz x -y -o" + ShellCommand::quote(extracted) + " " + ShellCommand::quote(disc) +
                                " >/dev/null 2>&1")
                  .exitCode,
              0);
    EXPECT_EQ(digestsByName(extracted), saved);

    // Open hands the scan folder, which holds the saved files, to the desktop's opener.
    ASSERT_TRUE(program.click(main, kOpenX, kActionY));
    for (int waited = 0; waited < 5000 && !fs::exists(openRecord); waited += 100) GuiProgram::pause(100);
    std::ifstream record(openRecord);
    std::stringstream opened;
    opened << record.rdbuf();
    ASSERT_FALSE(opened.str().empty());
    EXPECT_EQ(fs::path(opened.str()).parent_path(), fs::path(saveDir));
    EXPECT_EQ(digestsByName(opened.str()), saved);

    // Restart: no work file of the scan is left, the Welcome page shows (no
    // Previous); the saved files stay.
    EXPECT_GE(workFiles, 3u);
    ASSERT_TRUE(program.click(main, kRestartX, kActionY));
    // The Welcome page shows once Previous is gone (a slow build takes a while).
    const int navigationY = box.y + box.height - kNavigationFromBottom;
    const auto previousHidden = [&] {
        return pixel(program, box.x + kNextFromRight, navigationY) == pixel(program, box.x + 80, navigationY);
    };
    for (int waited = 0; waited < 30000 && !previousHidden(); waited += 100) GuiProgram::pause(100);
    GuiProgram::pause(300);
    EXPECT_EQ(regularFilesBelow(environment.temporary()), 0u);
    EXPECT_TRUE(program.screenshot(screenshotPath("restarted"), main));
    EXPECT_TRUE(previousHidden()) << "Previous hidden";
    EXPECT_EQ(kAccent.count(pixel(program, box.x + box.width - 32, box.y + box.height - kNavigationFromBottom)), 1u);
    EXPECT_EQ(digestsByName(saveDir), saved);

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(KX5CompletedBurnProgramTest, TheBurnWindowIsWholeOverTheMainWindowUnderAWindowManager) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    reachCompletedPageFramed(program);
    if (HasFatalFailure()) return;

    GuiProgram::Geometry first;
    for (int round = 1; round <= 2; ++round) {
        const std::string burn = openBurnWindow(program);
        ASSERT_FALSE(burn.empty()) << program.log();
        GuiProgram::pause(1200);  // framed and settled
        const GuiProgram::Geometry owner = program.geometry(main), own = program.geometry(burn);
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-managed-burn-" + std::to_string(round) +
                                       "-screenshot.png"));
        EXPECT_NEAR(own.x + own.width / 2, owner.x + owner.width / 2, 3) << round;
        EXPECT_NEAR(own.y + own.height / 2, owner.y + owner.height / 2, 3) << round;
        EXPECT_GE(own.x, owner.x) << round;
        EXPECT_LE(own.x + own.width, owner.x + owner.width) << round << ": past the main window's right edge";
        if (round == 1) first = own;
        EXPECT_EQ(own.width, first.width) << round;
        EXPECT_EQ(own.height, first.height) << round;
        ASSERT_TRUE(requestWindowClose(program.display(), burn));
        ASSERT_TRUE(program.waitForWindowGone("^Burn to disc$", 5000));
        GuiProgram::pause(500);
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(program.log().find("Negative content height"), std::string::npos)
        << "a window's buttons were squashed below their least height";
}

// Cancel, and a logout (SIGTERM), while the disc is written (10 kB/s: the
// whole disc would take about a minute). The write stops: the image stops
// growing short of the saved files and xorriso finds it cut short; the
// program says the disc is incomplete (the failure message after Cancel; at
// a logout the message is closed with the program, so the debug log holds
// it) and a logout ends the program normally.
TEST_F(KX5CompletedBurnProgramTest, CancelAndALogoutStopTheWriteAndTellTheDiscIncomplete) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
    if (!ShellCommand::haveTool("xorriso")) GTEST_SKIP() << "xorriso missing";
    environment.set("KX_EXTRA_RECORDERS_SPEED", "10");
    const std::string incomplete = "The disc in the recorder was left incomplete";
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "logout" : "Cancel");
        fs::remove(disc);
        fs::remove(debugLog);
        fs::remove_all(saveDir);
        GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
        ASSERT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow("^KX5 File Recovery$");
        ASSERT_FALSE(main.empty()) << program.log() << program.threads();
        GuiProgram::pause(2000);  // framed
        box = program.geometry(main);
        reachCompletedPage(program);
        if (HasFatalFailure()) return;
        const std::map<std::string, std::string> saved = digestsByName(saveDir);
        ASSERT_EQ(saved.size(), 3u) << program.log();
        uintmax_t savedBytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(saveDir))
            if (entry.is_regular_file()) savedBytes += entry.file_size();

        const std::string burn = openBurnWindow(program);
        ASSERT_FALSE(burn.empty()) << program.log();
        GuiProgram::pause(1000);  // framed
        const GuiProgram::Geometry burnBox = program.geometry(burn);
        ASSERT_TRUE(program.click(burn, burnBox.width / 2, 75));  // the recorder's row
        GuiProgram::pause(400);
        ASSERT_TRUE(program.click(burn, burnBox.width / 2, 231));  // Start
        // Past the volume descriptors: the disc is being written.
        for (int waited = 0; waited < 60000 && !(fs::exists(disc) && fs::file_size(disc) > (48 << 10)); waited += 100)
            GuiProgram::pause(100);
        ASSERT_TRUE(fs::exists(disc) && fs::file_size(disc) > (48 << 10)) << program.log();

        if (logout) {
            ASSERT_TRUE(program.terminate());
            EXPECT_EQ(program.waitForExit(120000), 0) << program.log();
        } else {
            ASSERT_TRUE(program.click(burn, burnBox.width / 2 + 58, 231));  // Cancel
            // Whichever end comes: a burn that went on to the end says "finished".
            const std::string end = program.waitForWindow("^Burning (failed|finished)$", 120000);
            ASSERT_FALSE(end.empty()) << program.log();
            GuiProgram::pause(500);
            EXPECT_TRUE(program.screenshot(screenshotPath("burn-cancelled")));
            EXPECT_TRUE(program.waitForWindow("^Burning finished$", 100).empty()) << "the disc was written whole";
            program.key(end, "Escape");
            EXPECT_TRUE(program.waitForWindowGone("^Burn to disc$"));
        }
        // The write has stopped: the image grows no more, short of the files.
        const uintmax_t written = fs::file_size(disc);
        GuiProgram::pause(1000);
        EXPECT_EQ(fs::file_size(disc), written) << "still written";
        EXPECT_LT(written, savedBytes);
        EXPECT_TRUE(DiscTest::isCutShort(disc));
        // The saved files stay.
        EXPECT_EQ(digestsByName(saveDir), saved);
        if (!logout) {
            ASSERT_TRUE(program.terminate());
            EXPECT_EQ(program.waitForExit(), 0) << program.log();
        }
        const std::string log = ScratchFolder::read(debugLog);
        const size_t ended = log.find("Burn ended: Burning stopped:");
        ASSERT_NE(ended, std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        EXPECT_NE(log.find(incomplete, ended), std::string::npos);
    }
}

// The recorder's own image file holds bytes already (an earlier disc): the
// burn does not wait for a blank disc there ("Insert a blank CD or DVD" for
// good) but tells the file taken and asks for disc 1's file; the disc goes to
// the file given, counted as an image file, and the earlier disc stays as it
// was. Under openbox. Leaves build/kx5-burn-first-file-taken-screenshot.png
// and build/kx5-burn-image-file-written-screenshot.png.
TEST_F(KX5CompletedBurnProgramTest, AFirstDiscsImageFileHoldingBytesIsToldAndAnotherTaken) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
    const std::string first = environment.folder() / "earlier.iso";
    std::ofstream(first) << "an earlier disc";
    const std::string fresh = environment.folder() / "disc1.iso";
    environment.set("KX_EXTRA_RECORDERS", "stdio:" + first);
    environment.set("KX_EXTRA_RECORDERS_SPEED", "0");
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    reachCompletedPageFramed(program);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> saved = digestsByName(saveDir);
    const std::string burn = openBurnWindow(program);
    ASSERT_FALSE(burn.empty()) << program.log();
    startOnTheRecorder(program, burn);
    if (HasFatalFailure()) return;
    const std::string taken = program.waitForWindow("^Image file taken$", 30000);
    ASSERT_FALSE(taken.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("burn-first-file-taken")));
    program.key(taken, "Return");
    ASSERT_TRUE(program.chooseInFileDialog("^Image file for disc 1$", fresh)) << program.log();
    const std::string finished = program.waitForWindow("^Burning finished$", 60000);
    ASSERT_FALSE(finished.empty()) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("burn-image-file-written")));
    program.key(finished, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Burning finished$"));
    EXPECT_EQ(ScratchFolder::read(first), "an earlier disc");
    // Counted as an image file, not as a CD or DVD; the row names the file
    // the disc went to, not the refused one (the screenshot shows it).
    const std::string log = ScratchFolder::read(debugLog);
    EXPECT_NE(log.find("Image files written: 1. Recorder: stdio:" + fresh), std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    const std::string extracted = environment.folder() / "disc-1";
    ASSERT_EQ(ShellCommand::run("7zz x -y -o" + ShellCommand::quote(extracted) + " " + ShellCommand::quote(fresh) +
                                " >/dev/null 2>&1")
                  .exitCode,
              0);
    EXPECT_EQ(digestsByName(extracted), saved);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

// A burn to an image file on a volume with room for one saved file only:
// after the first disc the program asks for the next disc's file; the first
// disc's own file is refused ("Image file taken") and asked again; each disc
// goes to the file given, none over another, and the discs hold every saved
// file once. A logout while the question is open ends the program cleanly
// within seconds, the first disc whole and no other made. Under openbox.
// Leaves build/kx5-burn-discs-screenshot.png.
class KX5ImageFileBurnTest : public KX5CompletedBurnProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KX5ImageFileBurnTest, ABurnToASmallImageFileAsksForEachFurtherDiscsFile) {
    const bool logout = GetParam();
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
    TmpfsMount small(16 << 20);
    if (!small.isMounted()) GTEST_SKIP() << "tmpfs needs root";
    const std::string first = small.path() + "/disc1.iso";
    environment.set("KX_EXTRA_RECORDERS", "stdio:" + first);
    environment.set("KX_EXTRA_RECORDERS_SPEED", "0");
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    reachCompletedPageFramed(program);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> saved = digestsByName(saveDir);
    ASSERT_EQ(saved.size(), 3u) << program.log();

    // Room for the largest file's disc, not for two files.
    uint64_t largest = 0;
    for (const auto& entry : fs::recursive_directory_iterator(saveDir))
        if (entry.is_regular_file()) largest = std::max<uint64_t>(largest, entry.file_size());
    const uint64_t blocks = DiscRec::FileSystem::kBaseBlocks + (largest + 2047) / 2048 + DiscRec::FileSystem::kFileBlocks;
    const uint64_t bytes = (blocks * 2048 + 4095) / 4096 * 4096 + 4096;
    ASSERT_EQ(ShellCommand::run("mount -o remount,size=" + std::to_string(bytes) + " " + ShellCommand::quote(small.path()))
                  .exitCode,
              0);

    const std::string burn = openBurnWindow(program);
    ASSERT_FALSE(burn.empty()) << program.log();
    startOnTheRecorder(program, burn);
    if (HasFatalFailure()) return;

    std::vector<std::string> discs{first};
    std::string finished;
    for (int disc = 2; disc <= 4 && finished.empty(); ++disc) {
        const std::string question = "^Disc " + std::to_string(disc) + " needs its own image file$";
        for (int waited = 0; waited < 60000; waited += 200) {
            finished = program.waitForWindow("^Burning finished$", 100);
            if (!finished.empty() || !program.waitForWindow(question, 100).empty()) break;
        }
        if (!finished.empty()) break;
        const std::string asked = program.waitForWindow(question, 1000);
        ASSERT_FALSE(asked.empty()) << program.log();
        if (logout) {
            ASSERT_TRUE(program.terminate());
            EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
            EXPECT_FALSE(DiscTest::filesBy7zip(first).empty());
            EXPECT_FALSE(DiscTest::isCutShort(first));
            for (const auto& entry : fs::directory_iterator(environment.folder().path()))
                EXPECT_NE(entry.path().extension(), ".iso") << entry.path() << ": no other disc";
            return;
        }
        program.key(asked, "Return");
        const std::string title = "^Image file for disc " + std::to_string(disc) + "$";
        if (disc == 2) {
            // The first disc's file: refused, told, and asked again.
            ASSERT_TRUE(program.chooseInFileDialog(title, first)) << program.log();
            const std::string taken = program.waitForWindow("^Image file taken$", 10000);
            ASSERT_FALSE(taken.empty()) << program.log();
            program.key(taken, "Return");
        }
        discs.push_back(environment.folder() / ("disc" + std::to_string(disc) + ".iso"));
        ASSERT_TRUE(program.chooseInFileDialog(title, discs.back())) << program.log();
    }
    if (finished.empty()) finished = program.waitForWindow("^Burning finished$", 60000);
    ASSERT_FALSE(finished.empty()) << program.log();
    EXPECT_TRUE(program.screenshot(screenshotPath("burn-discs")));
    program.key(finished, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Burning finished$"));
    ASSERT_GE(discs.size(), 2u);

    // Every saved file on exactly one disc, each disc in its own file.
    std::map<std::string, std::string> burnt;
    for (size_t i = 0; i < discs.size(); ++i) {
        const std::string extracted = environment.folder() / ("disc-" + std::to_string(i));
        ASSERT_EQ(ShellCommand::run("7zz x -y -o" + ShellCommand::quote(extracted) + " " +
                                    ShellCommand::quote(discs[i]) + " >/dev/null 2>&1")
                      .exitCode,
                  0)
            << discs[i];
        const std::map<std::string, std::string> onDisc = digestsByName(extracted);
        EXPECT_FALSE(onDisc.empty()) << discs[i];
        for (const auto& [name, digest] : onDisc) {
            EXPECT_EQ(burnt.count(name), 0u) << name << " on two discs";
            burnt[name] = digest;
        }
    }
    EXPECT_EQ(burnt, saved);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

INSTANTIATE_TEST_SUITE_P(Ends, KX5ImageFileBurnTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "LogoutAtTheQuestion" : "EveryDisc");
});

// The recorder's own image file (the first disc's, named in
// KX_EXTRA_RECORDERS) on the medium being searched: an ext2 volume on a loop
// device holding the pictures, searched as the volume or as its image file.
// The file is a new one on the volume, the searched image file itself, or a
// new one on the searched image's own loop mount. Start is refused before
// anything is written or made, told as a further disc's file is ("Image file
// on the searched medium"), and another file is asked for disc 1: cancelled,
// the burn ends there; a file elsewhere takes the disc (the last row). The
// searched medium's bytes are the same after the program's end, and nothing
// was made on the volume, although the window asked about the recorder all
// the while. Under openbox; leaves build/kx5-first-disc-on-searched-<row>-screenshot.png.
enum class FirstDiscOn { theSearchedVolume, theSearchedImage, theSearchedImagesOwnMount };

class KX5FirstImageFileOnTheSearchedMediumTest : public KX5CompletedBurnProgramTest,
                                                 public ::testing::WithParamInterface<FirstDiscOn> {};

TEST_P(KX5FirstImageFileOnTheSearchedMediumTest, IsRefusedAndAnotherFileIsAskedFor) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
    const std::string volumeImage = environment.folder() / "volume.img";
    PrivateVolume volume(volumeImage, environment.folder() / "volume", 16 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const std::string mounted = volume.path();
    for (size_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> jpeg = picture(i);
        std::ofstream(mounted + "/picture" + std::to_string(i) + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    std::string device = volume.volumeName(), medium = volume.node(), first = mounted + "/disc1.iso", name;
    switch (GetParam()) {
    case FirstDiscOn::theSearchedVolume: name = "volume"; break;
    case FirstDiscOn::theSearchedImage:
        device = medium = first = volumeImage;
        name = "image";
        break;
    case FirstDiscOn::theSearchedImagesOwnMount:
        device = medium = volumeImage;
        name = "own-mount";
        break;
    }
    const bool elsewhere = GetParam() == FirstDiscOn::theSearchedImagesOwnMount;
    storeSettings(device);
    if (HasFatalFailure()) return;
    environment.set("KX_EXTRA_RECORDERS", "stdio:" + first);
    environment.set("KX_EXTRA_RECORDERS_SPEED", "0");
    const auto pathsOnIt = [&mounted] {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(mounted)) paths.insert(entry.path().string());
        return paths;
    };
    const std::set<std::string> names = pathsOnIt();
    ::sync();
    const std::string before = ShellCommand::md5sumOf(medium);
    ASSERT_FALSE(before.empty());

    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    reachCompletedPageFramed(program);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> saved = digestsByName(saveDir);
    ASSERT_EQ(saved.size(), 3u) << program.log();

    const std::string burn = openBurnWindow(program);
    ASSERT_FALSE(burn.empty()) << program.log();
    GuiProgram::pause(1500);  // the recorder's row asked about a few times
    startOnTheRecorder(program, burn);
    if (HasFatalFailure()) return;
    const std::string refused = program.waitForWindow("^Image file on the searched medium$", 20000);
    ASSERT_FALSE(refused.empty()) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("first-disc-on-searched-" + name)));
    EXPECT_EQ(pathsOnIt(), names) << "something was made on the medium being searched";
    program.key(refused, "Return");
    ASSERT_TRUE(program.waitForWindowGone("^Image file on the searched medium$"));

    const std::string other = environment.folder() / "disc1.iso";
    if (elsewhere) {
        ASSERT_TRUE(program.chooseInFileDialog("^Image file for disc 1$", other)) << program.log();
        const std::string finished = program.waitForWindow("^Burning finished$", 60000);
        ASSERT_FALSE(finished.empty()) << program.log();
        program.key(finished, "Escape");
        const std::string extracted = environment.folder() / "disc";
        ASSERT_EQ(ShellCommand::run("7zz x -y -o" + ShellCommand::quote(extracted) + " " + ShellCommand::quote(other) +
                                    " >/dev/null 2>&1")
                      .exitCode,
                  0);
        EXPECT_EQ(digestsByName(extracted), saved);
    } else {
        const std::string chooser = program.waitForWindow("^Image file for disc 1$", 20000);
        ASSERT_FALSE(chooser.empty()) << program.log();
        GuiProgram::pause(600);
        program.key(chooser, "Escape");
        const std::string failed = program.waitForWindow("^Burning failed$", 20000);
        ASSERT_FALSE(failed.empty()) << program.log();
        program.key(failed, "Escape");
        EXPECT_FALSE(fs::exists(other));
    }
    EXPECT_TRUE(program.waitForWindowGone("^Burn to disc$"));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    ::sync();
    EXPECT_EQ(ShellCommand::md5sumOf(medium), before);
    EXPECT_EQ(pathsOnIt(), names) << "something was made on the medium being searched";
    EXPECT_EQ(digestsByName(saveDir), saved);
}

INSTANTIATE_TEST_SUITE_P(Files, KX5FirstImageFileOnTheSearchedMediumTest,
                         ::testing::Values(FirstDiscOn::theSearchedVolume, FirstDiscOn::theSearchedImage,
                                           FirstDiscOn::theSearchedImagesOwnMount),
                         [](const ::testing::TestParamInfo<FirstDiscOn>& info) {
                             return info.param == FirstDiscOn::theSearchedVolume  ? std::string("ANewFileOnTheVolume")
                                    : info.param == FirstDiscOn::theSearchedImage ? std::string("TheSearchedImageItself")
                                                                                  : std::string("ANewFileOnItsOwnMount");
                         });

}  // namespace
