#pragma once
// An in-memory random-access stream for block-reader tests, with switches that
// make its seeks fail or its reads stop short.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/RandomAccessStream.h"

namespace DevicesTest {

class MemoryStream : public Utils::RandomAccessStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    uint32_t read(void* buffer, uint32_t count) override {
        ++readCalls;
        const uint64_t size = m_bytes.size();
        uint64_t n = m_position < size ? std::min<uint64_t>(count, size - m_position) : 0;
        if (readLimit != 0) n = std::min<uint64_t>(n, readLimit);
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
        m_position += n;
        m_lastError = readError;
        return static_cast<uint32_t>(n);
    }
    uint32_t write(const void*, uint32_t) override { return 0; }
    bool isWritable() override { return false; }
    int64_t tell() override { return static_cast<int64_t>(m_position); }
    int64_t getSize() override { return static_cast<int64_t>(m_bytes.size()); }
    int64_t seek(int64_t offset, int32_t origin) override {
        if (seekError != 0 || origin != soBegin || offset < 0) {
            m_lastError = seekError != 0 ? seekError : 87;
            return -1;
        }
        m_position = static_cast<uint64_t>(offset);
        m_lastError = 0;
        return offset;
    }
    bool setSize(uint64_t) override { return false; }
    Platform::WinError getLastError() override { return m_lastError; }

    void truncate(size_t size) { m_bytes.resize(size); }

    Platform::WinError seekError = 0;  // non-zero: every seek fails with it
    Platform::WinError readError = 0;  // stored after every read
    uint32_t readLimit = 0;            // non-zero: a read returns at most this
    int readCalls = 0;

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
    Platform::WinError m_lastError = 0;
};

}  // namespace DevicesTest
