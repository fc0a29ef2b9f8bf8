// ARJ archives made by arj with each of its methods: every header and member
// holds its CRC-32; a flipped bit in a member's data or a header is found.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MemoryDataView.h"
#include "fileinf/ARJParser.h"
#include "testsupport/OracleTools.h"
#include "testsupport/ScratchFolder.h"

using namespace FileInf;
using namespace FileInfTest;
using namespace TestSupport;

namespace {

uint32_t le16At(const std::string& b, size_t at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t le32At(const std::string& b, size_t at) { return le16At(b, at) | le16At(b, at + 2) << 16; }

// Offsets of each file header in the archive and of its data.
struct Layout {
    std::vector<size_t> headers, data, compressed;
};
Layout layoutOf(const std::string& arj) {
    Layout layout;
    size_t at = 4 + le16At(arj, 2) + 4;
    at += 2 + (le16At(arj, at) ? le16At(arj, at) + 4 : 0);
    while (at + 4 <= arj.size() && le16At(arj, at + 2) != 0) {
        const size_t size = le16At(arj, at + 2), extended = le16At(arj, at + size + 8);
        layout.headers.push_back(at);
        layout.compressed.push_back(le32At(arj, at + 16));
        layout.data.push_back(at + size + 10 + (extended ? extended + 4 : 0));
        at = layout.data.back() + layout.compressed.back();
    }
    return layout;
}

uint64_t firstFailing(const std::string& bytes, bool& unchecked) {
    MemoryDataView view = lenientView(bytes);
    ARJParser parser(&view);
    parser.parse(Parser::pfAll);
    EXPECT_TRUE(parser.sawEndHeader());
    const uint64_t failing = parser.firstFailingMember();
    unchecked = parser.hasUncheckedMembers();
    return failing;
}

}  // namespace

TEST(ARJMemberCheck, EveryMethodChecksAndAFlippedBitFails) {
    if (!hasTool("arj")) GTEST_SKIP() << "arj is not installed";
    ScratchFolder folder;
    // Random bytes, text with long repeats, and both mixed: literals, matches
    // near and far, blocks of their own codes.
    std::mt19937 random(3);
    std::string mixed, text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the text\n";
    for (int i = 0; i < 200000; ++i) mixed.push_back(i % 3000 < 1500 ? char(random() % 7 + 'a') : char(random()));
    writeFileBytes(folder / "text.txt", text);
    writeFileBytes(folder / "mixed.bin", mixed);
    writeFileBytes(folder / "one.bin", "x");
    for (const char* method : {"-m0", "-m1", "-m2", "-m3", "-m4"}) {
        SCOPED_TRACE(method);
        const std::string name = std::string("a") + method + ".arj";
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && arj a " + method + " " + name +
                          " text.txt mixed.bin one.bin >/dev/null")
                      .status,
                  0);
        const std::string arj = ScratchFolder::read(folder / name);
        const Layout layout = layoutOf(arj);
        ASSERT_EQ(layout.headers.size(), 3u);
        bool unchecked = true;
        EXPECT_EQ(firstFailing(arj, unchecked), ARJParser::noFailingMember);
        EXPECT_FALSE(unchecked);
        for (size_t m = 0; m < layout.headers.size(); ++m) {
            std::string damaged = arj;
            damaged[layout.data[m] + layout.compressed[m] / 2] ^= 0x10;
            EXPECT_EQ(firstFailing(damaged, unchecked), layout.headers[m]) << "member " << m;
        }
        std::string header = arj;
        header[layout.headers[1] + 12] ^= 0x01;  // its time stamp
        EXPECT_EQ(firstFailing(header, unchecked), layout.headers[1]);
    }
}
