/*
 * Checks the controller's settings lookup, its file search, the expansion of path variables and
 * the handling of a damaged settings file. A setting is looked up by key and type: first in the
 * configuration tree, then among the OEM's DefaultConfig values, then the caller's default is
 * returned. The OEM values have to be in place before the controller is made, because it reads the
 * OEM as it starts. The damaged-file test runs several controllers one after another on the same
 * file, since saving happens when a controller ends or when it is asked to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "ControllerFixture.h"
#include "framework/ConfigNode.h"

namespace {

using Application::Controller;

class ControllerSettingsTest : public ControllerFixture {
protected:
    void SetUp() override {
        setOEM("DefaultConfig/Count", Variant(int32_t(7)));
        setOEM("DefaultConfig/Name", Variant("oem"));
        setOEM("DefaultConfig/Scale", Variant(2.5f));
        // Holds text under a key that the tests also read as an integer, to show that the type
        // must match.
        setOEM("DefaultConfig/Wrong", Variant("text, not a number"));
        controller = makeController();
    }
    // Dereferences the configuration, so it may be used only while hasConfiguration() is true.
    ConfigNode& tree() { return *controller->getConfiguration(); }
    std::unique_ptr<Controller> controller;
};

TEST_F(ControllerSettingsTest, SettingsFallBackToTheOEMAndThenToTheCaller) {
    ASSERT_TRUE(controller->hasConfiguration());
    // OEM defaults and caller defaults.
    EXPECT_EQ(7, controller->getConfigInt("Count", -1));
    EXPECT_EQ("oem", controller->getConfigString("Name", "caller"));
    EXPECT_EQ(2.5f, controller->getConfigFloat("Scale", 0.0f));
    EXPECT_EQ(-1, controller->getConfigInt("Wrong", -1)) << "an OEM default of another type does not count";
    EXPECT_EQ(-1, controller->getConfigInt("Missing", -1));
    // The has-queries count OEM defaults too, again by type: Count is found as an integer although
    // the tree does not hold it yet.
    EXPECT_TRUE(controller->hasConfigInt("Count"));
    EXPECT_FALSE(controller->hasConfigInt("Wrong"));
    EXPECT_TRUE(controller->hasConfigString("Wrong"));
    EXPECT_FALSE(controller->hasConfigFloat("Count"));

    // The tree wins when it holds the key with the right type.
    tree().getValue("Count").setInt(3);
    tree().getValue("Name").setString("user");
    tree().getValue("Scale").setFloat(0.5f);
    tree().getValue("Text5").setString("5");
    EXPECT_EQ(3, controller->getConfigInt("Count", -1));
    EXPECT_EQ("user", controller->getConfigString("Name", "caller"));
    EXPECT_EQ(0.5f, controller->getConfigFloat("Scale", 0.0f));
    EXPECT_EQ(-1, controller->getConfigInt("Text5", -1)) << "the text 5 is no integer setting";
    EXPECT_FALSE(controller->hasConfigInt("Text5"));

    // Another type in the tree falls back to the OEM default.
    tree().getValue("Count").setString("3");
    // The text "3" is not converted: the lookup passes over it and gives the OEM's 7, not 3 and
    // not the caller's -1.
    EXPECT_EQ(7, controller->getConfigInt("Count", -1));
    EXPECT_FALSE(tree().hasValue("Missing")) << "reading creates nothing";

    EXPECT_FALSE(tree().hasValue("SelectedDevice"));
    // Reading the selected device differs from the other lookups, as it puts an empty entry into
    // the tree.
    EXPECT_EQ("", controller->getSelectedDevice());
    EXPECT_TRUE(tree().hasValue("SelectedDevice")) << "created empty";
    tree().getValue("SelectedDevice").setString("PD:usb-1");
    EXPECT_EQ("PD:usb-1", controller->getSelectedDevice());
}

TEST_F(ControllerSettingsTest, FilesAndFoldersAreFoundInSearchOrder) {
    const ScratchFolder& f = environment.folder();
    EXPECT_EQ("", controller->findFile("x.txt")) << "no search folder yet";
    // Writing a file below it makes x.txt a folder in "a", so the same name is a folder in the
    // first search path and a file in the next two.
    f.write("a/x.txt/inside", "a folder named x.txt");
    f.write("b/x.txt", "the file");
    f.write("c/x.txt", "a later file");
    controller->addSearchPath(std::string());
    controller->addSearchPath(f / "a");
    // Uses the UTF-16 overload and a trailing slash; the result below still has a single slash
    // before the file name.
    controller->addSearchPath(u"" + Utils::fromUTF8(f / "b/"));
    controller->addSearchPath(f / "c");
    EXPECT_EQ(3u, controller->getSearchPaths().size()) << "an empty folder is ignored";
    // The folder in "a" is passed over because it is no file, and "b" wins over "c" because it was
    // added earlier.
    EXPECT_EQ(f / "b/x.txt", controller->findFile("x.txt"));
    EXPECT_EQ(Utils::fromUTF8(f / "b/x.txt"), controller->findFile(u"x.txt"));
    EXPECT_EQ(f / "a/x.txt", controller->findFolder("x.txt"));
    EXPECT_EQ("", controller->findFile("missing.txt"));
    EXPECT_EQ(u"", controller->findFolder(u"missing"));
}

TEST_F(ControllerSettingsTest, PathVariablesExpand) {
    const std::string exe = controller->getApplicationExecutablePath();
    // Text that names no known variable stays as it is, and names are case-sensitive. In
    // "%FOO%APPROOTPATH%" the first percent sign starts no variable, so "%FOO" is copied, and the
    // second one then opens %APPROOTPATH%. The executable's folder already ends in a slash, so
    // "readme.txt" follows it directly.
    const struct {
        std::string text;
        std::string expanded;
    } cases[] = {
        {"%APPEXEPATH%readme.txt", exe + "readme.txt"},
        {"100%", "100%"},
        {"%", "%"},
        {"%%", "%%"},
        {"%FOO%APPROOTPATH%", "%FOO" + controller->getApplicationRootPath()},
        {"%EXENAME% in %STARTUPPATH%", controller->getExecutableName() + " in " + controller->getStartupPath()},
        {"%EXENAMEPATH%|%USERHOMEPATH%|%USERDATAPATH%|%APPUSERDATAPATH%|%APPRESOURCEPATH%",
         controller->getExecutablePath() + "|" + environment.home() + "|" + environment.data() + "|" +
             controller->getAppUserDataPath() + "|" + controller->getApplicationResourcePath()},
        {"%approotpath%", "%approotpath%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expanded, controller->expandPathVariables(c.text)) << c.text;
}

TEST_F(ControllerSettingsTest, AnExpandedValueIsNotScannedAgain) {
    // Destroyed up front so that two controllers never exist at once: the assignment below would
    // build the new one before deleting the old.
    controller.reset();
    // The folder's own name looks like a variable. A second scan of the result would replace it
    // with the data folder.
    const std::string home = environment.folder() / "%USERDATAPATH%";
    environment.set("HOME", home);
    controller = makeController();
    EXPECT_EQ(home + "/x", controller->expandPathVariables("%USERHOMEPATH%/x"));
}

}  // namespace

namespace {

// Has no SetUp, because the settings file must be damaged before a controller starts.
class DamagedSettingsTest : public ControllerFixture {
protected:
    // Where the settings under HKCU\Software\Maker\Test are stored.
    std::string file() const { return environment.registry().user() + "/Software/Maker/Test.registry"; }
};

}  // namespace

// A damaged settings file is left as it is at start-up (the medium it lies on
// may be one not to write to, which the program knows only later): the run
// starts with the defaults, and the first save keeps the file under another
// name and writes what the user changed; the next run is quiet. A save while
// the settings are held leaves the damaged file as it was.
TEST_F(DamagedSettingsTest, ADamagedFileIsKeptAsideAtTheFirstSaveOnly) {
    {
        // Leaving this scope destroys the controller, which saves Count as 5 and so produces the
        // valid file that is damaged below.
        auto first = makeController();
        first->getConfiguration()->getValue("Count").setInt(5);
    }
    const std::string good = ScratchFolder::read(file());
    const struct {
        const char* what;
        std::function<void(const std::string&)> damage;
        std::string kept;  // what the kept file holds; empty for a FIFO
    } cases[] = {
        {"a stray byte", [&](const std::string& path) { std::ofstream(path, std::ios::binary) << good << 'x'; },
         good + "x"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both kinds of damage build the file anew; mkfifo would fail on a path that exists.
        std::filesystem::remove(file());
        c.damage(file());
        // Reads the type without opening the file, so it works for a FIFO too. Comparing it later
        // shows whether the file was replaced by one of another kind.
        const auto type = std::filesystem::symlink_status(file()).type();
        {
            auto held = makeController();
            ASSERT_TRUE(held->hasConfiguration());
            EXPECT_EQ(file(), held->getDamagedSettingsFound());
            held->getConfiguration()->getValue("Count").setInt(8);
            // Keeps the destructor from saving, so the 8 set above must never reach the disk.
            held->holdConfiguration(true);
        }
        EXPECT_FALSE(std::filesystem::exists(file() + ".damaged")) << "set aside while held";
        ASSERT_EQ(type, std::filesystem::symlink_status(file()).type());
        // Opening a FIFO for reading waits for a writer, so the contents are compared only where
        // some are expected.
        if (!c.kept.empty()) { EXPECT_EQ(c.kept, ScratchFolder::read(file())); }
        {
            auto controller = makeController();
            ASSERT_TRUE(controller->hasConfiguration());
            EXPECT_EQ(file(), controller->getDamagedSettingsFound());
            EXPECT_EQ("", controller->getDamagedSettingsKeptAs()) << "nothing set aside at start-up";
            EXPECT_EQ(type, std::filesystem::symlink_status(file()).type());
            EXPECT_FALSE(std::filesystem::exists(file() + ".damaged"));
            // Neither the 5 from before the damage nor the 8 that was held back shows up.
            EXPECT_EQ(-1, controller->getConfigInt("Count", -1)) << "the defaults";
            controller->getConfiguration()->getValue("Count").setInt(9);
            EXPECT_TRUE(controller->saveConfiguration());
            const std::string keptAs = controller->getDamagedSettingsKeptAs();
            EXPECT_EQ(file() + ".damaged", keptAs);
            if (!c.kept.empty()) { EXPECT_EQ(c.kept, ScratchFolder::read(keptAs)); }
            EXPECT_TRUE(logged(*controller, "The damaged settings of HKCU\\Software\\Maker\\Test were kept as " + keptAs));
        }
        auto next = makeController();
        EXPECT_EQ("", next->getDamagedSettingsFound()) << "told once";
        EXPECT_EQ(9, next->getConfigInt("Count", -1)) << "the change was saved";
        // The controller ends before the kept file is removed. If that file stayed, the next case
        // would fail its check that nothing is set aside while held.
        next.reset();
        std::filesystem::remove(file() + ".damaged");
    }
}
