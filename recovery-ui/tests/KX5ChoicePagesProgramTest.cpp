// The built recovery program with its shipped definition, driven as a user
// drives it (under Xvfb, fresh HOME and XDG folders): from the Welcome page
// through the type and brand page and the device page (an image file opened
// through the file chooser) to the review page by mouse, with a screenshot of
// each of the three pages, and by the keyboard alone; the choices are kept as
// the user's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShippedProgram.h"
#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"

namespace fs = std::filesystem;

namespace {

// The Help button of the main window's top bar.
constexpr int kHelpX = 189;
constexpr int kHelpY = 30;
constexpr int kButtonStep = 76;  // from one button of the top row to the next

using ShippedProgram::screenshotPath;

class KX5ChoicePagesProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        std::string data(1 << 20, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
        image = environment.folder().write("card.img", data);
    }

    // Starts the program and gets past the splash and the disc-recording
    // notice to the main window; empty when that fails.
    std::string startToMainWindow(GuiProgram& program, bool windowManager = false) {
        if (!(windowManager ? program.startWithWindowManager() : program.start())) return std::string();
        const std::string main = ShippedProgram::waitForMainWindow(program);
        GuiProgram::pause(500);
        return main;
    }

    bool chooseImage(GuiProgram& program, const std::string& path = std::string()) {
        return program.chooseInFileDialog("^Open an image file$", path.empty() ? image : path);
    }

    // Keys to the main window, each followed by a short pause.
    static void keys(GuiProgram& program, const std::string& window, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            program.key(window, name);
            GuiProgram::pause(300);
        }
    }

    // One value of the user's settings as the program saved them.
    std::string storedText(const std::string& name) {
        Platform::RegistryKey key;
        if (!Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\KX5").load(key)) return "?";
        const Platform::RegistryData* data = key.queryValue(name);
        if (data == nullptr) return "(none)";
        if (data->type == Platform::RegistryType::Dword && data->bytes.size() == 4) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(data->bytes[size_t(i)]);
            return std::to_string(value);
        }
        std::string text = data->bytes;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }

    ProgramEnvironment environment;
    std::string image;
};

}  // namespace

TEST_F(KX5ChoicePagesProgramTest, ByMouseFromWelcomeToReview) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    const std::string main = startToMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    const GuiProgram::Geometry box = program.geometry(main);
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    // The type page: the white body of its camera list (a slow build may
    // still show the welcome page).
    const auto typePageShown = [&] {
        return program.pixel(box.x + 170, box.y + 500) == "#FFFFFF" &&
               program.pixel(box.x + 620, box.y + 520) == "#FFFFFF";
    };
    for (int waited = 0; waited < 30000 && !typePageShown(); waited += 200) GuiProgram::pause(200);
    ASSERT_TRUE(typePageShown()) << "the type page did not show\n" << program.log();
    GuiProgram::pause(300);
    ASSERT_TRUE(program.click(main, 198, 242));  // the Photos toggle
    ASSERT_TRUE(program.click(main, 400, 427));  // the first camera brand, below the neutral row
    // Its row is drawn chosen (a slow build may still redraw the list after
    // the toggle and lose the click: it is made again).
    const auto brandChosen = [&] { return program.pixel(box.x + 600, box.y + 440) == "#2A6F97"; };
    for (int waited = 0; waited < 30000 && !brandChosen(); waited += 200) {
        GuiProgram::pause(200);
        if (waited % 3000 == 2800) program.click(main, 400, 427);
    }
    EXPECT_TRUE(brandChosen()) << "the brand was not chosen";
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("typebrand"), main));
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    GuiProgram::pause(1500);
    // Open image file (a loaded machine may show the device page after the
    // first click: it is made again until the dialog opens).
    bool opened = false;
    for (int tries = 0; tries < 4 && !opened; ++tries) {
        ASSERT_TRUE(program.click(main, 607, 430));
        opened = !program.waitForWindow("^Open an image file$", 5000).empty();
    }
    ASSERT_TRUE(opened) << "Open image file did not open its dialog\n" << program.log();
    ASSERT_TRUE(chooseImage(program)) << program.log();
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("device"), main));
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("review"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    // The choices made by mouse were kept as the user's settings.
    const std::string registry = ShellCommand::quote(environment.registry().path());
    EXPECT_FALSE(ShellCommand::run("grep -rl Canon " + registry + " 2>/dev/null").output.empty());
    EXPECT_FALSE(ShellCommand::run("grep -rl card.img " + registry + " 2>/dev/null").output.empty());
}


// The same road with the keyboard alone: Tab and Shift+Tab move through the
// page's controls and Previous and Next, Space toggles, the arrows choose a
// brand and a device row, Return presses the focused button.
TEST_F(KX5ChoicePagesProgramTest, ByKeyboardFromWelcomeToReview) {
    const std::string second = environment.folder().write("second.img", std::string(64 * 1024, 'x'));
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    const std::string main = startToMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    // Welcome: the focus starts at Next.
    keys(program, main, {"Return"});
    GuiProgram::pause(800);
    // Type and brand: the focus starts at the first toggle (Photos); Space on
    // Photos and on Music, then the third camera brand by three steps down
    // from the neutral row, chosen at the top of the list.
    keys(program, main, {"space", "Tab", "Tab", "space", "Tab", "Tab", "Down", "Down", "Down"});
    // Out of the list: Previous, then Next.
    keys(program, main, {"Tab", "Tab", "Return"});
    GuiProgram::pause(1500);
    // Device: the list has the focus; Tab to Open image file, twice an image
    // through the chooser; the last opened is chosen, one row up is the first.
    keys(program, main, {"Tab", "Return"});
    ASSERT_TRUE(chooseImage(program)) << "the open button did not answer Return";
    GuiProgram::pause(800);
    keys(program, main, {"Return"});
    ASSERT_TRUE(chooseImage(program, second)) << program.log();
    GuiProgram::pause(800);
    // card.img sorts before second.img; Shift+Tab back into the list, Up.
    keys(program, main, {"shift+Tab", "Up"});
    // Open, (Save is disabled for an image file), Previous, Next.
    keys(program, main, {"Tab", "Tab", "Tab", "Return"});
    GuiProgram::pause(1000);
    // Review: Next is the default button and the focus starts there: Return
    // starts the search (it once opened the folder chooser), and the scan
    // page shows the line beside its information panel.
    keys(program, main, {"Return"});
    const GuiProgram::Geometry box = program.geometry(main);
    const auto scanPageShown = [&] {
        for (int x = 535; x <= 539; ++x)
            if (program.pixel(box.x + x, box.y + 505) == "#C9D4DE") return true;
        return false;
    };
    for (int waited = 0; waited < 30000 && !scanPageShown(); waited += 200) GuiProgram::pause(200);
    EXPECT_TRUE(scanPageShown()) << "Return on the review page did not start the search";
    EXPECT_TRUE(program.waitForWindow("^Choose", 500).empty()) << "a folder chooser opened";
    EXPECT_TRUE(program.screenshot(screenshotPath("review-return-scan"), main));
    // The search of the small image ends; then the program may close.
    const auto nextEnabled = [&] {
        const std::string colour = program.pixel(box.x + box.width - 32, box.y + box.height - 24);
        return colour == "#2A6F97" || colour == "#3A85B0";
    };
    for (int waited = 0; waited < 60000 && !nextEnabled(); waited += 200) GuiProgram::pause(200);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();

    // Photos (bit 0) and Music (bit 2), the third brand, the row above the
    // second image.
    EXPECT_EQ(storedText("EnabledDataTypeCategories"), "5");
    EXPECT_EQ(storedText("SelectedBrand"), "Kodak");
    EXPECT_EQ(storedText("SelectedDevice"), image);
}

// Return in the camera list goes on to the next page with the brand the
// arrows chose (the list once moved its choice one row down instead); the
// list shows where the keyboard is.
TEST_F(KX5ChoicePagesProgramTest, ReturnInTheCameraListGoesOnWithTheChosenBrand) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox or xprop missing";
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    // A window manager gives the window the keyboard focus, as a desktop does.
    const std::string main = startToMainWindow(program, true);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    keys(program, main, {"Return"});
    GuiProgram::pause(800);
    // Photos ticked, past the three other toggles into the list, one row
    // down from the neutral row.
    keys(program, main, {"space", "Tab", "Tab", "Tab", "Tab", "Down"});
    EXPECT_TRUE(program.screenshot(screenshotPath("typebrand-list-focus"), main));
    keys(program, main, {"Return"});
    GuiProgram::pause(1500);
    // The device page: Tab from its list to Open image file, which answers.
    keys(program, main, {"Tab", "Return"});
    ASSERT_TRUE(chooseImage(program)) << "Return did not lead to the device page\n" << program.log();
    GuiProgram::pause(800);
    // Return in the device list goes on as Next does, and on the review
    // page Return starts the search: the scan page shows the line beside its
    // information panel.
    keys(program, main, {"shift+Tab", "Return"});
    GuiProgram::pause(1500);
    keys(program, main, {"Return"});
    const GuiProgram::Geometry box = program.geometry(main);
    const auto scanPageShown = [&] {
        for (int x = 530; x <= 539; ++x)
            if (program.pixel(box.x + x, box.y + 505) == "#C9D4DE") return true;
        return false;
    };
    for (int waited = 0; waited < 30000 && !scanPageShown(); waited += 200) GuiProgram::pause(200);
    EXPECT_TRUE(scanPageShown()) << "Return did not lead through the device and review pages to the search";
    const auto nextEnabled = [&] {
        const std::string colour = program.pixel(box.x + box.width - 32, box.y + box.height - 24);
        return colour == "#2A6F97" || colour == "#3A85B0";
    };
    for (int waited = 0; waited < 60000 && !nextEnabled(); waited += 200) GuiProgram::pause(200);
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(storedText("SelectedBrand"), "Canon");
}

// Help with no web browser on the computer: the user is told, and given the
// address to open elsewhere, instead of nothing happening.
TEST_F(KX5ChoicePagesProgramTest, HelpWithoutABrowserIsTold) {
    if (!ShellCommand::run("xdg-mime query default x-scheme-handler/https 2>/dev/null").output.empty())
        GTEST_SKIP() << "a web browser is installed";
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    const std::string main = startToMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    // With the card program built beside it, its button comes before About and Help.
    const bool companion = std::filesystem::exists(ShippedProgram::folder().parent_path() / "QZM" / "QZM");
    ASSERT_TRUE(program.click(main, kHelpX + (companion ? kButtonStep + 2 : 0), kHelpY));
    const std::string told = program.waitForWindow("^Help could not be opened$", 30000);
    ASSERT_FALSE(told.empty()) << program.log();
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("help-not-opened"), told));
    program.key(told, "Return");
    EXPECT_TRUE(program.waitForWindowGone("^Help could not be opened$"));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(program.log().find("Gtk-CRITICAL"), std::string::npos) << program.log();
}

// A logout (SIGTERM) while a modal window is open: the modal loop ends first,
// then the program closes cleanly (the main window was once destroyed under
// the options window that lives on its handler's stack).
TEST_F(KX5ChoicePagesProgramTest, TerminatedWithTheOptionsWindowOpenEndsCleanly) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    const std::string main = startToMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    ASSERT_TRUE(program.click(main, 37, 30));  // Options
    ASSERT_FALSE(program.waitForWindow("^Options$", 30000).empty());
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
