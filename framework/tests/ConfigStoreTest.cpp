/*
 * Exercises the two persistent forms of a configuration tree, a registry key and an XML file, by
 * saving and loading the same sample tree through each store. The registry tests also read and
 * plant keys directly through RegistryFile, so a store is checked against the stored bytes and not
 * only against its own loader. Both groups expect that load gives null rather than a partial tree,
 * and that a failed save leaves the earlier data unchanged. They differ in open: the registry
 * store refuses an existing key, while the XML store overwrites an existing file with an empty
 * tree. Trees are compared as text made by describe.
 */
#include "framework/StoreWindowsRegistry.h"
#include "framework/StoreXMLFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/ScratchFolder.h"
#include "framework/ConfigNode.h"
#include "platform/RegistryFile.h"
#include "testsupport/ConfigFolders.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/LogCapture.h"

namespace {

using Configuration::Store;
using Configuration::StoreWindowsRegistry;
using Configuration::StoreXMLFile;
using Platform::RegistryFile;
using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace RegistryType = Platform::RegistryType;

// Both constants name the same key: this one is for RegistryFile, which takes the root separately,
// and the next is the text form given to Store::create. They must be changed together, or
// storedKey would look at a different key than the stores write.
constexpr char kKeyPath[] = "Software\\Maker\\KX5";
constexpr char kRegistryPath[] = "HKCU\\Software\\Maker\\KX5";

// Settings as the programs keep them, with one value that was never set.
std::unique_ptr<ConfigNode> sampleTree() {
    auto root = std::make_unique<ConfigNode>();
    root->getValue("SelectedDevice").setString("PD:usb-card");
    root->getValue("EnabledDataTypeCategories").setInt(11);
    root->getValue("Windows/Main/X").setInt(-20);
    root->getValue("Windows/Main/Column01").setInt(120);
    root->getValue("Windows/Main/Scale").setFloat(1.25f);
    root->getValue("Windows/Options/W").setInt(400);
    // Asking for the value is enough to create it, with type 0 and no content. Both stores leave
    // such a value out when saving, which the tests below depend on.
    root->getValue("NeverSet");
    return root;
}

// The tree as text, one line per value with its type, in tree order.
void describe(const ConfigNode& node, const std::string& path, std::string& out) {
    // Values of a node come before its children, whatever order a store wrote them in. The type is
    // printed as a number, so a value that returns with the right text but the wrong type still
    // shows up as a difference.
    for (int32_t i = 0; i < node.getValueCount(); ++i) {
        const ConfigValue& value = *node.getValueAt(i);
        out += path + value.getName() + "=" + std::to_string(value.getType()) + ":" + value.getString() + "\n";
    }
    for (int32_t i = 0; i < node.getChildCount(); ++i)
        describe(*node.getChildAt(i), path + node.getChildAt(i)->getName() + "/", out);
}

std::string describe(const ConfigNode& node) {
    std::string out;
    describe(node, "", out);
    return out;
}

// Registry stores list names sorted; compare trees independent of order.
std::string sortedLines(std::string text) {
    // Splits at line ends, sorts and joins again. Text after the last line end would be dropped,
    // which does not matter for describe because it ends each line with one.
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // The clear after the move matters: a moved-from string has unspecified content, and the
        // next line must start empty.
        if (c == '\n') lines.push_back(std::move(line)), line.clear();
        else line += c;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Gives each registry test its own ConfigFolders object, since gtest builds a new fixture per
// test, and two helpers that reach the stored key without going through a store.
class RegistryStoreTest : public ::testing::Test {
protected:
    RegistryKey storedKey() {
        RegistryKey key;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        // After a failed load the test carries on with whatever the key then holds.
        EXPECT_TRUE(RegistryFile(RegistryRoot::CurrentUser, kKeyPath).load(key));
        return key;
    }
    // A failing ASSERT here leaves only this helper; the calling test still runs on.
    void storeKey(const RegistryKey& key) { ASSERT_TRUE(RegistryFile(RegistryRoot::CurrentUser, kKeyPath).save(key)); }

    ConfigFolders folders;
};

// Both short and long root names are accepted, with either slash, and the key path is normalized
// to backslashes. A root name needs a separator after it: "HKEY_LOCAL_MACHINE\" is a root with an
// empty key path, while "HKCU" alone has no root. Root names are case-sensitive, so "hkcu" is
// rejected.
TEST_F(RegistryStoreTest, RegistryPathsNameARootKeyAndAKeyPath) {
    struct Case {
        const char* text;
        bool hasRoot;
        RegistryRoot root;
        const char* keyPath;
    };
    const Case cases[] = {
        {"HKCU\\Software\\Maker\\KX5", true, RegistryRoot::CurrentUser, "Software\\Maker\\KX5"},
        {"HKEY_CURRENT_USER/Software/Maker/KX5", true, RegistryRoot::CurrentUser, "Software\\Maker\\KX5"},
        {"HKEY_CURRENT_USER\\Software/Maker\\KX5", true, RegistryRoot::CurrentUser, "Software\\Maker\\KX5"},
        {"HKLM/Software/QZM", true, RegistryRoot::LocalMachine, "Software\\QZM"},
        {"HKEY_LOCAL_MACHINE\\", true, RegistryRoot::LocalMachine, ""},
        {"HKCU", false, RegistryRoot::CurrentUser, ""},
        {"hkcu\\Software\\Maker\\KX5", false, RegistryRoot::CurrentUser, ""},
        {"HKCR\\Software\\Maker\\KX5", false, RegistryRoot::CurrentUser, ""},
        {"", false, RegistryRoot::CurrentUser, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StoreWindowsRegistry store(c.text);
        EXPECT_EQ(c.hasRoot, store.hasRootKey());
        // Without a root key the value of getRootKey is left unchecked; the root column in those
        // rows is only a filler.
        if (c.hasRoot) {
            EXPECT_EQ(c.root, store.getRootKey());
        }
        EXPECT_EQ(c.keyPath, store.getKeyPath());
        // A store without a root key still constructs; the mistake only shows when load, open and
        // save each fail.
        if (!c.hasRoot) {
            EXPECT_EQ(nullptr, store.load());
            EXPECT_FALSE(store.open());
            EXPECT_FALSE(store.save(*sampleTree()));
        }
    }
    // The store made by create lives until the end of the full expression, so the raw pointer is
    // still valid when it is compared.
    EXPECT_NE(nullptr, dynamic_cast<StoreWindowsRegistry*>(Store::create(kRegistryPath).get()));
}

TEST_F(RegistryStoreTest, OpenCreatesOnlyAMissingKey) {
    // The controller's start-up sequence: load, else open and load again.
    auto store = Store::create(kRegistryPath);
    // Null stands both for a missing key, as here, and for a key that cannot be read, as further
    // down. The result of open is what tells the two apart: it succeeds only for the missing one.
    EXPECT_EQ(nullptr, store->load());
    EXPECT_TRUE(store->open());
    auto tree = store->load();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("", describe(*tree));
    EXPECT_EQ("", tree->getName());
    EXPECT_FALSE(store->open()) << "an existing key is left alone";

    // An existing key that fails to load stays an error.
    RegistryKey bad;
    // The length is passed explicitly because a plain literal would end at the zero byte. The
    // expandable string type is one that load rejects.
    bad.setValue("Path", RegistryType::ExpandString, std::string("x\0", 2));
    storeKey(bad);
    EXPECT_EQ(nullptr, store->load());
    EXPECT_FALSE(store->open());
    // The unreadable key must survive the failed open, otherwise the load-or-open sequence would
    // replace a user's settings with an empty key.
    EXPECT_TRUE(storedKey() == bad);
}

TEST_F(RegistryStoreTest, SavedTreesLoadBackWithTheRegistryTypes) {
    // Saves under the long root name with forward slashes, while the later load uses the short
    // name with backslashes, so the two spellings must lead to the same key.
    auto store = Store::create("HKEY_CURRENT_USER/Software/Maker/KX5");
    const auto tree = sampleTree();
    ASSERT_TRUE(store->save(*tree));

    const RegistryKey key = storedKey();
    EXPECT_EQ((std::vector<std::string>{"EnabledDataTypeCategories", "SelectedDevice"}), key.getValueNames());
    // Strings are stored with their terminating zero: 11 characters plus one make 12 bytes.
    EXPECT_EQ((Platform::RegistryData{RegistryType::String, std::string("PD:usb-card\0", 12)}),
              *key.queryValue("SelectedDevice"));
    // Integers are four bytes, lowest first, so 11 becomes 0B 00 00 00. Below, -20 is FFFFFFEC in
    // two's complement and is stored as EC FF FF FF.
    EXPECT_EQ((Platform::RegistryData{RegistryType::Dword, std::string("\x0B\0\0\0", 4)}),
              *key.queryValue("EnabledDataTypeCategories"));
    const RegistryKey& main = *key.openSubkey("Windows")->openSubkey("Main");
    EXPECT_EQ((Platform::RegistryData{RegistryType::Dword, std::string("\xEC\xFF\xFF\xFF", 4)}), *main.queryValue("X"));
    // Floats are stored as binary data holding the raw four bytes: 1.25 is 3FA00000, lowest byte
    // first 00 00 A0 3F.
    EXPECT_EQ((Platform::RegistryData{RegistryType::Binary, std::string("\0\0\xA0\x3F", 4)}), *main.queryValue("Scale"));

    auto loaded = Store::create(kRegistryPath)->load();
    ASSERT_NE(nullptr, loaded);
    std::string expected = describe(*tree);
    // The erased text is 12 characters long including the line end. If describe changes its
    // format, find fails and erase throws instead of comparing something wrong.
    expected.erase(expected.find("NeverSet=0:\n"), 12);  // never set: not stored
    EXPECT_EQ(sortedLines(expected), sortedLines(describe(*loaded)));
}

// Saving replaces the key as a whole and does not merge into it. The planted key covers a value
// and a subkey the tree lacks, a value whose type changes, a value that is unset in the tree, and
// a stale subkey inside one that stays.
TEST_F(RegistryStoreTest, SavingRemovesWhatTheTreeNoLongerHolds) {
    RegistryKey old;
    old.setValue("Gone", RegistryType::Dword, std::string(4, '\0'));
    old.setValue("SelectedDevice", RegistryType::Dword, std::string(4, '\x01'));  // now a text
    old.setValue("NeverSet", RegistryType::String, std::string("old\0", 4));      // now type 0
    old.createSubkey("Old").createSubkey("Deeper").setValue("V", RegistryType::Dword, std::string(4, '\0'));
    old.createSubkey("Windows").createSubkey("Stale");
    storeKey(old);

    ASSERT_TRUE(Store::create(kRegistryPath)->save(*sampleTree()));
    const RegistryKey key = storedKey();
    EXPECT_EQ((std::vector<std::string>{"EnabledDataTypeCategories", "SelectedDevice"}), key.getValueNames());
    EXPECT_EQ(RegistryType::String, key.queryValue("SelectedDevice")->type);
    EXPECT_EQ((std::vector<std::string>{"Windows"}), key.getSubkeyNames());
    EXPECT_EQ((std::vector<std::string>{"Main", "Options"}), key.openSubkey("Windows")->getSubkeyNames());
}

// The bad value sits two subkeys down beside a readable one at the top, so a loader that skipped
// it or returned what it had so far would be caught. Size counts as well as type: a DWORD must not
// have 8 bytes, nor binary data 5.
TEST_F(RegistryStoreTest, LoadFailsAsAWholeOnTypesItDoesNotKnow) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string bytes;
    };
    const Case cases[] = {
        {"REG_EXPAND_SZ", RegistryType::ExpandString, std::string("%HOME%\0", 7)},
        {"REG_MULTI_SZ", RegistryType::MultiString, std::string("a\0b\0\0", 5)},
        {"REG_QWORD", RegistryType::Qword, std::string(8, '\0')},
        {"REG_NONE", RegistryType::None, ""},
        {"REG_BINARY of 5 bytes", RegistryType::Binary, std::string(5, '\0')},
        {"REG_DWORD of 8 bytes", RegistryType::Dword, std::string(8, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryKey key;
        key.setValue("Fine", RegistryType::Dword, std::string(4, '\0'));
        key.createSubkey("Deep").createSubkey("Deeper").setValue("Bad", c.type, c.bytes);
        storeKey(key);
        EXPECT_EQ(nullptr, Store::create(kRegistryPath)->load());
    }
}

// Data written by other programs need not follow the store's own conventions. The last byte of a
// string is dropped as its terminator without looking at it, so "abc" without a zero loads as
// "ab". Binary data shorter than four bytes is padded, unlike the 5 byte case above, which fails.
TEST_F(RegistryStoreTest, LoadTakesRegistryDataAsItIs) {
    RegistryKey key;
    key.setValue("NoZero", RegistryType::String, "abc");             // loses its last byte
    key.setValue("Empty", RegistryType::String, "");
    key.setValue("Short", RegistryType::Binary, std::string("\0\0", 2));  // upper bytes 0
    // A slash is legal in a registry value name but separates nodes in a tree path, so this single
    // value loads as value "Name" in a node "Nested".
    key.setValue("Nested/Name", RegistryType::Dword, std::string("\x05\0\0\0", 4));
    storeKey(key);
    auto tree = Store::create(kRegistryPath)->load();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("ab", tree->getValue("NoZero").getString());
    EXPECT_EQ(ConfigValue::Text, tree->getValue("Empty").getType());
    EXPECT_EQ(0.0f, tree->getValue("Short").getFloat());
    EXPECT_EQ(5, tree->getValue("Nested/Name").getInt());
    EXPECT_TRUE(tree->hasNode("Nested"));
}

// Since a save removes everything the tree does not hold, saving to a shallow key such as
// "Software" would wipe the settings of other programs below it. The limit applies to save alone:
// a key of two levels can still be opened and loaded.
TEST_F(RegistryStoreTest, KeysOfFewerThanThreeLevelsAreNeverSaved) {
    for (const char* path : {"HKCU\\Software\\KX5", "HKCU\\KX5", "HKCU\\"}) {
        SCOPED_TRACE(path);
        auto store = Store::create(path);
        EXPECT_FALSE(store->save(*sampleTree()));
    }
    auto twoLevels = Store::create("HKCU\\Software\\KX5");
    EXPECT_TRUE(twoLevels->open());
    EXPECT_NE(nullptr, twoLevels->load());
}

TEST_F(RegistryStoreTest, AFailedSaveLeavesTheStoredKeyAsItWas) {
    auto store = Store::create(kRegistryPath);
    ASSERT_TRUE(store->save(*sampleTree()));
    const RegistryKey before = storedKey();
    auto bigger = sampleTree();
    // With 8192 characters the stored data cannot fit into the 1024 byte limit set below, so
    // writing fails partway.
    bigger->getValue("Big").setString(std::string(8192, 'b'));
    {
        // The inner block destroys the limit before the stored key is read back for the
        // comparison.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(store->save(*bigger));
    }
    EXPECT_TRUE(storedKey() == before);

    // The machine-wide root where the user may not write.
    std::filesystem::create_directories(folders.machine());
    ::chmod(folders.machine().c_str(), 0555);
    auto machine = Store::create("HKLM\\Software\\Maker\\KX5");
    // Root may write despite the folder's mode bits, so the read-only case proves nothing there
    // and is left out.
    if (::geteuid() != 0) {
        EXPECT_FALSE(machine->open());
        EXPECT_FALSE(machine->save(*sampleTree()));
    }
    ::chmod(folders.machine().c_str(), 0755);
    // A file standing where the key's folder should be fails the same way for root.
    std::filesystem::remove_all(folders.machine());
    { std::ofstream(folders.machine()) << "not a folder"; }
    // Unlike the mode bits, a plain file in the folder's place stops every user, which makes these
    // checks valid for root too.
    EXPECT_FALSE(machine->open());
    EXPECT_FALSE(machine->save(*sampleTree()));
    EXPECT_EQ(nullptr, machine->load());
}

class XmlStoreTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

// Order is compared directly here, without sortedLines, because an XML file keeps the order of the
// tree where the registry sorts its names.
TEST_F(XmlStoreTest, SavedTreesLoadBackInTreeOrder) {
    const std::string path = folder / "sub/dir/config.xml";  // missing folders are made
    StoreXMLFile store(path);
    auto tree = sampleTree();
    // These characters have a meaning in XML, so the value only survives the round trip if it is
    // escaped on save and unescaped on load.
    tree->getValue("Quoted").setString("a<b & \"c\"");
    ASSERT_TRUE(store.save(*tree));

    const std::string text = ScratchFolder::read(path);
    // Position 0 means that nothing precedes the root element, not even an XML declaration.
    EXPECT_EQ(0u, text.find("<Config Type=\"Group\">")) << text;
    EXPECT_NE(std::string::npos, text.find("<X Type=\"Integer\" Value=\"-20\"/>")) << text;
    EXPECT_NE(std::string::npos, text.find("<Scale Type=\"Float\" Value=\"1.25\"/>")) << text;
    EXPECT_NE(std::string::npos, text.find("<SelectedDevice Type=\"String\" Value=\"PD:usb-card\"/>")) << text;
    EXPECT_EQ(std::string::npos, text.find("NeverSet")) << text;
    // Values and children are separate lists in a node, so writing children first does not disturb
    // the order within either list, and describe gives the same text after loading.
    EXPECT_LT(text.find("<Windows"), text.find("<SelectedDevice")) << "children before values";

    auto loaded = StoreXMLFile(path).load();
    ASSERT_NE(nullptr, loaded);
    std::string expected = describe(*tree);
    expected.erase(expected.find("NeverSet=0:\n"), 12);
    EXPECT_EQ(expected, describe(*loaded));
    // A lambda lists the folder so the comparison shows the stray names if there are any.
    EXPECT_EQ((std::vector<std::string>{"config.xml"}), [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "sub/dir"))
            names.push_back(entry.path().filename().string());
        return names;
    }()) << "no temporary file is left";
}

// An existing, valid file is emptied by open. A caller that wants to keep the settings must
// therefore try load first and call open only when that gives null.
TEST_F(XmlStoreTest, OpenWritesAnEmptyTree) {
    const std::string path = folder.write("config.xml", "<Config Type=\"Group\"><A Type=\"Integer\" Value=\"1\"/></Config>");
    StoreXMLFile store(path);
    ASSERT_TRUE(store.open());
    auto tree = store.load();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ("", describe(*tree));
}

// Neither the name nor the Type of the root element is checked, and elements after it are ignored.
// Numbers skip leading blanks and stop at the first character that does not fit: " -12abc" gives
// -12 and " 2.5e1x" gives 25.
TEST_F(XmlStoreTest, LoadReadsAnyFirstElementAndParsesNumbersLeniently) {
    const std::string path = folder.write(
        "config.xml",
        "<Settings Type=\"Whatever\"><N Type=\"Integer\" Value=\" -12abc\"/><F Type=\"Float\" Value=\" 2.5e1x\"/>"
        "<G Type=\"Group\"><S Type=\"String\" Value=\"\"/></G></Settings><Second/>");
    auto tree = StoreXMLFile(path).load();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(-12, tree->getValue("N").getInt());
    EXPECT_EQ(25.0f, tree->getValue("F").getFloat());
    // getValue would create a missing value with type None, so the type Text proves that the empty
    // string was really read.
    EXPECT_EQ(ConfigValue::Text, tree->getValue("G/S").getType());
}

// Covers a missing Type, an unknown Type, a missing Value at the top and inside a group, an
// unclosed root, and input without any element. One bad entry is enough to lose the whole tree.
TEST_F(XmlStoreTest, DamagedDocumentsFailAsAWhole) {
    const char* cases[] = {
        "<Config Type=\"Group\"><A Value=\"1\"/></Config>",
        "<Config Type=\"Group\"><A Type=\"Boolean\" Value=\"1\"/></Config>",
        "<Config Type=\"Group\"><A Type=\"Integer\"/></Config>",
        "<Config Type=\"Group\"><G Type=\"Group\"><A Type=\"Float\"/></G></Config>",
        "<Config Type=\"Group\"><A Type=\"Integer\" Value=\"1\"/>",
        "<!-- no element -->",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(nullptr, StoreXMLFile(folder.write("config.xml", text)).load());
    }
    EXPECT_EQ(nullptr, StoreXMLFile(folder / "missing.xml").load());
    EXPECT_EQ(nullptr, StoreXMLFile("").load());
    EXPECT_FALSE(StoreXMLFile("").save(*sampleTree()));
}

TEST_F(XmlStoreTest, AFailedSaveKeepsThePreviousFile) {
    const std::string path = folder / "config.xml";
    StoreXMLFile store(path);
    ASSERT_TRUE(store.save(*sampleTree()));
    const std::string before = ScratchFolder::read(path);
    auto bigger = sampleTree();
    bigger->getValue("Big").setString(std::string(8192, 'b'));
    {
        FileSizeLimit limit(1024);
        EXPECT_FALSE(store.save(*bigger));
    }
    EXPECT_EQ(before, ScratchFolder::read(path));
    // The folder holds just the old file, so the failed save also removed whatever it had begun to
    // write.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path()), {}));
}

TEST_F(XmlStoreTest, LeadingTildeIsTheHomeFolder) {
    const char* home = std::getenv("HOME");
    if (!home) GTEST_SKIP() << "HOME is not set";
    // Created before the store so that a message logged during construction is captured as well.
    LogCapture log;
    StoreXMLFile store("~kx5.xml");
    EXPECT_EQ(std::string(home) + "/kx5.xml", store.getFilePath());
    EXPECT_TRUE(log.contains(Log::llDebug, std::string(home) + "/kx5.xml"));
    // Only a tilde in first place is replaced, and a slash is put after the home folder; elsewhere
    // it is an ordinary character.
    EXPECT_EQ("a~b.xml", StoreXMLFile("a~b.xml").getFilePath());
}

}  // namespace
