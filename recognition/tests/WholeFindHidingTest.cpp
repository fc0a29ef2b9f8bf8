// What a find may hide. A find that is not whole hides nothing, in either
// mode: a cut movie whose media data claims the span of the next movie leaves
// that movie to be found. A find sized by a recorded field over raw samples
// holds nothing the scan can trust: one holding a file of another kind whose
// end is proven is not whole, and in neither mode does it hide that file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::ContentAnalysisResult;
using ContentRecognition::ContentAnalyzerImpl;
using ContentRecognition::provesEnd;
using namespace std::string_literals;

namespace {

// The next `n` filler bytes of a fixture drawing from `random`.
std::string noiseBytes(size_t n, std::mt19937& random) { return TestSupport::randomBytes(n, uint32_t(random())); }

void padWithNoise(std::string& medium, std::mt19937& random) {
    medium += noiseBytes((512 - medium.size() % 512) % 512, random);
}

std::vector<ContentAnalysisResult> scanOnce(const std::string& medium, bool overlapping) {
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentAnalyzerImpl analyzer;
    EXPECT_EQ(analyzer.setOverlapping(overlapping), resOK);
    return scanMedium(analyzer, view);
}

const ContentAnalysisResult* startingAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

std::string le32Text(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A PCM sound file: its format, `samples` bytes of samples, then a list of
// text chunks whose walk confirms where the samples end.
std::string wave(const std::string& samples) {
    const std::string format = "fmt "s + le32Text(16) + "\x01\x00\x01\x00"s + le32Text(8000) + le32Text(16000) + "\x02\x00\x10\x00"s;
    const std::string software = "ISFT"s + le32Text(6) + "tester";
    const std::string list = "LIST"s + le32Text(uint32_t(4 + software.size())) + "INFO" + software;
    const std::string body = "WAVE" + format + "data" + le32Text(uint32_t(samples.size())) + samples + list;
    return "RIFF" + le32Text(uint32_t(body.size())) + body;
}

}  // namespace

TEST(FindHiding, ACutMovieHidesNoMovieAfterIt) {
    const std::string samples = "/usr/share/forensics-samples/original-files/";
    const std::string first = ScratchFolder::read(samples + "movie1/VID_20191220_170832.mp4");
    const std::string second = ScratchFolder::read(samples + "movie2/movie-hello.mp4");
    if (first.empty() || second.empty()) GTEST_SKIP() << "needs package forensics-samples-files";
    // Cut halfway, noise after it; or cut inside its last coded picture (its
    // last sample: 70,720 bytes), the next movie at the next sector.
    const struct {
        uint64_t cut;
        size_t noise;
    } cuts[] = {{first.size() / 2, 32 * 1024}, {first.size() - 8192, 0}, {first.size() - 40000, 0}};
    for (const auto& cut : cuts) {
        for (const bool secondCut : {false, true}) {
            SCOPED_TRACE("cut to " + std::to_string(cut.cut) +
                         (secondCut ? ", the second movie cut too" : ", the second movie whole"));
            std::mt19937 random(7);
            std::string medium = noiseBytes(4096, random);
            const uint64_t firstAt = medium.size();
            medium += first.substr(0, cut.cut) + noiseBytes(cut.noise, random);
            padWithNoise(medium, random);
            const uint64_t secondAt = medium.size();
            medium += secondCut ? second.substr(0, second.size() / 2) : second;
            medium += noiseBytes(64 * 1024, random);
            padWithNoise(medium, random);
            for (const bool overlapping : {true, false}) {
                SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
                const std::vector<ContentAnalysisResult> results = scanOnce(medium, overlapping);
                const ContentAnalysisResult* found = startingAt(results, firstAt);
                ASSERT_NE(found, nullptr);
                EXPECT_FALSE(provesEnd(found->end));
                // Its media data claims the next movie's bytes.
                EXPECT_GT(found->endOffset, secondAt);
                const ContentAnalysisResult* next = startingAt(results, secondAt);
                ASSERT_NE(next, nullptr) << "the movie after a cut one is hidden";
                EXPECT_EQ(provesEnd(next->end), !secondCut);
                if (!secondCut) {
                    EXPECT_EQ(next->endOffset - next->startOffset, second.size());
                }
            }
        }
    }
}

TEST(FindHiding, AFindOverRawSamplesHoldingAPhotoIsNotWhole) {
    std::mt19937 random(11);
    const std::vector<uint8_t> jpegBytes = TestSupport::makeJpeg(TestSupport::JpegOptions{});
    const std::string photo(jpegBytes.begin(), jpegBytes.end());
    std::string samples = noiseBytes(64 * 1024, random);
    const std::string plain = wave(samples);
    // The photo at a sector start inside the samples.
    std::string prefix = noiseBytes(4096, random);
    const uint64_t waveAt = prefix.size();
    const size_t photoInSamples = 512 - (waveAt + 44) % 512 + 8192;
    samples.replace(photoInSamples, photo.size(), photo);
    const std::string holding = wave(samples);
    const uint64_t photoAt = waveAt + 44 + photoInSamples;
    ASSERT_EQ(photoAt % 512, 0u);
    for (const bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
        for (const bool photoInside : {false, true}) {
            SCOPED_TRACE(photoInside ? "a photo inside" : "nothing inside");
            const std::string& file = photoInside ? holding : plain;
            std::string medium = prefix + file + noiseBytes(8192, random);
            padWithNoise(medium, random);
            const std::vector<ContentAnalysisResult> results = scanOnce(medium, overlapping);
            const ContentAnalysisResult* found = startingAt(results, waveAt);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->fileType, uint32_t(ftWAV));
            EXPECT_EQ(found->endOffset - found->startOffset, file.size());
            // Its chunks walk to its size; a photo inside shows it untrue.
            EXPECT_EQ(provesEnd(found->end), !photoInside) << int(found->end);
            if (!photoInside) continue;
            const ContentAnalysisResult* inside = startingAt(results, photoAt);
            ASSERT_NE(inside, nullptr) << "the photo inside is hidden";
            EXPECT_TRUE(provesEnd(inside->end));
            EXPECT_EQ(inside->endOffset - inside->startOffset, photo.size());
            // Handed out in the order found.
            EXPECT_LT(found - results.data(), inside - results.data());
        }
    }
}
