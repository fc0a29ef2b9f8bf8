// Files made by the tools of the field, cut at many points (over the middle
// and over their last bytes) and followed by random bytes, zeros or text, as
// a card holds a file whose next clusters were reused: the intact file is
// whole with its own size, no cut copy is whole, and each cut copy keeps
// every byte the medium holds of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "testsupport/OracleTools.h"
#include "testsupport/RandomBytes.h"

using namespace RecognitionTest;
using namespace TestSupport;
using namespace std::string_literals;
using ContentRecognition::ContentAnalysisResult;
using ContentRecognition::ContentAnalyzerImpl;
using ContentRecognition::provesEnd;

namespace {

struct Made {
    const char* name;
    const char* tool;
    const char* command;  // run in a scratch folder; makes `file`
    const char* file;
    // More cut lengths where the format has natural seams.
    std::vector<uint64_t> (*seams)(const std::string& bytes) = nullptr;
    // Whether its bytes prove its end when it is intact.
    bool provable = true;
};

// Cuts over a movie's last 800 bytes (its last samples), 25 bytes apart.
std::vector<uint64_t> lastSamples(const std::string& movie) {
    std::vector<uint64_t> cuts;
    for (uint64_t shortBy = 20; shortBy <= 800 && shortBy < movie.size(); shortBy += 25) cuts.push_back(movie.size() - shortBy);
    return cuts;
}

// The ends of an FLV's last tags (each with the size field after it).
std::vector<uint64_t> flvTagEnds(const std::string& flv) {
    std::vector<uint64_t> ends;
    const auto be = [&flv](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(flv[at + size_t(i)]);
        return v;
    };
    for (uint64_t at = be(5, 4); at + 15 <= flv.size();) {
        at += 4 + 11 + be(at + 5, 3);
        if (at + 4 <= flv.size()) ends.push_back(at + 4);
    }
    if (!ends.empty()) ends.pop_back();  // the file's own end
    if (ends.size() > 9) ends.erase(ends.begin(), ends.end() - 9);
    return ends;
}

// Cut lengths: 35 to 99% in steps, and 1 to 8 bytes short of the end.
std::vector<uint64_t> cutsOf(uint64_t size) {
    std::vector<uint64_t> cuts;
    for (int percent = 35; percent < 100; percent += 8) cuts.push_back(size * uint64_t(percent) / 100);
    for (uint64_t shortBy = 1; shortBy <= 8 && shortBy < size; ++shortBy) cuts.push_back(size - shortBy);
    return cuts;
}

std::string filler(char kind, size_t n, std::mt19937& random) {
    if (kind == 'z') return std::string(n, '\0');
    if (kind == 'r') return TestSupport::randomBytes(n, uint32_t(random()));
    std::string text;
    while (text.size() < n) text += "The quick brown fox jumps over the lazy dog " + std::to_string(random() % 1000) + ".\n";
    return text.substr(0, n);
}

const ContentAnalysisResult* findAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

// Places the file whole, then each cut, each at a sector start and followed
// by filler; checks every find at their starts. `textLast`: the file ends
// with a text, which text after it runs on (then not whole even intact).
void expectCutsNeverWhole(const std::string& name, const std::string& bytes, const std::vector<uint64_t>& cuts,
                          bool provable = true, bool textLast = false) {
    for (const char kind : {'r', 'z', 't'}) {
        SCOPED_TRACE(name + (kind == 'r' ? ", random bytes after" : kind == 'z' ? ", zeros after" : ", text after"));
        std::mt19937 random(uint32_t(kind) * 7 + uint32_t(bytes.size()));
        std::string medium = filler('r', 8192, random);
        std::vector<std::pair<uint64_t, uint64_t>> placed;  // start, length
        for (size_t i = 0; i <= cuts.size(); ++i) {
            const uint64_t length = i == 0 ? bytes.size() : cuts[i - 1];
            placed.emplace_back(medium.size(), length);
            medium += bytes.substr(0, length);
            medium += filler(kind, 6000 + random() % 4096, random);
            medium += filler(kind, (512 - medium.size() % 512) % 512, random);
        }
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
        uint32_t fileType = 0;
        for (size_t i = 0; i < placed.size(); ++i) {
            const auto [start, length] = placed[i];
            const ContentAnalysisResult* found = findAt(results, start);
            if (i == 0) {
                ASSERT_NE(found, nullptr) << "not found intact";
                fileType = found->fileType;
                EXPECT_NE(fileType, 0u) << "no file type (the program passes over such a find)";
                if (provable && !(textLast && kind == 't')) {
                    EXPECT_EQ(found->endOffset - start, bytes.size());
                    EXPECT_TRUE(provesEnd(found->end)) << "not whole: end " << int(found->end);
                } else {
                    EXPECT_GE(found->endOffset - start, bytes.size());
                    EXPECT_FALSE(provesEnd(found->end)) << "intact, but nothing proves its end";
                }
                continue;
            }
            if (!found) {
                ADD_FAILURE() << "cut to " << length << " of " << bytes.size() << ": dropped";
                continue;
            }
            // Zeros after a cut in zeros make the original again.
            const bool original =
                found->endOffset - start == bytes.size() && medium.compare(start, bytes.size(), bytes) == 0;
            EXPECT_TRUE(!provesEnd(found->end) || original)
                << "cut to " << length << " of " << bytes.size() << ", named whole with " << found->endOffset - start
                << " bytes";
            EXPECT_GE(found->endOffset - start, length) << "cut to " << length << " of " << bytes.size();
            EXPECT_EQ(found->fileType, fileType) << "cut to " << length << " of " << bytes.size();
        }
    }
}

}  // namespace

TEST(CutBeforeFiller, ToolMadeFilesCutAnywhereAreNeverWhole) {
    const Made made[] = {
        {"run-length bitmap (8 bits)", "convert",
         "convert -seed 3 -size 320x240 plasma:fractal -type palette -compress RLE BMP3:r.bmp", "r.bmp"},
        // GIF: each image's codes walked to their end.
        {"animated GIF (ImageMagick)", "convert",
         "convert -seed 5 -delay 10 -size 200x150 plasma:fractal plasma:fractal plasma:fractal -loop 0 a.gif", "a.gif"},
        {"GIF (ffmpeg)", "ffmpeg", "ffmpeg -v error -f lavfi -i testsrc=size=128x96:rate=5:duration=1 f.gif", "f.gif"},
        // FLV: whole only at the size its metadata records; cut at its last
        // tags' ends too.
        {"FLV (ffmpeg)", "ffmpeg",
         "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=2 -f lavfi -i sine=d=2 -c:v flv -c:a mp3 "
         "x.flv",
         "x.flv", flvTagEnds},
        // TIFF with its directory after the image data (libtiff's order): cut,
        // only its header is left; kept up to the next find.
        {"TIFF, directory last (ImageMagick)", "convert",
         "convert -seed 2 -size 300x200 plasma:fractal -compress none t.tif", "t.tif", nullptr, false},
        {"TIFF, directory last, LZW (ImageMagick)", "convert",
         "convert -seed 2 -size 300x200 plasma:fractal -compress lzw l.tif", "l.tif", nullptr, false},
        // ZIP: cut in a member's data, its header or the directory; a
        // member streamed with a descriptor.
        {"zip (Info-ZIP)", "zip", "seq 1 4000 > a.txt && seq 7 3 30000 > b.txt && zip -q -9 z.zip a.txt b.txt", "z.zip"},
        {"zip streamed", "zip", "seq 1 4000 > a.txt && seq 7 3 30000 > b.txt && zip -q -9 - a.txt b.txt | tee s.zip",
         "s.zip"},
        // PDF: whole only with the line end after its last "%%EOF"; its
        // cross-reference a table (Ghostscript) or a stream (qpdf).
        {"PDF (Ghostscript)", "ps2pdf",
         "printf '%%!PS\\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (A card) show showpage\\n' > p.ps && "
         "ps2pdf p.ps g.pdf",
         "g.pdf"},
        {"PDF, cross-reference stream (qpdf)", "qpdf",
         "printf '%%!PS\\n72 700 moveto 300 500 lineto stroke showpage\\n' > q.ps && ps2pdf q.ps q1.pdf && "
         "qpdf --object-streams=generate q1.pdf q.pdf",
         "q.pdf"},
        {"FLV streamed (no size recorded)", "ffmpeg",
         "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=2 -f lavfi -i sine=d=2 -c:v flv -c:a mp3 "
         "-f flv - | tee p.flv",
         "p.flv", flvTagEnds, false},
    };
    ScratchFolder folder;
    for (const Made& m : made) {
        if (!hasTool(m.tool)) {
            std::cout << "[  SKIPPED ] " << m.name << " (" << m.tool << " missing)\n";
            continue;
        }
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + m.command + " >/dev/null 2>&1").status, 0) << m.name;
        const std::string bytes = ScratchFolder::read(folder / m.file);
        ASSERT_GT(bytes.size(), 512u) << m.name;
        std::vector<uint64_t> cuts = cutsOf(bytes.size());
        if (m.seams) {
            const std::vector<uint64_t> seams = m.seams(bytes);
            ASSERT_FALSE(seams.empty()) << m.name;
            cuts.insert(cuts.end(), seams.begin(), seams.end());
        }
        expectCutsNeverWhole(m.name, bytes, cuts, m.provable);
    }
    // Documents nobody here wrote.
    for (const char* sample : {"/usr/share/forensics-samples/original-files/text1/a-text.docx",
                               "/usr/share/forensics-samples/original-files/text2/d-text.odt",
                               "/usr/share/forensics-samples/original-files/text1/a-text.pdf"}) {
        const std::string bytes = ScratchFolder::read(sample);
        if (bytes.empty()) {
            std::cout << "[  SKIPPED ] " << sample << " (package forensics-samples-files)\n";
            continue;
        }
        expectCutsNeverWhole(sample, bytes, cutsOf(bytes.size()));
    }
}

// A 4-bit run-length bitmap (no tool writes one): built here, its lines coded
// as runs and absolute runs, intact whole and never whole cut.
TEST(CutBeforeFiller, FourBitRunLengthBitmap) {
    const uint32_t width = 75, height = 40;
    std::string codes;
    for (uint32_t y = 0; y < height; ++y) {
        codes += std::string(1, char(30)) + char(0x12);  // 30 pixels of 1, 2
        codes += "\x00\x09"s + "\x34\x56\x78\x9A\xB0"s + "\x00"s;  // 9 absolute pixels, padded
        codes += std::string(1, char(36)) + char(0x3C);
        codes += "\x00\x00"s;  // end of line
    }
    codes += "\x00\x01"s;
    const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::string bmp = "BM" + le32(uint32_t(offset + codes.size())) + le32(0) + le32(offset);
    bmp += le32(40) + le32(width) + le32(height) + "\x01\x00\x04\x00"s + le32(2) + le32(uint32_t(codes.size())) +
           le32(2835) + le32(2835) + le32(16) + le32(0);
    for (uint32_t i = 0; i < 16; ++i) bmp += le32(i * 0x111111);
    bmp += codes;
    expectCutsNeverWhole("4-bit run-length bitmap", bmp, cutsOf(bmp.size()));
}

// A GIF cut at a sub-block of its first image's data, then sub-blocks of
// random bytes, a block end and a trailer: its blocks lead to a trailer, but
// the codes in them are no picture's.
TEST(CutBeforeFiller, GifBlocksOfRandomBytesAfterACut) {
    if (!hasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && convert -seed 5 -size 200x150 plasma:fractal g.gif").status, 0);
    const std::string gif = ScratchFolder::read(folder / "g.gif");
    ASSERT_GT(gif.size(), 2000u);
    // The sub-block starts of the first image's data.
    std::vector<size_t> subBlocks;
    size_t at = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
    while (at < gif.size() && subBlocks.empty()) {
        const uint8_t label = uint8_t(gif[at]);
        if (label == 0x21) {
            for (at += 2; gif[at] != 0; at += uint8_t(gif[at]) + 1) {}
            ++at;
        } else {
            ASSERT_EQ(label, 0x2C);
            at += 10 + ((gif[at + 9] & 0x80) ? 3u << ((gif[at + 9] & 7) + 1) : 0) + 1;
            for (; gif[at] != 0; at += uint8_t(gif[at]) + 1) subBlocks.push_back(at);
        }
    }
    ASSERT_GT(subBlocks.size(), 4u);
    std::mt19937 random(8);
    for (const size_t cut : {subBlocks[1], subBlocks[subBlocks.size() / 2], subBlocks.back()}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(gif.size()));
        std::string bytes = gif.substr(0, cut);
        for (int i = 0; i < 6; ++i) bytes += char(255) + filler('r', 255, random);
        bytes += "\x00\x3B"s;
        std::string medium = filler('r', 4096, random) + bytes + filler('r', 4096, random);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        const ContentAnalysisResult* found = nullptr;
        const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
        found = findAt(results, 4096);
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(provesEnd(found->end)) << "named whole";
        EXPECT_EQ(found->endOffset - 4096, bytes.size()) << "every byte up to its trailer kept";
    }
}

// MP3s of every common make (with and without a leading tag, with a Xing or
// Info header frame counting their frames or none, constant and variable
// rate) cut at 20 to 95% at a sector boundary, as a reused card holds them,
// followed at once or after random bytes or zeros by another MP3, intact or
// cut: every one is found at its start, an intact one whole when its bytes
// can tell (a tag or a count closes it), and a cut one partial with every
// byte the medium holds of it and none of the next, whether finds may
// overlap or not.
TEST(CutBeforeFiller, CutMp3sFollowedByAnotherKeepTheirBytesAndTheNextIsFound) {
    if (!hasTool("sox") || !hasTool("lame") || !hasTool("ffmpeg")) GTEST_SKIP() << "sox, lame or ffmpeg missing";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && sox -n -r 44100 -c 2 a.wav synth 6 sine 440 && sox -n -r 44100 -c 2 b.wav synth 4 "
                      "sine 660 && lame --quiet -b 128 a.wav cbr-info.mp3"
                      " && lame --quiet -t -b 128 a.wav bare.mp3 && lame --quiet -V 2 b.wav vbr-xing.mp3"
                      " && lame --quiet -V 4 --tt Title --add-id3v2 a.wav tagged-vbr.mp3"
                      " && ffmpeg -v error -i b.wav -b:a 128k -metadata title=next tagged-cbr.mp3"
                      " && sox -n -r 22050 -c 1 m.wav synth 5 pluck 300 && lame --quiet -V 5 --tt Mono --add-id3v2 "
                      "m.wav tagged-mono.mp3")
                  .status,
              0);
    struct Mp3 {
        const char* file;
        bool tagged;       // a leading ID3 tag
        bool headerFrame;  // a Xing or Info frame counting its frames
    };
    const Mp3 makes[] = {
        {"cbr-info.mp3", false, true},   {"bare.mp3", false, false},      {"vbr-xing.mp3", false, true},
        {"tagged-vbr.mp3", true, true},  {"tagged-cbr.mp3", true, true},  {"tagged-mono.mp3", true, true},
    };
    std::vector<std::string> bytes;
    for (const Mp3& make : makes) {
        bytes.push_back(ScratchFolder::read(folder / make.file));
        const std::string& mp3 = bytes.back();
        ASSERT_GT(mp3.size(), 20000u) << make.file;
        // The fixtures are what the table says.
        EXPECT_EQ(mp3.compare(0, 3, "ID3") == 0, make.tagged) << make.file;
        const bool counted = mp3.find("Xing") < 4096 || mp3.find("Info") < 4096;
        EXPECT_EQ(counted, make.headerFrame) << make.file;
    }
    const auto sectorCut = [](const std::string& mp3, int percent) {
        return mp3.size() * size_t(percent) / 100 / 512 * 512;
    };
    std::mt19937 random(4);
    const size_t count = std::size(makes);
    int row = 0;
    for (size_t first = 0; first < count; ++first) {
        for (size_t next = 0; next < count; ++next) {
            for (const auto& [gap, nextCut] : {std::pair{'-', false}, {'r', false}, {'r', true}, {'z', false}, {'z', true}}) {
                ++row;
                // Cuts from 20 to 95% over the rows.
                const int percent = 20 + row * 15 % 80;
                const std::string& a = bytes[first];
                const std::string& b = bytes[next];
                const size_t aKept = sectorCut(a, percent);
                const size_t bKept = nextCut ? sectorCut(b, 100 - percent / 2) : b.size();
                SCOPED_TRACE(std::string(makes[first].file) + " cut to " + std::to_string(aKept) + " of " +
                             std::to_string(a.size()) +
                             (gap == '-' ? ", at once" : gap == 'r' ? ", random bytes" : ", zeros") + ", then " +
                             makes[next].file + (nextCut ? " cut to " + std::to_string(bKept) : " intact"));
                std::string medium = filler('r', 4096, random);
                const uint64_t aAt = medium.size();
                medium += a.substr(0, aKept);
                if (gap != '-') medium += filler(gap, 2048 + random() % 40 * 512, random);
                const uint64_t bAt = medium.size();
                medium += b.substr(0, bKept);
                medium += filler('r', 4096 + (512 - medium.size() % 512) % 512, random);
                const uint64_t bEnd = bAt + bKept;
                MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
                for (const bool overlapping : {true, false}) {
                    SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
                    const std::vector<ContentAnalysisResult> results = scanMedium(view, overlapping);
                    const ContentAnalysisResult* cut = findAt(results, aAt);
                    ASSERT_NE(cut, nullptr) << "the cut one dropped";
                    EXPECT_FALSE(provesEnd(cut->end)) << "the cut one named whole";
                    EXPECT_GE(cut->endOffset, aAt + aKept) << "bytes of the cut one left out";
                    EXPECT_LE(cut->endOffset, bAt) << "runs into the next one";
                    const ContentAnalysisResult* after = findAt(results, bAt);
                    ASSERT_NE(after, nullptr) << "the next one not found";
                    if (nextCut || !makes[next].tagged && !makes[next].headerFrame) {
                        EXPECT_FALSE(provesEnd(after->end)) << "named whole";
                        EXPECT_GE(after->endOffset, bEnd) << "bytes of the next one left out";
                    } else {
                        EXPECT_TRUE(provesEnd(after->end)) << "intact, not whole";
                        EXPECT_EQ(after->endOffset, bEnd);
                    }
                    for (const ContentAnalysisResult& r : results)
                        EXPECT_FALSE(r.startOffset > aAt && r.startOffset < bAt && r.fileType == ftMP3)
                            << "an MP3 made of what lies between, at " << r.startOffset;
                }
            }
        }
    }
}

// Short MP3s without tags or an encoder's header frame (under 100 frames), as
// ffmpeg and lame write them when told to leave both out, cut at 35 to 99% and
// over their last bytes: kept as partial with their frames, never whole, and
// never past the frame the cut falls in.
TEST(CutBeforeFiller, ShortBareMp3sCutAnywhereKeepTheirFrames) {
    if (!hasTool("ffmpeg") || !hasTool("lame") || !hasTool("sox")) GTEST_SKIP() << "ffmpeg, lame or sox missing";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2.5 -ac 2 -c:a libmp3lame "
                      "-b:a 128k -id3v2_version 0 -write_xing 0 f.mp3 && sox -n -r 44100 -c 2 s.wav synth 2.5 sine "
                      "330 && lame --quiet -t -V 4 s.wav l.mp3 && sox -n -r 22050 -c 1 m.wav synth 3 sine 500 && "
                      "lame --quiet -t -b 32 m.wav m.mp3")
                  .status,
              0);
    for (const char* name : {"f.mp3", "l.mp3", "m.mp3"}) {
        const std::string bytes = ScratchFolder::read(folder / name);
        ASSERT_GT(bytes.size(), 4000u) << name;
        ASSERT_NE(bytes.compare(0, 3, "ID3"), 0) << name << " is tagged";
        std::vector<uint64_t> cuts = cutsOf(bytes.size());
        for (int percent = 50; percent <= 80; percent += 5) cuts.push_back(bytes.size() * uint64_t(percent) / 100);
        expectCutsNeverWhole(name, bytes, cuts, false);
        // The longest frame of these (lame's variable rate) is under 1 KiB:
        // a cut one holds its frames up to the one the cut falls in, no more.
        std::mt19937 random(6);
        for (const char kind : {'r', 'z', 't'}) {
            const uint64_t cut = bytes.size() * 6 / 10;
            std::string medium = filler('r', 4096, random) + bytes.substr(0, cut) + filler(kind, 8192, random);
            MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
            ContentAnalyzerImpl analyzer;
            const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
            const ContentAnalysisResult* found = findAt(results, 4096);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_LT(found->endOffset - 4096, cut + 1024) << name << ", filler " << kind;
        }
    }
}

// A PDF whose image (a JPEG) keeps its stream's length in an object of its
// own, as some writers do, cut anywhere: kept up to its image's end at least.
TEST(CutBeforeFiller, PdfCutInAnImageWhoseLengthIsElsewhere) {
    if (!hasTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && convert -seed 4 -size 200x150 plasma:fractal -quality 90 i.jpg")
                  .status,
              0);
    const std::string jpeg = ScratchFolder::read(folder / "i.jpg");
    ASSERT_GT(jpeg.size(), 4000u);
    const std::string content = "q 200 0 0 150 0 0 cm /Im0 Do Q";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Resources << /XObject << /Im0 4 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width 200 /Height 150 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode /Length 5 0 R >>\nstream\n" + jpeg + "\nendstream",
        std::to_string(jpeg.size()),
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::string xref = "xref\n0 7\n0000000000 65535 f \n";
    for (size_t i = 0; i < 6; ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xrefAt = pdf.size();
    pdf += xref + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    if (hasTool("qpdf")) {
        const std::string path = folder / "d.pdf";
        writeFileBytes(path, pdf);
        ASSERT_EQ(runTool("qpdf --check '" + path + "' >/dev/null").status, 0) << "the fixture is no sound PDF";
    }
    // Cuts inside the image's data.
    const size_t image = pdf.find("stream\n") + 7;
    std::vector<uint64_t> cuts;
    for (int i = 1; i < 10; ++i) cuts.push_back(image + jpeg.size() * size_t(i) / 10);
    expectCutsNeverWhole("PDF with its image's length elsewhere", pdf, cuts);
}

// Movies with their index first, made by ffmpeg (MP4 and QuickTime), their
// last samples AAC audio or H.264 video, cut over their last samples and at 35 to 99%: the
// last samples of each track are decoded. (A cut of a coded picture's last
// few bytes, which hold little more than its closing bits, decodes as the
// picture did: cuts of 1 to 8 bytes are left out.)
TEST(CutBeforeFiller, MoviesWithTheirIndexFirstCutInTheirLastSamples) {
    if (!hasTool("ffmpeg") || !hasTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string source = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 ";
    const std::pair<const char*, std::string> movies[] = {
        {"a.mp4", source + "-f lavfi -i sine=d=3.05 -pix_fmt yuv420p -c:v libx264 -c:a aac -movflags +faststart a.mp4"},
        {"v.mp4", source + "-pix_fmt yuv420p -c:v libx264 -movflags +faststart v.mp4"},
        // QuickTime's sound entry holds its AAC configuration inside a wave atom.
        {"a.mov", source + "-f lavfi -i sine=d=3.05 -pix_fmt yuv420p -c:v libx264 -c:a aac -movflags +faststart a.mov"},
    };
    for (const auto& [name, command] : movies) {
        SCOPED_TRACE(name);
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + command).status, 0);
        const std::string bytes = ScratchFolder::read(folder / name);
        // The last sample in the file, as ffprobe places it.
        const ToolResult packets =
            runTool("ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + folder / name + "' | sort -n | tail -1");
        ASSERT_EQ(packets.status, 0);
        const uint64_t lastSample = std::stoull(packets.output);
        ASSERT_LT(lastSample, bytes.size());
        std::vector<uint64_t> cuts;
        for (const uint64_t cut : lastSamples(bytes)) cuts.push_back(cut);
        for (const uint64_t cut : cutsOf(bytes.size())) {
            if (cut + 8 < bytes.size()) cuts.push_back(cut);
        }
        expectCutsNeverWhole(name, bytes, cuts);
        // Cut in its last chunk, the next sector holding a whole movie: the
        // cut one, whose media data claims the next one's bytes, hides
        // nothing, whether finds may overlap or not.
        std::mt19937 random(5);
        std::string medium = filler('r', 4096, random) + bytes.substr(0, lastSample);
        medium += filler('r', (512 - medium.size() % 512) % 512, random);
        const uint64_t nextAt = medium.size();
        medium += bytes + filler('r', 4096 + (512 - bytes.size() % 512) % 512, random);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        for (const bool overlapping : {true, false}) {
            SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
            const std::vector<ContentAnalysisResult> results = scanMedium(view, overlapping);
            const ContentAnalysisResult* cut = findAt(results, 4096);
            ASSERT_NE(cut, nullptr);
            EXPECT_FALSE(provesEnd(cut->end));
            const ContentAnalysisResult* next = findAt(results, nextAt);
            ASSERT_NE(next, nullptr) << "the whole movie after the cut one is hidden";
            EXPECT_TRUE(provesEnd(next->end));
            EXPECT_EQ(next->endOffset - nextAt, bytes.size());
        }
    }
}

namespace {

uint32_t be32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void putBe32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

// The atom of `type` among the children in [from, to); npos when none.
size_t childAtom(const std::string& bytes, size_t from, size_t to, const char* type) {
    for (size_t at = from; at + 8 <= to && be32At(bytes, at) >= 8; at += be32At(bytes, at))
        if (bytes.compare(at + 4, 4, type) == 0) return at;
    return std::string::npos;
}

// The movie (its index first, its sound's last sample last in the file)
// with `pad` zero bytes more in that sample, as some encoders write them.
std::string withLastSoundSamplePadded(std::string movie, size_t pad) {
    const size_t moov = childAtom(movie, 0, movie.size(), "moov");
    const size_t mdat = childAtom(movie, 0, movie.size(), "mdat");
    if (moov == std::string::npos || mdat == std::string::npos || mdat < moov) return {};
    const size_t moovEnd = moov + be32At(movie, moov);
    for (size_t trak = childAtom(movie, moov + 8, moovEnd, "trak"); trak != std::string::npos;
         trak = childAtom(movie, trak + be32At(movie, trak), moovEnd, "trak")) {
        const size_t trakEnd = trak + be32At(movie, trak);
        size_t at = trak, end = trakEnd;
        for (const char* level : {"mdia", "minf", "stbl", "stsz"}) {
            if (std::string(level) == "minf") {
                const size_t hdlr = childAtom(movie, at + 8, end, "hdlr");
                if (hdlr == std::string::npos || movie.compare(hdlr + 16, 4, "soun") != 0) break;
            }
            at = childAtom(movie, at + 8, end, level);
            if (at == std::string::npos) break;
            end = at + be32At(movie, at);
            if (std::string(level) != "stsz") continue;
            const uint32_t count = be32At(movie, at + 16);
            const size_t last = at + 20 + 4 * size_t(count - 1);
            if (be32At(movie, at + 12) != 0 || count == 0 || last + 4 > end) return {};
            putBe32(movie, last, be32At(movie, last) + uint32_t(pad));
            putBe32(movie, mdat, be32At(movie, mdat) + uint32_t(pad));
            return movie + std::string(pad, '\0');
        }
    }
    return {};
}

}  // namespace

// A movie with its index first whose sound's last sample (last in the file)
// ends in zero bytes after the block's end element, which decoders skip:
// whole intact (a decode of it is clean), never whole cut in it or before.
TEST(CutBeforeFiller, MoviesWhoseLastSoundSampleEndsInPadding) {
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string make = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -f lavfi -i "
                             "sine=d=3.05 -pix_fmt yuv420p -c:v libx264 -c:a aac -movflags +faststart ";
    for (const char* name : {"p.mp4", "p.mov"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + make + name).status, 0);
        for (const size_t pad : {2, 5}) {
            const std::string padded = withLastSoundSamplePadded(ScratchFolder::read(folder / name), pad);
            ASSERT_FALSE(padded.empty()) << "its sound is not last";
            ASSERT_EQ(runTool("ffmpeg -v error -err_detect crccheck+bitstream+buffer+explode -i '" +
                              folder.write("padded", padded) + "' -f null -")
                          .status,
                      0);
            std::vector<uint64_t> cuts;
            for (uint64_t before = 1; before <= pad + 24; before += 3) cuts.push_back(padded.size() - before);
            expectCutsNeverWhole(name + (" padded by " + std::to_string(pad)), padded, cuts);
        }
    }
}

// A phone's video (index first, H.264 and AAC; its last sample one coded
// picture of 70,720 bytes, of a run of 10 from its last sync sample) cut
// inside that picture, the rest of it random bytes, zeros or text: the
// decode of its last pictures tells. (Random bytes over its last few hundred
// bytes can decode clean, even with the picture cut shorter: not tested.)
TEST(CutBeforeFiller, APhoneVideoCutInsideItsLastPicture) {
    const std::string movie =
        ScratchFolder::read("/usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4");
    if (movie.empty()) GTEST_SKIP() << "needs package forensics-samples-files";
    std::vector<uint64_t> cuts;
    for (const uint64_t shortBy : {1024, 2048, 3000, 4096, 5000, 6000}) cuts.push_back(movie.size() - shortBy);
    expectCutsNeverWhole("VID_20191220_170832.mp4", movie, cuts);
}

// Movies with their index last, made by ffmpeg, cut over the leaf that ends
// the index and followed by random bytes, zeros or text: the encoder's name
// last (cut inside it, text after it runs it on), a table of chunk offsets
// last, sample groups last (their runs and description checked by the
// track's other tables), and zero padding after the index.
TEST(CutBeforeFiller, IndexLastCutInItsLastLeaf) {
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string video = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 ";
    const std::string bare = " -fflags +bitexact -flags +bitexact -map_metadata -1 ";
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + video + "-f lavfi -i sine=d=3 -pix_fmt yuv420p -c:v libx264 -c:a aac t.mp4 && " +
                      video + "-f lavfi -i sine=d=3 -pix_fmt yuv420p -c:v libx264 -c:a pcm_s16le" + bare + "c.mov && " + video +
                      "-f lavfi -i sine=d=3 -pix_fmt yuv420p -c:v libx264 -c:a aac" + bare + "g.mov")
                  .status,
              0);
    const auto endsWith = [](const std::string& bytes, const std::string& type, uint64_t within) {
        return bytes.find(type, bytes.size() - within) != std::string::npos;
    };
    std::string padded = ScratchFolder::read(folder / "t.mp4");
    padded += std::string("\x00\x00\x00\x6C" "free", 8) + std::string(100, '\0');
    const struct {
        const char* name;
        std::string bytes;
        const char* lastLeaf;  // its type among the last bytes
        std::vector<uint64_t> shortBy;
        bool textLast;
    } rows[] = {
        // (A cut of its last few bytes, random bytes that happen to be text
        // after it, cannot be told.)
        {"encoder's name last", ScratchFolder::read(folder / "t.mp4"), "data", {8, 12, 13, 16}, true},
        {"chunk offsets last", ScratchFolder::read(folder / "c.mov"), "stco", {1, 2, 3, 4, 8}, false},
        {"sample groups last", ScratchFolder::read(folder / "g.mov"), "sbgp", {1, 2, 3, 4, 5, 8}, false},
        {"zero padding after the index", padded, "free", {1, 2, 8, 30, 50, 99, 100}, false},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(endsWith(row.bytes, row.lastLeaf, 160)) << row.name << ": the fixture ends otherwise";
        std::vector<uint64_t> cuts;
        for (const uint64_t shortBy : row.shortBy) cuts.push_back(row.bytes.size() - shortBy);
        expectCutsNeverWhole(row.name, row.bytes, cuts, true, row.textLast);
    }
}

// Movies with their index first whose last sample is one large coded picture
// (every frame an intra frame, H.264 and H.265), cut inside that sample and
// followed by random bytes, text or zeros: text in a coded slice, or zeros
// past a short padding, are no slice's bytes, and random bytes decode to
// errors (H.265 through a decoder of its own, which tells them). Intact,
// both are whole.
TEST(CutBeforeFiller, CutInsideTheLastCodedPictureBeforeTextOrZeros) {
    if (!hasTool("ffmpeg") || !hasTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string source =
        "ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=10:duration=1 -pix_fmt yuv420p -crf 12 "
        "-movflags +faststart ";
    std::vector<std::pair<std::string, std::string>> movies = {{"a.mp4", source + "-c:v libx264 -g 1 a.mp4"}};
    if (runTool("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx265").status == 0)
        movies.push_back({"h.mp4", source + "-c:v libx265 -x265-params keyint=1:log-level=error -tag:v hvc1 h.mp4"});
    for (const auto& [name, command] : movies) {
        SCOPED_TRACE(name);
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + command).status, 0);
        const std::string bytes = ScratchFolder::read(folder / name);
        const ToolResult last = runTool("ffprobe -v error -show_entries packet=pos,size -of csv=p=0 '" + folder / name +
                                        "' | sort -t, -k2,2n | tail -1");
        ASSERT_EQ(last.status, 0);
        const uint64_t sampleSize = std::stoull(last.output);
        ASSERT_EQ(std::stoull(last.output.substr(last.output.find(',') + 1)) + sampleSize, bytes.size())
            << "the last sample does not end the file";
        ASSERT_GT(sampleSize, 8000u);
        std::mt19937 random(9);
        for (const char kind : {'r', 'z', 't'}) {
            for (const uint64_t shortBy : {uint64_t(100), uint64_t(1000), sampleSize / 2, sampleSize - 100}) {
                SCOPED_TRACE(std::string(kind == 'r' ? "random bytes" : kind == 'z' ? "zeros" : "text") +
                             " after a cut " + std::to_string(shortBy) +
                             " bytes short");
                const uint64_t cut = bytes.size() - shortBy;
                std::string medium = filler('r', 4096, random) + bytes.substr(0, cut) + filler(kind, shortBy + 4096, random);
                medium += filler(kind, (512 - medium.size() % 512) % 512, random);
                MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
                ContentAnalyzerImpl analyzer;
                const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
                const ContentAnalysisResult* found = findAt(results, 4096);
                ASSERT_NE(found, nullptr);
                EXPECT_FALSE(provesEnd(found->end)) << "named whole";
                EXPECT_GE(found->endOffset - 4096, bytes.size()) << "every byte its index places kept";
            }
        }
        // Intact, whatever follows it, it is whole.
        for (const char kind : {'r', 'z', 't'}) {
            std::string medium = filler('r', 4096, random) + bytes + filler(kind, 8192, random);
            MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
            ContentAnalyzerImpl analyzer;
            const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
            const ContentAnalysisResult* found = findAt(results, 4096);
            ASSERT_NE(found, nullptr);
            EXPECT_TRUE(provesEnd(found->end)) << "intact, followed by filler " << kind;
            EXPECT_EQ(found->endOffset - 4096, bytes.size());
        }
    }
}

// A movie (video and sound, index last) whose last chunk offset was read
// from other bytes: it moves its chunk onto the one before it, and the index
// no longer proves the file's end.
TEST(CutBeforeFiller, ChunkOffsetsThatOverlapProveNothing) {
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i "
                      "sine=d=2 -pix_fmt yuv420p -c:v libx264 -c:a aac s.mp4")
                  .status,
              0);
    const std::string movie = ScratchFolder::read(folder / "s.mp4");
    const auto scan = [](const std::string& bytes) {
        std::mt19937 random(3);
        const std::string medium = filler('r', 4096, random) + bytes + filler('r', 4096 + (512 - bytes.size() % 512) % 512, random);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
        const ContentAnalysisResult* found = findAt(results, 4096);
        return found ? std::optional<ContentAnalysisResult>(*found) : std::nullopt;
    };
    const auto intact = scan(movie);
    ASSERT_TRUE(intact.has_value());
    EXPECT_TRUE(provesEnd(intact->end));
    // The last track's chunk table: its last offset 4 bytes lower.
    const size_t table = movie.rfind("stco");
    ASSERT_NE(table, std::string::npos);
    const auto be32 = [&movie](size_t at) {
        return uint32_t(uint8_t(movie[at])) << 24 | uint32_t(uint8_t(movie[at + 1])) << 16 |
               uint32_t(uint8_t(movie[at + 2])) << 8 | uint8_t(movie[at + 3]);
    };
    const uint32_t count = be32(table + 8);
    ASSERT_GE(count, 2u);
    const size_t last = table + 12 + 4 * (count - 1);
    const uint32_t moved = be32(last) - 4;
    std::string damaged = movie;
    damaged.replace(last, 4, std::string{char(moved >> 24), char(moved >> 16), char(moved >> 8), char(moved)});
    const auto found = scan(damaged);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(provesEnd(found->end));
    EXPECT_GE(found->endOffset - found->startOffset, movie.size());
}

// A movie whose index comes last and ends with its encoder's name (ffmpeg's
// own metadata), cut in that text's locale: text read there is no locale.
TEST(CutBeforeFiller, IndexLastCutInItsLastTextsLocale) {
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -pix_fmt yuv420p "
                      "-c:v libx264 last.mp4")
                  .status,
              0);
    const std::string movie = ScratchFolder::read(folder / "last.mp4");
    const size_t data = movie.rfind("data");
    ASSERT_NE(data, std::string::npos);
    const size_t text = data + 12;  // past the kind and the locale
    ASSERT_LT(text, movie.size());
    ASSERT_EQ(movie.find_first_not_of(std::string(1, '\0'), text - 4), text) << "a locale of 0";
    expectCutsNeverWhole("index last, its encoder's name last", movie, {text - 1, text - 2, text - 3}, true, true);
}
