#pragma once
// A file planted at a block offset between random bytes and scanned by the
// shipped analyzer: what was found at the file's start.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"

namespace RecognitionTest {

inline constexpr uint32_t plantBlockSize = 512;
inline constexpr uint64_t plantedAt = 16 * plantBlockSize;

inline std::vector<uint8_t> randomBytes(size_t size, uint64_t seed) {
    std::vector<uint8_t> bytes(size);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

struct Found {
    bool present = false;
    uint64_t size = 0;
    uint32_t fileType = 0;
    std::string typeName;
    ContentRecognition::FileEnd end = ContentRecognition::FileEnd::walkStops;
};

// Random bytes, the file at a block offset, `tail` random bytes after it,
// padded to whole blocks; the result at the file's start.
inline Found scanPlanted(const std::vector<uint8_t>& file, size_t tail) {
    std::vector<uint8_t> medium = randomBytes(plantedAt, 1);
    medium.insert(medium.end(), file.begin(), file.end());
    const std::vector<uint8_t> after = randomBytes(tail + plantBlockSize, 2);
    medium.insert(medium.end(), after.begin(), after.begin() + tail);
    // The medium ends with the file (or its tail): a last partial block is
    // filled with zeros, which no format reads as its own.
    MemoryDataView view(medium, plantBlockSize);
    ContentRecognition::ContentAnalyzerImpl analyzer;
    Found found;
    for (const ContentRecognition::ContentAnalysisResult& result : scanMedium(analyzer, view)) {
        if (result.startOffset != plantedAt) continue;
        found.present = true;
        found.size = result.endOffset - result.startOffset;
        found.fileType = result.fileType;
        found.typeName = result.contentType->getName();
        found.end = result.end;
    }
    return found;
}

struct Sample {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t fileType;
    // How its recognizer places its end, when the test says.
    std::optional<ContentRecognition::FileEnd> end = std::nullopt;
};

// Found at its start with its own type and exactly its size (and its end
// placed as the sample says), with and without 4 KiB of random bytes right
// behind it.
inline void expectFoundWithItsSize(const Sample& sample) {
    SCOPED_TRACE(sample.name);
    ASSERT_FALSE(sample.bytes.empty()) << "fixture not made";
    for (size_t tail : {size_t(0), size_t(4096)}) {
        SCOPED_TRACE("random tail " + std::to_string(tail));
        const Found found = scanPlanted(sample.bytes, tail);
        ASSERT_TRUE(found.present) << "not found";
        EXPECT_EQ(found.size, sample.bytes.size()) << "as " << found.typeName;
        EXPECT_EQ(found.fileType, sample.fileType) << FileInf::getFileTypeName(found.fileType) << " as "
                                                   << found.typeName;
        if (sample.end) {
            EXPECT_EQ(found.end, *sample.end) << "how its end was placed";
        }
    }
}

}  // namespace RecognitionTest
