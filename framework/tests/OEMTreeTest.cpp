#include "framework/Group.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "framework/OEMError.h"
#include "testsupport/LogCapture.h"

namespace {

// root
//   Settings: RegistryPath, SplashDisplayTime
//     Inner: Deep
//   UI
//     Graphics: Name
//   Twin (first): Which = 1
//   Twin (second): Which = 2
class OEMTreeTest : public ::testing::Test {
protected:
    OEMTreeTest() {
        Group* settings = root.addGroup("Settings");
        settings->addValue("RegistryPath", Variant("HKCU\\Software\\Maker\\KX5"));
        settings->addValue("SplashDisplayTime", Variant(int32_t{3}));
        settings->addGroup("Inner")->addValue("Deep", Variant(true));
        root.addGroup("UI")->addGroup("Graphics")->addValue("Name", Variant("skin"));
        root.addGroup("Twin")->addValue("Which", Variant(int32_t{1}));
        root.addGroup("Twin", "second")->addValue("Which", Variant(int32_t{2}));
    }

    Group root;
};

TEST_F(OEMTreeTest, GroupPathsResolveLikeFolderPaths) {
    const Group& settings = root.getGroup("Settings");
    const Group& inner = root.getGroup("Settings/Inner");
    const Group& graphics = root.getGroup("UI/Graphics");
    struct Case {
        const Group* start;
        const char* path;
        const Group* expected;
    };
    const Case cases[] = {
        {&root, "", &root},
        {&inner, "", &inner},
        {&root, "Settings", &settings},
        {&graphics, "/Settings", &settings},           // leading "/" starts at the root
        {&inner, "/", &root},
        {&settings, "Inner//UI/Graphics", &graphics},  // "//" restarts at the root
        {&inner, "..", &settings},
        {&inner, "../..", &root},
        {&settings, "../UI/Graphics", &graphics},
        {&root, "Settings/..", &root},                  // a name and ".." give the start
        {&root, "Settings/", &settings},                // trailing "/" gives the named group
        {&root, "Settings/Inner/", &inner},
        {&root, "Twin", &root.getGroupAt(2)},           // the first of equal names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start->getPath()) + " + " + c.path);
        EXPECT_EQ(c.expected, &c.start->getGroup(c.path));
        EXPECT_TRUE(c.start->hasGroup(c.path));
    }
    EXPECT_EQ("/Settings/Inner", inner.getPath());
    EXPECT_EQ("", root.getPath());
    EXPECT_EQ("/Settings/Inner/Deep", inner.getValueAt(0).getPath());
    EXPECT_EQ("/Settings/RegistryPath", root.getValue("Settings/RegistryPath").getPath());
    EXPECT_EQ("/Loose", Value("Loose", Variant(true)).getPath());
    EXPECT_EQ(&root, &inner.getRoot());
    EXPECT_EQ("second", root.getGroupAt(3).getText());
}

TEST_F(OEMTreeTest, ValuePathsResolveTheirGroupPartFirst) {
    const Value& registry = root.getValue("Settings/RegistryPath");
    const Group& inner = root.getGroup("Settings/Inner");
    EXPECT_EQ("HKCU\\Software\\Maker\\KX5", registry.getVariant().getString());
    EXPECT_EQ(&registry, &inner.getValue("/Settings/RegistryPath"));
    EXPECT_EQ(&registry, &inner.getValue("../RegistryPath"));
    EXPECT_EQ(&registry, &root.getGroup("Settings").getValue("Inner//Settings/RegistryPath"));
    // "/" and a name: a value of the group the lookup starts on.
    EXPECT_EQ(&inner.getValueAt(0), &inner.getValue("/Deep"));
    EXPECT_FALSE(root.hasValue("/Deep"));
    EXPECT_EQ(1, root.getValue("Twin/Which").getVariant().getInt());
    EXPECT_EQ(&root.getGroup("Settings"), registry.getParent());
}

TEST_F(OEMTreeTest, MissingGroupsAndValuesAreLoggedAndThrown) {
    const Group& constRoot = root;
    const Group& inner = root.getGroup("Settings/Inner");
    struct Case {
        const char* name;
        std::function<void()> lookup;
        const char* message;
        const char* logLine;  // null: nothing logged
    };
    const Case cases[] = {
        {"missing group", [&] { constRoot.getGroup("Settings/Nope/X"); }, "Group 'Nope' not found",
         "Group 'Nope' not found in /Settings"},
        {"missing value, read-only form", [&] { constRoot.getValue("Settings/Inner/Gone"); }, "Value 'Gone' not found",
         "Value 'Gone' not found in "},
        {"missing value, modifiable form", [&] { root.getValue("Settings/Inner/Gone"); },
         "Value 'Settings/Inner/Gone' not found", "Value 'Settings/Inner/Gone' not found in "},
        {"value on an inner group", [&] { inner.getValue("Gone"); }, "Value 'Gone' not found",
         "Value 'Gone' not found in /Settings/Inner"},
        {"parent of the root", [&] { constRoot.getParent(); }, "Group has no parent", nullptr},
        {"'..' at the root", [&] { constRoot.getGroup("../Settings"); }, "Group has no parent", nullptr},
        {"group index", [&] { constRoot.getGroupAt(4); }, "Invalid group index", nullptr},
        {"negative group index", [&] { constRoot.getGroupAt(-1); }, "Invalid group index", nullptr},
        {"value index", [&] { inner.getValueAt(1); }, "Invalid value index", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        try {
            c.lookup();
            ADD_FAILURE() << "no exception";
        } catch (const OEM::OEMError& error) {
            EXPECT_STREQ(c.message, error.what());
        }
        if (c.logLine) {
            ASSERT_EQ(1u, log.lines().size());
            EXPECT_EQ(Log::llError, log.lines()[0].level);
            // The path at the end is the group the lookup was called on.
            EXPECT_EQ(c.logLine, log.lines()[0].text);
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST_F(OEMTreeTest, TestingFormsNeitherLogNorThrow) {
    LogCapture log;
    EXPECT_FALSE(root.hasGroup("Settings/Nope"));
    EXPECT_FALSE(root.hasValue("Settings/Nope/X"));
    EXPECT_FALSE(root.hasValue("Settings/Nope"));
    EXPECT_TRUE(root.hasValue("Settings/Inner/Deep"));
    EXPECT_EQ(-1, root.findGroupIndex("settings"));  // case-sensitive
    EXPECT_EQ(2, root.findGroupIndex("Twin"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_THROW(root.hasGroup(".."), OEM::OEMError);
}

TEST_F(OEMTreeTest, EditingIgnoresEmptyNamesAndSortsRecursively) {
    EXPECT_EQ(nullptr, root.addGroup(""));
    EXPECT_EQ(nullptr, root.addValue("", Variant(true)));
    root.setName("");
    EXPECT_EQ("", root.getName());
    root.getGroup("Settings").setName("");
    EXPECT_EQ("Settings", root.getGroupAt(0).getName());
    EXPECT_EQ(4, root.getGroupCount());

    Group tree;
    for (const char* name : {"b", "ab", "a", "B"}) tree.addGroup(name)->addValue(name, Variant(name));
    Group& a = *tree.addGroup("a", "later");
    for (const char* name : {"z", "y"}) a.addValue(name, Variant(true));
    tree.sort();
    std::string order;
    for (int32_t i = 0; i < tree.getGroupCount(); ++i)
        order += tree.getGroupAt(i).getName() + tree.getGroupAt(i).getText() + " ";
    EXPECT_EQ("B a alater ab b ", order);  // byte order, equal names keep their order
    EXPECT_EQ("y", tree.getGroupAt(2).getValueAt(0).getName());

    tree.removeGroup("a");
    EXPECT_EQ("later", tree.getGroup("a").getText());
    tree.getGroup("a").removeValue("y");
    tree.getGroup("a").removeValue("missing");
    EXPECT_EQ(1, tree.getGroup("a").getValueCount());
}

TEST_F(OEMTreeTest, CopiesAreDeepAndLinkIntoTheCopy) {
    Group copy(root);
    EXPECT_FALSE(copy.hasParent());
    Group& inner = copy.getGroup("Settings/Inner");
    EXPECT_EQ(&copy, &inner.getRoot());
    EXPECT_EQ(&copy.getGroup("Settings"), &inner.getParent());
    EXPECT_EQ(&inner, copy.getValue("Settings/Inner/Deep").getParent());
    copy.getValue("UI/Graphics/Name").getVariant().setText("changed");
    EXPECT_EQ("skin", root.getValue("UI/Graphics/Name").getVariant().getString());

    Group& target = *root.addGroup("Target");
    target = root.getGroup("UI");
    EXPECT_EQ(&root, &target.getParent()) << "assignment keeps the parent";
    EXPECT_EQ("UI", target.getName());
    EXPECT_EQ(&target, &target.getGroup("Graphics").getParent());
    EXPECT_EQ("skin", target.getValue("Graphics/Name").getVariant().getString());
}

TEST(VariantTest, GettersOfAnotherTypeGiveTheFallback) {
    const Variant variants[] = {
        Variant(true), Variant(int32_t{7}), Variant(int64_t{8}), Variant(1.5f), Variant(2.5),
        Variant("text"), Variant(std::vector<std::string>{"a", "b"}, 1), Variant("\x01\x02", 2),
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.getType());
        const EVariantType t = v.getType();
        EXPECT_EQ(t == vtBool, v.getBool());
        EXPECT_EQ(t == vtInt32 ? 7 : -1, v.getInt());
        EXPECT_EQ(t == vtInt64 ? 8 : -1, v.getInt64());
        EXPECT_EQ(t == vtFloat ? std::bit_cast<uint32_t>(1.5f) : 0x7F800001u, std::bit_cast<uint32_t>(v.getFloat()));
        EXPECT_EQ(t == vtDouble ? std::bit_cast<uint64_t>(2.5) : 0x7FF0000000000001u,
                  std::bit_cast<uint64_t>(v.getDouble()));
        EXPECT_EQ(t == vtString ? "text" : "", v.getString());
        EXPECT_EQ(t == vtStringList ? 2 : -1, v.getItemCount());
        EXPECT_EQ(t == vtStringList ? "b" : "", v.getItem(1));
        EXPECT_EQ(t == vtStringList ? 1 : -1, v.getSelectedIndex());
        EXPECT_EQ(t == vtStringList ? 0 : -1, v.findItem("a"));
        EXPECT_EQ(t == vtBinary ? 2u : 0u, v.getSize());
        EXPECT_EQ(t == vtBinary, v.getData() != nullptr);
    }
}

TEST(VariantTest, SettersAcceptOnlyTheirTypeAndKeepTheValueOtherwise) {
    Variant list(std::vector<std::string>{"x", "y", "z"}, 0);
    EXPECT_FALSE(list.setInt(3));
    EXPECT_EQ(0, list.getSelectedIndex());
    EXPECT_TRUE(list.setInt(2));
    EXPECT_EQ(2, list.getSelectedIndex());
    EXPECT_TRUE(list.setString("y"));
    EXPECT_EQ(1, list.getSelectedIndex());
    EXPECT_FALSE(list.selectItem("w"));
    EXPECT_FALSE(list.setSelectedIndex(-1));
    EXPECT_EQ(1, list.getSelectedIndex());
    EXPECT_FALSE(list.setText("x"));
    EXPECT_EQ(-1, Variant(std::vector<std::string>{"x"}, 1).getSelectedIndex());
    EXPECT_EQ("", list.getItem(3));

    Variant integer(int32_t{1});
    EXPECT_FALSE(integer.setBool(true));
    EXPECT_FALSE(integer.setInt64(5));
    EXPECT_FALSE(integer.setFloat(5));
    EXPECT_FALSE(integer.setString("5"));
    EXPECT_TRUE(integer.setInt(5));
    EXPECT_EQ(5, integer.getInt());

    Variant block(nullptr, 5);
    EXPECT_EQ(0u, block.getSize());
    EXPECT_EQ(nullptr, block.getData());
    EXPECT_TRUE(block.setBinary("abc", 3));
    EXPECT_EQ(3u, block.getSize());
    EXPECT_TRUE(block.setBinary("abc", 0));
    EXPECT_EQ(nullptr, block.getData());
}

TEST(VariantTest, CopyValueToNeedsTheSameTypeAndForListsTheSameItems) {
    Variant int64(int64_t{9});
    EXPECT_FALSE(Variant(int32_t{1}).copyValueTo(int64));
    EXPECT_EQ(9, int64.getInt64());
    EXPECT_TRUE(Variant(int64_t{4}).copyValueTo(int64));
    EXPECT_EQ(4, int64.getInt64());

    Variant text("old");
    Variant source("new");
    EXPECT_TRUE(source.copyValueTo(text));
    source.setText("changed");
    EXPECT_EQ("new", text.getString());

    Variant list(std::vector<std::string>{"a", "b"}, 0);
    EXPECT_TRUE(Variant(std::vector<std::string>{"a", "b"}, 1).copyValueTo(list));
    EXPECT_EQ(1, list.getSelectedIndex());
    EXPECT_FALSE(Variant(std::vector<std::string>{"b", "a"}, 0).copyValueTo(list));
    EXPECT_EQ(1, list.getSelectedIndex());

    Variant block("xy", 2);
    Variant blockSource("abc", 3);
    EXPECT_TRUE(blockSource.copyValueTo(block));
    blockSource.setBinary("q", 1);
    ASSERT_EQ(3u, block.getSize());
    EXPECT_EQ('a', block.getData()[0]);
}

}  // namespace
