// The Ogg, Portable Executable and ar walks on hand-made data and on real
// samples.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LittleEndianBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/FileTypes.h"
#include "fileinf/OGGParser.h"
#include "fileinf/PortableExecutableParser.h"
#include "fileinf/UnixArchiveParser.h"

using namespace FileInf;
using namespace FileInfTest;
using namespace std::string_literals;

namespace {

// What a parser reports after one walk: the code returned by parse(), the end offset and the file
// type it settled on.
struct Outcome {
    int result;
    uint64_t end;
    uint32_t type;
};

// The parser type is the only thing that varies between formats, so each must take a view pointer,
// and offer parse(), getEndOffset() and getFileType(). The parse has to run before the two getters
// are read, hence the separate result variable.
template <class WalkParser>
Outcome walk(const std::string& bytes) {
    MemoryDataView view = lenientView(bytes);
    WalkParser parser(&view);
    const int result = parser.parse(Parser::pfEndOffset);
    return {result, parser.getEndOffset(), parser.getFileType()};
}

// One row of a table of expectations. In the rows below, 0 goes with an end that was found, 1 with
// an Ogg stream that was cut, and 2 with data the parser turns down; rows with 2 carry zeros that
// are not compared.
struct Case {
    const char* what;
    std::string bytes;
    int result;
    uint64_t end;   // when the result is not 2
    uint32_t type;  // when the result is not 2
};

template <class WalkParser>
void expectWalks(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = walk<WalkParser>(c.bytes);
        EXPECT_EQ(got.result, c.result);
        if (c.result == 2) continue;
        EXPECT_EQ(got.end, c.end);
        EXPECT_EQ(got.type, c.type);
    }
}

// Builds one Ogg page: a 27-byte header, one lacing byte per segment, then as many body bytes as
// the lacing values add up to. Lacing {30} gives 27 + 1 + 30 = 58 bytes, and {255, 10} gives 27 +
// 2 + 265 = 294. The segment count is a single byte, so at most 255 lacing values fit.
std::string oggPage(uint8_t flags, const std::vector<uint8_t>& lacing, uint8_t serial = 7) {
    std::string page = "OggS\0"s + char(flags) + std::string(8, '\0') + char(serial) + std::string(11, '\0') +
                       char(lacing.size());
    uint32_t body = 0;
    for (uint8_t l : lacing) {
        page += char(l);
        body += l;
    }
    page += std::string(body, 'v');
    // The page's checksum: CRC-32, polynomial 0x04C11DB7, not reflected.
    uint32_t crc = 0;
    // The sum runs over the whole page while its checksum field, bytes 22 to 25, is still zero.
    // Filling that field in first would change the result.
    for (const char c : page) {
        crc ^= uint32_t(uint8_t(c)) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // The checksum is stored low byte first.
    for (int i = 0; i < 4; ++i) page[22 + i] = char(crc >> (8 * i));
    return page;
}

// A file that cannot be opened gives an empty string, which callers take to mean that the sample
// is missing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(OGGParser, PagesUpToTheLastOne) {
    // Flag bits are 1 for a continued packet, 2 for the first page and 4 for the last, so 3, 5 and
    // 6 in the rows below are combinations. The damaged page is changed from byte 28, just after
    // its header and one lacing byte: its length stays 33 but its checksum no longer matches.
    const std::string first = oggPage(2, {30}), middle = oggPage(0, {255, 10}), empty = oggPage(0, {});
    const std::string last = oggPage(4, {5});
    expectWalks<OGGParser>({
        {"followed by other data", first + middle + empty + last + "other data here, quite long", 0,
         first.size() + middle.size() + empty.size() + last.size(), ftOGG},
        {"first page continues a packet", oggPage(3, {30}) + last + std::string(40, 'x'), 2, 0, 0},
        // Its flags may mark a continued packet too (0x05): it ends the stream.
        {"last page continuing a packet", first + oggPage(5, {5}) + std::string(40, 'x'), 0, first.size() + 33, ftOGG},
        {"a single page both first and last", oggPage(6, {30}) + std::string(40, 'x'), 0, 58, ftOGG},
        // Without the last page, or with one whose checksum fails, the
        // stream was cut: up to where its pages stop or the data ends.
        {"no last page, other data follows", first + middle + std::string(40, 'x'), 1, first.size() + middle.size(),
         ftOGG},
        {"cut before its last page", first + middle.substr(0, 40), 1, first.size() + 40, ftOGG},
        {"last page with other bytes in it", first + middle + std::string(last).replace(28, 3, "xyz") + "xyz", 1,
         first.size() + middle.size() + last.size(), ftOGG},
        {"two streams end with the later last page", first + oggPage(2, {9}, 8) + last + oggPage(4, {9}, 8) + "xyz",
         0, first.size() + 37 + last.size() + 37, ftOGG},
        {"a last page of a stream never begun", first + oggPage(4, {9}, 8) + last + "xyz", 0,
         first.size() + 37 + last.size(), ftOGG},
    });
    // Whole streams (the format samples of the corpus are cut short).
    for (const char* sample : {"/usr/share/forensics-samples/original-files/audio1/debian.ogg",
                               "/usr/share/forensics-samples/original-files/movie2/movie-hello.ogg"}) {
        const std::string bytes = readFile(sample);
        if (bytes.empty()) {
            // GTEST_SKIP would return from the whole test and drop the remaining sample, so the
            // loop prints a note and goes on.
            std::cout << "[  SKIPPED ] sample missing (package forensics-samples-files): " << sample << "\n";
            continue;
        }
        SCOPED_TRACE(sample);
        // The added zeros make the data longer than the stream, so the end must come from the
        // pages and not from the size of the data.
        const Outcome got = walk<OGGParser>(bytes + std::string(100, '\0'));
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.end, bytes.size());
    }
}

namespace {

// MZ header, PE header at 0x80, sections given as (pointer, size).
std::string portableExecutable(uint16_t characteristics, const std::vector<std::pair<uint32_t, uint32_t>>& sections,
                               uint16_t optionalSize = 0xE0) {
    std::string pe = "MZ";
    put(pe, 0x3C, le32s(0x80));
    put(pe, 0x80, "PE\0\0"s + le16s(0x14C) + le16s(uint32_t(sections.size())));
    put(pe, 0x84 + 16, le16s(optionalSize) + le16s(characteristics));
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header: 0x80 + 24 + 0xE0 = 0x178 by default.
    uint32_t table = 0x80 + 24 + optionalSize;
    for (const auto& [pointer, size] : sections) {
        // A section header holds the raw size before the raw pointer, the reverse of the pair's
        // order.
        put(pe, table + 16, le32s(size) + le32s(pointer));
        table += 40;
    }
    // Only the headers are really there. A section at 0x1000 of size 0x800 lies outside these
    // 0x400 bytes, so an expected end of 0x1800 can only come from the table.
    pe.resize(std::max<size_t>(pe.size(), 0x400), '\0');
    return pe;
}

}  // namespace

// The furthest end counts, not the last row: 0x1000 + 0x800 beats the later 0x600 + 0x100. A
// section with pointer 0 is ignored, or its size 0x5000 would win over 0x410. Characteristics bit
// 0x0002 marks an executable image and 0x2000 a library, so 0x2100 is turned down for lacking the
// former.
TEST(PortableExecutableParser, EndOfTheFurthestSection) {
    expectWalks<PortableExecutableParser>({
        {"executable", portableExecutable(0x0102, {{0x400, 0x200}, {0x1000, 0x800}, {0x600, 0x100}}), 0, 0x1800,
         ftEXE},
        {"library", portableExecutable(0x2102, {{0x400, 0x200}}), 0, 0x600, ftDLL},
        {"section with no raw data", portableExecutable(0x0102, {{0, 0x5000}, {0x400, 0x10}}), 0, 0x410, ftEXE},
        {"no raw data at all", portableExecutable(0x0102, {{0, 0x100}}), 0, 0, ftEXE},
        {"not an executable image", portableExecutable(0x2100, {{0x400, 0x200}}), 2, 0, 0},
        {"no PE signature", "MZ" + std::string(0x3A, '\0') + le32s(0x40) + "NE\0\0"s + std::string(100, '\0'), 2,
         0, 0},
    });
    const std::string sample = readFile(std::string(KX_CORPUS_DIR) + "/format-samples/EXE.exe");
    // This ends the test, but the hand-made cases above have already run by then.
    if (sample.empty()) GTEST_SKIP() << "corpus sample missing: EXE.exe";
    const Outcome got = walk<PortableExecutableParser>(sample);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.end, sample.size());
}

namespace {

// Builds a 60-byte space-padded text header followed by the data. A non-empty size replaces the
// true length in the size field, which lets a case plant a malformed number.
std::string arMember(const std::string& name, const std::string& data, const std::string& size = "") {
    std::string h(60, ' ');
    put(h, 0, name);
    put(h, 16, "1700000000");
    put(h, 28, "0");
    put(h, 34, "0");
    put(h, 40, "100644");
    put(h, 48, size.empty() ? std::to_string(data.size()) : size);
    put(h, 58, "`\n");
    // Members start at even offsets, and the padding newline is not counted in the size field:
    // "odd" is recorded as 3 bytes yet the member takes 60 + 3 + 1 = 64.
    return h + data + (data.size() % 2 ? "\n" : "");
}

}  // namespace

// The 8 in the expected ends is the length of the magic. A malformed header after a good member
// ends the archive there with result 0. Size -60 matters because 60 - 60 = 0: a walk that honoured
// the sign would never move on.
TEST(UnixArchiveParser, MembersAndDebianPackages) {
    const std::string magic = "!<arch>\n";
    const std::string a = arMember("a.o/", "odd"), b = arMember("b.o/", "even");
    std::string blankFields = arMember("c.o/", "xy");
    // Blanks bytes 28 to 47 and stops short of the size field at 48, which the walk needs to find
    // the next member.
    put(blankFields, 28, std::string(20, ' '));  // owner, group, mode blank
    expectWalks<UnixArchiveParser>({
        {"odd member sizes are padded", magic + a + b + "trailing data without a header" + std::string(60, '.'), 0,
         8 + a.size() + b.size(), ftAR},
        {"Debian package", magic + arMember("debian-binary", "2.0\n") + a + std::string(60, '.'), 0,
         8 + 64 + a.size(), ftDEB},
        {"debian-binary later on", magic + a + arMember("debian-binary", "2.0\n") + std::string(60, '.'), 0,
         8 + a.size() + 64, ftDEB},
        {"letters in a size", magic + a + arMember("x", "data", "12ab") + std::string(60, '.'), 0, 8 + a.size(),
         ftAR},
        {"negative size", magic + a + arMember("x", "data", "-60") + std::string(60, '.'), 0, 8 + a.size(), ftAR},
        {"blank owner, group and mode", magic + blankFields + std::string(60, '.'), 0, 8 + blankFields.size(), ftAR},
        {"no member", magic + std::string(60, '.'), 2, 0, 0},
        {"last member at the very end of the data", magic + a, 2, 0, 0},
    });

}
