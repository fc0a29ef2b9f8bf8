#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

TEST(UserFoldersTest, UserDirsTextNamesTheDocumentsFolder) {
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/h/Dokumente"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/h/b"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", ""},
        {"XDG_DOCUMENTS_DIR=$HOME/unquoted\n", ""},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::documentsFolderFromUserDirs(c.text, "/h"), c.folder) << c.text;
}

// As the chooser's location field takes them: "~" is the home folder, any
// other path that is not absolute is refused rather than taken against the
// working folder.
TEST(UserFoldersTest, ATypedPathIsAbsoluteOrRefused) {
    const struct {
        const char* typed;
        const char* home;
        const char* path;
    } cases[] = {
        {"~/rescued", "/home/ann", "/home/ann/rescued"},
        {"~", "/home/ann", "/home/ann"},
        {"~/", "/home/ann/", "/home/ann/"},
        {"~/x", "/", "/x"},
        {"/srv/rescued", "/home/ann", "/srv/rescued"},
        {"/srv/~/x", "", "/srv/~/x"},
        {"rescued", "/home/ann", ""},
        {"./rescued", "/home/ann", ""},
        {"../rescued", "/home/ann", ""},
        {"~ann/rescued", "/home/ann", ""},
        {"~rescued", "/home/ann", ""},
        {"~/rescued", "", ""},
        {"~/rescued", "relative/home", ""},
        {"", "/home/ann", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::absoluteTypedPath(c.typed, c.home), c.path) << c.typed << " in " << c.home;
}

// Named only: asking never makes the folder (it may lie on a medium that is
// being searched).
TEST(UserFoldersTest, DocumentsFolderIsNamedFromUserDirsOrHomeAndNeverMade) {
    ScratchFolder folder;
    const std::string home = folder / "home";
    ScopedEnvironment homeVariable("HOME", home.c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").c_str());
    EXPECT_EQ(Platform::userDocumentsFolder(), home + "/Documents");
    EXPECT_FALSE(std::filesystem::exists(home));

    folder.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(Platform::userDocumentsFolder(), home + "/Papers");
    EXPECT_FALSE(std::filesystem::exists(home + "/Papers"));
    std::filesystem::create_directories(home + "/Papers");
    EXPECT_EQ(Platform::userDocumentsFolder(), home + "/Papers");

    // A file where the folder should be: no documents folder.
    folder.write("home/Blocked", "x");
    folder.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Blocked\"\n");
    EXPECT_EQ(Platform::userDocumentsFolder(), "");
}

// As the toolkit names them: a set value as it is (relative too), an empty or
// unset one below the home folder; nothing is made.
TEST(UserFoldersTest, ChooserStoreFoldersAreTheToolkitsConfigurationDataAndCacheFolders) {
    ScratchFolder folder;
    const std::string home = folder / "home";
    ScopedEnvironment homeVariable("HOME", home.c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").c_str());
    ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
    ScopedEnvironment cache("XDG_CACHE_HOME", "");
    EXPECT_EQ(Platform::chooserStoreFolders(),
              (std::vector<std::string>{folder / "config", "relative/data", home + "/.cache"}));
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Platform::chooserStoreFolders(),
              (std::vector<std::string>{home + "/.config", home + "/.local/share", home + "/.cache"}));
    EXPECT_FALSE(std::filesystem::exists(home));
}

}  // namespace
