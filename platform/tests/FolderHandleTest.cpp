#include "platform/FolderHandle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The whole path counts, not only its last name: another user's link in a
// shared folder is never walked through, whether "." or ".." hide it at the
// end or it sits further up, and whatever the system's own rule for such
// links is set to. Links of the caller's own, and "." or ".." inside a tree
// of the caller's own still lead on; the shared folder's owner's link only
// when that owner is root (see the next test).
TEST(FolderHandle, WalksNoOtherUsersLinkInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
    ScratchFolder scratch;
    const std::string shared = scratch / "shared";
    const std::string target = scratch / "private";
    fs::create_directories(shared);
    fs::create_directories(target);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(target.c_str(), 0700));
    fs::create_directory_symlink(target, shared + "/theirs");
    ASSERT_EQ(0, ::lchown((shared + "/theirs").c_str(), 65534, 65534));
    fs::create_directory_symlink(target, shared + "/mine");
    // A shared folder of another user, holding that user's link.
    const std::string hosted = scratch / "hosted";
    fs::create_directories(hosted);
    ASSERT_EQ(0, ::chmod(hosted.c_str(), 01777));
    ASSERT_EQ(0, ::chown(hosted.c_str(), 65534, 65534));
    fs::create_directory_symlink(target, hosted + "/owners");
    ASSERT_EQ(0, ::lchown((hosted + "/owners").c_str(), 65534, 65534));
    // A tree of the caller's own, with relative links in it.
    fs::create_directories(scratch / "own/a/b");
    fs::create_directory_symlink("a", scratch / "own/to-a");
    fs::create_directory_symlink("../shared", scratch / "own/to-shared");
    using Refusal = Platform::FolderHandle::Refusal;
    struct Case {
        std::string path;
        bool create;
        Refusal refusal;  // none: opens
        std::string refusedAt;
    } cases[] = {
        {shared + "/theirs/.", false, Refusal::link, shared + "/theirs"},
        {shared + "/theirs/./", true, Refusal::link, shared + "/theirs"},
        {shared + "/theirs/out", true, Refusal::othersLink, shared + "/theirs"},
        {shared + "/theirs/out/", true, Refusal::othersLink, shared + "/theirs"},
        {shared + "/theirs/..", false, Refusal::none, ""},  // the shared folder itself
        {shared + "/gone/../theirs/out", true, Refusal::othersLink, shared + "/theirs"},
        {scratch / "own/to-shared/theirs/out", true, Refusal::othersLink, scratch / "own/to-shared/theirs"},
        {shared + "/mine/out", true, Refusal::none, ""},
        {hosted + "/owners/out2", true, Refusal::othersWay, hosted + "/owners"},
        {scratch / "own/to-a/b", false, Refusal::none, ""},
        {scratch / "own/to-a/new", true, Refusal::none, ""},
        {scratch / "own/a/b/..", false, Refusal::none, ""},
        {scratch / "own/a/./b/.", false, Refusal::none, ""},
        {scratch / "own/to-a", false, Refusal::link, scratch / "own/to-a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Platform::FolderHandle folder;
        EXPECT_EQ(c.refusal == Refusal::none, folder.open(c.path, c.create));
        EXPECT_EQ(c.refusal, folder.refusal());
        if (c.refusal != Refusal::none) {
            EXPECT_EQ(Platform::Error::AccessDenied, Platform::getLastError());
            EXPECT_EQ(c.refusedAt, folder.refusedAt());
        }
    }
    // Folders made along a path: only where the walk may go.
    for (const std::string& path : {shared + "/theirs", shared + "/theirs/./made/deeper"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Platform::makeFolders(path));
        EXPECT_EQ(Platform::Error::AccessDenied, Platform::getLastError());
    }
    EXPECT_TRUE(Platform::makeFolders(scratch / "own/to-a/made/../made/deeper"));
    EXPECT_TRUE(fs::is_directory(scratch / "own/a/made/deeper"));
    EXPECT_TRUE(Platform::makeFolders(shared + "/mine/out"));

    EXPECT_EQ((std::vector<std::string>{"out"}), [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }()) << "only the caller's links lead in";
    EXPECT_TRUE(fs::is_directory(scratch / "own/a/new"));

    // Relative paths walk from the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(scratch / "own/a");
    Platform::FolderHandle up, through;
    EXPECT_TRUE(up.open("b/../../to-a/b", false));
    EXPECT_FALSE(through.open("../to-shared/theirs/out", true));
    EXPECT_EQ("../to-shared/theirs", through.refusedAt());
    fs::current_path(before);
}

// Runs `command` as the user nobody (65534); true when it succeeds.
bool asNobody(const std::string& command) {
    return std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups " + command).c_str()) == 0;
}

// Walking one name at a time, the walk never passes from a folder or link of
// a user other than root (or the caller) into one of a different user: a
// user's link or folder cannot lead root into a folder of root's own. Root's
// own links and a user's links to that user's own folders lead on, as does
// a folder of the caller's own met without a link, and a caller who is that
// user may follow its own links anywhere.
TEST(FolderHandle, NeverPassesFromAnotherUsersFolderOrLinkIntoADifferentUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ScratchFolder scratch;
    ASSERT_EQ(0, ::chmod(scratch.path().c_str(), 0755));
    const std::string shared = scratch / "shared";  // root's, mode 1777
    const std::string rootOnly = scratch / "root-only";
    fs::create_directories(shared);
    fs::create_directories(rootOnly);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(rootOnly.c_str(), 0700));
    const std::string theirs = shared + "/d";  // another user's 0755 folder
    ASSERT_TRUE(asNobody("mkdir -m 0755 " + theirs + " " + theirs + "/own"));
    ASSERT_TRUE(asNobody("ln -s " + rootOnly + " " + theirs + "/link"));
    ASSERT_TRUE(asNobody("ln -s " + theirs + "/own " + theirs + "/to-own"));
    ASSERT_TRUE(asNobody("ln -s ../d/own " + theirs + "/up-to-own"));
    ASSERT_TRUE(asNobody("ln -s ../../root-only " + theirs + "/up-to-root"));
    ASSERT_TRUE(asNobody("ln -s " + shared + " " + theirs + "/to-shared"));
    fs::create_directories(theirs + "/roots");  // root's folder in theirs
    fs::create_directory_symlink(rootOnly, shared + "/roots-link");
    // A shared folder of a user other than root, holding that user's link.
    const std::string hosted = shared + "/hosted";
    ASSERT_TRUE(asNobody("mkdir -m 1777 " + hosted));
    ASSERT_TRUE(asNobody("ln -s " + rootOnly + " " + hosted + "/owners"));

    using Refusal = Platform::FolderHandle::Refusal;
    struct Case {
        std::string path;
        Refusal refusal;  // none: opens
        std::string refusedAt;
    } cases[] = {
        {theirs + "/link/out", Refusal::othersWay, theirs + "/link"},
        {theirs + "/to-shared/out", Refusal::othersWay, theirs + "/to-shared"},
        {theirs + "/up-to-root/out", Refusal::othersWay, theirs + "/up-to-root"},
        {hosted + "/owners/out", Refusal::othersWay, hosted + "/owners"},
        {shared + "/roots-link/out", Refusal::none, ""},
        {theirs + "/to-own/out", Refusal::none, ""},
        {theirs + "/up-to-own/out2", Refusal::none, ""},
        {theirs + "/roots/out", Refusal::none, ""},  // root's folder, not through a link
        {theirs + "/out", Refusal::none, ""},  // the last name is never followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Platform::FolderHandle folder;
        EXPECT_EQ(c.refusal == Refusal::none, folder.open(c.path, true));
        EXPECT_EQ(c.refusal, folder.refusal());
        if (c.refusal != Refusal::none) {
            EXPECT_EQ(Platform::Error::AccessDenied, Platform::getLastError());
            EXPECT_EQ(c.refusedAt, folder.refusedAt());
        }
        if (c.refusal != Refusal::none) {
            EXPECT_FALSE(Platform::makeFolders(c.path + "/deeper"));
            EXPECT_EQ(Platform::Error::AccessDenied, Platform::getLastError());
        }
    }
    EXPECT_EQ(std::vector<std::string>{"out"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(rootOnly)) names.push_back(entry.path().filename());
        return names;
    }()) << "only root's own link leads into the root-only folder";
    EXPECT_TRUE(fs::is_directory(theirs + "/own/out"));
    EXPECT_TRUE(Platform::makeFolders(scratch / "made/by/the/walk"));

    // The user itself follows its own links, also into root's shared folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        Platform::FolderHandle own, through;
        ::_exit(own.open(theirs + "/to-shared/users", true) && through.open(theirs + "/to-own/users", true) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_directory(shared + "/users"));
    EXPECT_TRUE(fs::is_directory(theirs + "/own/users"));
}

}  // namespace

namespace {

// Run as root with the scratch folder as the root of the file system (the
// real one passes through the shared temporary folder): a folder of another
// user is that user's own place, to be used as `sudo` is, when every folder
// above it is that user's or root's alone; planted where others may write,
// or below another user's folder, it is refused.
TEST(FolderHandle, AsRootOpensAUsersFolderInThatUsersOwnPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ScratchFolder scratch;
    const uid_t user = 65534, other = 65533;
    ASSERT_EQ(0, ::chmod(scratch.path().c_str(), 0755));
    const auto folder = [&](const std::string& name, uid_t owner, mode_t mode, gid_t group = 0) {
        fs::create_directories(scratch / name);
        ASSERT_EQ(0, ::chown((scratch / name).c_str(), owner, group));
        ASSERT_EQ(0, ::chmod((scratch / name).c_str(), mode));
    };
    folder("home", 0, 0755);
    folder("home/u", user, 0700);
    folder("home/u/finds", user, 0755);
    folder("home/u/finds/deeper", user, 0755);
    folder("home/u/theirs", other, 0755);
    folder("home/u/theirs/finds", user, 0755);
    folder("home/v", other, 0755);
    folder("home/v/finds", user, 0755);
    folder("shared", 0, 01777);
    folder("shared/finds", user, 0755);
    folder("staff", 0, 0775, 50);
    folder("staff/finds", user, 0755);
    folder("wheel", 0, 0775, 0);
    folder("wheel/finds", user, 0755);
    fs::create_directory_symlink("/home/u/finds", scratch / "home/to-finds");

    using Refusal = Platform::FolderHandle::Refusal;
    struct Case {
        std::string path, cwd;
        Refusal refusal;
    } cases[] = {
        {"/home/u/finds", "/", Refusal::none},
        {".", "/home/u/finds", Refusal::none},
        {"deeper/..", "/home/u/finds", Refusal::none},
        {"/home/u/finds/deeper", "/", Refusal::none},
        {"/home/u", "/", Refusal::none},
        {"/home/to-finds/.", "/", Refusal::link},
        {"/home/to-finds/deeper", "/", Refusal::none},  // root's link
        {"/wheel/finds", "/", Refusal::none},  // writable by root's group alone
        {"/home/u/theirs", "/", Refusal::othersFolder},
        {"/home/u/theirs/finds", "/", Refusal::othersWay},
        {"/home/v/finds", "/", Refusal::othersFolder},
        {"/shared/finds", "/", Refusal::othersFolder},
        {".", "/shared/finds", Refusal::othersFolder},
        {"/staff/finds", "/", Refusal::othersFolder},
    };
    // The child's results, one refusal per case, through a pipe.
    int results[2];
    ASSERT_EQ(0, ::pipe(results));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(results[0]);
        if (::chroot(scratch.path().c_str()) != 0) ::_exit(2);
        for (const Case& c : cases) {
            Platform::FolderHandle opened;
            const char refusal = char(::chdir(c.cwd.c_str()) != 0        ? 'x'
                                      : opened.open(c.path, false) ? '0'
                                                                   : '0' + int(opened.refusal()));
            if (::write(results[1], &refusal, 1) != 1) ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(results[1]);
    std::string told;
    char refusal;
    while (::read(results[0], &refusal, 1) == 1) told += refusal;
    ::close(results[0]);
    ASSERT_EQ(std::size(cases), told.size());
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(char('0' + int(cases[i].refusal)), told[i]) << cases[i].path << " from " << cases[i].cwd;
}

}  // namespace
