// Where the card program is found: beside the recovery program, in the
// build's layout, or on the search path; only an executable file counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "recovery-ui/CompanionLauncher.h"
#include "testsupport/ScratchFolder.h"

namespace {

std::string program(const ScratchFolder& folder, const std::string& relative, bool executable = true) {
    const std::string path = folder.write(relative, "#!/bin/sh\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
}

TEST(CompanionLocateTest, BesideInTheBuildLayoutOrOnThePath) {
    using KXUI::CompanionLauncher;
    ScratchFolder root;
    const std::string apps = root / "build/apps";
    program(root, "build/apps/KX5/KX5");
    // Nothing yet.
    EXPECT_EQ(CompanionLauncher::locate("QZM", apps + "/KX5/", ""), "");
    // The build's layout: a folder of its own beside ours.
    const std::string built = program(root, "build/apps/QZM/QZM");
    EXPECT_EQ(CompanionLauncher::locate("QZM", apps + "/KX5/", ""), built);
    EXPECT_EQ(CompanionLauncher::locate("QZM", apps + "/KX5", ""), built) << "without the trailing separator";
    // Installed side by side: beside us comes first.
    const std::string beside = program(root, "build/apps/KX5/QZM");
    EXPECT_EQ(CompanionLauncher::locate("QZM", apps + "/KX5/", ""), beside);
    // On the search path only.
    const std::string installed = program(root, "usr/bin/QZM");
    EXPECT_EQ(CompanionLauncher::locate("QZM", root / "elsewhere/", "/nonexistent:" + root / "usr/bin"), installed);
    // A file that cannot be run, a folder, or no name: none.
    program(root, "opt/QZM", false);
    EXPECT_EQ(CompanionLauncher::locate("QZM", root / "elsewhere/", root / "opt"), "");
    std::filesystem::create_directories(root / "dir/QZM");
    EXPECT_EQ(CompanionLauncher::locate("QZM", root / "elsewhere/", root / "dir"), "");
    EXPECT_EQ(CompanionLauncher::locate("", apps + "/KX5/", ""), "");
}

}  // namespace
