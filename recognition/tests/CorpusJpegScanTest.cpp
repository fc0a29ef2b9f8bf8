// Real phone and camera JPEGs (the forensics sample files) laid out on a
// medium: each must be found with its exact size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "PlantedScan.h"
#include "ScanMedium.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "testsupport/Corpus.h"
#include "testsupport/OracleTools.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {
const char* const samplesDir = "/usr/share/forensics-samples/original-files";

std::vector<std::filesystem::path> sampleJpegs() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samplesDir, error)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (entry.is_regular_file() && ext == ".jpg") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}
}  // namespace

TEST(CorpusJpegScan, SampleJpegsAreFoundWithTheirExactSize) {
    const std::vector<std::filesystem::path> files = sampleJpegs();
    if (files.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed (" << samplesDir << ")";

    std::vector<uint8_t> medium;
    struct Placed {
        std::string name;
        uint64_t start, end;
    };
    std::vector<Placed> placed;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint64_t at = (medium.size() + 511) / 512 * 512 + 2 * 512;
        put(medium, at, bytes);
        placed.push_back({path.filename().string(), at, at + bytes.size()});
    }
    medium.resize((medium.size() + 511) / 512 * 512 + 4 * 512);

    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "not overlapping");
        MemoryDataView view(medium, 512);
        ContentAnalyzerImpl analyzer;
        ASSERT_EQ(analyzer.setOverlapping(overlapping), resOK);
        const std::vector<ContentAnalysisResult> found = scanMedium(analyzer, view);
        // Nothing else: no find inside the photos' data, thumbnails included.
        ASSERT_EQ(found.size(), placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            const std::string type = found[i].contentType->getName();
            EXPECT_EQ(found[i].startOffset, placed[i].start) << placed[i].name;
            EXPECT_EQ(found[i].endOffset, placed[i].end) << placed[i].name << " as " << type;
            EXPECT_TRUE(type == "JFIF JPEG" || type == "Exif JPEG") << placed[i].name << " as " << type;
        }
    }
}

// The sample photos with every metadata segment stripped by exiftool start
// with a quantisation table (FF D8 FF DB), as many editors' exports do: whole
// at their size between random bytes, and cut at 60% before random bytes kept
// as partial with every byte up to the cut.
TEST(CorpusJpegScan, PhotosStrippedOfTheirMetadataAreFound) {
    const std::vector<std::filesystem::path> files = sampleJpegs();
    if (files.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed (" << samplesDir << ")";
    if (!TestSupport::hasTool("exiftool") || !TestSupport::hasTool("djpeg")) GTEST_SKIP() << "exiftool or djpeg is not installed";
    ScratchFolder folder;
    int checked = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string stripped = folder / (path.stem().string() + "-stripped.jpg");
        ASSERT_EQ(TestSupport::runTool("exiftool -q -all= -o '" + stripped + "' '" + path.string() + "'").status, 0);
        if (TestSupport::runTool("djpeg '" + stripped + "' > /dev/null").status != 0) continue;
        const std::string read = ScratchFolder::read(stripped);
        const std::vector<uint8_t> photo(read.begin(), read.end());
        ASSERT_GE(photo.size(), 4u);
        // A JFIF or Exif header kept, or a picture too small to cut.
        if (photo[3] == 0xE0 || photo[3] == 0xE1 || photo.size() < 4096) continue;
        const Found whole = scanPlanted(photo, 4096);
        ASSERT_TRUE(whole.present) << "not offered";
        EXPECT_EQ(whole.size, photo.size());
        EXPECT_EQ(whole.end, FileEnd::marked);
        const std::vector<uint8_t> cut(photo.begin(), photo.begin() + long(photo.size() * 6 / 10));
        const Found partial = scanPlanted(cut, 16384);
        ASSERT_TRUE(partial.present) << "the cut photo is not offered";
        EXPECT_NE(partial.end, FileEnd::marked);
        EXPECT_GE(partial.size, cut.size() - 512);  // a cut inside an entropy-coded byte's last bits
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A sample photo with one 4 KiB block of its scan data overwritten in place
// by random bytes keeps every byte up to its own end marker, never whole
// (where the walk stopped on the damage, the data after it is searched for
// that marker);
// cut at 60% before random bytes or before the next photo, it is kept up to
// about the cut, holding nothing of what follows.
TEST(CorpusJpegScan, APhotoWithABlockOverwrittenKeepsEveryByteUpToItsEndMarker) {
    const std::vector<std::filesystem::path> files = sampleJpegs();
    if (files.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed (" << samplesDir << ")";
    int checked = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> photo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (photo.size() < 65536) continue;
        SCOPED_TRACE(path.filename().string());
        for (const uint64_t at : {photo.size() * 4 / 10 / 4096 * 4096, (photo.size() - 16384) / 4096 * 4096}) {
            SCOPED_TRACE("block at " + std::to_string(at));
            std::vector<uint8_t> damaged = photo;
            const std::vector<uint8_t> noise = randomBytes(4096, at);
            std::copy(noise.begin(), noise.end(), damaged.begin() + long(at));
            const Found found = scanPlanted(damaged, 8192);
            ASSERT_TRUE(found.present);
            // A marker segment read in the random bytes may carry the walk
            // past the photo's end into what follows: never less.
            EXPECT_GE(found.size, photo.size());
            EXPECT_LE(found.size, photo.size() + 8192);
            EXPECT_EQ(found.end, FileEnd::broken);
        }
        const size_t cut = photo.size() * 6 / 10;
        std::vector<uint8_t> cutPhoto(photo.begin(), photo.begin() + long(cut));
        const Found beforeRandom = scanPlanted(cutPhoto, 131072);
        ASSERT_TRUE(beforeRandom.present);
        EXPECT_GE(beforeRandom.size, cut - 512);
        EXPECT_LT(beforeRandom.size, cut + 4096);
        cutPhoto.resize((cut + 511) / 512 * 512, 0);
        cutPhoto.insert(cutPhoto.end(), photo.begin(), photo.end());
        const Found beforeNext = scanPlanted(cutPhoto, 4096);
        ASSERT_TRUE(beforeNext.present);
        EXPECT_GE(beforeNext.size, cut - 512);
        EXPECT_LE(beforeNext.size, (cut + 511) / 512 * 512);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(CorpusJpegScan, CameraSampleJpegsEndingInTheirMarkerAreSizedExactly) {
    KX_SKIP_WITHOUT_CORPUS();
    // The camera samples have their picture data cut out but keep their
    // marker structure and Exif data of many makers.
    const std::filesystem::path dir = std::filesystem::path(KX_CORPUS_DIR) / "format-samples";
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no JPEG samples in " << dir;
    std::sort(files.begin(), files.end());

    int checked = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Files with data after their end marker, or smaller than any JPEG
        // type accepts, say nothing about sizing.
        if (bytes.size() < 512 || bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) continue;
        std::vector<uint8_t> medium(512, 0);
        put(medium, 512, bytes);
        medium.resize((medium.size() + 511) / 512 * 512 + 8 * 512, 0);
        MemoryDataView view(medium, 512);
        ContentAnalyzerImpl analyzer;
        const std::vector<ContentAnalysisResult> found = scanMedium(analyzer, view);
        ASSERT_EQ(found.size(), 1u) << path.filename();
        EXPECT_EQ(found[0].startOffset, 512u) << path.filename();
        EXPECT_EQ(found[0].endOffset - found[0].startOffset, bytes.size()) << path.filename();
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

// Each sample photo on a medium that ends, or stops answering, inside it or
// just after it. The photo's end is found only when its bytes are there; else
// the find is cut short where the data ran out, never at the end of the
// thumbnail its Exif data describes.
TEST(CorpusJpegScan, SamplePhotosAreCutShortWhereTheirDataRunsOut) {
    const std::vector<std::filesystem::path> files = sampleJpegs();
    if (files.empty()) GTEST_SKIP() << "package forensics-samples-files is not installed (" << samplesDir << ")";
    constexpr uint64_t at = 4096;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 16384) continue;  // too small to be cut in four
        const uint64_t end = at + bytes.size();
        const uint64_t lastBlock = (end + 511) / 512 * 512;
        struct Case {
            const char* what;
            uint64_t mediumEnd;   // the medium's size
            uint64_t refusedFrom; // reads from here on fail (the medium stopped answering)
            FileEnd how;  // how the end was placed
            uint64_t findEnd;
        } cases[] = {
            {"the medium ends with the photo's last block", lastBlock, UINT64_MAX, FileEnd::marked, end},
            {"the medium ends a quarter into the photo", at + bytes.size() / 4 / 512 * 512, UINT64_MAX, FileEnd::cutShort,
             at + bytes.size() / 4 / 512 * 512},
            {"the medium ends one block before the photo's end", lastBlock - 512, UINT64_MAX, FileEnd::cutShort, lastBlock - 512},
            {"the medium stops answering right after the photo", lastBlock + 65536, lastBlock, FileEnd::marked, end},
            {"the medium stops answering in the photo's middle", lastBlock + 65536, at + bytes.size() / 2 / 512 * 512,
             FileEnd::cutShort, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(path.filename().string() + ": " + c.what);
            std::vector<uint8_t> medium(at, 0);
            put(medium, at, bytes);
            medium.resize(c.mediumEnd, 0);
            MemoryDataView view(medium, 512);
            if (c.refusedFrom != UINT64_MAX) view.refuse(c.refusedFrom, c.mediumEnd);
            ContentAnalyzerImpl analyzer;
            // As the engine drives it: the scan stops before the blocks that cannot be read.
            std::vector<ContentAnalysisResult> found;
            ASSERT_EQ(analyzer.begin(&view, std::min(c.mediumEnd, c.refusedFrom) / 512, 0, 1), resOK);
            while (!analyzer.isFinished() && analyzer.step() == resOK) {
                ContentAnalysisResult result;
                while (analyzer.popResult(result)) found.push_back(result);
            }
            const auto photo = std::find_if(found.begin(), found.end(),
                                            [](const ContentAnalysisResult& r) { return r.startOffset == at; });
            ASSERT_NE(photo, found.end());
            EXPECT_EQ(photo->end, c.how);
            if (c.findEnd != 0) {
                EXPECT_EQ(photo->endOffset, c.findEnd);
            } else {
                EXPECT_LE(photo->endOffset, c.refusedFrom);
                EXPECT_GE(photo->endOffset + 65536, c.refusedFrom);
            }
        }
    }
}
