// Cut, damaged and lying files among whole ones on a medium, as real cards
// hold them: every find ends with its own file (a header's size is checked
// against the file's structure, an end marker is looked for only up to the
// next file), whole files next to damaged ones still come back whole, and
// searches for end markers read each byte of the medium about once.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/OracleTools.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using namespace TestSupport;
using namespace std::string_literals;

namespace {

std::string randomBytes(size_t n, std::mt19937& random) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

void patchLe32(std::string& bytes, size_t at, uint32_t v) { bytes.replace(at, 4, le32s(v)); }

// One file as planted and the size its find must have (0: none may start
// there; with `atMost`, the find may be shorter but not below 512 bytes).
struct Planted {
    std::string name;
    std::string bytes;
    uint64_t size;
    bool atMost = false;
    uint64_t start = 0;
    // Whether it is found whole, when the case says.
    std::optional<bool> whole = std::nullopt;
};

// Each file at a sector start behind 1 to 4 sectors of random bytes.
std::string plant(std::vector<Planted>& files, std::mt19937& random) {
    std::string medium;
    for (Planted& f : files) {
        medium += randomBytes(512 * (1 + random() % 4), random);
        f.start = medium.size();
        medium += f.bytes;
        medium += randomBytes((512 - medium.size() % 512) % 512, random);
    }
    return medium + randomBytes(8192, random);
}

const ContentAnalysisResult* resultAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

void scanAndCheck(std::vector<Planted>& files, uint32_t seed, bool overlapping = true) {
    std::mt19937 random(seed);
    const std::string medium = plant(files, random);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    ASSERT_EQ(analyzer.setOverlapping(overlapping), resOK);
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    for (const Planted& f : files) {
        SCOPED_TRACE(f.name);
        const ContentAnalysisResult* found = resultAt(results, f.start);
        if (f.size == 0) {
            EXPECT_EQ(found, nullptr) << "a find of " << found->endOffset - found->startOffset << " bytes";
            continue;
        }
        if (!found)
            for (const ContentAnalysisResult& r : results)
                if (r.startOffset < f.start + 100000 && r.endOffset > f.start)
                    ADD_FAILURE() << "near it: " << r.startOffset << "-" << r.endOffset << " "
                                  << r.contentType->getName();
        ASSERT_NE(found, nullptr) << "not found at " << f.start;
        if (f.atMost)
            EXPECT_LE(found->endOffset - found->startOffset, f.size);
        else
            EXPECT_EQ(found->endOffset - found->startOffset, f.size);
        if (f.whole) {
            EXPECT_EQ(ContentRecognition::provesEnd(found->end), *f.whole) << "end placed as " << int(found->end);
        }
    }
}

class Tools {
public:
    // Runs the command in the scratch folder; the made file's bytes, or empty.
    std::string make(const std::string& command, const std::string& file) {
        if (runTool("cd '" + m_folder.path() + "' && " + command).status != 0) return {};
        return ScratchFolder::read(m_folder / file);
    }
    std::string path(const std::string& file) const { return m_folder / file; }

private:
    ScratchFolder m_folder;
};

}  // namespace

TEST(DamagedMediumScan, HeaderSizesAreCheckedAgainstTheFilesStructure) {
    if (!hasTool("sox") || !hasTool("ffmpeg") || !hasTool("gcab"))
        GTEST_SKIP() << "sox, ffmpeg or gcab is not installed";
    Tools tools;
    const std::string wav = tools.make("sox -n -r 8000 -c 1 -b 16 t.wav synth 1 sine 440", "t.wav");
    const std::string avi = tools.make(
        "ffmpeg -v error -y -f lavfi -i testsrc=d=1:s=64x48:r=5 -c:v mjpeg c.avi", "c.avi");
    const std::string cab = tools.make("head -c 70000 /dev/urandom > r.bin && gcab -c x.cab r.bin", "x.cab");
    ASSERT_FALSE(wav.empty() || avi.empty() || cab.empty());

    std::vector<Planted> files;
    // Header sizes damaged to claim far more than the file holds.
    std::string bigWav = wav;
    patchLe32(bigWav, 4, 878u << 20);
    files.push_back({"sound claiming 878 MB", bigWav, wav.size()});
    std::string bigAvi = avi;
    patchLe32(bigAvi, 4, 600u << 20);
    files.push_back({"video claiming 600 MB", bigAvi, avi.size()});
    std::string bigCab = cab;
    patchLe32(bigCab, 8, 184u << 20);
    files.push_back({"cabinet claiming 184 MB", bigCab, cab.size()});
    // Whole files beside them.
    files.push_back({"whole sound", wav, wav.size()});
    files.push_back({"whole video", avi, avi.size()});
    files.push_back({"whole cabinet", cab, cab.size()});
    // A cut video ends with the chunk the cut falls in (its frames are a few
    // KiB), not where its header says.
    const size_t aviCut = avi.size() * 2 / 3;
    files.push_back({"cut video", avi.substr(0, aviCut), aviCut + 8192, true});
    scanAndCheck(files, 11);
}

TEST(DamagedMediumScan, CutCabinetIsKeptToItsRecordedSizeAndNotWhole) {
    if (!hasTool("gcab")) GTEST_SKIP() << "gcab is not installed";
    Tools tools;
    const std::string cab = tools.make("head -c 200000 /dev/urandom > r.bin && gcab -c x.cab r.bin", "x.cab");
    ASSERT_FALSE(cab.empty());
    // Stored blocks of 32 KiB after the header, folder and file entries; the
    // cut falls in the fourth block's header, or in its data. Cut, it runs to
    // the size its header records (over what follows it), never whole; whole,
    // its blocks' checksums prove it.
    const uint32_t firstBlock = uint8_t(cab[36]) | uint8_t(cab[37]) << 8 | uint8_t(cab[38]) << 16;
    const uint64_t threeBlocks = firstBlock + 3 * (8 + 32768);
    std::vector<Planted> files = {
        {"cut after three blocks", cab.substr(0, threeBlocks + 4), cab.size(), false, 0, false},
        {"whole", cab, cab.size(), false, 0, true},
        {"cut inside its fourth block's data", cab.substr(0, threeBlocks + 4096), cab.size(), false, 0, false},
        {"whole again", cab, cab.size(), false, 0, true}};
    scanAndCheck(files, 3);
    // One block overwritten in place: its checksum fails.
    std::string damaged = cab;
    for (size_t i = threeBlocks + 1000; i < threeBlocks + 1512; ++i) damaged[i] = char(i * 7);
    files = {{"a block overwritten", damaged, cab.size(), false, 0, false}};
    scanAndCheck(files, 4);
}

TEST(DamagedMediumScan, StreamedZipCutBeforeItsDirectoryEndsWhereTheNextArchiveStarts) {
    if (!hasTool("zip")) GTEST_SKIP() << "zip is not installed";
    Tools tools;
    const std::string streamed = tools.make(
        "mkdir -p t && head -c 30000 /dev/urandom > t/a && head -c 20000 /dev/urandom > t/b && "
        "echo text > t/c && zip -qr - t | cat > s.zip",
        "s.zip");
    ASSERT_FALSE(streamed.empty());
    // Cut inside the second entry's data, before the central directory.
    const std::string fragment = streamed.substr(0, 40000);
    std::vector<Planted> files;
    for (int i = 0; i < 3; ++i) {
        // The fragment keeps the data nothing closes as far as it decodes,
        // and no further than the next archive, which comes back whole.
        files.push_back({"fragment " + std::to_string(i), fragment, 0});
        files.push_back({"whole " + std::to_string(i), streamed, streamed.size()});
    }
    std::mt19937 random(8);
    const std::string medium = plant(files, random);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    for (size_t i = 0; i < files.size(); i += 2) {
        SCOPED_TRACE(files[i].name);
        const ContentAnalysisResult* fragmentFind = resultAt(results, files[i].start);
        ASSERT_NE(fragmentFind, nullptr);
        EXPECT_GE(fragmentFind->endOffset, files[i].start + fragment.size()) << "its bytes not kept";
        EXPECT_LE(fragmentFind->endOffset, files[i + 1].start) << "ran into the next archive";
        EXPECT_NE(fragmentFind->end, FileEnd::marked);
        const ContentAnalysisResult* whole = resultAt(results, files[i + 1].start);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->endOffset - whole->startOffset, streamed.size());
    }
    // With no archive after it: not on to the end of the medium.
    std::vector<Planted> alone = {{"fragment alone", fragment, 0}};
    std::mt19937 again(9);
    const std::string tail = plant(alone, again) + randomBytes(1u << 20, again);
    MemoryDataView tailView(std::vector<uint8_t>(tail.begin(), tail.end()), 512);
    ContentAnalyzerImpl tailAnalyzer;
    const std::vector<ContentAnalysisResult> tailResults = scanMedium(tailAnalyzer, tailView);
    const ContentAnalysisResult* found = resultAt(tailResults, alone[0].start);
    ASSERT_NE(found, nullptr);
    EXPECT_GE(found->endOffset - found->startOffset, fragment.size());
    EXPECT_LT(found->endOffset - found->startOffset, fragment.size() + 65536);
    EXPECT_EQ(found->end, FileEnd::broken);
}

TEST(DamagedMediumScan, PostScriptWithoutEndMarkerEndsBeforeTheNextDocument) {
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n" +
                            std::string(600, 'x') + "\nnewpath 0 0 moveto 100 100 lineto stroke\nshowpage\n%%Trailer\n";
    const std::string pdf = "%PDF-1.4\n" + std::string(900, 'p') + "\ntrailer\n<< >>\n%%EOF\n";
    // The EPS is followed by binary bytes (a zero first: random bytes may
    // begin as text, kept too), then comes the PDF.
    std::vector<Planted> files = {{"eps without %%EOF", eps + std::string(1, '\0'), eps.size()},
                                  {"pdf", pdf, pdf.size()}};
    scanAndCheck(files, 5);
    // A PostScript document that embeds another at the start of a line (an
    // EPS placed in it) keeps it: only a header at a sector start ends it.
    const std::string outer = "%!PS-Adobe-3.0\n" + std::string(300, 'o') + "\n%%BeginDocument: a.eps\n" + eps +
                              "%%EOF\n%%EndDocument\n" + std::string(300, 'o') + "\n%%EOF\n";
    std::vector<Planted> nested = {{"outer document", outer, outer.size()}};
    scanAndCheck(nested, 6);
}

TEST(DamagedMediumScan, DocumentHeadsWithoutEndMarkersReadTheMediumAboutOnce) {
    // 60 PDF heads without "%%EOF" in 24 MiB of random bytes: each used to
    // search the rest of the medium for its marker.
    std::mt19937 random(12);
    std::string medium = randomBytes(24u << 20, random);
    for (int i = 0; i < 60; ++i) medium.replace(size_t(i) * (400u << 10), 9, "%PDF-1.4\n");
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    EXPECT_LE(view.bytesServed(), 3 * medium.size()) << view.bytesServed() / medium.size() << " times the medium";
    for (const ContentAnalysisResult& r : results)
        EXPECT_NE(r.fileType, uint32_t(ftPDF)) << "a PDF without an end marker at " << r.startOffset;
}

TEST(DamagedMediumScan, JpegHeadsWithoutEndMarkersReadTheMediumAboutOnce) {
    // An Exif JPEG's first sector at every sector of 1 MiB, its APP1 segment
    // running into the next copy and no FF D9 anywhere: each candidate used to
    // search the rest of the medium (and the bytes behind its header) for an
    // end marker.
    std::string sector = "\xFF\xD8\xFF\xE1\x20\x00" "Exif"s + std::string(2, '\0') + "II*"s + '\0' +
                         le32s(8) + std::string(6, '\0');
    sector.resize(512, '\x11');
    std::string medium;
    while (medium.size() < (1u << 20)) medium += sector;
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    EXPECT_LE(view.bytesServed(), 3 * medium.size()) << view.bytesServed() / medium.size() << " times the medium";
    EXPECT_TRUE(results.empty()) << results.size() << " finds";
}

TEST(DamagedMediumScan, BitmapsOfEveryHeaderVersionAndRunLengthBitmaps) {
    if (!hasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    Tools tools;
    struct Made {
        const char* what;
        const char* options;  // between the picture and the output file
        const char* file;
    };
    const Made made[] = {
        {"version 3 header (40 bytes)", "", "BMP3:v3.bmp"},
        {"version 5 header (124 bytes)", "", "BMP:v5.bmp"},
        {"version 4 header (108 bytes)", "-define bmp:format=bmp4", "BMP:v4.bmp"},
        {"OS/2 header (12 bytes)", "", "BMP2:os2.bmp"},
        {"RLE8, version 3 header", "-type palette -compress RLE", "BMP3:r3.bmp"},
        {"RLE8, version 5 header", "-type palette -compress RLE", "BMP:r5.bmp"},
        {"32 bits with alpha", "-alpha set -channel A -evaluate set 50% +channel", "BMP:a.bmp"},
    };
    std::vector<Planted> files;
    std::string rle;
    for (const Made& m : made) {
        const std::string file = std::string(m.file).substr(std::string(m.file).find(':') + 1);
        const std::string bytes = tools.make(std::string("convert -seed 3 -size 160x120 plasma:fractal ") + m.options +
                                                 " " + m.file,
                                             file);
        ASSERT_GT(bytes.size(), 512u) << m.what;
        files.push_back({m.what, bytes, bytes.size()});
        if (std::string(m.file) == "BMP3:r3.bmp") rle = bytes;
    }
    // A run-length bitmap whose size field records more than its codes
    // take: every byte it records is kept, its end not proven.
    std::string damaged = rle;
    patchLe32(damaged, 2, uint32_t(rle.size() + 5000));
    files.push_back({"RLE8 recording 5000 bytes more", damaged, rle.size() + 5000});
    files.back().whole = false;
    scanAndCheck(files, 9);
}

TEST(DamagedMediumScan, RealMediaChunksAndPackets) {
    const std::string sample = ScratchFolder::read(std::string(KX_CORPUS_DIR) + "/format-samples/Real.rm");
    if (sample.empty()) GTEST_SKIP() << "corpus sample Real.rm missing";
    std::vector<Planted> files = {{"corpus file with a metadata chunk", sample, sample.size()}};
    if (hasTool("ffmpeg")) {
        Tools tools;
        const std::string rm = tools.make("ffmpeg -v error -y -f lavfi -i testsrc=d=2:s=64x48:r=5 -f lavfi -i "
                                          "sine=d=2 -c:v rv10 -c:a ac3 c.rm",
                                          "c.rm");
        ASSERT_FALSE(rm.empty());
        // Its packets as many as its counts, closed by the writer's zeros.
        files.push_back({"ffmpeg file", rm, rm.size()});
        files.back().whole = true;
        // The data chunk's size damaged to claim 600 MB: it ends with its
        // last packet.
        const size_t data = rm.find("DATA");
        ASSERT_NE(data, std::string::npos);
        std::string damaged = rm;
        damaged.replace(data + 4, 4, "\x25\x80\x00\x00"s);
        files.push_back({"data chunk claiming 600 MB", damaged, 0});
        const uint32_t dataSize = uint8_t(rm[data + 4]) << 24 | uint8_t(rm[data + 5]) << 16 |
                                  uint8_t(rm[data + 6]) << 8 | uint8_t(rm[data + 7]);
        files.back().size = data + dataSize;
        files.back().atMost = true;
        files.back().whole = false;
    }
    scanAndCheck(files, 10);
}

namespace {

std::string vint(uint64_t v) {
    std::string out;
    do {
        out += char((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        v >>= 7;
    } while (v);
    return out;
}

// A version 5 block: CRC-32 (not checked by the walk), header size, header
// (type, flags, data size when there is data, the rest), data.
std::string rar5Block(uint64_t type, const std::string& rest, const std::string& data = {}) {
    const std::string header = vint(type) + vint(data.empty() ? 0 : 2) + (data.empty() ? "" : vint(data.size())) + rest;
    return "\x11\x22\x33\x44"s + vint(header.size()) + header + data;
}

std::string le16s(uint16_t v) { return {char(v), char(v >> 8)}; }

// A version 4 block: CRC-16, type, flags, header size, then the rest of the
// header (with the data size first for long blocks) and the data.
std::string rar4Block(uint8_t type, uint16_t flags, const std::string& rest, const std::string& data = {}) {
    const std::string body = (flags & 0x8000 ? le32s(uint32_t(data.size())) : "") + rest;
    return "\x12\x34"s + char(type) + le16s(flags) + le16s(uint16_t(7 + body.size())) + body + data;
}

}  // namespace

TEST(DamagedMediumScan, ArchivesAndImagesOfEveryCommonForm) {
    if (!hasTool("tar") || !hasTool("convert")) GTEST_SKIP() << "tar or ImageMagick is not installed";
    Tools tools;
    std::vector<Planted> files;
    for (const char* format : {"gnu", "pax", "v7", "ustar"}) {
        const std::string tar = tools.make(std::string("mkdir -p d && head -c 15000 /dev/urandom > d/a && echo b > d/b && "
                                                       "tar --format=") + format + " -cf t.tar d",
                                           "t.tar");
        ASSERT_FALSE(tar.empty()) << format;
        files.push_back({std::string("tar, ") + format + " form", tar, tar.size()});
    }
    const std::string jp2 = tools.make("convert -seed 2 -size 160x120 plasma:fractal i.jp2", "i.jp2");
    if (!jp2.empty()) files.push_back({"JPEG 2000 image", jp2, jp2.size()});

    std::mt19937 random(2);
    const std::string packed = randomBytes(3000, random);
    // Version 4: marker, main header, a file, a service block (a comment),
    // the end block.
    const std::string rar4 = "Rar!\x1A\x07\x00"s + rar4Block(0x73, 0, std::string(6, '\0')) +
                             rar4Block(0x74, 0x8000, le32s(3000) + "\x02" + le32s(0) + le32s(0) + "\x1D\x30" +
                                                         le16s(5) + le32s(0x20) + "a.bin", packed) +
                             rar4Block(0x7A, 0x8000, le32s(0) + "\x02" + le32s(0) + le32s(0) + "\x1D\x30" +
                                                         le16s(3) + le32s(0) + "CMT", std::string(40, 'c')) +
                             rar4Block(0x7B, 0x4000, "");
    files.push_back({"RAR version 4 with a comment", rar4, rar4.size()});
    const std::string rar5 = "Rar!\x1A\x07\x01\x00"s + rar5Block(1, vint(0)) +
                             rar5Block(2, vint(0) + vint(3000) + vint(0x20) + vint(0) + vint(0) + vint(5) + "a.bin",
                                       packed) +
                             rar5Block(5, vint(0));
    files.push_back({"RAR version 5", rar5 + std::string(600, '\0'), rar5.size()});

    // A 2018 drawing: the 2004 header (its identifier, then its second
    // header's address, 2000 bytes in), masked.
    std::string dwg = "AC1032"s + std::string(2102, '\0');
    const std::string identifier("AcFssFcAJMB\0", 12);
    uint32_t state = 1;
    for (int i = 0; i < 60; ++i) {
        state = state * 0x343FD + 0x269EC3;
        const uint8_t plain = i < 12 ? uint8_t(identifier[size_t(i)]) : i == 52 ? 2000 & 0xFF : i == 53 ? 2000 >> 8 : 0;
        dwg[128 + i] = char(plain ^ uint8_t(state >> 16));
    }
    files.push_back({"drawing of release 2018", dwg, 2108});

    std::mt19937 medium(21);
    std::string bytes = plant(files, medium);
    MemoryDataView view(std::vector<uint8_t>(bytes.begin(), bytes.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    for (const Planted& f : files) {
        SCOPED_TRACE(f.name);
        const ContentAnalysisResult* found = resultAt(results, f.start);
        ASSERT_NE(found, nullptr) << "not found at " << f.start;
        EXPECT_EQ(found->endOffset - found->startOffset, f.size);
    }
    if (!jp2.empty()) {
        const ContentAnalysisResult* found = resultAt(results, files[4].start);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->fileType, uint32_t(ftJP2));
    }
}

// An Ogg page walk stopped by zeros ends where its structure stops, not at an
// end of its own: the caller must know whether the zeros could be read.
// Pages without the closing one: the stream was cut where they stop.
TEST(DamagedMediumScan, AFindTellsThatItsStructureBrokeOffThere) {
    std::string ogg;
    for (int page = 0; page < 4; ++page) {
        ogg += "OggS"s + '\0' + char(page == 0 ? 2 : 0) + std::string(8, '\0') + le32s(1) + le32s(page) +
               std::string(4, '\0') + char(1) + char(200) + std::string(200, char('a' + page));
    }
    std::string medium = ogg + std::string(4096, '\0');
    std::mt19937 random(3);
    medium += randomBytes(4096, random);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    const ContentAnalysisResult* found = resultAt(results, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->endOffset, ogg.size());
    EXPECT_EQ(found->end, FileEnd::broken);
}

// A drawing of the 2007 release codes its header: no end can be read from it.
// It is offered all the same, up to the next find, and never whole.
TEST(DamagedMediumScan, ADrawingWhoseEndCannotBeReadIsKeptUpToTheNextFind) {
    std::mt19937 random(13);
    std::string medium = randomBytes(1024, random);
    const uint64_t drawingAt = medium.size();
    medium += "AC1021"s + randomBytes(6000, random);
    medium += randomBytes((512 - medium.size() % 512) % 512, random);
    const uint64_t photoAt = medium.size();
    const std::vector<uint8_t> photo = TestSupport::makeJpeg(TestSupport::JpegOptions{});
    medium.append(photo.begin(), photo.end());
    medium += randomBytes(4096 + (512 - medium.size() % 512) % 512, random);
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
    const ContentAnalysisResult* drawing = resultAt(results, drawingAt);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->fileType, uint32_t(ftDWG));
    EXPECT_EQ(drawing->endOffset, photoAt);
    EXPECT_FALSE(ContentRecognition::provesEnd(drawing->end));
    const ContentAnalysisResult* found = resultAt(results, photoAt);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(ContentRecognition::provesEnd(found->end));

    // Nothing found after it: it covers no more than a signature-only find.
    std::string alone = "AC1021"s + randomBytes(33 * 1000 * 1000, random);
    alone.resize((alone.size() + 511) / 512 * 512, 'x');
    MemoryDataView aloneView(std::vector<uint8_t>(alone.begin(), alone.end()), 512);
    ContentAnalyzerImpl aloneAnalyzer;
    const std::vector<ContentAnalysisResult> aloneResults = scanMedium(aloneAnalyzer, aloneView);
    const ContentAnalysisResult* longest = resultAt(aloneResults, 0);
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->endOffset, 32000000u);
}
