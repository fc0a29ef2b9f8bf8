// The built recovery program started beside a damaged definition or damaged
// texts: the message box names the file and the reason, and the program ends
// with exit code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ShippedProgram.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"

namespace fs = std::filesystem;

TEST(KX5StartFailureProgramTest, ADamagedDefinitionOrDamagedTextsAreShownInABox) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* message;
    } cases[] = {
        {"definition", [](const fs::path& folder) { fs::resize_file(folder / "KX5.OEM", 100); },
         "/KX5.OEM: damaged or cut short"},
        {"texts", [](const fs::path& folder) { std::ofstream(folder / "lng" / "en.lng") << "<Translation ISO"; },
         "/lng/en.lng: damaged ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramEnvironment environment;
        const fs::path folder = fs::path(environment.folder().path()) / "program";
        ShippedProgram::copyTo(folder, true);
        c.damage(folder);
        GuiProgram program((folder / "KX5").string(), environment.folder() / "kx5.log");
        ASSERT_TRUE(program.start());
        const std::string box = program.waitForWindow("^Fatal Error$");
        ASSERT_FALSE(box.empty()) << program.log();
        GuiProgram::pause(400);
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-start-failure-" + c.name + "-screenshot.png", box));
        program.key(box, "Return");
        EXPECT_EQ(program.waitForExit(), 1);
        EXPECT_NE(program.log().find(folder.string() + c.message), std::string::npos) << program.log();
    }
}
