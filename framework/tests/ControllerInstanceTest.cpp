/*
 * Checks what a controller does towards other runs of the same program: the single-instance guard,
 * the saved configuration, the debug log and the system report at start. Where a second instance
 * is needed, a separate probe program is run as a child process on the same OEM file and base
 * folder, and its exit code and output tell how far it got. Settings must be made with setOEM
 * before the files are written, since both the controller and the probe read the written
 * definition.
 */
#include <gtest/gtest.h>

#include "ControllerFixture.h"
#include "FakeSystemInfo.h"
#include "framework/ConfigNode.h"
#include "../probe/SecondaryListener.h"
#include "framework/ProcessRunner.h"
#include "framework/SystemReport.h"

namespace {

using Application::Controller;

struct ProbeRun {
    uint32_t exitCode = 0;
    std::vector<std::string> output;  // standard output, line by line (nothing of the log's)
};

// Adds the child process to the controller fixture. runProbe does not write the program's files,
// so makeController or writeFiles must have run first.
class ControllerInstanceTest : public ControllerFixture {
public:
    // The test program on the controller, with this test's OEM and environment.
    ProbeRun runProbe(const std::vector<std::string>& commands) {
        ProcessRunner runner;
        runner.setProgram(KX_CONTROLLER_PROBE);
        runner.addArgument("Test.OEM");
        runner.addArgument(base() + "/");
        for (const std::string& command : commands) runner.addArgument(command);
        ProbeRun run;
        EXPECT_TRUE(runner.start());
        EXPECT_TRUE(runner.waitFor(30000));
        run.exitCode = runner.getExitCode();
        // Reads the output after the process has ended, so the loop stops once the collected lines
        // are used up.
        for (std::string line; runner.readStdoutLine(line);) run.output.push_back(line);
        return run;
    }
};

TEST_F(ControllerInstanceTest, ASecondInstanceSignalsTheFirstAndExitsWithZero) {
    setOEM("Settings/SingleInstanceID", Variant("Maker Test"));
    auto controller = makeController();
    controller->start();
    SecondaryListener listener;
    controller->pollSingleInstance();
    // Polling without a second instance must not report one.
    EXPECT_EQ(0, listener.signals);

    const ProbeRun second = runProbe({"start"});
    EXPECT_EQ(0u, second.exitCode);
    // gtest evaluates the message only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(second.output.empty()) << "it never got past start: " << second.output.front();
    controller->pollSingleInstance();
    EXPECT_EQ(1, listener.signals);
    EXPECT_TRUE(logged(*controller, "Signal from secondary instance"));
    controller->pollSingleInstance();
    EXPECT_EQ(1, listener.signals) << "once per signal";
    // Destroying the controller would not give up the identifier, as the guard test below shows,
    // so it is released explicitly.
    controller->releaseSingleInstance();
}

TEST_F(ControllerInstanceTest, WithoutAnIdentifierInstancesRunSideBySide) {
    auto controller = makeController();
    controller->start();
    EXPECT_FALSE(logged(*controller, "SingleInstanceID"));
    const ProbeRun second = runProbe({"start"});
    EXPECT_EQ(0u, second.exitCode);
    // The probe prints "started" once it is past start. The missing line is what marks a refused
    // instance in the other tests, where the exit code is zero as well.
    EXPECT_EQ(std::vector<std::string>{"started"}, second.output);
}

// Opts out of the guard through the virtual hook, so its start succeeds while the identifier is
// taken.
class UnguardedController : public Controller {
public:
    using Controller::Controller;
    bool isSingleInstanceEnabled() override { return false; }
};

TEST_F(ControllerInstanceTest, TheGuardOutlivesItsControllerUnlessAControllerOptsOut) {
    setOEM("Settings/SingleInstanceID", Variant("Maker Test"));
    auto first = makeController();
    first->start();
    first.reset();  // the identifier stays taken until the process ends
    // No output means the probe stopped within start, although the controller that took the
    // identifier is already destroyed.
    EXPECT_EQ(0u, runProbe({"start"}).output.size());

    UnguardedController unguarded("Test.OEM", base() + "/");
    unguarded.start();
    EXPECT_TRUE(unguarded.isStarted());
}

TEST_F(ControllerInstanceTest, TheConfigurationIsSavedAtShutdownAndLoadedByTheNextRun) {
    // Writes the files without making a controller here, so the two probe runs alone read and save
    // the configuration. The first prints the value before setting it; the second can only know it
    // from what the first one saved.
    writeFiles();
    EXPECT_EQ(std::vector<std::string>{"SaveDir=<none>"}, runProbe({"get:SaveDir", "set:SaveDir=/media/out"}).output);
    EXPECT_EQ(std::vector<std::string>{"SaveDir=/media/out"}, runProbe({"get:SaveDir"}).output);
}

TEST_F(ControllerInstanceTest, ASecondInstanceLeavesTheFirstOnesDebugLogAlone) {
    setOEM("Settings/SingleInstanceID", Variant("Maker Test"));
    setOEM("Settings/DebugLogDefault", Variant(true));
    const std::string path = environment.home() + "/debug.log";
    auto controller = makeController();
    EXPECT_FALSE(std::filesystem::exists(path)) << "waits for the single-instance check";
    controller->start();
    ASSERT_TRUE(std::filesystem::exists(path));
    const std::string before = ScratchFolder::read(path);
    // This line dates from before start, when the file did not exist yet, so the earlier messages
    // were kept and written once the file was opened.
    EXPECT_NE(std::string::npos, before.find("Using OEM ")) << "still the whole run";
    EXPECT_EQ(0u, runProbe({"start"}).exitCode);
    // rfind with position 0 tests for a prefix, so lines added later are allowed but a truncated
    // or rewritten file is not.
    EXPECT_EQ(0u, ScratchFolder::read(path).rfind(before, 0)) << "the first lines are still there";
    controller->releaseSingleInstance();
}

TEST_F(ControllerInstanceTest, TheSystemReportListsVersionsSystemAndFolders) {
    FakeSystemInfo system;
    // The fields appear in the report in this order: version 6.1 build 7, the system's name,
    // service pack 1.2, product type 2 and the suite mask 0x0310, which is 784.
    system.os = {6, 1, 7, "Debian GNU/Linux 12 (bookworm)", 1, 2, 2, 0x0310};
    setOEM("Settings/SingleInstanceID", Variant("Maker Test"));
    auto controller = makeController();
    LogRecorder recorder;
    // Attached after construction and detached right after start, so that the list holds the
    // report and not the messages of the controller's set-up.
    controller->getLogQueue().attach(&recorder);
    controller->start();
    controller->getLogQueue().detach(&recorder);
    const Controller& c = *controller;
    // Paths that depend on where the tests run are taken from the controller. For those lines only
    // the wording and the position are checked, not the path itself.
    const std::vector<std::string> expected = {
        "AVF 5.2.0.0 AVS 5.2",
        "OS: MajorVersion 6 MinorVersion 1 Build 7",
        "OS: CSDVersion Debian GNU/Linux 12 (bookworm)",
        "OS: SPMajor 1 SPMinor 2",
        "OS: ProductType 2 DOMAIN_CONTROLLER",
        "OS: SuiteMask 784 - PERSONAL SINGLEUSERTS TERMINAL",
        "DebugBasePath '" + base() + "/'",
        "ApplicationRootPath '" + c.getApplicationRootPath() + "'",
        "ApplicationResourcePath '" + c.getApplicationResourcePath() + "'",
        "ApplicationExecutablePath '" + c.getApplicationExecutablePath() + "'",
        "UserDataPath '" + environment.data() + "'",
        "AppUserDataPath '" + environment.data() + "/Maker/Test'",
        "UserHomePath '" + environment.home() + "'",
        "ExecutableName 'framework_tests' - '" + c.getExecutablePath() + "'",
        "StartupPath '" + c.getStartupPath() + "'",
        "SingleInstanceID 'Maker Test'",
        "RegistryPath HKCU\\Software\\Maker\\Test",
    };
    // Compares the whole list, so a new, missing or moved report line fails the test.
    EXPECT_EQ(expected, recorder.texts());
    controller->releaseSingleInstance();
}

// An unknown product type prints its number and a blank with no name. Suite bits without a name
// are collected in one hexadecimal rest at the end: 0x0801 gives SMALLBUSINESS for its lowest bit
// and leaves 0x0800, and a full mask leaves 0x1808.
TEST(SystemReportTest, ProductTypesAndSuiteMasksPrintWithTheirNames) {
    EXPECT_EQ("2 DOMAIN_CONTROLLER", Application::formatProductType(2));
    EXPECT_EQ("1 NT_WORKSTATION", Application::formatProductType(1));
    EXPECT_EQ("3 NT_SERVER", Application::formatProductType(3));
    EXPECT_EQ("0 ", Application::formatProductType(0));
    EXPECT_EQ("784 - PERSONAL SINGLEUSERTS TERMINAL", Application::formatSuiteMask(0x0310));
    EXPECT_EQ("2049 - SMALLBUSINESS 0x0800", Application::formatSuiteMask(0x0801));
    EXPECT_EQ("0 - ", Application::formatSuiteMask(0));
    EXPECT_EQ("65535 - BACKOFFICE BLADE COMPUTE_SERVER DATACENTER ENTERPRISE EMBEDDEDNT PERSONAL SINGLEUSERTS "
              "SMALLBUSINESS SMALLBUSINESS_RESTRICTED STORAGE_SERVER TERMINAL WH_SERVER 0x1808",
              Application::formatSuiteMask(0xFFFF));
}

}  // namespace
