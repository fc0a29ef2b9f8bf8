/*
 * Pins down how a configuration tree behaves in memory: how slash-separated paths find or create
 * nodes, what removal leaves behind, and how a value converts between integer, float and text.
 * Access with getValue and getNode creates what is missing, whereas the has and find forms leave
 * the tree untouched, so the choice between them decides whether a mere question changes the tree.
 */
#include "framework/ConfigNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ConfigTreeTest, GetValueCreatesThePathAndFindFormsCreateNothing) {
    ConfigNode root;
    EXPECT_FALSE(root.hasValue("Windows/Main/X"));
    EXPECT_EQ(nullptr, root.findValue("Windows/Main/X"));
    EXPECT_EQ(0, root.getChildCount()) << "find forms create nothing";

    // The reference stays in use through the lookups below; comparing addresses shows that each
    // spelling of the path reaches the same object and not an equal copy.
    ConfigValue& x = root.getValue("Windows/Main/X");
    EXPECT_EQ(ConfigValue::None, x.getType());
    EXPECT_EQ("", x.getString());
    EXPECT_TRUE(root.hasValue("Windows/Main/X"));
    EXPECT_TRUE(root.hasNode("Windows/Main"));
    EXPECT_EQ("X", x.getName());
    // Leading, doubled and trailing "/" are ignored.
    for (const char* path : {"/Windows/Main/X", "Windows//Main/X", "//Windows/Main//X/"}) {
        EXPECT_EQ(&x, &root.getValue(path)) << path;
        EXPECT_EQ(&x, root.findValue(path)) << path;
    }
    EXPECT_EQ(&root.getNode("Windows/Main"), root.findNode("/Windows//Main/"));
    EXPECT_EQ(1, root.getChildCount());
    // An empty path names the node itself.
    EXPECT_EQ(&root, &root.getNode(""));
    EXPECT_TRUE(root.hasNode(""));
    // An index past the end gives null. The root has one child, at index 0, and no values of its
    // own, as X belongs to "Windows/Main".
    EXPECT_EQ(nullptr, root.getChildAt(1));
    EXPECT_EQ(nullptr, root.getValueAt(0));
}

TEST(ConfigTreeTest, RemovingValuesAndNodes) {
    ConfigNode root;
    // The node part of the path is created even when no value is removed.
    EXPECT_FALSE(root.removeValue("A/B/Value"));
    EXPECT_TRUE(root.hasNode("A/B"));
    root.getValue("A/B/Value").setInt(1);
    root.getValue("A/B/Other").setInt(2);
    EXPECT_TRUE(root.removeValue("A/B/Value"));
    EXPECT_FALSE(root.hasValue("A/B/Value"));
    EXPECT_EQ(2, root.getValue("A/B/Other").getInt());

    // A node cannot remove itself, so the empty path is refused.
    EXPECT_FALSE(root.removeNode(""));
    EXPECT_FALSE(root.removeNode("A/Missing"));
    EXPECT_FALSE(root.removeNode("Missing/B"));
    // Still one child: unlike removeValue, a failed removeNode does not create the missing
    // "Missing" on its way.
    EXPECT_EQ(1, root.getChildCount());
    EXPECT_TRUE(root.removeNode("A/B"));
    EXPECT_FALSE(root.hasNode("A/B"));
    // Removing a node leaves its parent in place even when the parent is now empty.
    EXPECT_TRUE(root.hasNode("A"));
}

// Text converts to an integer as far as its digits go, but never to a float: "12ab" gives 12 and
// 0.0. Floats lose their fraction toward zero, so -2.9 gives -2, and numbers beyond 32 bits stop
// at the nearest limit. The lowest integer is written as -2147483647 - 1 because 2147483648 does
// not fit an int before the minus is applied.
TEST(ConfigTreeTest, ValuesConvertBetweenTypes) {
    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers.
        void (*set)(ConfigValue&);
        int32_t asInt;
        float asFloat;
        const char* asString;
    };
    const Case cases[] = {
        {"integer", [](ConfigValue& v) { v.setInt(-42); }, -42, -42.0f, "-42"},
        {"digits then letters", [](ConfigValue& v) { v.setString("12ab"); }, 12, 0.0f, "12ab"},
        {"blank, minus, digit", [](ConfigValue& v) { v.setString(" -7"); }, -7, 0.0f, " -7"},
        {"plus sign", [](ConfigValue& v) { v.setString("+5"); }, 5, 0.0f, "+5"},
        {"letters only", [](ConfigValue& v) { v.setString("abc"); }, 0, 0.0f, "abc"},
        {"too many digits", [](ConfigValue& v) { v.setString("99999999999"); }, 2147483647, 0.0f, "99999999999"},
        {"too negative", [](ConfigValue& v) { v.setString("-99999999999"); }, -2147483647 - 1, 0.0f, "-99999999999"},
        {"float 2.9", [](ConfigValue& v) { v.setFloat(2.9f); }, 2, 2.9f, "2.9"},
        {"float -2.9", [](ConfigValue& v) { v.setFloat(-2.9f); }, -2, -2.9f, "-2.9"},
        {"ten million", [](ConfigValue& v) { v.setFloat(1e7f); }, 10000000, 1e7f, "1e+07"},
        {"float beyond 32 bits", [](ConfigValue& v) { v.setFloat(1e20f); }, 2147483647, 1e20f, "1e+20"},
        {"never set", [](ConfigValue&) {}, 0, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigValue value("v");
        c.set(value);
        EXPECT_EQ(c.asInt, value.getInt());
        EXPECT_EQ(c.asFloat, value.getFloat());
        EXPECT_EQ(c.asString, value.getString());
    }
    // Kept out of the table because NaN is unequal to itself and the getFloat comparison would
    // fail.
    ConfigValue nan("nan");
    nan.setFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, nan.getInt());
}

TEST(ConfigTreeTest, SettersFixTheTypeAndResetTheOtherFields) {
    ConfigValue value("v");
    value.setString("text");
    value.setInt(3);
    EXPECT_EQ(ConfigValue::Integer, value.getType());
    // getText reads the text field itself, which setInt emptied, while getString would convert the
    // integer to "3".
    EXPECT_EQ("", value.getText());
    value.setFloat(1.5f);
    EXPECT_EQ(ConfigValue::Float, value.getType());
    EXPECT_EQ(1, value.getInt());
    value.setString("7");
    // Zero because text does not convert to a float, and the earlier 1.5 must not show through
    // either.
    EXPECT_EQ(0.0f, value.getFloat());
    value.clear();
    EXPECT_EQ(ConfigValue::None, value.getType());
    EXPECT_EQ("", value.getString());
    EXPECT_EQ(0, value.getInt());
}

}  // namespace
