// The built recovery program under a window manager (openbox), which frames
// and places windows as a desktop's does: a message box lies centred over the
// main window, as large as its text needs, the first time it opens and the
// next (once the manager's frame of such a window is known, the toolkit took
// the frame from the box's area and the box's last line was lost). The boxes:
// an empty image file chosen on the device page; after a scan of Debian's
// forensics-samples vfat image, the question on closing the window while its
// finds are not saved, and (as root) the save folder's problem when the folder
// is a read-only mount. The Options and About windows after such a box as
// before it: whole, over the main window, OK and Cancel of their full height
// (a hidden box reported frameless became the next window's frame: Options
// opened at the screen's corner, its buttons squashed to empty bars and the
// toolkit warning of a negative content height).
// Leaves build/kx5-managed-<window>-<n>-screenshot.png.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ShippedProgram.h"
#include "WindowCloseRequest.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "recovery-ui/PageKind.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace fs = std::filesystem;

namespace {

class KX5MessageBoxProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        // Its name long enough to wrap the message over three lines.
        const fs::path folder = fs::path(environment.folder() / "Holidays in the mountains") / "card backup";
        fs::create_directories(folder);
        empty = (folder / "empty-card-image.img").string();
        std::ofstream(empty).close();
        Platform::RegistryKey key;
        key.setValue("EnabledDataTypeCategories", Platform::RegistryType::Dword, std::string("\x0f\0\0\0", 4));
        withDebugLog(key);
        ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").save(key));
    }

    // The program's debug log on, into `debugLog`, among the settings `key`.
    void withDebugLog(Platform::RegistryKey& key) const {
        key.setValue("DebugLog", Platform::RegistryType::Dword, std::string("\x01\0\0\0", 4));
        key.setValue("DebugLogFile", Platform::RegistryType::String, debugLog + '\0');
    }

    // Starts the program under the window manager and waits for its main
    // window to be framed; its id.
    std::string startFramed() {
        if (!program.startWithWindowManager()) return std::string();
        const std::string main = ShippedProgram::waitForMainWindow(program);
        // Away from the screen's corner, where a box placed by no rule lands.
        if (!main.empty() && !program.moveAndWait(main, 240, 180)) ADD_FAILURE() << "the move did not arrive";
        return main;
    }

    // Opens the box, checks it lies centred over the main window and is at
    // least as large as `first` (when given), screenshots it and answers with
    // `key`; its place and size.
    GuiProgram::Geometry checkBox(const std::string& main, const std::string& title, const std::string& shot,
                                  const GuiProgram::Geometry& first, const char* key) {
        const std::string box = program.waitForWindow(title);
        EXPECT_FALSE(box.empty()) << program.log();
        if (box.empty()) return {};
        // Once framed and placed (under load the window manager may take a
        // while).
        const GuiProgram::Geometry own = program.waitUntilCentredOver(box, main);
        const GuiProgram::Geometry owner = program.geometry(main);
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-managed-" + shot + "-screenshot.png"));
        // Over the main window, not past its sides.
        EXPECT_NEAR(own.x + own.width / 2, owner.x + owner.width / 2, 3) << shot;
        EXPECT_NEAR(own.y + own.height / 2, owner.y + owner.height / 2, 3) << shot;
        EXPECT_GE(own.x, owner.x) << shot;
        EXPECT_LE(own.x + own.width, owner.x + owner.width) << shot;
        // Each time the size the text and the buttons took the first time.
        if (first.width > 0) {
            EXPECT_EQ(first.width, own.width) << shot;
            EXPECT_GE(own.height, first.height) << shot << ": the window manager's frame took from the text";
        }
        program.key(box, key);
        EXPECT_TRUE(program.waitForWindowIdGone(box));
        GuiProgram::pause(500);
        return own;
    }

    int lastPage() const { return ShippedProgram::lastPageShown(debugLog); }

    // Clicks at (x, y) until the program shows `page`; a click lost while
    // the desktop was busy is made again every 5 s, four times at most.
    bool clickUntilPage(const std::string& main, int x, int y, int page) {
        for (int waited = 0; waited < 20000; waited += 100) {
            if (waited % 5000 == 0) {
                program.focus(main);  // the splash leaving may leave no window active
                program.click(main, x, y);
            }
            if (lastPage() == page) return true;
            GuiProgram::pause(100);
        }
        return false;
    }

    // From the Welcome page (every kind of file ticked) to the device page.
    bool reachDevicePage(const std::string& main, const GuiProgram::Geometry& window) {
        return clickUntilPage(main, window.width - 24, window.height - 24, KXUI::pkTypeBrand) &&
               clickUntilPage(main, window.width - 24, window.height - 24, KXUI::pkDevice);
    }

    // Opens the empty image file on the device page: its message box. A
    // click the page did not take yet (just shown) is made again.
    void openEmptyImage(const std::string& main, int windowHeight) {
        bool opened = false;
        for (int click = 0; click < 4 && !opened; ++click) {
            ASSERT_TRUE(program.click(main, 607, windowHeight - 170));  // Open image file
            opened = !program.waitForWindow("^Open an image file$", 5000).empty();
        }
        ASSERT_TRUE(opened) << "the file chooser did not open; the program "
                            << (program.isRunning() ? std::string("runs") : "ended with " + std::to_string(program.waitForExit(0)))
                            << ", on page " << lastPage() << "\n"
                            << program.log();
        ASSERT_TRUE(program.chooseInFileDialog("^Open an image file$", empty)) << program.log();
    }

    // The top bar's buttons: Options first, About after the card program's
    // when that is built beside the program.
    static int aboutX() {
        const bool companion = fs::exists(ShippedProgram::folder().parent_path() / "QZM" / "QZM");
        return companion ? 2 * 76 + 38 + 2 : 76 + 38;
    }
    static constexpr int kOptionsX = 38;
    static constexpr int kBarY = 26;

    ProgramEnvironment environment;
    std::string empty;
    std::string debugLog = environment.folder() / "debug.log";
    GuiProgram program{(ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log"};
};

}  // namespace

TEST_F(KX5MessageBoxProgramTest, TheBoxIsWholeAndOverTheMainWindowEachTime) {
    const std::string main = startFramed();
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    const GuiProgram::Geometry window = program.geometry(main);
    ASSERT_TRUE(reachDevicePage(main, window)) << "stopped on page " << lastPage();

    GuiProgram::Geometry first;
    for (int round = 1; round <= 3; ++round) {
        openEmptyImage(main, window.height);
        if (HasFatalFailure()) return;
        const GuiProgram::Geometry box =
            checkBox(main, "^Image file not opened$", "message-" + std::to_string(round), first, "Return");
        if (round == 1) first = box;
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(KX5MessageBoxProgramTest, OptionsAndAboutAfterABoxAreWholeAndOverTheMainWindow) {
    const std::string main = startFramed();
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    const GuiProgram::Geometry window = program.geometry(main);
    const auto open = [&](int x, const std::string& title, const std::string& shot, const GuiProgram::Geometry& first) {
        program.focus(main);
        EXPECT_TRUE(program.click(main, x, kBarY));
        return checkBox(main, title, shot, first, "Escape");
    };
    const GuiProgram::Geometry options = open(kOptionsX, "^Options$", "options-1", {});
    const GuiProgram::Geometry about = open(aboutX(), "^About", "about-1", {});
    ASSERT_GT(options.height, 0);
    ASSERT_GT(about.height, 0);

    ASSERT_TRUE(reachDevicePage(main, window)) << "stopped on page " << lastPage();
    for (int round = 2; round <= 3; ++round) {
        openEmptyImage(main, window.height);
        if (HasFatalFailure()) return;
        checkBox(main, "^Image file not opened$", "before-options-" + std::to_string(round), {}, "Return");
        const std::string n = std::to_string(round);
        const GuiProgram::Geometry again = open(kOptionsX, "^Options$", "options-" + n, options);
        EXPECT_EQ(again.height, options.height) << "Options " << n << ": its frame taken from its buttons";
        EXPECT_EQ(open(aboutX(), "^About", "about-" + n, about).height, about.height) << n;
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(program.log().find("Negative content height"), std::string::npos)
        << "a window's buttons were squashed below their least height";
}

// Asked twice after a scan: No (which has the focus) keeps the program. Then
// the save into a read-only folder: its problem (Escape stops the save).
TEST_F(KX5MessageBoxProgramTest, TheCloseQuestionAndTheFolderProblemAreWholeAndOverTheMainWindow) {
    const std::string samples = "/usr/share/forensics-samples";
    if (!fs::exists(samples + "/fs.vfat.xz")) GTEST_SKIP() << "install forensics-samples-vfat";
    if (!ShellCommand::haveTool("xz")) GTEST_SKIP() << "xz missing";
    const std::string image = environment.folder() / "fs.vfat";
    ASSERT_EQ(ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " +
                                ShellCommand::quote(image)).exitCode, 0);
    // The image is the selected source; every file type, the catch-all brand.
    Platform::RegistryKey key;
    key.setValue("SelectedDevice", Platform::RegistryType::String, image + '\0');
    // A read-only mount (root only), else a folder that takes the files.
    const std::string saveDir = environment.folder() / "read-only";
    fs::create_directories(saveDir);
    const bool readOnly = ::geteuid() == 0 && ::mount("tmpfs", saveDir.c_str(), "tmpfs", MS_RDONLY, "size=1M") == 0;
    struct Unmount {
        const std::string& path;
        bool mounted;
        ~Unmount() {
            if (mounted) ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{saveDir, readOnly};
    key.setValue("SaveDir", Platform::RegistryType::String, saveDir + '\0');
    key.setValue("EnabledDataTypeCategories", Platform::RegistryType::Dword, std::string("\x0f\0\0\0", 4));
    key.setValue("SelectedBrand", Platform::RegistryType::String, std::string("Unlisted") + '\0');
    withDebugLog(key);
    ASSERT_TRUE(Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").save(key));

    const std::string main = startFramed();
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    const GuiProgram::Geometry window = program.geometry(main);
    // Next is drawn in the accent colour when it can be pressed.
    const auto nextEnabled = [&] {
        const std::string colour = program.pixel(window.x + window.width - 32, window.y + window.height - 24);
        return colour == "#2A6F97" || colour == "#3A85B0";
    };
    // Welcome, file types, device and review: the scan starts.
    for (int page = 0; page < 4; ++page) {
        for (int wait = 0; wait < 50 && !nextEnabled(); ++wait) GuiProgram::pause(200);
        ASSERT_TRUE(program.click(main, window.width - 24, window.height - 24)) << page;
        GuiProgram::pause(1500);
    }
    // The scan holds Next back until it ends. A slow build may still show the
    // review page's Next for a moment: the scan page is waited for first (a
    // short scan may end before it is seen).
    for (int wait = 0; wait < 20 && nextEnabled(); ++wait) GuiProgram::pause(250);
    for (int wait = 0; wait < 120 && !nextEnabled(); ++wait) GuiProgram::pause(500);
    ASSERT_TRUE(nextEnabled()) << "the scan did not end\n" << program.log();

    GuiProgram::Geometry first;
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(requestWindowClose(program.display(), main));
        const GuiProgram::Geometry box =
            checkBox(main, "^Discard the files found\\?$", "close-question-" + std::to_string(round), first, "Return");
        if (round == 1) first = box;
        EXPECT_TRUE(program.isRunning());
    }

    if (readOnly) {
        for (int wait = 0; wait < 50 && !nextEnabled(); ++wait) GuiProgram::pause(200);
        ASSERT_TRUE(program.click(main, window.width - 24, window.height - 24));  // Next: save
        checkBox(main, "^The files cannot be saved there$", "folder-problem", {}, "Escape");  // stop saving
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
