// PDF, RTF, compiled help, DWG and Flash sizing on hand-made files.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FileTypeRTF.h"
#include "LittleEndianBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/DWGParser.h"
#include "fileinf/DocumentSizes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "fileinf/PDFCrossReference.h"
#include "fileinf/PDFParser.h"
#include "fileinf/SWFParser.h"
#include "testsupport/ZlibData.h"

using namespace FileInf;
using namespace FileInfTest;
using namespace std::string_literals;
using TestSupport::zlibDeflate;

namespace {

// One caller passes a temporary string that is gone before it reads the result, so the values it
// asks for mustn't need the bytes any more.
std::unique_ptr<FileInfo> identifyBytes(const std::string& bytes) {
    return identifyBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

}  // namespace

// A result of 0 goes with a recognized end, 1 with an end estimated from what is left of the
// document, 2 with a refusal. `body` is 44 bytes, so the two revisions end at 44 + 7 + 44 + 6 =
// 101, the line ends after both markers included. The cut stream starts 32 bytes after the body
// and claims 60 bytes, but only 20 exist, which gives 44 + 32 + 20 = 96.
TEST(PDFParser, KindAndEnd) {
    const std::string body = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n";
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint64_t end;
        uint32_t type;
    };
    const Case cases[] = {
        {"line feed then zeros", body + "%%EOF\n" + std::string(100, '\0'), 0, body.size() + 6, ftPDF},
        {"two revisions", body + "%%EOF\r\n" + body + "%%EOF\n\x01", 0, 2 * body.size() + 13, ftPDF},
        {"a new document after the marker", body + "%%EOF\n" + body + "%%EOF \x02", 0, 2 * body.size() + 12,
         ftPDF},
        // Random bytes after the last marker that start with a letter or digit
        // are not a revision: the search would run on into the next file.
        {"a letter then binary bytes", body + "%%EOF\nk\x93\x01\xE2" + body + "%%EOF\n", 0, body.size() + 6,
         ftPDF},
        {"a digit then a short binary run", body + "%%EOF\r\n7 0 ob\x07" + body + "%%EOF\n", 0, body.size() + 7,
         ftPDF},
        {"a comment line after the marker", body + "%%EOF\n%%EOF\n\x04", 0, body.size() + 12, ftPDF},
        // Cut before its marker: kept up to its last whole object, the text
        // after it, or where the object after it claims its stream runs, as
        // far as the data goes.
        {"no marker", body + std::string(100, '\0'), 1, body.size(), ftPDF},
        {"no marker, a stream cut", body + "2 0 obj << /Length 60 >>\nstream\n" + std::string(20, '\x9C'), 1,
         body.size() + 52, ftPDF},
        {"no marker, a stream after", body + "2 0 obj << /Length 30 >>\nstream\n" + std::string(100, '\x9C'), 1,
         body.size() + 32 + 30 + 10, ftPDF},
        {"no marker nor object", "%PDF-1.4\n1 0 obj << /Len" + std::string(100, '\x9C'), 2, 0, ftPDF},
        {"marker at the very end", body + "%%EOF", 0, body.size() + 5, ftPDF},
        {"illustrator end", "%!PS-Adobe-3.0\n" + body + "%AI9_PrivateDataEnd\n!", 0,
         15 + body.size() + 20, ftAI},
        {"encapsulated", "%!PS-Adobe-3.0 EPSF-3.0\n" + body + "%%EOF\n!", 0, 24 + body.size() + 6, ftEPS},
        // PostScript is text (UTF-8 too): a marker past bytes that are no
        // text is another file's; without its own, it ends where text does.
        {"encapsulated with UTF-8", "%!PS-Adobe-3.0 EPSF-3.0\n%\xC3\xA9t\xC3\xA9\n%%EOF\n", 0, 37, ftEPS},
        {"encapsulated, another file's marker", "%!PS-Adobe-3.0 EPSF-3.0\nshowpage\n\x01\x02\x03%%EOF\n", 1, 33, ftEPS},
        {"encapsulated without marker", "%!PS-Adobe-3.0 EPSF-3.0\nshowpage\n", 1, 33, ftEPS},
        {"font", "%!PS-AdobeFont-1.0: X\neexec\n0000\ncleartomark\n{restore}if\x01\x02", 0, 56, ftAI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view = lenientView(c.bytes);
        PDFParser parser(&view);
        EXPECT_EQ(parser.parse(Parser::pfEndOffset), c.result);
        if (c.result == 2) continue;
        EXPECT_EQ(parser.getEndOffset(), c.end);
        EXPECT_EQ(parser.getFileType(), c.type);
    }
}

namespace {

// A PDF of the given objects (number i + 1 each) with a cross-reference
// table of the offsets they lie at; `shift` moves the table's offset of
// object `shifted`.
std::string pdfWithTable(const std::vector<std::string>& objects, int shifted = -1, int64_t shift = 0) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of the object's number, where
        // a table entry has to point.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const uint64_t table = pdf.size();
    // Entry 0 heads the free list and is no object, so three objects need a table of four entries.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < offsets.size(); ++i) {
        // An entry is 20 bytes long, 10 of them offset digits, and the array adds one for the
        // terminating zero.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets[i] + (int(i) == shifted ? shift : 0)));
        // With the default `shifted` of -1 no entry is moved. A shift changes the table alone; the
        // objects and the startxref offset stay right.
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

std::string withoutLastByte(std::string pdf) {
    pdf.pop_back();
    return pdf;
}

// The offset's line and the marker's closed by "\r\n".
std::string crlfTail(std::string pdf) {
    // The match begins at the line feed before the marker, so one replacement changes both line
    // ends and nothing the table points at moves. A document without this tail would make replace
    // throw.
    const size_t marker = pdf.rfind("\n%%EOF\n");
    return pdf.replace(marker, std::string::npos, "\r\n%%EOF\r\n");
}

}  // namespace

TEST(PDFCrossReference, HoldsOnlyWhereItPointsAtTheDocumentsOwnObjects) {
    const std::string content = "BT /F1 12 Tf 72 712 Td (A line of text) Tj ET";
    const std::string deflated = TestSupport::zlibDeflate(content);
    const std::string stream = "<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" +
                               deflated + "\nendstream";
    std::string damagedStream = stream;
    // The 7 skips "stream\n", so the byte hit lies halfway through the deflated data. XOR with
    // 0x55 is sure to change it and keeps the length, so the offsets stay right and only inflating
    // can show the damage.
    damagedStream[damagedStream.find("stream\n") + 7 + deflated.size() / 2] ^= 0x55;
    // The order sets the object numbers: the catalog must be object 1 for /Root and the pages
    // object 2 for /Pages. The row that shifts index 1 therefore moves object 2.
    const std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 >>", stream};
    const struct {
        const char* what;
        std::string pdf;
        bool holds;
    } cases[] = {
        {"intact", pdfWithTable(objects), true},
        {"an offset off by one", pdfWithTable(objects, 1, 1), false},
        {"an offset past the document", pdfWithTable(objects, 2, 100000), false},
        {"a deflated stream damaged", pdfWithTable({objects[0], objects[1], damagedStream}), false},
        {"a stream length that misses endstream", pdfWithTable({objects[0], objects[1], "<< /Length 3 >>\nstream\nabcdef\nendstream"}), false},
        {"no startxref", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n", false},
        // Its last line: the end is proven only by the line end after "%%EOF".
        {"a blank line after the marker", pdfWithTable(objects) + "\n", true},
        {"one byte short", withoutLastByte(pdfWithTable(objects)), false},
        {"line ends \\r\\n", crlfTail(pdfWithTable(objects)), true},
        {"line ends \\r\\n, one byte short", withoutLastByte(crlfTail(pdfWithTable(objects))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view = lenientView(c.pdf);
        EXPECT_EQ(pdfCrossReferenceHolds(view, c.pdf.size()), c.holds);
    }
}

namespace {

// A PDF whose cross-reference is a stream (/W [1 2 1]), stored or
// deflated; `shift` moves the stream's offset of object 1.
std::string pdfWithStream(bool deflate, int shift = 0) {
    std::string pdf = "%PDF-1.5\n";
    const uint64_t catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // After a 9-byte first line and a 36-byte catalog object this is 45. It serves as the
    // startxref offset and as the entry for object 2, since the cross-reference stream is itself
    // an object.
    const uint64_t section = pdf.size();
    // The fields are 1, 2 and 1 bytes wide, as /W announces, with the offset's high byte first: 45
    // becomes 00 2D. Two bytes limit the offsets to 65535.
    const auto entry = [](uint8_t type, uint64_t offset, uint8_t generation) {
        return std::string{char(type), char(offset >> 8), char(offset & 0xFF), char(generation)};
    };
    const std::string entries = entry(0, 0, 0xFF) + entry(1, catalog + shift, 0) + entry(1, section, 0);
    const std::string data = deflate ? TestSupport::zlibDeflate(entries) : entries;
    pdf += "2 0 obj\n<< /Type /XRef /Size 3 /W [1 2 1] /Length " + std::to_string(data.size()) +
           (deflate ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    pdf += "startxref\n" + std::to_string(section) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

// The shifted rows name offset 10 for object 1, one byte into "1 0 obj". Their streams are intact,
// so only looking at the place an entry points to can refuse them.
TEST(PDFCrossReference, StreamHoldsOnlyWhereItPointsAtTheDocumentsOwnObjects) {
    const struct {
        const char* what;
        std::string pdf;
        bool holds;
    } cases[] = {
        {"stored", pdfWithStream(false), true},
        {"deflated", pdfWithStream(true), true},
        {"stored, an offset off by one", pdfWithStream(false, 1), false},
        {"deflated, an offset off by one", pdfWithStream(true, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view = lenientView(c.pdf);
        EXPECT_EQ(pdfCrossReferenceHolds(view, c.pdf.size()), c.holds);
    }
}

// The size includes the brace that closes the first group. In "{\rtf1 \{ x}", 12 bytes, the
// escaped brace opens nothing; in the next row two backslashes form one escape, so the brace after
// them does close. The byte 0xE9 ends the text where it stands, giving 10 although a brace
// follows.
TEST(RTFScan, EndsWhereTheOutermostGroupCloses) {
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t size;
    };
    const Case cases[] = {
        {"closing brace at 10", "{\\rtf1 a b}" + std::string(600, 'x'), 11},
        {"escaped brace", "{\\rtf1 \\{ x}y}" + std::string(10, 'z'), 12},
        {"literal backslash before the brace", "{\\rtf1 x\\\\}" + std::string(10, 'z'), 11},
        {"8-bit byte", "{\\rtf1 caf\xE9}", 10},
        {"cut before the group closes", "{\\rtf1 {" + std::string(1000, 'a'), 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole 512-byte blocks, zero-padded: a cut document ends with its
        // text, where the zeros start (no byte of RTF text).
        MemoryDataView view = lenientView(c.bytes, 512);
        // The cut row has 8 + 1000 = 1008 bytes in a view of two blocks, so 16 padding zeros
        // follow that mustn't be counted.
        EXPECT_EQ(measureRTF(view), c.size);
        const auto info = identifyBytes(c.bytes);
        EXPECT_EQ(info->getFileType(), uint32_t(ftRTF));
    }
}

TEST(CompiledHelp, SizeComesFromTheHeaderSection) {
    // The 64-bit value at 56 says where the header section lies, here 96, and the file size stands
    // 8 bytes into that section.
    std::string chm = "ITSF"s + std::string(52, '\0') + le64s(96);
    put(chm, 96 + 8, le64s(123456));
    chm.resize(300, '\0');
    const auto info = identifyBytes(chm);
    EXPECT_EQ(info->getFileType(), uint32_t(ftCHM));
    EXPECT_EQ(info->getEstimatedFileSize(), 123456u);
    put(chm, 56, le64s(1u << 20));  // the section lies beyond the data
    // A section at 1048576 can't be read from 300 bytes, and the data is then not identified at
    // all rather than given a guessed size.
    EXPECT_EQ(identifyBytes(chm)->getFileType(), 0u);
}

namespace {

const std::string previewStart = "\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B"s;
const std::string previewEnd = "\xE0\xDA\x92\xF8\x2B\xC9\xD7\xD7\x62\xA8\x35\xC0\x62\xBB\xEF\xD4"s;
const std::string secondStart = "\xD4\x7B\x21\xCE\x28\x93\x9F\xBF\x53\x24\x40\x09\x12\x3C\xAA\x01"s;
const std::string secondEnd = "\x2B\x84\xDE\x31\xD7\x6C\x60\x40\xAC\xDB\xBF\xF6\xED\xC3\x55\xFE"s;

// An AC1015 drawing: sections ending at 50000, the preview image there.
std::string ac1015(uint32_t records = 2) {
    std::string d = "AC1015"s;
    put(d, 13, le32s(50000));
    put(d, 21, le32s(records));
    // Each record takes 9 bytes: a number, an address and a size. The first covers 100 to 20100
    // and the second 20100 to 50000, so they meet and end where the preview starts.
    for (uint32_t i = 0; i < records; ++i)
        put(d, 25 + 9 * i, std::string(1, char(i)) + le32s(100 + 20000 * i) + le32s(i ? 29900 : 20000));
    // The 16 bytes of the mark, 4 of length and 1000 of image lead to 51020, where the closing
    // mark goes. A change to the length has to move that mark too.
    put(d, 50000, previewStart + le32s(1000));
    put(d, 51020, previewEnd + secondStart);
    // The drawing ends after this mark, at 52000 + 16 = 52016. The filler up to 60000 is data that
    // mustn't be counted.
    put(d, 52000, secondEnd);
    d.resize(60000, '\x11');
    return d;
}

struct DwgOutcome {
    int result;
    uint64_t end;
};

DwgOutcome walkDwg(const std::string& bytes) {
    MemoryDataView view = lenientView(bytes);
    DWGParser parser(&view, ~uint64_t(0));
    const int result = parser.parse(Parser::pfAll);
    return {result, parser.getEndOffset()};
}

}  // namespace

TEST(DWGParser, EndRulesByVersion) {
    // AC1018: the second-header address under the published mask.
    std::string ac1018 = "AC1018"s + std::string(230, '\0');
    // The sequence depends on unsigned arithmetic wrapping at 32 bits. Each mask byte is bits 16
    // to 23 of the state, and 60 of them just cover the 8-byte address at 52.
    uint32_t state = 1;
    std::string mask;
    for (int i = 0; i < 60; ++i) {
        state = state * 0x343FD + 0x269EC3;
        mask += char(state >> 16);
    }
    const std::string address = le64s(1000000);
    // The header starts at 128 and the address lies 52 bytes into it. The mask runs with the
    // header, not with the field, hence mask[52 + i]. The expected end is 108 past this address.
    for (int i = 0; i < 8; ++i) ac1018[128 + 52 + i] = char(address[i] ^ mask[52 + i]);
    // Copied before the identifier is written, so this one has the right address but no
    // identifier. With the two steps swapped, the row would test nothing of its own.
    std::string unmasked = ac1018;
    // The explicit length keeps the closing zero, which is one of the 12 identifier bytes.
    const std::string identifier("AcFssFcAJMB\0", 12);
    for (int i = 0; i < 12; ++i) ac1018[128 + i] = char(identifier[size_t(i)] ^ mask[size_t(i)]);

    // Bytes where a 2007 header's error-coded data lies are no size.
    std::string ac1021 = "AC1021"s + std::string(1200, '\0');
    ac1021[132] = 0x01, ac1021[135] = 0x02, ac1021[138] = 0x03;
    std::string ac1009 = "AC1009"s;
    // The expected end is 186 past this value, far beyond the 100 bytes of data, so the walk
    // mustn't insist on an end inside them.
    put(ac1009, 36, le32s(5000));
    ac1009.resize(100, '\0');

    std::string badPreview = ac1015();
    badPreview[50000] = 0;
    std::string tooManyRecords = ac1015();
    put(tooManyRecords, 21, le32s(17));

    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint64_t end;
    };
    // The last row splits its literal so that \0 and 15 aren't read as one octal escape, and the s
    // suffix keeps the text behind the zero.
    const Case cases[] = {
        {"AC1015 with preview and second header", ac1015(), 0, 52016},
        {"AC1015 without records", ac1015(0), 0, 52016},
        {"AC1015 preview offset without sentinel", badPreview, 2, 0},
        {"AC1015 with 17 records", tooManyRecords, 2, 0},
        {"AC1018", ac1018, 0, 1000108},
        {"AC1018 whose masked header lacks its identifier", unmasked, 2, 0},
        {"AC1021", ac1021, 1, 0},
        {"AC1009", ac1009, 0, 5186},
        {"AC1024 (2010) keeps the 2004 header", "AC1024" + ac1018.substr(6), 0, 1000108},
        {"AC1027 (2013) keeps the 2004 header", "AC1027" + ac1018.substr(6), 0, 1000108},
        {"AC1032 (2018) keeps the 2004 header", "AC1032" + ac1018.substr(6), 0, 1000108},
        {"an unknown version", "AC1099" + std::string(200, '\0'), 2, 0},
        {"a zero byte inside the code", "AC10\0" "15"s + std::string(200, '\0'), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DwgOutcome got = walkDwg(c.bytes);
        EXPECT_EQ(got.result, c.result);
        if (c.result != 2) { EXPECT_EQ(got.end, c.end); }
    }
    const auto info = identifyBytes(ac1015());
    EXPECT_EQ(info->getFileType(), uint32_t(ftDWG));
    EXPECT_EQ(info->getMisc1(), "AC1015");
}

namespace {

// The frame rectangle: 5 bits of width, then four signed fields.
std::string rectangle(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    // 16 bits per field hold -32768 to 32767. The width itself goes first, in 5 bits, as 10000.
    const uint32_t bits = 16;
    std::vector<bool> stream;
    for (int i = 4; i >= 0; --i) stream.push_back((bits >> i) & 1);
    for (int32_t v : {xMin, xMax, yMin, yMax})
        for (int i = int(bits) - 1; i >= 0; --i) stream.push_back((uint32_t(v) >> i) & 1);
    // 5 + 4 * 16 = 69 bits round up to 9 bytes, the last 3 bits staying zero.
    std::string out((stream.size() + 7) / 8, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        if (stream[i]) out[i / 8] |= char(0x80 >> (i % 8));
    return out;
}


// A movie whose body is the rectangle and `filler` bytes of tags.
std::string movie(bool compressed, const std::string& body) {
    // The length counts the 8 header bytes and the body before compression, in both kinds. For a
    // compressed movie it therefore doesn't tell where the stored bytes end; the deflated stream
    // does.
    const std::string length = le32s(uint32_t(8 + body.size()));
    return (compressed ? "CWS\x0A"s : "FWS\x0A"s) + length + (compressed ? zlibDeflate(body) : body);
}

struct SwfOutcome {
    int result;
    uint64_t end;
    int32_t width, height;
    int reads;
};

SwfOutcome walkSwf(const std::string& bytes, uint32_t flags = Parser::pfAll) {
    MemoryDataView view = lenientView(bytes);
    SWFParser parser(&view, ~uint64_t(0));
    const int result = parser.parse(flags);
    return {result, parser.getEndOffset(), parser.getWidth(), parser.getHeight(), view.calls};
}

}  // namespace

TEST(SWFParser, FrameSizeAndEnd) {
    // Frame fields are twentieths of a pixel: 11000 / 20 = 550 and 8000 / 20 = 400.
    std::string body = rectangle(0, 11000, 0, 8000);
    for (int i = 0; body.size() < 200000; ++i) body += char(i * 7 + (i >> 9));  // poorly compressible tags
    const std::string plain = movie(false, body), packed = movie(true, body);
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t end;
        int32_t width, height;
    };
    const Case cases[] = {
        {"uncompressed, data after it", plain + "trailing", plain.size(), 550, 400},
        {"compressed, data after it", packed + std::string(20, '\x77'), packed.size(), 550, 400},
        {"compressed at the very end of the data", packed, packed.size(), 550, 400},
        {"minimum above maximum", movie(false, rectangle(200, -200, 0, 400) + std::string(40, '\0')), 0, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SwfOutcome got = walkSwf(c.bytes);
        ASSERT_EQ(got.result, 0);
        // An end of 0 in a row leaves the end unchecked. That row is there for its size: -200 -
        // 200 = -400 makes a width of -20, which has to come out as 20.
        if (c.end) { EXPECT_EQ(got.end, c.end); }
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
    }
    // Asked for the type only, it checks the signature and stops.
    EXPECT_EQ(walkSwf(packed, Parser::pfFileType).reads, 1);
    EXPECT_EQ(walkSwf("FWT\x0A" + std::string(100, '\0')).result, 2);
}

TEST(SWFParser, ACompressedBodyShorterThanAnnouncedEndsAtOnce) {
    // 100 bytes announced as 1 MiB, then 64 MiB of nothing.
    std::string bytes = "CWS\x0A"s + le32s(1u << 20) + zlibDeflate(rectangle(0, 20, 0, 20) + std::string(90, 'x'));
    // A parser that kept looking for the announced 1 MiB would read on through these zeros, and
    // the call count below would show it.
    bytes.resize(bytes.size() + (64u << 20), '\0');
    MemoryDataView view = lenientView(bytes);
    SWFParser parser(&view, ~uint64_t(0));
    EXPECT_EQ(parser.parse(Parser::pfEndOffset), 2);
    EXPECT_LT(view.calls, 16);  // one 504-byte chunk holds the whole stream

    // Less the 8-byte header, this announces a body of 128 MiB and one byte.
    const std::string overLimit = "CWS\x0A"s + le32s(0x8000009) + zlibDeflate(std::string(100, 'a'));
    EXPECT_EQ(walkSwf(overLimit).result, 2);
    // 4 is less than the header's own 8 bytes, so an unsigned 4 - 8 would wrap to a huge body
    // size.
    const std::string belowHeader = "CWS\x0A"s + le32s(4) + zlibDeflate(std::string(100, 'a'));
    EXPECT_EQ(walkSwf(belowHeader).result, 2);
}

TEST(SWFParser, ACompressedBodyCutShortKeepsEveryByte) {
    std::string body = rectangle(0, 11000, 0, 8000);
    for (int i = 0; body.size() < 60000; ++i) body += char(i * 7 + (i >> 9));
    const std::string packed = movie(true, body);
    // The cuts fall near the start, inside the stream and 3 bytes before its end. The list needs
    // one element type, hence size_t(40).
    for (const size_t cut : {size_t(40), packed.size() / 3, packed.size() - 3}) {
        for (const char fill : {'\0', 'r'}) {
            SCOPED_TRACE(std::to_string(cut) + (fill ? " then other bytes" : " then zeros"));
            std::string bytes = packed.substr(0, cut);
            for (int i = 0; i < 3000; ++i) bytes += fill ? char(i * 131 + (i >> 3) * 17) : '\0';
            const SwfOutcome got = walkSwf(bytes);
            EXPECT_EQ(got.result, 1);
            // Filler after the cut may still inflate for a while, so the end may lie past the cut.
            // An end before it would lose real data.
            EXPECT_GE(got.end, cut);
            // And where the data itself ends.
            EXPECT_EQ(walkSwf(packed.substr(0, cut)).result, 1);
            EXPECT_EQ(walkSwf(packed.substr(0, cut)).end, cut);
        }
    }
    // No zlib stream after the header: not a Flash movie.
    EXPECT_EQ(walkSwf("CWS\x0A"s + le32s(4000) + std::string(600, 'x')).result, 2);
}

TEST(SWFHandler, ReportsFrameSizeAndCompression) {
    std::string body = rectangle(0, 11000, 0, 8000) + std::string(3000, '\0');
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
        const std::string bytes = movie(compressed, body);
        // The estimated size must leave out these 100 trailing bytes. For the compressed movie
        // that is its packed size, not the length its header gives.
        const auto info = identifyBytes(bytes + std::string(100, '\x33'));
        EXPECT_EQ(info->getFileType(), uint32_t(ftSWF));
        EXPECT_EQ(info->getEstimatedFileSize(), bytes.size());
        EXPECT_EQ(info->getWidth(), 550u);
        EXPECT_EQ(info->getHeight(), 400u);
        EXPECT_TRUE(info->isPresent(fieResolution));
        EXPECT_EQ(info->getMisc1(), compressed ? "Compressed" : "Uncompressed");
    }
}
