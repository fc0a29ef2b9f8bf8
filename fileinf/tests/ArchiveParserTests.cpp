// The ZIP, ARJ and RAR walks and the cabinet handler on hand-made archives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "FileTypeCAB.h"
#include "LittleEndianBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/ARJParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "fileinf/RARParser.h"
#include "fileinf/ZIPParser.h"

using namespace FileInf;
using namespace FileInfTest;
using namespace std::string_literals;

namespace {

// Compares field by field, so that a failure names the counter that is wrong.
void expectStatistics(const ArchiveStatistics& got, const ArchiveStatistics& expected) {
    EXPECT_EQ(got.encrypted, expected.encrypted);
    EXPECT_EQ(got.fileCount, expected.fileCount);
    EXPECT_EQ(got.directoryCount, expected.directoryCount);
    EXPECT_EQ(got.compressedTotal, expected.compressedTotal);
    EXPECT_EQ(got.uncompressedTotal, expected.uncompressedTotal);
}

// ZIP pieces. Sizes in the local header are the data's length unless given.
std::string zipLocal(const std::string& name, const std::string& data, uint16_t flags = 0,
                     int64_t compressedField = -1) {
    // Any negative value means the data's own length. A streamed entry passes 0, which a plain
    // default of 0 could not tell from a size not given.
    const uint32_t size = compressedField < 0 ? uint32_t(data.size()) : uint32_t(compressedField);
    // 30 bytes come before the name. The method is 0, stored, and the CRC field stays 0, so these
    // archives are good for the walk and not for data checks.
    return "PK\x03\x04"s + le16s(20) + le16s(flags) + le16s(0) + le32s(0) + le32s(0) + le32s(size) +
           le32s(uint32_t(data.size())) + le16s(uint32_t(name.size())) + le16s(0) + name + data;
}
std::string zipCentral(const std::string& name) {
    std::string h = "PK\x01\x02"s + std::string(24, '\0') + le16s(uint32_t(name.size())) + le16s(0) + le16s(0);
    // Fills the fixed part up to 46 bytes with zeros, including the local header's offset; the
    // name must start exactly there.
    h.resize(46, '\0');
    return h + name;
}
// The archive followed by its end record, which counts the central headers
// in it, their size and where the first one starts.
std::string withEnd(const std::string& archive, const std::string& comment = "") {
    const size_t first = archive.find("PK\x01\x02"s);
    uint32_t count = 0;
    // Counts by searching for the signature, so names and data in these tests must not contain it.
    for (size_t at = first; at != std::string::npos; at = archive.find("PK\x01\x02"s, at + 1)) ++count;
    // Without central headers the directory is empty and starts at the archive's end, giving count
    // 0 and size 0 in the record.
    const uint32_t start = first == std::string::npos ? uint32_t(archive.size()) : uint32_t(first);
    // The record is 22 bytes and then the comment. The directory's size is taken as all that lies
    // from its first header to the end, so nothing else may follow the central headers.
    return archive + "PK\x05\x06"s + le16s(0) + le16s(0) + le16s(count) + le16s(count) +
           le32s(uint32_t(archive.size()) - start) + le32s(start) + le16s(uint32_t(comment.size())) + comment;
}

struct ZipOutcome {
    int result;
    uint64_t end;
    uint32_t type;
};

// Copies the results out, because the view and the parser end with this call. In the tables below,
// result 0 goes with a proper end, 1 with a walk that found none and 2 with data that is refused.
ZipOutcome walkZip(const std::string& bytes) {
    MemoryDataView view = lenientView(bytes);
    ZIPParser parser(&view);
    const int result = parser.parse(Parser::pfAll);
    return {result, parser.getEndOffset(), parser.getFileType()};
}

}  // namespace

TEST(ZIPParser, EndsAndResults) {
    const std::string a = zipLocal("a.txt", "hello"), b = zipLocal("dir/", "");
    const std::string entries = a + b;
    const std::string directory = zipCentral("a.txt") + zipCentral("dir/");
    const std::string trailing(64, '\x55');
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint64_t end;
    };
    // Entries take 40 + 34 = 74 bytes and the directory 51 + 50 = 101, so the full archive with
    // its comment ends at 175 + 22 + 4 = 201. In the foreign record, 8 bytes agree before the
    // count of 1 contradicts two headers. In the cut one, the offset 74 keeps its first byte, and
    // the next should be 0 but is 0x55, hence 17.
    const Case cases[] = {
        {"no local header at 0", trailing + entries, 2, 0},
        {"local headers then other data", entries + trailing, 1, entries.size()},
        {"central directory without end record", entries + directory + trailing, 1,
         entries.size() + directory.size()},
        {"end record with comment", withEnd(entries + directory, "note") + trailing, 0,
         entries.size() + directory.size() + 22 + 4},
        // Another archive's end record (one entry, its directory elsewhere)
        // after this one's directory: no end of this archive, kept up to
        // the record's fields that agree with it (signature, disk numbers).
        {"end record of another directory", entries + directory + withEnd(zipCentral("a.txt")).substr(zipCentral("a.txt").size()) + trailing,
         1, entries.size() + directory.size() + 8},
        // This archive's end record cut in its directory's offset: kept up
        // to there.
        {"end record cut short", (withEnd(entries + directory)).substr(0, entries.size() + directory.size() + 17) + trailing,
         1, entries.size() + directory.size() + 17},
        {"central directory at the very end of the data", entries + directory, 1, entries.size() + directory.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipOutcome got = walkZip(c.bytes);
        EXPECT_EQ(got.result, c.result);
        // A refused file has no meaningful end, so none is compared.
        if (c.result != 2) { EXPECT_EQ(got.end, c.end); }
    }
}

TEST(ZIPParser, EntryNamesDecideTheVariant) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        uint16_t flags;
        uint32_t type;
    };
    // Office names match in any letter case, while content.xml must match exactly and counts only
    // when streamed, flag 0x0008. If several names match, the later entry wins.
    const Case cases[] = {
        {"plain", {"a.txt"}, 0, ftZIP},
        {"word, any letter case", {"[Content_Types].xml", "Word/Document.XML"}, 0, ftDOCX},
        {"presentation", {"ppt/presentation.xml"}, 0, ftPPTX},
        {"workbook", {"xl/workbook.xml"}, 0, ftXLSX},
        {"the last match decides", {"xl/workbook.xml", "META-INF/MANIFEST.MF"}, 0, ftJAR},
        {"streamed content.xml", {"content.xml"}, 0x0008, ftSXC},
        {"streamed Content.xml (case matters)", {"Content.xml"}, 0x0008, ftZIP},
        {"content.xml with sizes", {"content.xml"}, 0, ftZIP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        for (const std::string& name : c.names) {
            // A streamed entry: sizes 0 in the header, a signed descriptor
            // with the sizes after the data.
            if (c.flags & 0x0008)
                bytes += zipLocal(name, "data", c.flags, 0) + "PK\x07\x08"s + le32s(0) + le32s(4) + le32s(4);
            else
                bytes += zipLocal(name, "data", c.flags);
        }
        // Central headers come after all local entries, since withEnd treats everything from the
        // first one on as the directory.
        for (const std::string& name : c.names) bytes += zipCentral(name);
        bytes = withEnd(bytes);
        const ZipOutcome got = walkZip(bytes);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.type, c.type);
        // The end must be right for streamed entries too, although their headers give 0 as the
        // compressed size and the walk has to find the descriptor.
        EXPECT_EQ(got.end, bytes.size());
    }
}

// An OpenDocument package: a stored "mimetype" entry first, then content.xml
// streamed as office programs write it.
TEST(ZIPParser, MimeTypeEntryNamesTheDocument) {
    struct Case {
        const char* what;
        std::string mimeEntry;
        std::string mimeType;
        uint32_t type;
    };
    // Each row also holds a streamed content.xml, which alone would mean ftSXC. The mimetype entry
    // must therefore win, even when it names a package that is not listed and the result is a
    // plain archive; only the last row falls back to the content.xml rule.
    const Case cases[] = {
        {"text", "mimetype", "application/vnd.oasis.opendocument.text", ftODT},
        {"spreadsheet", "mimetype", "application/vnd.oasis.opendocument.spreadsheet", ftODS},
        {"presentation", "mimetype", "application/vnd.oasis.opendocument.presentation", ftODP},
        {"drawing", "mimetype", "application/vnd.oasis.opendocument.graphics", ftODG},
        {"StarOffice spreadsheet", "mimetype", "application/vnd.sun.xml.calc", ftSXC},
        {"another package stays an archive", "mimetype", "application/epub+zip", ftZIP},
        {"no mimetype entry: the streamed content.xml rule", "readme", "text", ftSXC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document "<x/>" is four bytes long, matching both sizes in the descriptor behind it.
        // The first entry is not streamed, so its text can be read by the size in its header.
        const std::string bytes = withEnd(zipLocal(c.mimeEntry, c.mimeType) + zipLocal("content.xml", "<x/>", 0x0008, 0) +
                                          "PK\x07\x08"s + le32s(0) + le32s(4) + le32s(4) + zipCentral(c.mimeEntry) +
                                          zipCentral("content.xml"));
        const ZipOutcome got = walkZip(bytes);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.end, bytes.size());
    }
}

TEST(ZIPParser, CountsSizesAndEncryption) {
    // The name ending in a slash is the folder, and flag 0x0001 encrypts only the second entry.
    // The directory lists just one of the three, so the totals expected below can come only from
    // the local headers.
    const std::string bytes = withEnd(zipLocal("d/", "") + zipLocal("d/x", "12345", 0x0001) + zipLocal("y", "abc") +
                                      zipCentral("d/"));
    MemoryDataView view = lenientView(bytes);
    ZIPParser parser(&view);
    ASSERT_EQ(parser.parse(Parser::pfAll), 0);
    // Sizes add up to 5 + 3 = 8 in both totals, as the data is stored, with two files and one
    // folder.
    expectStatistics(parser.getStatistics(), {true, 8, 8, 2, 1});

    // The handler states Encrypted also when it is false.
    const std::string plain = withEnd(zipLocal("y", "abc") + zipCentral("y"));
    const auto info = identifyBuffer(reinterpret_cast<const uint8_t*>(plain.data()), uint32_t(plain.size()));
    EXPECT_EQ(info->getFileType(), uint32_t(ftZIP));
    EXPECT_TRUE(info->isPresent(fieEncrypted));
    EXPECT_FALSE(info->getEncrypted());
    // A count of no folders is left out, unlike Encrypted, which is given even when false.
    EXPECT_FALSE(info->isPresent(fieDirectoryCount));
}

namespace {

// ARJ: a main header of the given basic size, file headers, the end header.
std::string arjMain(uint32_t size, uint8_t flags = 0) {
    // The size field counts neither the four bytes before the basic header nor the check value and
    // extended size behind it, so the whole is size + 10 bytes: 43 for 33.
    std::string h = "\x60\xEA"s + le16s(size);
    put(h, 8, std::string(1, char(flags)));
    put(h, 10, "\x02"s);
    put(h, 4 + size, le32s(0));  // check value
    return h + le16s(0);         // no extended header
}
std::string arjFile(uint8_t type, const std::string& data) {
    // Every file header is 40 + 10 = 50 bytes, with the data directly after it. Packed and
    // original size are the same, as the data is stored.
    const uint32_t size = 40;
    std::string h = "\x60\xEA"s + le16s(size);
    put(h, 10, std::string(1, char(type)));
    put(h, 16, le32s(uint32_t(data.size())) + le32s(uint32_t(data.size())));
    put(h, 4 + size, le32s(0));
    return h + le16s(0) + data;
}
// A basic header size of 0 marks the end; four bytes are the whole header, without check value or
// extended header.
const std::string arjEnd = "\x60\xEA\x00\x00"s;

}  // namespace

TEST(ARJParser, MainHeaderLimitsAndResults) {
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint64_t end;
    };
    // 53 + 54 = 107 bytes of files; the directory entry of type 3 adds 50, making 157.
    const std::string files = arjFile(0, "abc") + arjFile(1, "defg");
    const std::string withDir = files + arjFile(3, "");
    // 33 bytes is the smallest main header accepted. The walk reports a proper end only for the
    // archive that has both a directory entry and an end header; with either lacking the result is
    // 1, though the end offset is still the last part read: 154, 204 and 200 for the three
    // accepted rows.
    const Case cases[] = {
        {"main header of 32 bytes", arjMain(32) + files + arjEnd, 2, 0},
        {"main header of 33 bytes, files only", arjMain(33) + files + arjEnd, 1, 33 + 10 + files.size() + 4},
        {"files and a directory", arjMain(33) + withDir + arjEnd, 0, 33 + 10 + withDir.size() + 4},
        {"no end header", arjMain(33) + withDir + "xxxx", 1, 33 + 10 + withDir.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each archive ends the data: its 4-byte end header is the last
        // thing there, and must be enough.
        MemoryDataView view = lenientView(c.bytes);
        ARJParser parser(&view);
        EXPECT_EQ(parser.parse(Parser::pfAll), c.result);
        if (c.result != 2) { EXPECT_EQ(parser.getEndOffset(), c.end); }
    }
    // Encryption is set here in the main header's flags alone; the file headers carry none.
    MemoryDataView encrypted = lenientView(arjMain(33, 0x40) + withDir + arjEnd);
    ARJParser parser(&encrypted);
    ASSERT_EQ(parser.parse(Parser::pfAll), 0);
    // 3 + 4 = 7 bytes in two files, and the directory entry is counted apart.
    expectStatistics(parser.getStatistics(), {true, 7, 7, 2, 1});
}

namespace {

// The common block header takes 7 bytes, with the CRC left 0. A headerSize below 7 is written into
// the field as given, but the block itself is not cut, which is how the row with size 3 is made.
std::string rarBlock(uint8_t type, uint16_t flags, uint32_t headerSize, const std::string& rest = "") {
    std::string b = le16s(0) + std::string(1, char(type)) + le16s(flags) + le16s(headerSize) + rest;
    b.resize(std::max<size_t>(b.size(), headerSize), '\0');
    return b;
}
const std::string rarMarker = "Rar!\x1A\x07\x00"s;
const std::string rarMain = rarBlock(0x73, 0, 13);
std::string rarFile(const std::string& data, uint8_t lowFlags = 0, uint32_t attributes = 0x20) {
    // The high flag byte 0x80 says that data follows the 32-byte header. The low byte is the
    // caller's; 0x04 marks the member as encrypted.
    std::string h = le16s(0) + "\x74"s + std::string(1, char(lowFlags)) + "\x80"s + le16s(32) +
                    le32s(uint32_t(data.size())) + le32s(uint32_t(data.size()));
    // The attributes are the last four bytes of the header, so this also brings it to its full 32
    // bytes before the data is added.
    put(h, 28, le32s(attributes));
    return h + data;
}

}  // namespace

TEST(RARParser, WhereTheWalkEnds) {
    // 7 + 13 + 38 + 32 = 90 bytes. The last member has no data, attribute 0x10 for a directory and
    // the encryption flag.
    const std::string body = rarMarker + rarMain + rarFile("abcdef") + rarFile("", 0x04, 0x10);
    const std::string endBlock = rarBlock(0x7B, 0, 7);
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint64_t end;
    };
    // Only the end-of-archive block is counted, 90 + 7 = 97; a block that is not known or a new
    // marker stays outside. A header size of 3 must stop the walk, as it could not even step over
    // the block's own 7 bytes.
    const Case cases[] = {
        {"end-of-archive block is part of the archive", body + endBlock + "trailing", 0, body.size() + 7},
        {"an unknown block ends the archive at its start", body + rarBlock(0x50, 0, 20) + "trailing", 0,
         body.size()},
        {"another archive's marker ends it at its start", body + rarMarker + rarMain, 0, body.size()},
        {"header size below 7 after the marker", rarMarker + rarBlock(0x73, 0, 3), 0, 7},
        {"a marker alone", rarMarker + rarBlock(0x30, 0, 7), 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zeros keep the end of the data away from the last block, so that each stop is caused
        // by the block itself.
        MemoryDataView view = lenientView(c.bytes + std::string(64, '\0'));
        RARParser parser(&view);
        EXPECT_EQ(parser.parse(Parser::pfAll), c.result);
        EXPECT_EQ(parser.getEndOffset(), c.end);
    }
    MemoryDataView view = lenientView(body + endBlock);
    RARParser parser(&view);
    ASSERT_EQ(parser.parse(Parser::pfAll), 0);
    // One file with 6 bytes and one directory. The flag on the directory alone is enough for the
    // archive to count as encrypted.
    expectStatistics(parser.getStatistics(), {true, 6, 6, 1, 1});
}

namespace {

uint32_t crcOf(const std::string& bytes) {
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Version 4: a block's header with its CRC's low 16 bits in front.
std::string rar4Block(const std::string& afterCrc) { return le16s(crcOf(afterCrc) & 0xFFFF) + afterCrc; }
// A file block of one member, stored (method 0x30) or not, its data after it.
std::string rar4File(const std::string& name, const std::string& data, uint8_t method = 0x30) {
    // The header size counts the two CRC bytes in front, 32 plus the name: 39 for "one.txt". The
    // data's CRC-32 is stored in the header, and the header's own check covers that field but not
    // the data.
    return rar4Block("\x74"s + le16s(0x8000) + le16s(uint32_t(32 + name.size())) + le32s(uint32_t(data.size())) +
                     le32s(uint32_t(data.size())) + "\x03"s + le32s(crcOf(data)) + le32s(0x5A000000) + "\x1D"s +
                     std::string(1, char(method)) + le16s(uint32_t(name.size())) + le32s(0x81A4) + name) +
           data;
}
std::string rar4(const std::string& files) {
    // The marker and the main block take 7 + 13 = 20 bytes, so the first member starts at offset
    // 20.
    return "Rar!\x1A\x07\x00"s + rar4Block("\x73"s + le16s(0) + le16s(13) + std::string(6, '\0')) + files +
           rar4Block("\x7B"s + le16s(0x4000) + le16s(7));
}

// Version 5: a header with its CRC-32 and size in front.
std::string vint(uint64_t v) {
    std::string out;
    do {
        // Seven bits a byte, lowest first, with 0x80 set while more follow: 300 becomes 0xAC 0x02.
        // The loop tests at its end so that 0 still gives one byte.
        out.push_back(char((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
        v >>= 7;
    } while (v);
    return out;
}
std::string rar5Header(const std::string& header) {
    // The CRC covers the size field as well as the header, while the size counts neither itself
    // nor the CRC. The order of the two steps follows from that.
    const std::string sized = vint(header.size()) + header;
    return le32s(crcOf(sized)) + sized;
}
std::string rar5File(const std::string& name, const std::string& data, uint64_t method = 0) {
    // Flag 0x02 announces data behind the header and 0x04 a CRC-32 of the content. The method
    // stands above the low seven bits of its field, so method 3 is written as 384 and takes two
    // bytes.
    return rar5Header(vint(2) + vint(0x02) + vint(data.size()) + vint(0x04) + vint(data.size()) + vint(0x1A4) +
                      le32s(crcOf(data)) + vint(method << 7) + vint(1) + vint(name.size()) + name) +
           data;
}
std::string rar5(const std::string& files) {
    return "Rar!\x1A\x07\x01\x00"s + rar5Header(vint(1) + vint(0) + vint(0)) + files +
           rar5Header(vint(5) + vint(0) + vint(0));
}

}  // namespace

// Stored members hold their CRC-32, every header its own: a flipped bit in
// either is found; compressed data proves nothing. (No RAR tool is at hand:
// the archives are built here.)
TEST(RARParser, HeaderAndStoredDataChecks) {
    const std::string first = std::string(3000, 'a') + "first", second = "second member's bytes";
    struct Case {
        const char* what;
        std::string archive;
        size_t damageAt;        // 0: intact
        size_t failingBlock;    // noFailingBlock when none
        bool unchecked;
    };
    // The parts in front of the first member are built again here, because their lengths give the
    // offsets to damage and the block offsets to expect.
    const std::string v4Lead = "Rar!\x1A\x07\x00"s + rar4Block("\x73"s + le16s(0) + le16s(13) + std::string(6, '\0'));
    const std::string v4First = rar4File("one.txt", first), v5First = rar5File("one.txt", first);
    const std::string v5Lead = "Rar!\x1A\x07\x01\x00"s + rar5Header(vint(1) + vint(0) + vint(0));
    const size_t none = RARParser::noFailingBlock;
    // The failing block is named by the offset of its header, even when the damage lies in its
    // data: a flip at 20 + 39 + 1500 is reported as 20. In the version 4 header the time stands 20
    // bytes in. Offset 10 is the first flag byte of the main block that starts at 7. None of the
    // damaged bytes is a size, so the walk still reaches the end block.
    const Case cases[] = {
        {"version 4 stored", rar4(v4First + rar4File("two.txt", second)), 0, none, false},
        {"version 4, a bit of the first member's data", rar4(v4First + rar4File("two.txt", second)),
         v4Lead.size() + 39 + 1500, v4Lead.size(), false},
        {"version 4, the second member's time", rar4(v4First + rar4File("two.txt", second)),
         v4Lead.size() + v4First.size() + 20, v4Lead.size() + v4First.size(), false},
        {"version 4, the main header", rar4(v4First), 10, 7, false},
        {"version 4 compressed", rar4(rar4File("one.txt", first, 0x33)), 0, none, true},
        {"version 5 stored", rar5(v5First + rar5File("two.txt", second)), 0, none, false},
        {"version 5, a bit of the second member's data", rar5(v5First + rar5File("two.txt", second)),
         v5Lead.size() + v5First.size() + 30, v5Lead.size() + v5First.size(), false},
        {"version 5, the first member's name", rar5(v5First + rar5File("two.txt", second)),
         v5Lead.size() + v5First.size() - first.size() - 2, v5Lead.size(), false},
        {"version 5 compressed", rar5(rar5File("one.txt", first, 3)), 0, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.archive;
        // Offset 0 stands for an intact archive, so the first byte of the marker cannot be damaged
        // through this table.
        if (c.damageAt) bytes[c.damageAt] ^= 0x08;
        MemoryDataView view = lenientView(bytes);
        RARParser parser(&view);
        ASSERT_EQ(parser.parse(Parser::pfAll), 0);
        // Reaching the end block shows that all blocks were walked, so that finding no failing
        // block means something.
        ASSERT_TRUE(parser.sawEndBlock());
        EXPECT_EQ(parser.firstFailingBlock(), c.failingBlock);
        // Compressed members are reported as unchecked and not as failing, since only stored data
        // can be compared with its CRC here.
        EXPECT_EQ(parser.hasUncheckedMembers(), c.unchecked);
    }
}

namespace {

std::string cabinet(uint32_t cabinetSize, uint16_t flags, const std::string& afterHeader, uint16_t blocks,
                    const std::vector<uint16_t>& blockSizes) {
    // cabinetSize is written as given. A caller that wants the true size builds with 0 and patches
    // offset 8 afterwards.
    std::string h = "MSCF"s + le32s(0) + le32s(cabinetSize);
    put(h, 26, le16s(1) + le16s(2) + le16s(flags));
    put(h, 36, afterHeader);
    // The folder record is 8 bytes long and comes next, so the first block starts right behind it,
    // whatever the length of the optional names.
    const uint32_t firstBlock = uint32_t(h.size()) + 8;
    h += le32s(firstBlock) + le16s(blocks) + le16s(0);
    // Each block is an 8-byte header and its data, and declares twice its size as unpacked. The
    // count above is the caller's and need not match the blocks that are written.
    for (uint16_t size : blockSizes) h += le32s(0) + le16s(size) + le16s(size * 2) + std::string(size, 'z');
    return h;
}

std::unique_ptr<FileInfo> analyzeCabinet(const std::string& bytes, bool& accepted) {
    MemoryDataView view = lenientView(bytes, 512);
    auto info = std::make_unique<FileInfo>();
    // The handler writes into info, which is returned even when the file is refused, so callers
    // have to look at accepted first. The view ends here, and info must not refer to it.
    accepted = FileTypeCAB::create(&view, bytes.size(), info.get())->analyze();
    return info;
}

}  // namespace

TEST(CabinetHandler, WalksFoldersWithinTheCabinet) {
    bool accepted = false;
    // Three blocks, the names of the previous cabinet and disk in front.
    std::string bytes = cabinet(0, 0x0001, "prev.cab\0disk1\0"s, 3, {10, 20, 30});
    // The size field is patched after building, as the length is known only then. The walk is
    // bounded by this field, so a 0 left here would not do.
    put(bytes, 8, le32s(uint32_t(bytes.size())));
    auto info = analyzeCabinet(bytes, accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(info->getEstimatedFileSize(), bytes.size());
    // The three blocks hold 10 + 20 + 30 = 60 bytes; their 8-byte headers are not counted.
    // Unpacked they declare twice that.
    EXPECT_EQ(info->getCompressedSize(), 60u);
    EXPECT_EQ(info->getUncompressedSize(), 120u);
    // The file count is the header's own figure; the builder writes 2 without adding any file
    // entries.
    EXPECT_EQ(info->getFileCount(), 2u);
    EXPECT_EQ(info->getDirectoryCount(), 1u);

    // A block count far beyond the cabinet: the walk stops at its size and
    // reads nothing past it.
    std::string damaged = cabinet(0, 0, "", 60000, {10, 20});
    put(damaged, 8, le32s(uint32_t(damaged.size())));
    info = analyzeCabinet(damaged, accepted);
    ASSERT_TRUE(accepted);
    // 60000 blocks are declared but only 10 + 20 bytes exist; what was summed before the limit is
    // kept and the file is still accepted.
    EXPECT_EQ(info->getCompressedSize(), 30u);

    // A name without its terminator before offset 1024 rejects the file.
    std::string unterminated = cabinet(2000, 0x0002, std::string(1100, 'n'), 0, {});
    // Flag 0x0002 announces a name of the next cabinet. It starts at 36 and runs on for 1100
    // bytes, to 1136, so the search reaches offset 1024 without meeting a terminator.
    analyzeCabinet(unterminated, accepted);
    EXPECT_FALSE(accepted);
}
