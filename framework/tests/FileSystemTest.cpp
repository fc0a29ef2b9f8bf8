/*
 * Checks the Files functions for path texts, folders, listings, temporary names, volumes and free
 * space. The path tests work on text alone, while the FileSystemTest fixture supplies a
 * ScratchFolder with real files. Where a failure's cause matters, Platform::getLastError is read
 * right after the failing call, before another call can replace it. The free-space tests get known
 * numbers from a small tmpfs or from an installed replacement source.
 */
#include "framework/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "framework/DirectoryIterator.h"
#include "platform/LastError.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TmpfsMount.h"

namespace {

TEST(PathTextTest, Table) {
    struct Case {
        std::string path, normalized, directory, fileName, extension, baseName;
    } cases[] = {
        {"C://a\\\\/b/", "C:/a/b/", "C:/a/b", "", "", ""},
        {"\\\\srv\\x", "/srv/x", "/srv", "x", "", "x"},
        {"/dir.old/file", "/dir.old/file", "/dir.old", "file", "", "file"},
        {"file.txt", "file.txt", "", "file.txt", "txt", "file"},
        {"/a/b.tar.gz", "/a/b.tar.gz", "/a", "b.tar.gz", "gz", "b.tar"},
        {"/a/.hidden", "/a/.hidden", "/a", ".hidden", "hidden", ""},
        {"/a/name.", "/a/name.", "/a", "name.", "", "name"},
        {"", "", "", "", "", ""},
        {"/", "/", "", "", "", ""},
    };
    // The parts are taken from the normalized path. The first case becomes C:/a/b/, whose last
    // slash ends the directory C:/a/b and leaves the file name empty. An extension starts after
    // the last dot of the file name only, so /dir.old/file has none, and .hidden is all extension
    // with an empty base name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string normal = c.path;
        // normalizePath changes its argument in place, so it gets a copy and the table keeps the
        // raw path.
        Files::normalizePath(normal);
        EXPECT_EQ(c.normalized, normal);
        EXPECT_EQ(c.directory, Files::getDirectory(normal));
        EXPECT_EQ(c.fileName, Files::getFileName(normal));
        EXPECT_EQ(c.extension, Files::getExtension(normal));
        EXPECT_EQ(c.baseName, Files::getBaseName(normal));
    }
}

// The longest name accepted has 259 UTF-16 units: 129 two-unit characters and one letter make 259
// units in 517 bytes and pass. Angle brackets are accepted, but separators, a tab, a leading dot
// and broken UTF-8 are not.
TEST(PathTextTest, ValidFileNames) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"a<b>.txt", true},
        {"2026-12-12 04.00 (2)", true},
        {"caf\xC3\xA9", true},
        {"", false},
        {".hidden", false},
        {"a:b", false},
        {"a,b", false},
        {"a;b", false},
        {"a*b", false},
        {"a?b", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\tb", false},
        {std::string(259, 'x'), true},
        {std::string(260, 'x'), false},
        // 130 two-unit characters are 260 UTF-16 units, though 520 bytes.
        {[] { std::string s; for (int i = 0; i < 129; ++i) s += "\xF0\x9F\x98\x80"; return s + "a"; }(), true},
        {[] { std::string s; for (int i = 0; i < 130; ++i) s += "\xF0\x9F\x98\x80"; return s; }(), false},
        // A name the UTF-8 conversion would cut must not hide what follows.
        {"abc\xFF*", false},
        {"abc\xC3", false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the tab and the broken bytes, which would garble the failure
        // message.
        EXPECT_EQ(c.valid, Files::isValidFileName(c.name)) << testing::PrintToString(c.name);
    }
}

class FileSystemTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one starts with its own
    // ScratchFolder.
    ScratchFolder folder;
};

TEST_F(FileSystemTest, ExistenceAndSize) {
    const std::string file = folder.write("f.bin", std::string(1234, 'x'));
    struct Case {
        std::string path;
        bool isFile, isDirectory;
        uint64_t size;
    } cases[] = {
        {file, true, false, 1234},
        {folder.path(), false, true, 0},
        {folder / "missing", false, false, 0},
        {folder / "missing/deeper", false, false, 0},
        {file + "/below", false, false, 0},  // a file used as a folder: missing
        // A query that fails for another reason than "missing" (here a name too
        // long) counts as "something is there", as for an unreadable share.
        {folder / std::string(300, 'n'), true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // For the overlong name both questions are answered with true, so a caller must not take
        // one answer as the opposite of the other.
        EXPECT_EQ(c.isFile, Files::isFile(c.path));
        EXPECT_EQ(c.isDirectory, Files::isDirectory(c.path));
        EXPECT_EQ(c.size, Files::getFileSize(c.path));
    }
}

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryMissingLevel) {
    // createDirectories takes a doubled slash as one and a backslash as a separator, so this makes
    // the four levels a, b, c and d.
    const std::string deep = folder / "a/b//c\\d";
    EXPECT_TRUE(Files::createDirectories(deep));
    EXPECT_TRUE(Files::isDirectory(folder / "a/b/c/d"));
    EXPECT_TRUE(Files::createDirectories(deep)) << "all present already";
    // createDirectory reports an existing folder as a failure, while createDirectories counts it
    // as success.
    EXPECT_FALSE(Files::createDirectory(folder / "a")) << "exists";
}

TEST_F(FileSystemTest, CreateDirectoriesWithAFileInTheWayCreatesNothing) {
    const std::string blocker = folder.write("a", "I am a file");
    EXPECT_FALSE(Files::createDirectories(folder / "a/b/c"));
    EXPECT_EQ("I am a file", ScratchFolder::read(blocker));
    EXPECT_FALSE(std::filesystem::exists(folder / "a/b"));
    std::vector<std::string> all;
    // The listing contains files only, so a stray folder would show up in the exists check above,
    // not here.
    Files::listFilesRecursive(folder.path(), all);
    EXPECT_EQ(std::vector<std::string>{"a"}, all);
}

TEST_F(FileSystemTest, RemoveDirectoryAndDeleteFile) {
    ASSERT_TRUE(Files::createDirectory(folder / "d"));
    folder.write("d/f", "x");
    EXPECT_FALSE(Files::removeDirectory(folder / "d")) << "not empty";
    // 145 is the Windows code for a folder that is not empty; 2 below means that the file was not
    // found.
    EXPECT_EQ(145u, Platform::getLastError());
    EXPECT_TRUE(Files::deleteFile(folder / "d/f"));
    EXPECT_FALSE(Files::deleteFile(folder / "d/f"));
    EXPECT_EQ(2u, Platform::getLastError());
    EXPECT_TRUE(Files::removeDirectory(folder / "d"));
    EXPECT_FALSE(Files::isDirectory(folder / "d"));
}

TEST_F(FileSystemTest, DirectoryIteratorListsEntriesWithTheirKinds) {
    folder.write("sub/x", "");
    folder.write("f.txt", "12345");
    std::set<std::string> names;
    // The names go into a set because the system decides their order. The entries "." and ".." are
    // delivered as well, so a caller that descends into folders has to skip them.
    for (Files::DirectoryIterator it(folder.path()); it.isValid(); it.next()) {
        names.insert(it.getName());
        EXPECT_EQ(folder.path() + "/" + it.getName(), it.getPath());
        if (it.getName() == "f.txt") {
            EXPECT_TRUE(it.isFile());
            EXPECT_EQ(5u, it.getSize());
            // The bound is a Unix time in seconds multiplied by 1000000, so a result in seconds or
            // milliseconds would be far too small.
            EXPECT_GT(it.getLastWriteTime(), 1600000000ull * 1000000);
        }
        if (it.getName() == "sub") {
            EXPECT_TRUE(it.isDirectory());
        }
    }
    EXPECT_EQ((std::set<std::string>{".", "..", "f.txt", "sub"}), names);

    Files::DirectoryIterator missing(folder / "missing");
    EXPECT_FALSE(missing.isValid());
    EXPECT_FALSE(missing.isFile());
    missing.next();  // harmless on an empty iterator
    EXPECT_FALSE(missing.isValid());
    // Even an iterator without entries knows its folder, with a slash added at the end.
    EXPECT_EQ(folder / "missing/", missing.getFolder());
}

TEST_F(FileSystemTest, ListFilesRecursiveIsBreadthFirstAndDoesNotFollowLinks) {
    folder.write("top.txt", "");
    folder.write("a/one.txt", "");
    folder.write("a/deep/two.txt", "");
    folder.write("b/three.txt", "");
    // A folder without files leaves no trace in the result, since folders themselves are not
    // listed.
    std::filesystem::create_directory(folder / "empty");
    // A link back to the root would loop forever if followed.
    std::filesystem::create_directory_symlink(folder.path(), folder / "a/loop");
    // A link to a file is listed under its own name, whereas the link to a folder above is neither
    // entered nor listed.
    std::filesystem::create_symlink(folder / "top.txt", folder / "b/link.txt");

    // Slashes at the end of the root must not change the relative paths. Cutting off a prefix of
    // the wrong length would leave a leading slash or eat the first letters.
    for (const std::string& root : {folder.path(), folder.path() + "/", folder.path() + "//"}) {
        SCOPED_TRACE(root);
        std::vector<std::string> files;
        Files::listFilesRecursive(root, files);
        // Each level comes before the next; within a level the system's order.
        const auto level = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
        EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                                   [&](auto& x, auto& y) { return level(x) < level(y); }));
        // The order check has to come before this sort, which replaces the returned order with a
        // fixed one for the comparison.
        std::sort(files.begin(), files.end());
        EXPECT_EQ((std::vector<std::string>{"a/deep/two.txt", "a/one.txt", "b/link.txt",
                                            "b/three.txt", "top.txt"}),
                  files);
    }
    std::vector<std::string> none;
    Files::listFilesRecursive(folder / "missing", none);
    EXPECT_TRUE(none.empty());
}

// A backslash is an ordinary character of a Linux name, in files and folders:
// every listed path must exist as listed.
TEST_F(FileSystemTest, ListFilesRecursiveKeepsBackslashesInNames) {
    folder.write("a\\b.txt", "");
    folder.write("c\\d/e\\f.txt", "");
    std::vector<std::string> files;
    Files::listFilesRecursive(folder.path(), files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"a\\b.txt", "c\\d/e\\f.txt"}), files);
    for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
}

TEST_F(FileSystemTest, ListFilesRecursiveOfMissingFolderIsEmpty) {
    std::vector<std::string> none;
    Files::listFilesRecursive(folder / "missing", none);
    EXPECT_TRUE(none.empty());
}

TEST_F(FileSystemTest, MakeTempFileNameTakesAFreshNameEachTime) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // The percent sign marks the place of the varying part. A pattern without one gives an
        // empty name, as the last check shows.
        const std::string name = Files::makeTempFileName("kxtest%.tmp");
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(Files::isFile(name)) << "created, so nobody else can take it";
        EXPECT_EQ(0u, Files::getFileSize(name));
        EXPECT_EQ(0u, Files::getFileName(name).find("kxtest"));
        EXPECT_EQ("tmp", Files::getExtension(name));
        names.insert(name);
    }
    EXPECT_EQ(20u, names.size());
    // makeTempFileName is not told about the scratch folder, so the files it created are deleted
    // here one by one.
    for (const auto& name : names) Files::deleteFile(name);
    EXPECT_EQ("", Files::makeTempFileName("no-placeholder.tmp"));
}

TEST_F(FileSystemTest, VolumePath) {
    const std::string file = folder.write("f", "x");
    const std::string volume = Files::getVolumePath(file);
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ('/', volume.back());
    // Without its final slash the volume must be a prefix of the folder's path. For the root
    // volume "/" that leaves an empty string, which is a prefix of every path.
    EXPECT_EQ(0u, folder.path().find(volume.substr(0, volume.size() - 1)));
    EXPECT_EQ(volume, Files::getVolumePath(folder.path()));
    EXPECT_EQ(volume, Files::getVolumePath(folder / "not/yet/there.jpg"))
        << "a destination to be created lies on its folder's volume";
    EXPECT_EQ("/", Files::getVolumePath("/"));
    if (Files::getVolumePath("/proc") != "/") {  // /proc is a mount of its own
        EXPECT_EQ("/proc/", Files::getVolumePath("/proc/self/status"));
    }
}

}  // namespace

namespace {

TEST(FreeBytesTest, TmpfsReportsItsSizeAndMissingPathFails) {
    TmpfsMount tmpfs(4 << 20);
    if (!tmpfs.isMounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    uint64_t bytes = 0;
    ASSERT_TRUE(Files::getFreeBytes(tmpfs.path(), bytes));
    EXPECT_EQ(uint64_t(4 << 20), bytes);
    // The stream is a temporary and closes at the end of this statement, so the 1 MiB is written
    // before the next query. That leaves 3 of 4 MiB, and the path of a file serves as well as that
    // of a folder.
    std::ofstream(tmpfs.path() + "/one", std::ios::binary) << std::string(1 << 20, 'x');
    ASSERT_TRUE(Files::getFreeBytes(tmpfs.path() + "/one", bytes));
    EXPECT_EQ(uint64_t(3 << 20), bytes);

    // The 7 is a marker: a failed query must leave the caller's variable as it was.
    bytes = 7;
    EXPECT_FALSE(Files::getFreeBytes(tmpfs.path() + "/missing/deeper", bytes));
    EXPECT_EQ(3u, Platform::getLastError());
    EXPECT_EQ(7u, bytes);
}

TEST(FreeBytesTest, ReplacementAnswersUntilRemoved) {
    struct Fixed : Files::FreeSpaceSource {
        bool getFreeBytes(const std::string& path, uint64_t& bytes) override {
            asked = path;
            bytes = 1234;
            return true;
        }
        std::string asked;
    } fixed;
    // setFreeSpaceSource returns the source it replaces, and nullptr stands for no replacement.
    ASSERT_EQ(nullptr, Files::setFreeSpaceSource(&fixed));
    uint64_t bytes = 0;
    EXPECT_TRUE(Files::getFreeBytes("/nowhere", bytes));
    EXPECT_EQ(1234u, bytes);
    EXPECT_EQ("/nowhere", fixed.asked);
    // The source is a local object and must be removed before it goes out of scope. After that the
    // real query answers again and fails for this path.
    EXPECT_EQ(&fixed, Files::setFreeSpaceSource(nullptr));
    EXPECT_FALSE(Files::getFreeBytes("/nowhere", bytes));
}

}  // namespace
