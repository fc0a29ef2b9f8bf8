// Real files of formats that carry checksums or a cross-reference (PNG, ZIP
// documents, Ogg, PDF) and MP3, placed whole, with one 4 KiB block
// overwritten in place, cut before random bytes and cut at the medium's
// end: whole only when intact; damaged or cut ones are offered as partial
// with every byte of them the medium holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "PlantedScan.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {

const std::string forensics = "/usr/share/forensics-samples/original-files/";

struct Original {
    const char* path;
    uint32_t fileType;
    // Where a 4 KiB block is overwritten.
    uint64_t damageAt;
    // Whether the file's structure still tells its end past the damage.
    bool endStillTold = true;
    // Whether a piece cut short tells how far it runs.
    bool cutPieceTold = true;
    // Whether what follows the block is a find of its own (a stream's frames
    // following each other again behind it).
    bool restFoundAgain = false;
};

// The damage lands in image data, member data, audio pages, page content and
// (for the MP3) where a cut card was seen to lose its audio.
const Original originals[] = {
    {"pic1/debian.png", ftPNG, 40960},
    // The block holds a member's header and the directory's first entries.
    {"text1/a-text.odt", ftODT, 4096, false},
    {"text2/d-text.docx", ftDOCX, 0},  // no block of it is only member data: cut cases only
    {"audio1/debian.ogg", ftOGG, 28672},
    {"text1/a-text.pdf", ftPDF, 8192},
    // Encrypted: its streams' data is checked only for its length, and a
    // stream cut short (its length kept in an object after it) tells nothing.
    {"text1/a-text-pass-A5d.pdf", ftPDF, 0, true, false},
    {"text2/d-text.pdf", ftPDF, 12288},
    // Its frames stop at the block; those behind it are a find of their own.
    {"audio1/debian.mp3", ftMP3, 27648, false, true, true},
};

std::vector<uint8_t> overwritten(std::vector<uint8_t> bytes, uint64_t at) {
    const std::vector<uint8_t> noise = randomBytes(4096, at + 7);
    std::copy(noise.begin(), noise.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
}

// Every find of a scan of the file planted as scanPlanted places it, with
// 4 KiB of random bytes behind it.
std::vector<ContentAnalysisResult> scanAllPlanted(const std::vector<uint8_t>& file, bool overlapping) {
    std::vector<uint8_t> medium = randomBytes(plantedAt, 1);
    medium.insert(medium.end(), file.begin(), file.end());
    const std::vector<uint8_t> after = randomBytes(4096 + plantBlockSize, 2);
    medium.insert(medium.end(), after.begin(), after.begin() + 4096);
    MemoryDataView view(medium, plantBlockSize);
    return scanMedium(view, overlapping);
}

// The bytes behind a damaged block of an MP3 (its frames following each
// other again) come back as a find of their own: of its type, starting within
// a frame of the block's end (the rest of the frame the block cut), holding
// every byte to the file's end, never whole, none of it filler; also where
// finds may not overlap.
void expectRestFoundAgain(const std::vector<uint8_t>& damaged, const Original& original, bool tagged) {
    for (const bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "finds may overlap" : "finds do not overlap");
        const uint64_t blockEnd = plantedAt + original.damageAt + 4096, fileEnd = plantedAt + damaged.size();
        constexpr uint64_t longestFrame = 1729;
        bool found = false;
        for (const ContentAnalysisResult& result : scanAllPlanted(damaged, overlapping)) {
            if (result.startOffset < blockEnd || result.startOffset >= fileEnd) continue;
            SCOPED_TRACE("find at " + std::to_string(result.startOffset - plantedAt));
            EXPECT_FALSE(found) << "a second find behind the block";
            found = true;
            EXPECT_EQ(result.fileType, original.fileType) << FileInf::getFileTypeName(result.fileType);
            EXPECT_LT(result.startOffset, blockEnd + longestFrame);
            // Its head is in the block: whole never, even with a tag closing it.
            EXPECT_NE(result.end, FileEnd::marked);
            EXPECT_EQ(result.endOffset, fileEnd) << (tagged ? "with" : "without") << " a closing tag";
        }
        EXPECT_TRUE(found) << "the bytes behind the block are in no find";
    }
}

// Whether unzip finds every member's CRC right.
bool unzipTestPasses(const std::vector<uint8_t>& bytes) {
    ScratchFolder folder;
    const std::string path = folder.write("member.zip", std::string(bytes.begin(), bytes.end()));
    return TestSupport::runCommand("unzip -tqq '" + path + "'").status == 0;
}

}  // namespace

TEST(PartialFindScan, WholeOnlyWhenIntactAndPartialWithEveryByteOtherwise) {
    for (const Original& original : originals) {
        SCOPED_TRACE(original.path);
        const std::vector<uint8_t> file = TestSupport::readFileBytes(forensics + original.path);
        if (file.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed";
        const bool zip = original.fileType == ftODT || original.fileType == ftDOCX;

        {
            SCOPED_TRACE("intact");
            const Found found = scanPlanted(file, 4096);
            ASSERT_TRUE(found.present);
            EXPECT_EQ(found.size, file.size());
            EXPECT_EQ(found.fileType, original.fileType) << FileInf::getFileTypeName(found.fileType);
            EXPECT_EQ(found.end, FileEnd::marked);
            if (zip && TestSupport::hasTool("unzip")) {
                EXPECT_TRUE(unzipTestPasses(file));
            }
        }
        if (original.damageAt != 0) {
            SCOPED_TRACE("4 KiB overwritten at " + std::to_string(original.damageAt));
            const std::vector<uint8_t> damaged = overwritten(file, original.damageAt);
            if (zip && TestSupport::hasTool("unzip")) {
                EXPECT_FALSE(unzipTestPasses(damaged));
            }
            const Found found = scanPlanted(damaged, 4096);
            ASSERT_TRUE(found.present) << "dropped";
            EXPECT_EQ(found.end, FileEnd::broken);
            if (original.endStillTold)
                EXPECT_EQ(found.size, file.size());
            else
                EXPECT_GE(found.size, original.damageAt);
            if (original.restFoundAgain) {
                expectRestFoundAgain(damaged, original, false);
                // An ID3 version 1 tag after the frames: the find behind the
                // block ends with it and is still not whole.
                std::vector<uint8_t> tagged = damaged;
                std::vector<uint8_t> tag(128, ' ');
                std::copy_n("TAG", 3, tag.begin());
                tagged.insert(tagged.end(), tag.begin(), tag.end());
                expectRestFoundAgain(tagged, original, true);
            }
        }
        for (int percent : {35, 50, 65, 80, 95}) {
            SCOPED_TRACE("cut at " + std::to_string(percent) + "%");
            const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(file.size() * percent / 100));
            {
                SCOPED_TRACE("before random bytes");
                const Found found = scanPlanted(cut, 64 * 1024);
                ASSERT_TRUE(found.present) << "dropped";
                EXPECT_NE(found.end, FileEnd::marked);
                // Up to where its last piece claims to run: at most the bytes
                // of a piece's header lost.
                if (original.cutPieceTold) {
                    EXPECT_GE(found.size + 300, cut.size());
                }
            }
            {
                // The medium ends at a block's end.
                SCOPED_TRACE("at the medium's end");
                const std::vector<uint8_t> blocks(cut.begin(), cut.begin() + std::ptrdiff_t(cut.size() / 512 * 512));
                const Found found = scanPlanted(blocks, 0);
                ASSERT_TRUE(found.present) << "dropped";
                if (original.cutPieceTold) {
                    EXPECT_EQ(found.end, FileEnd::cutShort);
                    EXPECT_EQ(found.size, blocks.size());
                } else {
                    EXPECT_NE(found.end, FileEnd::marked);
                }
            }
        }
    }
}

// Archives made by zip: the damage overwrites a member's local header (the
// walk finds the archive's own directory behind it) or lies in a deflated
// member's data (its CRC-32 fails); unzip agrees.
TEST(PartialFindScan, ZipArchivesDamagedInPlace) {
    if (!TestSupport::hasTool("zip")) GTEST_SKIP() << "zip is not installed";
    ScratchFolder folder;
    std::string text;
    for (int line = 0; text.size() < 40000; ++line) text += "line " + std::to_string(line * 7919 % 10007) + " of text\n";
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> noise = randomBytes(10000, uint64_t(i) + 40);
        folder.write("noise" + std::to_string(i), std::string(noise.begin(), noise.end()));
    }
    folder.write("text", text);
    const struct {
        const char* archive;
        const char* options;
        uint64_t damageAt;
    } cases[] = {
        // Stored members of 10,000 bytes: the second one's header lies in
        // the block at 8192.
        {"stored.zip", "-0 stored.zip noise0 noise1 noise2", 8192},
        // A deflated member first: the block lies in its data.
        {"deflated.zip", "-9 deflated.zip text noise0", 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() + "' && zip -q " + c.options).status, 0);
        const std::vector<uint8_t> file = TestSupport::readFileBytes(folder / c.archive);
        ASSERT_GT(file.size(), c.damageAt + 4096);
        const Found whole = scanPlanted(file, 4096);
        EXPECT_EQ(whole.size, file.size());
        EXPECT_EQ(whole.end, FileEnd::marked);
        const std::vector<uint8_t> damaged = overwritten(file, c.damageAt);
        if (TestSupport::hasTool("unzip")) {
            EXPECT_FALSE(unzipTestPasses(damaged));
        }
        const Found found = scanPlanted(damaged, 4096);
        ASSERT_TRUE(found.present);
        EXPECT_EQ(found.size, file.size());
        EXPECT_EQ(found.end, FileEnd::broken);
    }
    // The block overwrites the last member's end and the directory's first
    // entries: the end record, behind it, still places the directory where
    // the walk broke off; the archive keeps every byte.
    {
        const std::vector<uint8_t> file = TestSupport::readFileBytes(folder / "stored.zip");
        const size_t record = file.size() - 22;
        const uint64_t directory = file[record + 16] | uint64_t(file[record + 17]) << 8 |
                                   uint64_t(file[record + 18]) << 16 | uint64_t(file[record + 19]) << 24;
        ASSERT_GT(record, directory + 100);
        std::vector<uint8_t> damaged = file;
        const std::vector<uint8_t> noise = randomBytes(130, 77);
        std::copy(noise.begin(), noise.end(), damaged.begin() + std::ptrdiff_t(directory - 30));
        const Found found = scanPlanted(damaged, 4096);
        ASSERT_TRUE(found.present);
        EXPECT_EQ(found.size, file.size());
        EXPECT_EQ(found.end, FileEnd::broken);
    }
    // An encrypted member's data no check can read: the archive is kept at
    // its size, its end unproven.
    ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() + "' && zip -q -P secret locked.zip text noise0").status, 0);
    const std::vector<uint8_t> locked = TestSupport::readFileBytes(folder / "locked.zip");
    const Found found = scanPlanted(locked, 4096);
    ASSERT_TRUE(found.present);
    EXPECT_EQ(found.size, locked.size());
    EXPECT_EQ(found.end, FileEnd::unproven);
}

// An ARJ archive made by arj (its default method) with a bit flipped in a
// member's data: the member's CRC-32 fails, the archive is kept whole-sized
// but not whole; arj's own test agrees.
TEST(PartialFindScan, ArjMemberWithAFlippedBit) {
    if (!TestSupport::hasTool("arj")) GTEST_SKIP() << "arj is not installed";
    ScratchFolder folder;
    std::string text;
    for (int line = 0; text.size() < 30000; ++line) text += "line " + std::to_string(line * 7919 % 10007) + " of text\n";
    const std::vector<uint8_t> noise = randomBytes(12000, 41);
    folder.write("text", text);
    folder.write("noise", std::string(noise.begin(), noise.end()));
    ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() + "' && arj a a.arj text noise >/dev/null").status, 0);
    const std::vector<uint8_t> file = TestSupport::readFileBytes(folder / "a.arj");
    const Found whole = scanPlanted(file, 4096);
    EXPECT_EQ(whole.size, file.size());
    EXPECT_EQ(whole.end, FileEnd::marked);
    // The text member comes first: 500 bytes before the random member's
    // data lie in its data.
    std::vector<uint8_t> damaged = file;
    damaged[file.size() - 12000 - 500] ^= 0x04;
    const std::string damagedPath = folder.write("damaged.arj", std::string(damaged.begin(), damaged.end()));
    EXPECT_NE(TestSupport::runCommand("arj t '" + damagedPath + "' >/dev/null").status, 0);
    const Found found = scanPlanted(damaged, 4096);
    ASSERT_TRUE(found.present);
    EXPECT_EQ(found.size, file.size());
    EXPECT_EQ(found.end, FileEnd::broken);
}

// PDFs rewritten by qpdf with cross-reference streams (and object streams)
// or linearized are whole; one whose 512-byte clusters alternate with a
// photo's, as interleaved deleted files lie on a card, reaches its end
// marker but its cross-reference points into the photo: not whole.
TEST(PartialFindScan, PdfWholeOnlyWhenItsCrossReferencePointsAtItsObjects) {
    const std::vector<uint8_t> pdf = TestSupport::readFileBytes(forensics + "text1/a-text.pdf");
    const std::vector<uint8_t> photo = TestSupport::readFileBytes(forensics + "pic1/debian_logo.jpg");
    if (pdf.empty() || photo.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed";
    if (TestSupport::hasTool("qpdf")) {
        ScratchFolder folder;
        const std::string source = folder.write("a.pdf", std::string(pdf.begin(), pdf.end()));
        for (const char* options : {"--object-streams=generate", "--linearize", "--object-streams=disable"}) {
            SCOPED_TRACE(options);
            const std::string target = folder / "b.pdf";
            ASSERT_EQ(TestSupport::runCommand("qpdf " + std::string(options) + " '" + source + "' '" + target + "'")
                          .status,
                      0);
            const std::vector<uint8_t> rewritten = TestSupport::readFileBytes(target);
            const Found found = scanPlanted(rewritten, 4096);
            EXPECT_EQ(found.size, rewritten.size());
            EXPECT_EQ(found.end, FileEnd::marked);
        }
    }
    std::vector<uint8_t> mixed;
    for (size_t at = 0; at < pdf.size(); at += 512) {
        mixed.insert(mixed.end(), pdf.begin() + std::ptrdiff_t(at), pdf.begin() + std::ptrdiff_t(std::min(pdf.size(), at + 512)));
        if (at + 512 < pdf.size())
            mixed.insert(mixed.end(), photo.begin() + std::ptrdiff_t(at), photo.begin() + std::ptrdiff_t(at + 512));
    }
    const Found found = scanPlanted(mixed, 4096);
    ASSERT_TRUE(found.present);
    EXPECT_NE(found.end, FileEnd::marked);
    EXPECT_EQ(found.size, mixed.size());
}
