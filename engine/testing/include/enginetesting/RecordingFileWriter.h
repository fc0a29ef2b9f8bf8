#pragma once
// A KX::FileWriter that keeps what it is given: the bytes, the size of each write
// (with what writeAt wrote again) and whether it was finished, kept as partial
// or discarded. It can refuse the n-th write, or fail its close.
#include <cstdint>
#include <vector>

#include "engine/FileWriter.h"

namespace EngineTesting {

class RecordingFileWriter : public KX::FileWriter {
public:
    // 0 never fails; n makes the n-th write (1-based) answer false.
    explicit RecordingFileWriter(uint32_t failAtWrite = 0);

    bool write(const uint8_t* data, uint32_t length) override;
    void discard() override { ++m_discards; }
    bool finish() override {
        ++m_finishes;
        return !m_failClose;
    }
    bool keepPartial() override {
        ++m_partials;
        return !m_failClose;
    }
    // finish() and keepPartial() answer false, as a failed close would.
    void failClose() { m_failClose = true; }
    // Within the bytes written only.
    bool canWriteAt() const override { return true; }
    bool writeAt(uint64_t offset, const uint8_t* data, uint32_t length) override;
    bool truncate(uint64_t length) override;

    const std::vector<uint8_t>& getBytes() const { return m_bytes; }
    const std::vector<uint32_t>& getWriteSizes() const { return m_writeSizes; }
    uint32_t getFinishCount() const { return m_finishes; }
    uint32_t getDiscardCount() const { return m_discards; }
    uint32_t getPartialCount() const { return m_partials; }

private:
    uint32_t m_failAtWrite;
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_writeSizes;
    uint32_t m_finishes = 0;
    uint32_t m_discards = 0;
    uint32_t m_partials = 0;
    bool m_failClose = false;
};

}  // namespace EngineTesting
