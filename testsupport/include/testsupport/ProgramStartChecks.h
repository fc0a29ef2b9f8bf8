#pragma once
// Checks of a program's start that both programs' tests share, through the
// real executable (GuiProgram): a damaged file beside it ends the start with
// the fatal-error box and exit code 1; a second start brings the first one's
// window to the front; a cut settings file on a card is left as it is at
// start-up. Test code only (gtest assertions).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testsupport/CoverWindow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"

namespace ProgramStartChecks {

// Starts `executable`, expects the "Fatal Error" box, keeps its screenshot,
// answers it (or, with `logout`, sends SIGTERM as a logout does) and expects
// exit code 1 with `message` in the program's output.
inline void expectFatalBox(const std::string& executable, const std::string& logFile, const std::string& screenshot,
                           const std::string& message, bool logout = false) {
    GuiProgram program(executable, logFile);
    ASSERT_TRUE(program.start());
    const std::string box = program.waitForWindow("^Fatal Error$");
    ASSERT_FALSE(box.empty()) << program.log();
    GuiProgram::pause(400);
    EXPECT_TRUE(program.screenshot(screenshot, box));
    if (logout)
        ASSERT_TRUE(program.terminate());
    else
        program.key(box, "Return");
    EXPECT_EQ(program.waitForExit(), 1);
    EXPECT_NE(program.log().find(message), std::string::npos) << program.log();
}

// The program `name` ("KX5", "QZM") copied into a fresh folder by `copy`,
// once with its definition cut short and once with damaged texts: each start
// shows the box naming the file and the reason, and a logout's SIGTERM ends
// the box as OK does. Screenshots go to
// `screenshotPrefix` + "definition"/"texts" + "-screenshot.png".
inline void expectDamagedFilesShownInABox(const std::string& name,
                                          const std::function<void(const std::filesystem::path&)>& copy,
                                          const std::string& screenshotPrefix) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string message;
        bool logout = false;  // the box ended by SIGTERM instead of OK
    } cases[] = {
        {"definition", [&](const fs::path& folder) { fs::resize_file(folder / (name + ".OEM"), 100); },
         "/" + name + ".OEM: damaged or cut short"},
        {"texts", [](const fs::path& folder) { std::ofstream(folder / "lng" / "en.lng") << "<Translation ISO"; },
         "/lng/en.lng: damaged ("},
        {"texts-logout", [](const fs::path& folder) { std::ofstream(folder / "lng" / "en.lng") << "<Translation ISO"; },
         "/lng/en.lng: damaged (", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramEnvironment environment;
        const fs::path folder = fs::path(environment.folder().path()) / "program";
        copy(folder);
        c.damage(folder);
        expectFatalBox((folder / name).string(), environment.folder() / "program.log",
                       screenshotPrefix + c.name + "-screenshot.png", folder.string() + c.message, c.logout);
    }
}

// With `first` running and showing `mainWindow`, another program's window is
// put over it; a second start of `executable` ends with exit code 0 and the
// first window comes to the front (the screenshot shows it).
inline void expectSecondStartRaises(GuiProgram& first, const std::string& mainWindow, const std::string& executable,
                                    const std::string& logFile, const std::string& screenshot) {
    const CoverWindow cover(first.display());
    ASSERT_FALSE(cover.window().empty());
    // A program still starting may raise its own window once more: the cover
    // is raised again until it has stayed on top for a second.
    bool covered = false;
    for (int attempt = 0; attempt < 10 && !covered; ++attempt) {
        if (attempt > 0) first.raise(cover.window());
        GuiProgram::pause(1000);
        covered = first.stackPosition(mainWindow) < first.stackPosition(cover.window());
    }
    ASSERT_TRUE(covered) << "the program's window stayed above the cover";

    GuiProgram second(executable, logFile);
    ASSERT_TRUE(second.startOnScreenOf(first));
    EXPECT_EQ(0, second.waitForExit());
    bool inFront = false;
    for (int wait = 0; wait < 50 && !inFront; ++wait) {
        GuiProgram::pause(100);
        inFront = first.stackPosition(mainWindow) > first.stackPosition(cover.window());
    }
    EXPECT_TRUE(inFront) << "the first window stayed behind";
    GuiProgram::pause(300);
    EXPECT_TRUE(first.screenshot(screenshot));
}

// `executable`, whose settings are the key file `settingsFile` ("KX5.registry")
// of Software/Maker, started with its settings folder on a mounted card that
// holds that file cut short: before any card is worked on, the file and the
// card's bytes stay as they were, while the "Settings" box tells and once it
// is answered and the window titled `mainWindow` shows. Root only (skips
// otherwise).
inline void expectCutSettingsOnACardLeftAtStartUp(const std::string& executable, const std::string& settingsFile,
                                                   const std::string& mainWindow) {
    namespace fs = std::filesystem;
    ProgramEnvironment environment;
    PrivateVolume card(environment.folder() / "card.img", environment.folder() / "card", 8 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    environment.set("XDG_CONFIG_HOME", card.path() + "/.config");
    const fs::path settings = fs::path(card.path()) / ".config" / "Software" / "Maker" / settingsFile;
    fs::create_directories(settings.parent_path());
    { std::ofstream(settings) << "KXREGV01 cut"; }
    ::sync();
    const std::string before = ShellCommand::md5sumOf(card.node());
    ASSERT_FALSE(before.empty());
    const auto expectUntouched = [&] {
        ::sync();
        EXPECT_EQ(ShellCommand::md5sumOf(card.node()), before) << "written onto the card";
        std::ifstream in(settings);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "KXREGV01 cut");
        EXPECT_FALSE(fs::exists(settings.string() + ".damaged"));
    };
    GuiProgram program(executable, environment.folder() / "program.log");
    ASSERT_TRUE(program.start());
    const std::string box = program.waitForWindow("^Settings$");
    ASSERT_FALSE(box.empty()) << program.log();
    GuiProgram::pause(400);
    expectUntouched();
    program.key(box, "Return");
    ASSERT_FALSE(program.waitForWindow(mainWindow).empty()) << program.log();
    GuiProgram::pause(1000);
    expectUntouched();
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(0, program.waitForExit()) << program.log();
}

}  // namespace ProgramStartChecks
