// The programs' OEM files and translation folders as the build places them
// beside the executables, and a controller started on them.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/ConfigNode.h"
#include "framework/Controller.h"
#include "framework/File.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "framework/ResultCode.h"
#include "framework/TranslationManager.h"
#include "testsupport/ProgramEnvironment.h"

namespace {

// The parameter is a program's name, which is also the name of its build folder and of its OEM
// file.
class ShippedDefinitionTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string program() const { return GetParam(); }
    // Ends with a slash, so callers append file names directly.
    std::string folder() const { return std::string(KX_APPS_BINARY_DIR) + "/" + program() + "/"; }
};

TEST_P(ShippedDefinitionTest, HoldsWhatTheFrameworkReads) {
    OEMBlockStore oem;
    Files::File file(folder() + program() + ".OEM");
    ASSERT_TRUE(file.open(false)) << file.getPath();
    ASSERT_TRUE(oem.read(file));
    const Group& root = oem.getRoot();
    // The type is listed too, because a value written with the wrong type word would still be
    // found by its path.
    const struct {
        const char* path;
        EVariantType type;
    } required[] = {
        {"Settings/AppDataPath", vtString},
        {"Settings/RegistryPath", vtString},
        {"Settings/SingleInstanceID", vtString},
        {"Settings/TranslationPath", vtString},
        {"Settings/Translation/LanguagePreference", vtString},
        {"Settings/Translation/EnableDefinitions", vtBool},
        {"Settings/Translation/EnableSampling", vtBool},
        {"Settings/Translation/SamplesPerString", vtInt32},
        {"Settings/DebugLogDefault", vtBool},
        {"Settings/DefaultDebugLogFileName", vtString},
        {"UI/Config/Splash/Enabled", vtBool},
    };
    for (const auto& value : required) {
        // Stops at the first missing path, so getValue below is asked only for values that are
        // there.
        ASSERT_TRUE(root.hasValue(value.path)) << value.path;
        EXPECT_EQ(value.type, root.getValue(value.path).getVariant().getType()) << value.path;
    }
    EXPECT_TRUE(root.hasGroup("DefaultConfig"));
    EXPECT_TRUE(root.hasGroup("UI/Styles"));
    // rfind with position 0 can match only at the very start, so the result 0 means that the path
    // begins with this key.
    EXPECT_EQ(0u, root.getValue("Settings/RegistryPath").getVariant().getString().rfind("HKCU\\Software\\", 0));
}

TEST_P(ShippedDefinitionTest, EnglishHoldsEveryResultCode) {
    Translation::TranslationManager manager;
    ASSERT_TRUE(manager.load(folder() + "lng"));
    ASSERT_TRUE(manager.selectLanguage("en"));
    // Goes through the codes by number, so a newly added code without an English text fails here
    // under its own name.
    for (int32_t code = 0; code < ResultCodes::count; ++code) {
        const std::string id = std::string("ResultCode.") + ResultCodes::getName(code);
        EXPECT_TRUE(manager.hasString(id)) << id;
    }
}

TEST_P(ShippedDefinitionTest, AControllerRunsOnThem) {
    // Declared outside the inner block so that it outlives the controller and its registry folder
    // can still be examined afterwards.
    ProgramEnvironment environment;
    {
        // The inner block ends the controller's life before the last check, which looks for what
        // is saved at shutdown.
        Application::Controller controller(program() + ".OEM", folder());
        controller.start();
        EXPECT_EQ("Fatal Error", controller.getString("FatalError.Caption"));
        EXPECT_EQ(environment.data() + "/Maker/" + program(), controller.getAppDataPath());
        // Nothing is made at start-up: the folder comes with the first file
        // written there, once its place is known to be safe.
        EXPECT_FALSE(std::filesystem::exists(controller.getAppDataPath()));
        // ASSERT, because the next line uses the configuration through its pointer.
        ASSERT_TRUE(controller.hasConfiguration());
        // Changes a setting, so there is something to save when the controller goes away.
        controller.getConfiguration()->getValue("SelectedDevice").setString("PD:test");
        controller.releaseSingleInstance();
    }
    EXPECT_TRUE(std::filesystem::exists(environment.registry().user() + "/Software/Maker/" + program() + ".registry"))
        << "the settings were saved at shutdown";
}

// Each of the three tests runs once per name, six cases in all. A further program is covered by
// adding its name here, provided its folder and OEM file are named alike.
INSTANTIATE_TEST_SUITE_P(Programs, ShippedDefinitionTest, ::testing::Values("KX5", "QZM"));

}  // namespace
