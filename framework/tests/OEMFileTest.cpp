#include "framework/OEMBlockStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "testsupport/MemoryStreams.h"
#include "testsupport/ScratchFolder.h"
#include "framework/File.h"

namespace {

std::string be16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }
std::string be32(uint32_t v) { return be16(uint16_t(v >> 16)) + be16(uint16_t(v)); }
std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }
std::string counted(const std::string& s) { return be16(uint16_t(s.size())) + s; }
std::string value(uint8_t type, const std::string& storedName, const std::string& payload) {
    return "VB" + std::string(1, char(type)) + counted(storedName) + payload + "VE";
}
std::string group(const std::string& storedName, const std::vector<std::string>& values,
                  const std::vector<std::string>& groups) {
    std::string out = "ZRGB" + counted(storedName) + be16(uint16_t(values.size()));
    for (const auto& v : values) out += v;
    out += "ZRGM" + be16(uint16_t(groups.size()));
    for (const auto& g : groups) out += g;
    return out + "ZRGE";
}
std::string file(const std::string& root) { return "ZROEMB0" + root + "ZROEME0"; }

const std::string kEmptyFile = file(group("", {}, {}));

// One value of each of the eight types and a child group with a text.
std::string allTypesFile() {
    return file(group("", {value(0, "b", "\x01"),
                           value(1, "i", be32(0xFFFFFFFE)),
                           value(2, "l", be64(0x0102030405060708)),
                           value(3, "f", be32(0x3F800000)),
                           value(4, "d", be64(0x4000000000000000)),
                           value(5, "s|with text", counted("hi")),
                           value(6, "list", be16(2) + counted("a") + counted("bc") + be16(1)),
                           value(7, "bin", be32(2) + std::string("\x00\xFF", 2))},
                      {group("G|txt", {}, {})}));
}

Group allTypesTree() {
    Group root;
    root.addValue("b", Variant(true));
    root.addValue("i", Variant(int32_t{-2}));
    root.addValue("l", Variant(int64_t{0x0102030405060708}));
    root.addValue("f", Variant(1.0f));
    root.addValue("d", Variant(2.0));
    root.addValue("s", Variant("hi"), "with text");
    root.addValue("list", Variant(std::vector<std::string>{"a", "bc"}, 1));
    root.addValue("bin", Variant("\x00\xFF", 2));
    root.addGroup("G", "txt");
    return root;
}

bool readInto(OEMBlockStore& store, const std::string& bytes) {
    MemoryInput in(bytes);
    return store.read(in);
}

std::string written(const OEMBlockStore& store) {
    MemoryOutput out;
    EXPECT_TRUE(store.write(out));
    return out.bytes;
}

void expectEmptyRoot(const OEMBlockStore& store) {
    EXPECT_EQ("", store.getRoot().getName());
    EXPECT_EQ("", store.getRoot().getText());
    EXPECT_EQ(0, store.getRoot().getGroupCount());
    EXPECT_EQ(0, store.getRoot().getValueCount());
}

TEST(OEMFileTest, SmallestFileIsAnEmptyRootOf32Bytes) {
    ASSERT_EQ(32u, kEmptyFile.size());
    OEMBlockStore store;
    EXPECT_EQ(kEmptyFile, written(store));
    ASSERT_TRUE(readInto(store, kEmptyFile));
    expectEmptyRoot(store);
}

TEST(OEMFileTest, WritesEveryTypeByteForByteAndReadsItBack) {
    OEMBlockStore store;
    store.getRoot() = allTypesTree();
    const std::string expected = allTypesFile();
    EXPECT_EQ(expected, written(store));

    OEMBlockStore loaded;
    ASSERT_TRUE(readInto(loaded, expected));
    const Group& root = loaded.getRoot();
    EXPECT_TRUE(root.getValue("b").getVariant().getBool());
    EXPECT_EQ(-2, root.getValue("i").getVariant().getInt());
    EXPECT_EQ(0x0102030405060708, root.getValue("l").getVariant().getInt64());
    EXPECT_EQ(1.0f, root.getValue("f").getVariant().getFloat());
    EXPECT_EQ(2.0, root.getValue("d").getVariant().getDouble());
    EXPECT_EQ("hi", root.getValue("s").getVariant().getString());
    EXPECT_EQ("with text", root.getValue("s").getText());
    EXPECT_EQ("bc", root.getValue("list").getVariant().getItem(1));
    EXPECT_EQ(1, root.getValue("list").getVariant().getSelectedIndex());
    ASSERT_EQ(2u, root.getValue("bin").getVariant().getSize());
    EXPECT_EQ(0xFF, root.getValue("bin").getVariant().getData()[1]);
    EXPECT_EQ("txt", root.getGroup("G").getText());
    EXPECT_EQ(&root, &root.getGroup("G").getParent());
    EXPECT_EQ(expected, written(loaded));
}

TEST(OEMFileTest, RecordsMatchTheDocumentedExamples) {
    Group root;
    root.addValue("SplashDisplayTime", Variant(int32_t{3}));
    root.addValue("L", Variant(std::vector<std::string>{"a", "bc"}, 1));
    MemoryOutput out;
    ASSERT_TRUE(root.getValueAt(0).write(out));
    EXPECT_EQ(std::string("VB\x01\x00\x11SplashDisplayTime\x00\x00\x00\x03VE", 28), out.bytes);
    out.bytes.clear();
    ASSERT_TRUE(root.getValueAt(1).write(out));
    EXPECT_EQ(std::string("VB\x06\x00\x01L" "\x00\x02\x00\x01" "a" "\x00\x02" "bc" "\x00\x01" "VE", 19), out.bytes);
}

TEST(OEMFileTest, StoredNamesSplitAtTheFirstBarAndEndAtAZeroByte) {
    const std::string bytes = file(group("", {value(5, "a|b|c", counted(std::string("x\0y", 3))),
                                              value(0, "|dropped", "\x01"),
                                              value(1, std::string("cut\0off", 7), be32(5))},
                                         {group("|dropped too", {value(0, "v", std::string(1, '\0'))}, {}),
                                          group("kept", {}, {})}));
    OEMBlockStore store;
    ASSERT_TRUE(readInto(store, bytes));
    const Group& root = store.getRoot();
    ASSERT_EQ(2, root.getValueCount());
    EXPECT_EQ("a", root.getValueAt(0).getName());
    EXPECT_EQ("b|c", root.getValueAt(0).getText());
    EXPECT_EQ("x", root.getValueAt(0).getVariant().getString());
    EXPECT_EQ("cut", root.getValueAt(1).getName());
    ASSERT_EQ(1, root.getGroupCount());
    EXPECT_EQ("kept", root.getGroupAt(0).getName());
}

TEST(OEMFileTest, DamagedFilesFailAndLeaveAnEmptyRoot) {
    const std::string good = allTypesFile();
    const size_t typeOfBool = 7 + 4 + 2 + 2 + 2;  // first value's type byte
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto patched = [&](size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"wrong opening marker", patched(6, '1')},
        {"wrong closing marker", patched(good.size() - 1, '1')},
        {"type code 8", patched(typeOfBool, 8)},
        {"boolean byte 2", patched(typeOfBool + 4, 2)},
        {"wrong value end", patched(typeOfBool + 5, 'X')},
        {"group marker", patched(7, 'z')},
        {"missing closing marker", good.substr(0, good.size() - 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OEMBlockStore store;
        ASSERT_TRUE(readInto(store, good));
        EXPECT_FALSE(readInto(store, c.bytes));
        expectEmptyRoot(store);
    }
    OEMBlockStore store;
    EXPECT_TRUE(readInto(store, good + "trailing bytes are never read"));
}

TEST(OEMFileTest, EveryTruncatedPrefixFails) {
    const std::string good = allTypesFile();
    OEMBlockStore store;
    for (size_t length = 0; length < good.size(); ++length) {
        ASSERT_TRUE(readInto(store, good));
        EXPECT_FALSE(readInto(store, good.substr(0, length))) << length;
        EXPECT_EQ(0, store.getRoot().getValueCount() + store.getRoot().getGroupCount()) << length;
    }
}

TEST(OEMFileTest, HostileSizesAndNestingFailWithoutExhaustingMemoryOrStack) {
    // A 4 GiB binary payload announced by a file of a few bytes.
    const std::string hugeBlock = file(group("", {value(7, "bin", be32(0xFFFFFFFF) + "only this")}, {}));
    // Group records nested far deeper than the reader allows (a valid file).
    std::string deep = group("leaf", {}, {});
    for (int i = 0; i < Group::kMaxDepth + 10; ++i) deep = group("g", {}, {deep});
    // Counts far beyond the data.
    const std::string manyValues = "ZROEMB0ZRGB" + counted("") + be16(0xFFFF) + value(0, "v", "\x01");
    const std::string manyItems = file(group("", {value(6, "l", be16(0xFFFF) + counted("a"))}, {}));
    for (const std::string* bytes : {&hugeBlock, &manyValues, &manyItems}) {
        OEMBlockStore store;
        EXPECT_NO_THROW(EXPECT_FALSE(readInto(store, *bytes)));
    }
    OEMBlockStore store;
    EXPECT_FALSE(readInto(store, file(deep)));

    std::string allowed = group("leaf", {}, {});
    for (int i = 0; i < Group::kMaxDepth - 1; ++i) allowed = group("g", {}, {allowed});
    EXPECT_TRUE(readInto(store, file(allowed)));
}

TEST(OEMFileTest, RandomDamageNeverCrashes) {
    const std::string good = allTypesFile();
    std::mt19937 random(15);
    OEMBlockStore store;
    int loaded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = char(random());
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        if (readInto(store, bytes)) {
            ++loaded;
            // Whatever was accepted writes out and reads back to the same bytes.
            const std::string again = written(store);
            ASSERT_TRUE(readInto(store, again));
            EXPECT_EQ(again, written(store));
        } else {
            ASSERT_EQ(0, store.getRoot().getValueCount() + store.getRoot().getGroupCount());
        }
    }
    EXPECT_GT(loaded, 0) << "some damage (inside texts and numbers) leaves a readable file";
}

TEST(OEMFileTest, WriterRefusesWhatItsFieldsCannotHold) {
    const std::string big(65536, 'x');
    struct Case {
        const char* name;
        std::function<void(Group&)> build;
    };
    const Case cases[] = {
        {"group name", [&](Group& g) { g.addGroup(big); }},
        {"stored name with text", [&](Group& g) { g.addValue(std::string(65000, 'n'), Variant(true), std::string(600, 't')); }},
        {"text", [&](Group& g) { g.addValue("t", Variant(big)); }},
        {"list item", [&](Group& g) { g.addValue("l", Variant(std::vector<std::string>{big}, 0)); }},
        {"list count", [&](Group& g) { g.addValue("l", Variant(std::vector<std::string>(65536, "i"), 0)); }},
        {"value count", [&](Group& g) { for (int i = 0; i < 65536; ++i) g.addValue("v", Variant(true)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OEMBlockStore store;
        c.build(store.getRoot());
        MemoryOutput out;
        EXPECT_FALSE(store.write(out));
    }
    OEMBlockStore store;
    store.getRoot().addValue("t", Variant(std::string(65535, 'x')));
    MemoryOutput out;
    EXPECT_TRUE(store.write(out)) << "65535 bytes still fit";
}

TEST(OEMFileTest, WriteFailsAtTheFirstShortWrite) {
    OEMBlockStore store;
    store.getRoot() = allTypesTree();
    const size_t full = allTypesFile().size();
    for (size_t room : {size_t{0}, size_t{5}, full / 2, full - 1}) {
        MemoryOutput out(room);
        EXPECT_FALSE(store.write(out)) << room;
    }
    MemoryOutput out(full);
    EXPECT_TRUE(store.write(out));
}

// A source that hands out at most one byte per call, as a pipe may.
class TrickleInput : public MemoryInput {
public:
    using MemoryInput::MemoryInput;
    uint32_t read(void* buffer, uint32_t count) override { return MemoryInput::read(buffer, count > 0 ? 1 : 0); }
};

TEST(OEMFileTest, ShortReadsOfTheSourceAreGatheredUp) {
    // A large block too, which bypasses the read-ahead buffer.
    Group root = allTypesTree();
    root.addValue("big", Variant(std::string(200000, 'b').data(), 200000));
    OEMBlockStore source;
    source.getRoot() = root;
    const std::string bytes = written(source);
    TrickleInput in(bytes);
    OEMBlockStore store;
    ASSERT_TRUE(store.read(in));
    EXPECT_EQ(200000u, store.getRoot().getValue("big").getVariant().getSize());
    EXPECT_EQ(bytes, written(store));
}

TEST(OEMFileTest, ReadsAndWritesThroughFiles) {
    ScratchFolder folder;
    const std::string path = folder.write("KX5.OEM", allTypesFile());
    Files::File in(path);
    ASSERT_TRUE(in.open(false));
    OEMBlockStore store;
    ASSERT_TRUE(store.read(in));
    Files::File out(folder / "copy.OEM");
    ASSERT_TRUE(out.create(false));
    ASSERT_TRUE(store.write(out));
    out.close();
    EXPECT_EQ(allTypesFile(), ScratchFolder::read(folder / "copy.OEM"));
}

}  // namespace
