/*
 * Checks the parsing of kernel releases and os-release text on fixed strings, then asks the object
 * systemInfo() returns about the running test program. The folder test changes environment
 * variables between calls and expects a new answer each time, so localAppDataFolder has to read
 * them on each call.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

TEST(SystemInfoTest, KernelReleasesGiveThreeNumbers) {
    const struct {
        const char* release;
        uint32_t major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"5.15.153.1-microsoft", 5, 15, 153}, {"6.8", 6, 8, 0},
        {"7", 7, 0, 0},              {"", 0, 0, 0},                         {"x.1", 0, 0, 0},
        {"99999999999.2.3", 0xFFFFFFFFu, 2, 3},
    };
    for (const auto& c : cases) {
        Platform::OSVersion version;
        // Starts non-zero to show that a missing part is written as 0: "6.8" must not leave 42
        // here.
        version.buildNumber = 42;
        Platform::parseKernelRelease(c.release, version);
        // A number too big for 32 bits is clamped and parsing goes on: 99999999999.2.3 still gives
        // 2 and 3.
        EXPECT_EQ(c.major, version.majorVersion) << c.release;
        EXPECT_EQ(c.minor, version.minorVersion) << c.release;
        EXPECT_EQ(c.build, version.buildNumber) << c.release;
    }
}

TEST(SystemInfoTest, TheDistributionNameComesFromOsRelease) {
    EXPECT_EQ("Debian GNU/Linux 12 (bookworm)",
              Platform::osReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
    // Without PRETTY_NAME the NAME value serves, stripped of its single quotes and carriage
    // return.
    EXPECT_EQ("Alpine", Platform::osReleaseName("ID=alpine\r\nNAME='Alpine'\r\n"));
    EXPECT_EQ("", Platform::osReleaseName("ID=none\n"));
}

TEST(SystemInfoTest, TheRealObjectKnowsTheProgramAndItsFolders) {
    Platform::SystemInfo& system = Platform::systemInfo();
    std::string path;
    ASSERT_TRUE(system.executablePath(path));
    EXPECT_EQ("platform_tests", std::filesystem::path(path).filename());
    ASSERT_TRUE(system.currentFolder(path));
    EXPECT_EQ(std::filesystem::current_path().string(), path);
    EXPECT_FALSE(system.computerName().empty());
}

TEST(SystemInfoTest, TheDataFolderFollowsXdgAndIsNotMade) {
    ScratchFolder root;
    ScopedEnvironment data("XDG_DATA_HOME", (root / "xdg/").c_str());
    // The trailing slash of the variable is dropped.
    EXPECT_EQ(root / "xdg", Platform::systemInfo().localAppDataFolder());
    EXPECT_FALSE(std::filesystem::exists(root / "xdg"));

    ScopedEnvironment relative("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
    ScopedEnvironment home("HOME", (root / "home").c_str());
    EXPECT_EQ(root / "home/.local/share", Platform::systemInfo().localAppDataFolder());
    EXPECT_FALSE(std::filesystem::exists(root / "home"));
    ::unsetenv("HOME");
    // XDG_DATA_HOME is still relative here, so without HOME no base is left.
    EXPECT_EQ("", Platform::systemInfo().localAppDataFolder());
}

}  // namespace
