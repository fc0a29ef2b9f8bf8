/*
 * Exercises the storage of a RegistryKey tree as one file: how root and key name become a path,
 * what save, load, create and moveAside leave on disk, and which damage load must refuse. Tests
 * either go through RegistryFile or put raw bytes at getPath() with writeFile, which yields
 * contents and file kinds that save would not produce. Failures are mostly checked twice, by the
 * false result and by getLastError() read directly afterwards on the same thread.
 */
#include "platform/RegistryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <sys/stat.h>

#include "platform/LastError.h"
#include "testsupport/ConfigFolders.h"
#include "testsupport/FileSizeLimit.h"

namespace {

using Platform::RegistryFile;
using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace Error = Platform::Error;
namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The mask keeps the set-uid, set-gid and sticky bits too, so an expected 0600 also requires those
// to be clear.
unsigned modeOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all); }

// Counts the file itself, so 1 means that nothing else lies in its folder.
long entriesBeside(const std::string& path) {
    return std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator());
}

// Builds a tree with the awkward cases: an unnamed value, an empty subkey, nested subkeys and NUL
// bytes in both data and names. The explicit lengths matter, since a plain literal would end at
// its first NUL.
RegistryKey sampleKey() {
    RegistryKey key;
    key.setValue("Text", Platform::RegistryType::String, std::string("abc\0", 4));
    key.setValue("", Platform::RegistryType::Dword, std::string("\x01\0\0\0", 4));
    RegistryKey& windows = key.createSubkey("Windows");
    windows.createSubkey("Main").setValue("X", Platform::RegistryType::Dword, std::string(4, '\x7F'));
    windows.createSubkey("Empty");
    // 19 is 8 for "odd/name", 1 for the backslash, 4 for "with", 1 for the NUL and 5 for "bytes".
    key.createSubkey(std::string("odd/name\\with\0bytes", 19));
    return key;
}

// Each test gets a new fixture object and so its own folders, whose user() and machine() are the
// roots of the two registry roots.
class RegistryFileTest : public ::testing::Test {
protected:
    ConfigFolders folders;
};

TEST_F(RegistryFileTest, KeysLiveUnderTheRootFolders) {
    EXPECT_EQ(folders.user() + "/Software/Maker/KX5.registry",
              RegistryFile(RegistryRoot::CurrentUser, "Software\\Maker\\KX5").getPath());
    EXPECT_EQ(folders.machine() + "/Software/KX5.registry",
              RegistryFile(RegistryRoot::LocalMachine, "Software\\KX5").getPath());
    // Covers an empty name, parent and current folder parts, a slash inside a part, and an empty
    // part in the middle or at the end. Such a name gives an empty path, and every operation on it
    // must fail.
    for (const char* bad : {"", "Software\\..\\..\\etc", "Software\\.", "a/b", "Software\\\\KX5", "KX5\\"}) {
        RegistryFile file(RegistryRoot::CurrentUser, bad);
        EXPECT_EQ("", file.getPath()) << bad;
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.create());
        EXPECT_EQ(Error::InvalidParameter, Platform::getLastError());
    }
}

TEST_F(RegistryFileTest, SaveAndLoadRoundTripAnyNamesAndBytes) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    RegistryKey loaded;
    EXPECT_FALSE(file.load(loaded));
    EXPECT_EQ(Error::FileNotFound, Platform::getLastError());

    const RegistryKey key = sampleKey();
    ASSERT_TRUE(file.save(key));
    EXPECT_TRUE(file.exists());
    ASSERT_TRUE(file.load(loaded));
    EXPECT_TRUE(loaded == key);
    // The unnamed value comes first although sampleKey() sets it second, so the order is not that
    // of insertion.
    EXPECT_EQ((std::vector<std::string>{"", "Text"}), loaded.getValueNames());
    EXPECT_EQ(0600u, modeOf(file.getPath()));
    // Nothing but the key file is left in the folder.
    EXPECT_EQ(1, entriesBeside(file.getPath()));
}

TEST_F(RegistryFileTest, CreateNeverOverwritesAnExistingKey) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    ASSERT_TRUE(file.save(sampleKey()));
    const std::string before = readFile(file.getPath());
    EXPECT_FALSE(file.create());
    EXPECT_EQ(Error::AlreadyExists, Platform::getLastError());
    EXPECT_EQ(before, readFile(file.getPath()));

    const RegistryFile fresh(RegistryRoot::LocalMachine, "Software\\Maker\\QZM");
    ASSERT_TRUE(fresh.create());
    // Starts filled so that the comparison below proves load() replaces the old content instead of
    // adding to it.
    RegistryKey key = sampleKey();
    ASSERT_TRUE(fresh.load(key));
    EXPECT_TRUE(key == RegistryKey());
    EXPECT_EQ(0644u, modeOf(fresh.getPath()));
}

TEST_F(RegistryFileTest, DamagedFilesFailToLoad) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    ASSERT_TRUE(file.save(sampleKey()));
    const std::string good = readFile(file.getPath());
    RegistryKey key;
    // Every truncation, and trailing bytes.
    for (size_t length = 0; length < good.size(); ++length) {
        writeFile(file.getPath(), good.substr(0, length));
        EXPECT_FALSE(file.load(key)) << length;
        EXPECT_EQ(Error::RegistryCorrupt, Platform::getLastError());
        // A cut late in the file comes after values that were already readable; none of them may
        // show up in key after the failure.
        EXPECT_TRUE(key == RegistryKey());
    }
    writeFile(file.getPath(), good + "x");
    EXPECT_FALSE(file.load(key));
    // Huge counts and lengths, a duplicate name, nesting beyond the limit.
    const std::string u32max("\xFF\xFF\xFF\xFF", 4);
    const std::string zero(4, '\0');
    const std::string one("\x01\0\0\0", 4);
    std::string deep = zero + zero;
    // Each pass wraps the tree in a key with no values and one subkey "k". With <= the loop runs
    // kMaxDepth + 1 times, one level more than the limit.
    for (int i = 0; i <= RegistryFile::kMaxDepth; ++i) deep = zero + one + one + "k" + deep;
    // In order: a huge value count, a huge value name length, a huge count inside a subkey, two
    // subkeys both named "k", too deep nesting, and a different mark before an otherwise valid
    // empty key.
    const std::string cases[] = {
        "KXREGV01" + u32max,
        "KXREGV01" + one + u32max,
        "KXREGV01" + zero + one + one + "k" + u32max,
        "KXREGV01" + zero + std::string("\x02\0\0\0", 4) + one + "k" + zero + zero + one + "k" + zero + zero,
        "KXREGV01" + deep,
        "KXREGV02" + zero + zero,
    };
    for (const std::string& bytes : cases) {
        writeFile(file.getPath(), bytes);
        EXPECT_FALSE(file.load(key));
    }
    // The counterpart to the refused cases: the mark and two zero counts, 16 bytes in all, are a
    // valid empty key.
    writeFile(file.getPath(), "KXREGV01" + zero + zero);
    EXPECT_TRUE(file.load(key));

    // The fixed seed repeats the same damage on every run, so a crash can be reproduced. Each
    // round changes at most one byte of a fresh copy of the good file.
    std::mt19937 random(15);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        bytes[random() % bytes.size()] = char(random());
        writeFile(file.getPath(), bytes);
        file.load(key);  // must not crash; some damage (inside names) still loads
    }
}

TEST_F(RegistryFileTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    ASSERT_TRUE(file.save(sampleKey()));
    const std::string good = readFile(file.getPath());
    const std::string linked = file.getPath() + ".target";
    // The last case begins with a valid key but is good.size() bytes larger than kMaxFileSize, so
    // a good beginning must not be enough.
    const struct {
        const char* what;
        std::function<void()> place;
    } cases[] = {
        // Reading a FIFO would wait for a writer for ever; /dev/zero never ends.
        {"a FIFO", [&] { ASSERT_EQ(0, ::mkfifo(file.getPath().c_str(), 0600)); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file.getPath()); }},
        {"a folder", [&] { fs::create_directory(file.getPath()); }},
        {"a key followed by megabytes",
         [&] { writeFile(file.getPath(), good + std::string(RegistryFile::kMaxFileSize, '\0')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case placed, or mkfifo and the link would fail on an existing
        // name. For a link this removes the link, not /dev/zero.
        fs::remove_all(file.getPath());
        c.place();
        RegistryKey key;
        EXPECT_FALSE(file.load(key));
        EXPECT_EQ(Error::RegistryCorrupt, Platform::getLastError());
    }
    // A link to a good key is read.
    fs::remove_all(file.getPath());
    writeFile(linked, good);
    fs::create_symlink(linked, file.getPath());
    RegistryKey key;
    EXPECT_TRUE(file.load(key));
    EXPECT_TRUE(key == sampleKey());
}

TEST_F(RegistryFileTest, MoveAsideKeepsTheFileUnderAFreeName) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    writeFile(file.getPath(), "first");
    // With ".damaged" taken, the first move must choose ".damaged-2"; the second then finds both
    // in use and takes ".damaged-3".
    writeFile(file.getPath() + ".damaged", "older");
    std::string keptAs;
    ASSERT_TRUE(file.moveAside(keptAs));
    EXPECT_EQ(file.getPath() + ".damaged-2", keptAs);
    EXPECT_EQ("first", readFile(keptAs));
    EXPECT_EQ("older", readFile(file.getPath() + ".damaged"));
    EXPECT_FALSE(file.exists());
    // A link is moved itself, its target untouched.
    const std::string target = file.getPath() + ".target";
    writeFile(target, "theirs");
    fs::create_symlink(target, file.getPath());
    ASSERT_TRUE(file.moveAside(keptAs));
    EXPECT_EQ(file.getPath() + ".damaged-3", keptAs);
    EXPECT_TRUE(fs::is_symlink(keptAs));
    EXPECT_EQ("theirs", readFile(target));
    // The link was moved away above, so nothing is left at the path to move.
    EXPECT_FALSE(file.moveAside(keptAs));
}

TEST_F(RegistryFileTest, SaveFailsCleanlyWhereTheFileCannotBeWritten) {
    // A file where the key's folder should be.
    writeFile(folders.user() + "/Software", "not a folder");
    const RegistryFile blocked(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    EXPECT_FALSE(blocked.save(sampleKey()));
    EXPECT_FALSE(blocked.create());
    EXPECT_EQ("not a folder", readFile(folders.user() + "/Software"));

    // A save that cannot replace the file (a folder stands at its name) leaves
    // no temporary file behind.
    const RegistryFile file(RegistryRoot::CurrentUser, "Other\\Maker\\KX5");
    // A file cannot be renamed over a folder, so the save fails at its last step. The single entry
    // counted below is this folder.
    fs::create_directories(file.getPath());
    EXPECT_FALSE(file.save(sampleKey()));
    EXPECT_EQ(1, entriesBeside(file.getPath()));
}

TEST_F(RegistryFileTest, AFullDiskLeavesTheStoredKeyAsItWas) {
    const RegistryFile file(RegistryRoot::CurrentUser, "Software\\Maker\\KX5");
    ASSERT_TRUE(file.save(sampleKey()));
    const std::string before = readFile(file.getPath());
    RegistryKey bigger = sampleKey();
    bigger.setValue("Big", Platform::RegistryType::Binary, std::string(4096, 'b'));
    {
        // The 4096-byte value cannot fit within 1024 bytes, so the write stops partway and must be
        // reported as a full disk. The block ends the limit's life before the checks that follow.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(file.save(bigger));
        EXPECT_EQ(Error::DiskFull, Platform::getLastError());
    }
    // The old bytes survive because the new content goes to a temporary file first and replaces
    // the key only once it is complete.
    EXPECT_EQ(before, readFile(file.getPath()));
    EXPECT_EQ(1, entriesBeside(file.getPath())) << "the temporary file is removed";
}

}  // namespace
