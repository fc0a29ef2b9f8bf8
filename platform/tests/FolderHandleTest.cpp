#include "platform/FolderHandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/LastError.h"
#include "platform/WinError.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// In a folder others may write to (mode 1777): what stands at a folder's name
// decides whether it opens; names inside are never followed through a link.
TEST(FolderHandle, OpensOnlyAFolderOfTheCallersOwn) {
    ScratchFolder scratch;
    const std::string shared = scratch / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    const std::string elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, shared + "/link");
    scratch.write("shared/file", "x");
    fs::create_directories(shared + "/foreign");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(0, ::chown((shared + "/foreign").c_str(), 65534, 65534));
    }
    struct Case {
        const char* name;
        bool create, opens;
    } cases[] = {
        {"link", true, false}, {"link/", true, false}, {"link//", false, false}, {"file", true, false}, {"missing", false, false}, {"missing", true, true},
        {"foreign", false, !root},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::FolderHandle folder;
        EXPECT_EQ(c.opens, folder.open(shared + "/" + c.name, c.create));
        EXPECT_EQ(c.opens, folder.isOpen());
        if (!c.opens) {
            // A missing folder is told apart from one that may not be used.
            EXPECT_EQ(std::string(c.name) == "missing" ? Platform::Error::PathNotFound : Platform::Error::AccessDenied,
                      Platform::getLastError());
        }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));

    Platform::FolderHandle folder;
    ASSERT_TRUE(folder.open(shared + "/missing", false));
    fs::create_symlink(elsewhere + "/made", shared + "/missing/taken");
    EXPECT_TRUE(folder.contains("taken"));
    EXPECT_FALSE(folder.contains("free"));
    EXPECT_EQ(-1, folder.createNewFile("taken", false));
    EXPECT_EQ(Platform::Error::AlreadyExists, Platform::getLastError());
    const std::string source = scratch.write("source", "data");
    EXPECT_FALSE(folder.moveInto(source, "taken"));
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(folder.moveInto(source, "moved"));
    EXPECT_EQ("data", ScratchFolder::read(shared + "/missing/moved"));
    EXPECT_TRUE(folder.deleteFile("taken"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
