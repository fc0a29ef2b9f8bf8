/*
 * Writes a program definition into a temporary folder, starts a controller on it and checks that
 * the scratch name is taken from there once and shapes the work folder's path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/Controller.h"
#include "framework/File.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "framework/Variant.h"
#include "recovery-app/WorkDirectories.h"
#include "testsupport/ProgramEnvironment.h"

namespace {

TEST(WorkDirectoriesScratchNameTest, ReadOnceFromTheProgramDefinition) {
    ProgramEnvironment environment;
    OEMBlockStore definition;
    Group* settings = definition.getRoot().addGroup("Settings");
    settings->addValue("AppDataPath", Variant("Maker/Test"));
    settings->addValue("RegistryPath", Variant("HKCU\\Software\\Maker\\Test"));
    settings->addValue("ScratchDir", Variant("KX5Scratch"));
    const std::string base = environment.folder() / "base";
    std::filesystem::create_directories(base);
    {
        // The block closes the file before the controller reads it.
        Files::File file(base + "/Test.OEM");
        ASSERT_TRUE(file.create(false));
        ASSERT_TRUE(definition.write(file));
    }
    // The controller will not start without one translation.
    environment.folder().write("base/lng/en.lng",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Translation ISOLanguageID=\"en\" "
                               "ISOCountryID=\"\" EnglishLanguageName=\"English\" EnglishCountryName=\"\" "
                               "LocalLanguageName=\"English\" LocalCountryName=\"\" WindowsLocaleID=\"1033\">\n"
                               "<Strings>\n</Strings>\n</Translation>\n");
    // Must exist before loadScratchName(), which takes no argument and finds the definition
    // through the running program.
    Application::Controller controller("Test.OEM", base + "/");

    WorkDirectories dirs;
    dirs.loadScratchName();
    EXPECT_EQ("KX5Scratch", dirs.getScratchName());
    // Once known, the name stays for the run.
    dirs.setScratchName("Other");
    // The definition still says KX5Scratch, but a name already set is not replaced by loading
    // again.
    dirs.loadScratchName();
    EXPECT_EQ("Other", dirs.getScratchName());
    WorkDirectory entry;
    entry.path = "/data";
    // The folder is the entry's path plus the name with a dot in front.
    EXPECT_EQ("/data/.Other", dirs.getWorkFolder(entry));
}

}  // namespace
