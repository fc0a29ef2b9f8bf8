/*
 * Checks what a controller does while it is constructed and what it leaves behind when it ends.
 * Construction works out the folders, loads the OEM, then the translations, then settles the home
 * and application data paths; a failure in one of these steps ends the process with code 1 and a
 * message. Later tests look at the settings file, which appears on saving and not at start-up, and
 * at the debug log, which receives the run's earlier lines when it is opened. The tests arrange
 * files, environment and OEM values first and make the controller last, because it reads them as
 * it is built.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "ControllerFixture.h"
#include "FakeSystemInfo.h"
#include "framework/ConfigNode.h"
#include "framework/ControllerEventHandler.h"
#include "framework/LogDispatcherFILE.h"
#include "framework/ProductVersion.h"
#include "framework/Translation.h"
#include "framework/TranslationManager.h"
#include "testsupport/ScopedEnvironment.h"

namespace {

using Application::Controller;

// Has no SetUp that makes a controller, since each test must first arrange what the start-up will
// find.
class ControllerStartupTest : public ControllerFixture {};

// Exposes the construction steps.
class StepController : public Controller {
public:
    using Controller::Controller;
    using Controller::findOEMFile;
};

// Gives an empty list when the file can't be opened. A last line without a line break is included.
std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ControllerStartupTest, ComesUpWithItsFoldersVersionsAndTranslations) {
    FakeSystemInfo system;
    auto controller = makeController();
    ASSERT_TRUE(Controller::hasController());
    EXPECT_EQ(controller.get(), Controller::getController());
    // Construction alone does not start the controller; start() is a separate step further down.
    EXPECT_FALSE(controller->isStarted());

    std::string executable(4096, '\0');
    // readlink adds no terminator and returns the number of bytes written, so the buffer is cut to
    // exactly the path.
    executable.resize(static_cast<size_t>(::readlink("/proc/self/exe", executable.data(), executable.size())));
    EXPECT_EQ(std::filesystem::path(executable).parent_path().string() + "/", controller->getApplicationExecutablePath());
    // The tests lie in one folder, so the executable, root and resource paths are the same here.
    EXPECT_EQ(controller->getApplicationExecutablePath(), controller->getApplicationRootPath());
    EXPECT_EQ(controller->getApplicationExecutablePath(), controller->getApplicationResourcePath());
    EXPECT_EQ("framework_tests", controller->getExecutableName());
    EXPECT_EQ(executable, controller->getExecutablePath());
    EXPECT_EQ(std::filesystem::current_path().string() + "/", controller->getStartupPath());
    // Home and data paths have no slash at the end, while the program folders above do. Code that
    // appends a name has to respect the difference.
    EXPECT_EQ(environment.home(), controller->getUserHomePath());
    EXPECT_EQ(environment.data(), controller->getUserDataPath());
    EXPECT_EQ(environment.data() + "/Maker/Test", controller->getAppUserDataPath());
    // The folders may lie on a medium that must not be written: none is made
    // at start-up, a missing home neither.
    EXPECT_FALSE(std::filesystem::exists(controller->getAppUserDataPath())) << "made at start-up";

    // The short version takes the first two of the four numbers, the long one all four.
    EXPECT_EQ("5.2", controller->getShortVersion());
    EXPECT_EQ("5.2.0.0", controller->getLongVersion());
    const Translation::Variables& globals = controller->getTranslationManager()->getGlobalVariables();
    EXPECT_EQ("TESTPC", globals.get("ComputerName"));
    EXPECT_EQ("Release", globals.get("ApplicationBuildMode"));
    EXPECT_EQ(u"Hello", controller->translate("Hello", Translation::Variables()));
    EXPECT_EQ("5.2 5.2.0.0", controller->getString("Version"));

    const std::vector<std::string> lines = history(*controller);
    ASSERT_FALSE(lines.empty());
    // Lines logged during construction can still be read afterwards, so the choice of OEM can be
    // checked although no recorder was attached at the time.
    EXPECT_EQ("Using OEM " + base() + "/Test.OEM", lines.front()) << "the OEM is the first thing the run logs";

    controller->start();
    EXPECT_TRUE(controller->isStarted());
    controller.reset();
    EXPECT_FALSE(Controller::hasController());
}

// The first failing step ends the run; each row also shows that the steps
// before it passed, which fixes their order.
TEST_F(ControllerStartupTest, FatalStartUpErrorsExitWithCodeOne) {
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement, instead of continuing from a fork that may hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        // Runs after the complete set of files is written and changes just what the row is about.
        // The fake system is not handed to the controller; it takes effect by existing while the
        // controller is built.
        std::function<void(ControllerStartupTest&, FakeSystemInfo&)> arrange;
        // A regular expression matched against the child's error output, hence the escaped dots
        // and the open part for the scratch folder.
        const char* message;
    } cases[] = {
        {"no executable path",
         [](ControllerStartupTest&, FakeSystemInfo& system) { system.failExecutable = true; },
         "Could not read system information"},
        {"no current folder",
         [](ControllerStartupTest&, FakeSystemInfo& system) { system.failCurrentFolder = true; },
         "Could not read system information"},
        {"no OEM, no translations, no home",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // Three things are wrong at once, yet the message names the OEM, so the OEM is loaded
             // before the texts and the home path.
             std::filesystem::remove(t.base() + "/Test.OEM");
             std::filesystem::remove_all(t.base() + "/lng");
             ::unsetenv("HOME");
         },
         "Could not load the program's definition: /.*/Test\\.OEM: not found"},
        {"damaged OEM",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             std::filesystem::resize_file(t.base() + "/Test.OEM", 20);
         },
         "Could not load the program's definition: /.*/Test\\.OEM: damaged or cut short"},
        {"empty OEM",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // An empty file counts as damaged, not as absent.
             std::filesystem::resize_file(t.base() + "/Test.OEM", 0);
         },
         "Could not load the program's definition: /.*/Test\\.OEM: damaged or cut short"},
        {"a folder named as the OEM",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // The file has to go first, because a folder can't be created under a name that is
             // taken.
             std::filesystem::remove(t.base() + "/Test.OEM");
             std::filesystem::create_directory(t.base() + "/Test.OEM");
         },
         "Could not load the program's definition: /.*/Test\\.OEM: a folder, not a file"},
        {"no translations, no home",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // With texts and home both gone, the texts are reported, so they are loaded before
             // the home path is determined.
             std::filesystem::remove_all(t.base() + "/lng");
             ::unsetenv("HOME");
         },
         "Could not load the program's texts: /.*/lng: not found"},
        {"damaged texts",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // Cuts the XML in the middle; the message gives the line where parsing failed.
             std::filesystem::resize_file(t.base() + "/lng/en.lng", 100);
         },
         "Could not load the program's texts: /.*/lng/en\\.lng: damaged \\(no valid XML at line [0-9]+\\)"},
        {"a text of 50 MB",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // 50 << 20 is 52,428,800 bytes, above the file limit of 16,777,216. The text also
             // exceeds the limit for a single string, but the message is about the file, so the
             // size of the file is checked first.
             t.strings.push_back({"Huge", std::string(50u << 20, 'x')});
             t.writeTranslations(t.base() + "/lng");
         },
         "Could not load the program's texts: /.*/lng/en\\.lng: larger than 16 MiB"},
        {"a text over the limit",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // One byte more than allowed, 65,537 against 65,536, in a file that stays far below
             // 16 MiB.
             t.strings.push_back({"Long", std::string(::Translation::Translation::kMaxTextLength + 1, 'x')});
             t.writeTranslations(t.base() + "/lng");
         },
         "Could not load the program's texts: /.*/lng/en\\.lng: String Long is longer than 65536 bytes"},
        {"no preferred language",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             t.setOEM("Settings/Translation/LanguagePreference", Variant("xx"));
             // The OEM was already written before this row's change, so it must be written again
             // to take effect.
             t.writeOEM(t.base());
         },
         "Could not load the program's texts: /.*/lng: no translation for the language preference xx"},
        {"no home",
         [](ControllerStartupTest&, FakeSystemInfo&) { ::unsetenv("HOME"); },
         "Could not determine user home path"},
        {"no AppDataPath in the OEM",
         [](ControllerStartupTest& t, FakeSystemInfo&) {
             // The home path is present here, so this row gets past the step that failed in the
             // row before.
             t.removeOEM("Settings/AppDataPath");
             t.writeOEM(t.base());
         },
         "Could not determine local app data path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process, so a changed environment doesn't carry over to the
        // next row. Leaving through exit skips the destructors of local objects and of the
        // fixture, which is why the removal of the folders is arranged first.
        EXPECT_EXIT(
            {
                removeFoldersAtExit();
                FakeSystemInfo system;
                writeFiles();
                c.arrange(*this, system);
                Controller controller("Test.OEM", base() + "/");
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(ControllerStartupTest, AReportedFatalErrorArrivesAsUTF8) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto controller = makeController();
    // The comma joins both calls into one statement for the child. The character U+00E4 must come
    // out as the two bytes C3 A4.
    EXPECT_EXIT((removeFoldersAtExit(), controller->reportFatalError(u"Fehler \u00e4", "Id", Translation::Variables())),
                ::testing::ExitedWithCode(1), "Fehler \xC3\xA4");
}

TEST_F(ControllerStartupTest, ADamagedOEMGivesWayToTheNextCandidate) {
    writeFiles();
    const std::string current = environment.folder() / "current";
    std::filesystem::create_directories(current);
    // Keeps the first 30 bytes of a valid OEM, so this candidate is found but can't be read.
    environment.folder().write("current/Test.OEM", ScratchFolder::read(base() + "/Test.OEM").substr(0, 30));
    // Makes this folder the current one before the controller is built. It is searched before the
    // base folder passed as the second argument, so the damaged OEM is met first.
    CurrentFolder inside(current);
    StepController controller("Test.OEM", base() + "/");
    EXPECT_TRUE(logged(controller, "OEM " + current + "/Test.OEM could not be read"));
    EXPECT_TRUE(logged(controller, "Using OEM " + base() + "/Test.OEM"));

    // Now no usable candidate is left. Called on its own, the search returns null and logs what it
    // tried; it does not end the process as a failed construction does.
    std::filesystem::remove(base() + "/Test.OEM");
    LogRecorder recorder;
    controller.getLogQueue().attach(&recorder);
    EXPECT_EQ(nullptr, controller.findOEMFile());
    // The controller was declared before the recorder and outlives it, so the queue must let go of
    // the recorder before this scope ends.
    controller.getLogQueue().detach(&recorder);
    const std::vector<std::string> lines = recorder.texts();
    const std::string exeFolder = controller.getApplicationExecutablePath();
    // The unreadable file is reported first, followed by the places in search order, where it is
    // listed once more. Two candidates come to the executable's folder in this set-up, and the
    // repetition is not dropped.
    const std::vector<std::string> expected = {
        "OEM " + current + "/Test.OEM could not be read",
        "OEM not found as " + exeFolder + "Test.OEM",
        "OEM not found as " + exeFolder + "Test.OEM",
        "OEM not found as " + current + "/Test.OEM",
        "OEM not found as " + base() + "/Test.OEM",
    };
    EXPECT_EQ(expected, lines);
}

TEST_F(ControllerStartupTest, WithoutARegistryPathItRunsWithoutConfiguration) {
    removeOEM("Settings/RegistryPath");
    // Turns the debug log on by default, to show that the switch alone opens no file when there is
    // no tree.
    setOEM("Settings/DebugLogDefault", Variant(true));
    setOEM("DefaultConfig/Answer", Variant(int32_t(42)));
    auto controller = makeController();
    EXPECT_FALSE(controller->hasConfiguration());
    EXPECT_TRUE(logged(*controller, "OEM doesn't contain Settings/RegistryPath"));
    EXPECT_TRUE(controller->isDebugLogEnabled());
    EXPECT_FALSE(std::filesystem::exists(environment.home() + "/debug.log")) << "no tree, no debug-log file";
    EXPECT_EQ(nullptr, controller->getDebugLogSink());

    // Accessors work and create nothing.
    EXPECT_EQ("", controller->getSelectedDevice());
    // The OEM default still answers without a tree, so the result is 42 and not the caller's 7.
    EXPECT_EQ(42, controller->getConfigInt("Answer", 7));
    // Without a tree the has-query says no even though the getter above finds a value, so the one
    // can't stand in for the other.
    EXPECT_FALSE(controller->hasConfigInt("Answer"));
    controller->setDebugLogEnabled(true);
    controller->setDebugLogFile(environment.home() + "/other.log");
    EXPECT_FALSE(controller->hasConfiguration());
    EXPECT_FALSE(std::filesystem::exists(environment.home() + "/other.log"));

    // Registers itself on construction. It is made after the controller, so the load during
    // start-up isn't counted and the single call below gives exactly 1.
    struct Listener : Application::ControllerEventHandler {
        void onOEMLoaded() override {}
        void onTranslationChanged() override {}
        void onConfigurationLoaded() override { ++loaded; }
        void onText(const std::string&) override {}
        int loaded = 0;
    } listener;
    controller->loadConfiguration();
    EXPECT_EQ(1, listener.loaded) << "told also when there is no tree";
    controller.reset();
    EXPECT_FALSE(std::filesystem::exists(environment.registry().user() + "/Software/Maker/Test.registry"));
}

// Without a settings file yet, start-up makes none (the medium the file would
// lie on may be one that must not be written, which a program learns only
// later): the settings start empty in memory, and the end writes them, unless
// they are held there.
TEST_F(ControllerStartupTest, WithoutASettingsFileNoneIsMadeBeforeTheSettingsAreSaved) {
    const std::string file = environment.registry().user() + "/Software/Maker/Test.registry";
    // The order matters: a saving run first would leave the parent folder behind and break the
    // check for it in the next round. The saving run also leaves the file that is read back after
    // the loop.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "saved");
        std::filesystem::remove(file);
        auto controller = makeController();
        ASSERT_TRUE(controller->hasConfiguration());
        EXPECT_FALSE(std::filesystem::exists(file)) << "made at start-up";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()));
        controller->getConfiguration()->getValue("Answer").setInt(42);
        controller->holdConfiguration(held);
        // Destroying the controller is what saves the settings, unless they are held.
        controller.reset();
        EXPECT_EQ(std::filesystem::exists(file), !held);
    }
    // Read back at the next start.
    auto controller = makeController();
    EXPECT_EQ(42, controller->getConfigInt("Answer", 7));
}

TEST_F(ControllerStartupTest, TheDebugLogHoldsTheWholeRunFromItsFirstLine) {
    setOEM("Settings/DebugLogDefault", Variant(true));
    // A bare file name, which is placed in the user's home folder.
    setOEM("Settings/DefaultDebugLogFileName", Variant("trace.log"));
    const std::string path = environment.home() + "/trace.log";
    auto controller = makeController();
    ASSERT_NE(nullptr, controller->getDebugLogSink());
    EXPECT_EQ(path, controller->getDebugLogFile());
    controller->start();
    // Copied while the controller lives. The shutdown may log more, so the file can have more
    // lines than this list but not fewer.
    const std::vector<std::string> runLog = history(*controller);
    controller.reset();

    const std::vector<std::string> lines = fileLines(path);
    ASSERT_GE(lines.size(), runLog.size());
    for (size_t i = 0; i < runLog.size(); ++i) {
        const std::string& line = lines[i];
        // Lines in the file may carry something in front of the text, so only their ends are
        // compared. With a line of 30 characters and a text of 10, the comparison starts at 20; a
        // line shorter than the text is taken whole and simply doesn't match.
        EXPECT_EQ(runLog[i], line.substr(line.size() - std::min(line.size(), runLog[i].size()))) << i;
    }
    EXPECT_NE(std::string::npos, lines.front().find("Using OEM ")) << "the first line of the run";
}

TEST_F(ControllerStartupTest, SwitchingTheDebugLogMovesOrDropsTheFile) {
    auto controller = makeController();
    EXPECT_FALSE(controller->isDebugLogEnabled());
    EXPECT_EQ(environment.home() + "/debug.log", controller->getDebugLogFile());
    const std::string first = environment.home() + "/first.log";
    const std::string second = environment.home() + "/second.log";
    controller->setDebugLogFile(first);
    // Naming a file while the log is off stores the path and creates nothing.
    EXPECT_FALSE(std::filesystem::exists(first));
    controller->setDebugLogEnabled(true);
    ASSERT_NE(nullptr, controller->getDebugLogSink());
    EXPECT_EQ(first, controller->getDebugLogSink()->getPath());
    // Kept only to compare identity: a reopened log would show as another object.
    const auto* sink = controller->getDebugLogSink();
    controller->applyDebugLog();
    EXPECT_EQ(sink, controller->getDebugLogSink()) << "the same path keeps its sink";
    controller->setDebugLogFile(second);
    EXPECT_EQ(second, controller->getDebugLogSink()->getPath());
    // The new file gets the run's earlier lines too, although the first file had already received
    // them.
    EXPECT_NE(std::string::npos, ScratchFolder::read(second).find("Using OEM ")) << "replayed from the start";
    controller->setDebugLogEnabled(false);
    EXPECT_EQ(nullptr, controller->getDebugLogSink());
    // The caller's default is 1, so the 0 can't come from the fallback and must have been stored.
    EXPECT_EQ(0, controller->getConfigInt("DebugLog", 1)) << "stored as the integer 0";
}

TEST_F(ControllerStartupTest, VersionsComeFromTheVersionSource) {
    // Plain static functions, as the source is set as a function. Returning true supplies the four
    // numbers; returning false leaves the version at zeros.
    struct Source {
        static bool fixed(Application::ProductVersion& version) {
            version = Application::ProductVersion{{5, 2, 0, 118}};
            return true;
        }
        static bool none(Application::ProductVersion&) { return false; }
    };
    const struct {
        Application::ProductVersionSource source;
        const char* text;
    } cases[] = {{&Source::fixed, "5.2 5.2.0.118"}, {&Source::none, "0.0 0.0.0.0"}};
    for (const auto& c : cases) {
        // The source is shared by the whole process, so it is set before the controller is made
        // and put back after each row. The check in between doesn't stop the test when it fails,
        // so the restoring is still reached.
        const auto previous = Application::setProductVersionSource(c.source);
        auto controller = makeController();
        EXPECT_EQ(c.text, controller->getString("Version"));
        controller.reset();
        Application::setProductVersionSource(previous);
    }
}

}  // namespace
