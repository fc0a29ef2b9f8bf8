// Archives, executables and documents made by the usual tools, planted between
// random bytes on a medium and found by a whole content scan: each must come
// back at its place with 7-Zip's physical size (archives) or its file size,
// and carved PDFs must pass qpdf's check.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "fileinf/RandomAccessStreamDataView.h"
#include "framework/File.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentRecognizers/ContentRecognizerAdobeDirectorCompressedResource.h"
#include "recognition/ContentRecognizers/ContentRecognizerArchiverRobertJung.h"
#include "recognition/ContentRecognizers/ContentRecognizerAutocadDrawing.h"
#include "recognition/ContentRecognizers/ContentRecognizerCabinet.h"
#include "recognition/ContentRecognizers/ContentRecognizerPortableExecutable.h"
#include "recognition/ContentRecognizers/ContentRecognizerRTF.h"
#include "recognition/ContentRecognizers/ContentRecognizerShockwaveFlash.h"
#include "recognition/ContentRecognizers/ContentRecognizerTapeArchive.h"
#include "recognition/ContentRecognizers/ContentRecognizerZIP.h"
#include "recognition/ContentType.h"
#include "testsupport/OracleTools.h"
#include "testsupport/ZlibData.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using namespace TestSupport;
using namespace std::string_literals;

namespace {

// Takes the low byte of each draw. The generator is passed by reference, so successive calls go on
// in one sequence and a fixed seed gives the same medium on each run.
std::string randomBytes(size_t n, std::mt19937& random) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// The value as four bytes, lowest first: 5000 (0x1388) gives 88 13 00 00. The braces build the
// string from its characters, so zero bytes are kept.
std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }


// A file to plant and what its scan result must say. The size is given apart from the bytes
// because for archives it comes from 7-Zip; start is filled in by plant().
struct Planted {
    std::string name;
    std::string bytes;
    uint64_t size;      // what the scan must report
    uint32_t fileType;  // FileType the scan must report
    uint64_t start = 0;
};

// Wants the exact start, so a file found a block early or late counts as not found. The pointer
// leads into the given vector and holds as long as that does.
const ContentAnalysisResult* resultAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

// Files one after the other, each at a block start behind 1 to 4 blocks of
// random bytes, the last one followed by random bytes too. The rest of each
// file's last block is random, or zeros (as a file system leaves it).
std::string plant(std::vector<Planted>& files, std::mt19937& random, bool zeroTails = false) {
    std::string medium;
    for (Planted& f : files) {
        // Whole blocks in front and a filled last block behind keep each start a multiple of 512.
        medium += randomBytes(512 * (1 + random() % 4), random);
        f.start = medium.size();
        medium += f.bytes;
        // With the medium at 1300 bytes, 276 of them lie in the last block and the tail is 236.
        // The outer remainder turns a full 512 into 0 when the file already ends on a block
        // boundary.
        const size_t tail = (512 - medium.size() % 512) % 512;
        medium += zeroTails ? std::string(tail, '\0') : randomBytes(tail, random);
    }
    return medium + randomBytes(4096, random);
}

// A scratch folder with the small tree that the archive commands pack: a file of random bytes that
// hardly compresses, a text that compresses well, and an empty directory.
class ToolFolder {
public:
    ToolFolder() {
        runTool("mkdir -p '" + m_folder / "tree/sub" + "' '" + m_folder / "tree/empty" + "'");
        std::mt19937 random(5);
        writeFileBytes(m_folder / "tree/random.bin", randomBytes(40000, random));
        writeFileBytes(m_folder / "tree/sub/text.txt", std::string(9000, 't') + "\n");
    }
    // Runs the command in the folder; the made file's bytes, or empty.
    std::string make(const std::string& command, const std::string& file) {
        // A failed command and an unreadable product both come back as an empty string, which the
        // callers assert against.
        if (runTool("cd '" + m_folder.path() + "' && " + command).status != 0) return {};
        return ScratchFolder::read(m_folder / file);
    }
    std::string path(const std::string& file) const { return m_folder / file; }

private:
    ScratchFolder m_folder;
};

// The size 7-Zip gives for the archive itself, which leaves out bytes that do not belong to it. 0
// stands for a listing without that field, and the caller takes it as a failure.
uint64_t physicalSize(const std::string& path) {
    const SevenZipListing listing = listWith7zip(path);
    const auto size = listing.archive.find("Physical Size");
    return size == listing.archive.end() ? 0 : std::stoull(size->second);
}

}  // namespace

// Plants one file of each kind on a single medium, scans it once and compares every result. 7zz is
// required because it supplies the expected sizes; another missing tool or sample drops just its
// own files, which are named at the end.
TEST(ArchiveDocumentScan, ToolMadeFilesAreFoundWhole) {
    if (!hasTool("7zz")) GTEST_SKIP() << "7zz (package 7zip) is not installed";
    ToolFolder tools;
    std::vector<Planted> files;
    std::vector<std::string> skipped;
    // Archives: sized as 7-Zip sizes them.
    struct Archive {
        const char* name;
        const char* tool;
        const char* command;
        const char* file;
        uint32_t type;
    };
    // The rows vary what the sizing has to rely on. A zip written to a pipe cannot go back to fill
    // in its local headers, so its sizes follow the data. A deb is an ar archive too, and must
    // still be reported as ftDEB while the plain one is ftAR.
    const Archive archives[] = {
        {"zip", "zip", "zip -qr a.zip tree", "a.zip", ftZIP},
        {"streamed zip", "zip", "zip -qr - tree | cat > p.zip", "p.zip", ftZIP},
        {"encrypted zip", "zip", "zip -qr -P pw e.zip tree", "e.zip", ftZIP},
        {"cabinet", "gcab", "gcab -cz x.cab tree/random.bin tree/sub/text.txt", "x.cab", ftCAB},
        {"arj", "arj", "arj a -r x.arj tree >/dev/null", "x.arj", ftARJ},
        {"tar", "tar", "tar cf t.tar tree", "t.tar", ftTAR},
        {"ar", "ar", "ar rcs l.a tree/random.bin tree/sub/text.txt", "l.a", ftAR},
        {"deb", "dpkg-deb",
         "mkdir -p pkg/DEBIAN pkg/usr/share/kx && cp tree/random.bin pkg/usr/share/kx/ && "
         "printf 'Package: kxtest\\nVersion: 1.0\\nArchitecture: all\\nMaintainer: T <t@example.org>\\n"
         "Description: test\\n' > pkg/DEBIAN/control && dpkg-deb --build -Zgzip pkg p.deb >/dev/null",
         "p.deb", ftDEB},
        {"exe", "x86_64-w64-mingw32-gcc",
         "printf '#include <stdio.h>\\nint main(void){puts(\"hi\");return 0;}\\n' > h.c && "
         "x86_64-w64-mingw32-gcc -s -O2 h.c -o h.exe",
         "h.exe", ftEXE},
        {"dll", "x86_64-w64-mingw32-gcc",
         "printf 'int f(void){return 1;}\\n' > l.c && x86_64-w64-mingw32-gcc -s -shared l.c -o l.dll", "l.dll",
         ftDLL},
    };
    for (const Archive& a : archives) {
        if (!hasTool(a.tool)) {
            skipped.push_back(std::string(a.name) + " (" + a.tool + " missing)");
            continue;
        }
        const std::string bytes = tools.make(a.command, a.file);
        // A tool that is present but makes nothing fails the test instead of joining the skipped
        // ones.
        ASSERT_FALSE(bytes.empty()) << a.name << ": " << a.command;
        const uint64_t size = physicalSize(tools.path(a.file));
        ASSERT_NE(size, 0u) << a.name << ": 7-Zip cannot list it";
        files.push_back({a.name, bytes, size, a.type});
    }
    // Documents: sized as the file.
    if (hasTool("chmcmd")) {
        // The project file names index.html as its input and help.chm as its output, so both texts
        // have to be in the folder before chmcmd runs.
        writeFileBytes(tools.path("index.html"), "<html><body>" + std::string(5000, 'h') + "</body></html>\n");
        writeFileBytes(tools.path("help.hhp"),
                       "[OPTIONS]\nCompiled file=help.chm\nDefault topic=index.html\n\n[FILES]\nindex.html\n");
        const std::string chm = tools.make("chmcmd help.hhp >/dev/null", "help.chm");
        ASSERT_FALSE(chm.empty());
        files.push_back({"chm", chm, chm.size(), ftCHM});
    } else {
        skipped.push_back("chm (chmcmd missing)");
    }
    const std::string corpus = std::string(KX_CORPUS_DIR) + "/format-samples/";
    const std::string ppt = ScratchFolder::read(corpus + "FlashPix.ppt");
    const std::string swf = ScratchFolder::read(corpus + "Flash.swf");
    if (!ppt.empty()) files.push_back({"compound file", ppt, ppt.size(), ftPPT});
    if (!swf.empty()) {
        // The corpus movie with 4000 more body bytes (a Flash file is at
        // least 512 bytes long, compressed too), plain and compressed.
        std::mt19937 filler(9);
        // The first 8 bytes are the header: three of signature, one of version and four of length.
        // They are dropped here and written anew below, with the version byte taken over from
        // swf[3].
        const std::string body = swf.substr(8) + randomBytes(4000, filler);
        const std::string fws = "FWS"s + swf[3] + le32s(uint32_t(8 + body.size())) + body;
        files.push_back({"uncompressed Flash", fws, fws.size(), ftSWF});
        // The length field counts the header and the body before compression, so it is the same in
        // both movies. The size expected of the scan is that of the compressed file, which the
        // field does not tell.
        const std::string cws = "CWS"s + swf[3] + le32s(uint32_t(8 + body.size())) + TestSupport::zlibDeflate(body);
        files.push_back({"compressed Flash", cws, cws.size(), ftSWF});
    }
    if (ppt.empty() || swf.empty()) skipped.push_back("corpus samples (FlashPix.ppt, Flash.swf) missing");
    // Escaped braces must not count as groups, and the text ends in an escaped backslash followed
    // by the brace that closes the document. The s suffix keeps the final NUL, so CR LF NUL
    // belongs to the expected size.
    const std::string rtf =
        "{\\rtf1\\ansi {\\b bold} " + std::string(600, 'r') + " and \\{ braces \\} and \\\\}\r\n\0"s;
    files.push_back({"rtf", rtf, rtf.size(), ftRTF});

    std::mt19937 random(22);
    // Planting comes before the comparison for another reason than the bytes: it also writes each
    // file's start, which the lookups below need.
    const std::string medium = plant(files, random);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    // The tar row needs this type enabled. The lookup may give null, in which case the row fails
    // below as not found.
    if (ContentType* tar = analyzer.findContentType("Tape Archive")) tar->setEnabled(true);
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    for (const Planted& f : files) {
        SCOPED_TRACE(f.name);
        const ContentAnalysisResult* found = resultAt(results, f.start);
        // The assertion ends the test at the first file not found, since the checks after it read
        // through the pointer. Wrong sizes and types are collected over all files.
        ASSERT_NE(found, nullptr) << "not found at " << f.start;
        EXPECT_EQ(found->endOffset - found->startOffset, f.size);
        EXPECT_EQ(found->fileType, f.fileType);
    }
    for (const std::string& s : skipped) std::cout << "[  SKIPPED ] " << s << "\n";
}

// Sizes alone would not show a carve with wrong contents, so each carved range is also written out
// and checked by qpdf.
TEST(ArchiveDocumentScan, CarvedPDFsPassQpdfsCheck) {
    if (!hasTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    ScratchFolder folder;
    std::vector<std::string> sources;
    for (const char* sample : {"/usr/share/forensics-samples/original-files/text1/a-text.pdf",
                               "/usr/share/forensics-samples/original-files/text2/d-text.pdf"})
        if (std::filesystem::exists(sample)) sources.push_back(sample);
    if (sources.empty()) GTEST_SKIP() << "no PDF samples (package forensics-samples-files)";
    // Each sample as it is, linearized, and with an incremental update.
    std::vector<Planted> files;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string base = folder / std::to_string(i);
        // qpdf exits with 2 on errors and 3 when it merely warns, so a sample that draws warnings
        // is still used.
        ASSERT_NE(runTool("qpdf '" + sources[i] + "' " + base + "-plain.pdf").status, 2);
        ASSERT_NE(runTool("qpdf --linearize '" + sources[i] + "' " + base + "-linear.pdf").status, 2);
        ASSERT_NE(runTool("qpdf '" + sources[i] + "' --update-from-json=/dev/null " + base + "-x.pdf").status, -1);
        for (const char* kind : {"-plain.pdf", "-linear.pdf"}) {
            const std::string bytes = ScratchFolder::read(base + kind);
            ASSERT_FALSE(bytes.empty());
            files.push_back({base + kind, bytes, bytes.size(), ftPDF});
        }
        // An incremental update: a second revision appended after the first %%EOF.
        const std::string first = ScratchFolder::read(base + "-plain.pdf");
        // This revision starts with a digit right behind the first end marker. The scan must take
        // that as an update and go on to the second %%EOF, so the expected size is the sum of both
        // parts.
        const std::string update = "1 0 obj\n<< >>\nendobj\nxref\n0 0\ntrailer\n<< >>\nstartxref\n0\n%%EOF\n";
        files.push_back({base + "-updated", first + update, first.size() + update.size(), ftPDF});
    }
    // Zeros after each file: a letter or digit right after a final %%EOF
    // would announce an update and send the search on.
    std::mt19937 random(7);
    const std::string medium = plant(files, random, true);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    for (const Planted& f : files) {
        SCOPED_TRACE(f.name);
        const ContentAnalysisResult* found = resultAt(results, f.start);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->endOffset - found->startOffset, f.size);
        if (f.name.find("-updated") != std::string::npos) continue;  // the appended revision is not valid PDF
        const std::string carved = folder / "carved.pdf";
        // Cut out of the medium by the reported offsets, not copied from the planted bytes, so
        // that qpdf judges what the scan found. Status 0 means neither errors nor warnings.
        writeFileBytes(carved, medium.substr(found->startOffset, found->endOffset - found->startOffset));
        EXPECT_EQ(runTool("qpdf --check '" + carved + "' >/dev/null").status, 0);
    }
}

// A one-page PDF with a correct cross-reference table, its title padding it
// past the smallest size a scan accepts.
std::string onePagePdf(const std::string& title) {
    // Element i is written as object i + 1, and the references inside the texts (2 0 R, 3 0 R)
    // count on this order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Title (" + title + ") >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Five entries: object 0, the head of the free list, and the four objects above.
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (size_t i = 0; i < std::size(objects); ++i) {
        char entry[32];
        // The offset is taken before the object is appended. The two header lines are 9 and 6
        // bytes, so object 1 gets 0000000015. Each entry has to be 20 bytes long, which the space
        // before the line feed completes.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table is appended right after the objects, so the size reached here is the offset that
    // startxref must give.
    const std::string start = std::to_string(pdf.size());
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
}

// The counterpart to the appended revision above: here what follows the end marker looks like a
// continuation for one byte at most, and the scan must not run on into the next PDF.
TEST(ArchiveDocumentScan, RandomBytesAfterAPdfAreNotARevision) {
    // Each PDF is followed by random bytes whose first one is a letter or a
    // digit, then by another PDF: both must come back exactly as planted.
    std::mt19937 random(31);
    for (const char first : {'q', 'Z', '7', '%', ')'}) {
        SCOPED_TRACE(std::string("first byte after the marker: ") + first);
        const std::string pdfs[] = {onePagePdf(std::string(700, 'a')), onePagePdf(std::string(900, 'b'))};
        std::string medium;
        std::vector<uint64_t> starts;
        for (const std::string& pdf : pdfs) {
            medium += randomBytes(512 * (1 + random() % 3), random);
            starts.push_back(medium.size());
            // The PDF ends in a line feed, so the chosen byte is the first of a new line, where a
            // revision would begin.
            medium += pdf + first;
            // Fills the block and adds a whole one: at 1500 bytes that is 36 + 512 = 548. The tail
            // is thus at least 512 bytes, so tail[0] exists, and the next gap starts on a block
            // boundary.
            std::string tail = randomBytes((512 - medium.size() % 512) % 512 + 512, random);
            tail[0] = '\x9C';  // the random bytes go on after the letter, not text
            medium += tail;
        }
        medium += randomBytes(4096, random);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
        for (size_t i = 0; i < std::size(pdfs); ++i) {
            const ContentAnalysisResult* found = resultAt(results, starts[i]);
            ASSERT_NE(found, nullptr) << "PDF " << i << " not found";
            const std::string carved = medium.substr(found->startOffset, found->endOffset - found->startOffset);
            EXPECT_EQ(carved.size(), pdfs[i].size()) << "PDF " << i;
            // Comparing hashes checks the contents while a failure prints two numbers, not two
            // binary files.
            EXPECT_EQ(std::hash<std::string>{}(carved), std::hash<std::string>{}(pdfs[i])) << "PDF " << i;
            EXPECT_EQ(found->fileType, uint32_t(ftPDF));
        }
    }
}

// Zero blocks end a tar, and here zeros go on for nearly 2 GiB. The size must stop at the record
// that holds the end blocks and not take in the hole.
TEST(ArchiveDocumentScan, ATarBeforeGigabytesOfZerosEndsWithItsLastRecord) {
    ScratchFolder folder;
    const std::string image = folder / "sparse.img";
    // A tar at the start of a 2 GiB image that is otherwise a hole.
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && mkdir d && head -c 30000 /dev/urandom > d/f && "
                      "tar cf t.tar d && cp t.tar sparse.img && truncate -s 2G sparse.img")
                  .status,
              0);
    // tar pads its output to records of 20 blocks. The directory's header, the file's header,
    // 30000 bytes padded to 30208 and two end blocks make 32256, which goes up to 40960. The last
    // check of the test confirms that the tool used such records.
    const uint64_t tarSize = std::filesystem::file_size(folder / "t.tar");
    Files::File file(image);
    ASSERT_TRUE(file.open(false));
    Utils::RandomAccessStreamDataView view(file);
    ContentRecognizerTapeArchive recognizer(&view);
    ASSERT_TRUE(recognizer.checkHeader());
    EXPECT_EQ(recognizer.getFileSize(), tarSize);
    EXPECT_EQ(tarSize % 10240, 0u);
}

// Builds a one-member tar by hand, so that what follows the member can be varied freely, and asks
// the recognizer directly.
TEST(ArchiveDocumentScan, TarEndBlocksAndRecordPadding) {
    std::mt19937 random(3);
    std::string header(512, '\0');
    header.replace(0, 5, "a.txt");
    header.replace(100, 7, "0000644");
    header.replace(124, 11, "00000001750");  // 1000 bytes
    header.replace(257, 5, "ustar");
    // A tar checksum counts its own 8 bytes, 148 to 155, as spaces. They enter the sum here, and
    // the loop adds 0 in their place.
    unsigned sum = 8 * ' ';
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0 : uint8_t(header[i]);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    // Seven bytes are six octal digits and the NUL that snprintf adds; the space after them
    // completes the field.
    header.replace(148, 7, checksum, 7);
    header[155] = ' ';
    // 512 of header, 1000 of data and 24 of padding make 1536 bytes, exactly three blocks.
    const std::string member = header + randomBytes(1000, random) + std::string(24, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t size;
    };
    // Expected sizes follow from the 1536 bytes of the member. Zeros that reach the record's end
    // give 10240, however many come after. Two end blocks with other data behind them give 1536 +
    // 1024 = 2560. With no end blocks the size is that of the member alone.
    const Case cases[] = {
        // Two zero blocks, padded to a 10,240-byte record, then random data.
        {"record then other data", member + std::string(10240 - 1536, '\0') + randomBytes(2048, random), 10240},
        // Zeros up to the record only: the run of zeros after it is not taken.
        {"record then zeros", member + std::string(20480, '\0'), 10240},
        // Other data right after the two end blocks.
        {"end blocks then other data", member + std::string(1024, '\0') + randomBytes(4096, random), 2560},
        // A header whose size field holds letters ends the walk there.
        {"unusable header", member + "xyz" + std::string(4093, 'q'), 1536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), 512);
        ContentRecognizerTapeArchive recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        EXPECT_EQ(recognizer.getFileSize(), c.size);
    }
    // Eleven sevens are 8589934591, more than the result may hold, so the value stops at
    // 0x7FFFFFFF.
    const uint8_t saturated[] = "77777777777";
    EXPECT_EQ(ContentRecognizerTapeArchive::readOctal(saturated, 11), 0x7FFFFFFF);
    // The leading space is passed over and the sign applied: octal 17 is 15. The length 4 leaves
    // out the literal's NUL.
    const uint8_t negative[] = " -17";
    EXPECT_EQ(ContentRecognizerTapeArchive::readOctal(negative, 4), -15);
}

// Each case asks a new recognizer for its size without calling checkHeader() first, so
// getFileSize() has to work by itself. The lambdas capture nothing and so convert to the plain
// function pointer in Case.
TEST(ArchiveDocumentScan, OwnSizingRules) {
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t (*size)(Utils::DataView*);
        uint64_t expected;
    };
    const std::string rtf = "{\\rtf1 x}";
    // The Director size is 5000 + 8, taken from the field although the view holds just 608 bytes.
    // The RTF text is 9 bytes: CR LF NUL brings it to 12, while CR LF before another byte adds
    // nothing. The ARJ header takes 4 + 33 bytes, a 4-byte checksum and an empty 2-byte extension,
    // 43 in all, and the 4-byte end mark makes 47.
    const Case cases[] = {
        {"Director chunk counts its 8-byte header", "XFIR"s + le32s(5000) + std::string(600, 'd'),
         [](Utils::DataView* v) { return ContentRecognizerAdobeDirectorCompressedResource(v).getFileSize(); }, 5008},
        {"cabinet size field unsupported by any folder", "MSCF\0\0\0\0"s + le32s(1000) + std::string(600, 'c'),
         [](Utils::DataView* v) { return ContentRecognizerCabinet(v).getFileSize(); }, 0},
        {"RTF with CR LF NUL", rtf + "\r\n\0"s + "zz",
         [](Utils::DataView* v) { return ContentRecognizerRTF(v).getFileSize(); }, 12},
        {"RTF followed by other bytes", rtf + "\r\nX",
         [](Utils::DataView* v) { return ContentRecognizerRTF(v).getFileSize(); }, 9},
        {"ARJ sized on a fresh object",
         "\x60\xEA\x21\x00"s + std::string(4, '\0') + "\0\0\x02"s + std::string(32, '\0') + "\x60\xEA\0\0"s,
         [](Utils::DataView* v) { return ContentRecognizerArchiverRobertJung(v).getFileSize(); }, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), 512);
        EXPECT_EQ(c.size(&view), c.expected);
    }
}

TEST(ArchiveDocumentScan, PartialResultsSizeArchivesButNotDrawings) {
    // A ZIP whose local headers end without a central directory is sized;
    // a drawing whose preview image lacks its end sentinel is not.
    std::string zip = "PK\x03\x04"s + std::string(14, '\0') + le32s(600) + le32s(600) + "\x01\0\0\0"s + "a" +
                      std::string(600, 'z');
    // The local header is 30 bytes: 18 up to the compressed size, two sizes of 4, then name length
    // 1 and extra length 0. With the name and 600 bytes of data that makes 631. What is appended
    // next starts no further zip record.
    const uint64_t zipSize = zip.size();
    zip += std::string(1000, '\x44');
    MemoryDataView zipView(std::vector<uint8_t>(zip.begin(), zip.end()), 512);
    ContentRecognizerZIP zipRecognizer(&zipView);
    EXPECT_EQ(zipRecognizer.getFileSize(), zipSize);
    EXPECT_EQ(zipRecognizer.getFileType(), uint32_t(ftZIP));

    std::string dwg = "AC1015"s + std::string(7, '\0') + le32s(600) + le32s(0);
    // The field at offset 13 says 600, so the text is padded to put the next marker exactly there.
    // Behind it come a length and zeros up to 2048, so nothing closes the image.
    dwg.resize(600, '\0');
    dwg += "\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B"s + le32s(100);
    dwg.resize(2048, '\0');
    MemoryDataView dwgView(std::vector<uint8_t>(dwg.begin(), dwg.end()), 512);
    EXPECT_EQ(ContentRecognizerAutocadDrawing(&dwgView).getFileSize(), 0u);
}

TEST(ArchiveDocumentScan, AShortCompressedFlashBodyCostsOneChunk) {
    // Announces 1 MiB, yields 100 bytes, then 64 MiB of zeros.
    std::string bytes = "CWS\x0A"s + le32s(1u << 20) + TestSupport::zlibDeflate(std::string(100, 'f'));
    // The zeros lie behind the end of the deflate stream, so they can add nothing to the body.
    bytes.resize(64u << 20, '\0');
    MemoryDataView view(std::vector<uint8_t>(bytes.begin(), bytes.end()), 512);
    ContentRecognizerShockwaveFlash recognizer(&view);
    EXPECT_EQ(recognizer.getFileSize(), 0u);
    // The size of 0 would also come out after reading all 64 MiB. The count of bytes served shows
    // that the recognizer gave up once the stream had ended.
    EXPECT_LT(view.bytesServed(), 64u * 1024);
}

// A cut movie must still be given a size, but its end must not pass as proved; the whole one must
// have both the exact size and a proved end.
TEST(ArchiveDocumentScan, AFlashMovieCutShortIsKeptNotWhole) {
    std::mt19937 random(7);
    const std::string swf = ScratchFolder::read(KX_CORPUS_DIR "/format-samples/Flash.swf");
    if (swf.empty()) GTEST_SKIP() << "corpus sample Flash.swf missing";
    // The corpus movie's frame rectangle, rate and count, one long tag of
    // 60000 bytes and the end tag; as it is and deflated.
    const size_t rectangle = (5 + 4 * (uint8_t(swf[8]) >> 3) + 7) / 8;
    // Half random and half one letter, so the deflated movie has a stretch that hardly shrinks and
    // one that shrinks to little.
    const std::string payload = randomBytes(30000, random) + std::string(30000, 'a');
    // A tag's first two bytes hold its code shifted left by 6 and a length in the low bits; 0x3F
    // there says that a 32-bit length follows. For code 87 that is 0x15FF, stored as FF 15.
    const std::string longTag = {char((87 << 6 | 0x3F) & 0xFF), char((87 << 6 | 0x3F) >> 8)};
    // The rectangle's length comes from the top five bits of its first byte, the width of its four
    // fields: at 15 bits, 5 + 60 = 65 bits take 9 bytes. The 4 bytes after it are rate and count,
    // and the two zeros at the end are the end tag.
    const std::string body = swf.substr(8, rectangle + 4) + longTag + le32s(uint32_t(payload.size())) +
                             payload + std::string(2, '\0');
    const std::string fws = "FWS"s + swf[3] + le32s(uint32_t(8 + body.size())) + body;
    const std::string cws = "CWS"s + swf[3] + le32s(uint32_t(8 + body.size())) + TestSupport::zlibDeflate(body);
    // getEnd() is asked after getFileSize() on the same recognizer, as it reports on the sizing
    // just done.
    const auto sized = [](const std::string& bytes) {
        MemoryDataView view(std::vector<uint8_t>(bytes.begin(), bytes.end()), 512);
        ContentRecognizerShockwaveFlash recognizer(&view);
        const uint64_t size = recognizer.getFileSize();
        return std::make_pair(size, recognizer.getEnd());
    };
    for (const std::string& movie : {fws, cws}) {
        SCOPED_TRACE(movie.substr(0, 3));
        // Random bytes follow the whole movie too, so its end has to come from its own structure
        // and not from the end of the view.
        const auto whole = sized(movie + randomBytes(5000, random));
        EXPECT_EQ(whole.first, movie.size());
        EXPECT_TRUE(provesEnd(whole.second));
        // Cut in the tag, followed by bytes that close it with an end tag.
        for (const size_t cut : {size_t(100), movie.size() / 2, movie.size() - 40}) {
            for (const char follower : {'r', 'z'}) {
                SCOPED_TRACE(std::to_string(cut) + (follower == 'r' ? " then random bytes" : " then zeros"));
                // 70000 bytes are more than the long tag can still lack, so even the cut at 100
                // leaves enough to fill its 60000. With zeros behind, an end tag then seems to
                // follow.
                const std::string after = follower == 'r' ? randomBytes(70000, random) : std::string(70000, '\0');
                const auto got = sized(movie.substr(0, cut) + after);
                // The size must cover at least what is left of the movie, so a damaged file is
                // kept and not dropped.
                EXPECT_GE(got.first, cut);
                EXPECT_FALSE(provesEnd(got.second));
            }
        }
    }
}
