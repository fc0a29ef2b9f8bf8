#pragma once
// Runs one recognizer as the analyzer does, over bytes in memory or over a
// large sparse view for walks across hundreds of megabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "fileinf/DataView.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentRecognizer.h"
#include "testsupport/ByteBuilder.h"

namespace RecognitionTest {

// A large view holding a few byte runs, zeros elsewhere, that remembers the
// furthest byte it was asked for. For walks over hundreds of megabytes.
class SparseView : public Utils::DataView {
public:
    explicit SparseView(uint64_t size) : m_size(size) {}
    void put(uint64_t at, const std::vector<uint8_t>& bytes) { m_runs[at] = bytes; }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_size / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        if (length == 0 || length > 65536 || offset > m_size || length > m_size - offset) return nullptr;
        furthest = std::max(furthest, offset + length);
        std::memset(m_scratch, 0, length);
        // Runs do not overlap: only the one before offset and those starting
        // inside the range can reach into it.
        auto it = m_runs.upper_bound(offset);
        if (it != m_runs.begin()) --it;
        for (; it != m_runs.end() && it->first < offset + length; ++it) {
            const uint64_t from = std::max(offset, it->first);
            const uint64_t to = std::min(offset + length, it->first + it->second.size());
            if (from < to) std::memcpy(m_scratch + (from - offset), it->second.data() + (from - it->first), to - from);
        }
        return m_scratch;
    }
    uint64_t furthest = 0;

private:
    uint64_t m_size;
    std::map<uint64_t, std::vector<uint8_t>> m_runs;
    uint8_t m_scratch[65536];
};

using Factory = std::unique_ptr<ContentRecognition::ContentRecognizer> (*)(Utils::DataView*);

struct Outcome {
    bool accepted = true;  // checkHeader, for types checked first
    uint64_t size = 0;
    uint32_t fileType = 0;
    bool threw = false;
};

// checkHeader (when asked), then getFileSize, as the analyzer calls them; a
// DataAccessError counts as a rejection.
inline Outcome run(Factory create, Utils::DataView& view, bool checkFirst) {
    Outcome outcome;
    std::unique_ptr<ContentRecognition::ContentRecognizer> recognizer = create(&view);
    try {
        if (checkFirst) outcome.accepted = recognizer->checkHeader();
        if (outcome.accepted) outcome.size = recognizer->getFileSize();
    } catch (const Utils::DataAccessError&) {
        outcome.threw = true;
        outcome.accepted = false;
    }
    outcome.fileType = recognizer->getFileType();
    return outcome;
}

inline Outcome run(Factory create, const TestSupport::Bytes& bytes, bool checkFirst) {
    MemoryDataView view(bytes.data, 512);
    return run(create, view, checkFirst);
}

// One row of a table of recognizer cases: whether the recognizer keeps the
// data, the size it gives, and the FileType it reports when it keeps it.
struct RecognizerCase {
    std::string name;
    Factory create;
    bool checkFirst;
    TestSupport::Bytes data;
    bool accepted;
    uint64_t size;
    uint32_t fileType;
};

inline void expectCase(const RecognizerCase& c) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.create, c.data, c.checkFirst);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.size, c.size);
    if (c.accepted) {
        EXPECT_EQ(outcome.fileType, c.fileType) << FileInf::getFileTypeName(outcome.fileType);
    }
}

}  // namespace RecognitionTest
