/*
 * Serves format code from a string and gathers its output in another, with no file involved. Both
 * classes move fewer bytes than asked when they run short and report the number moved, so callers
 * must check the returned count.
 */
#pragma once
// In-memory streams for format tests: an input over a byte string and an
// output that collects bytes, optionally refusing everything past `room`.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

class MemoryInput : public Utils::SequentialInStream {
public:
    explicit MemoryInput(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool hasMoreData() override { return m_position < m_bytes.size(); }
    uint32_t read(void* buffer, uint32_t count) override {
        // Clamped to what is left: with 10 bytes and the position at 8, a read of 5 copies 2 and
        // returns 2; at the end it returns 0.
        const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return static_cast<uint32_t>(n);
    }
    uint32_t skip(uint32_t count) override {
        const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
        m_position += n;
        return static_cast<uint32_t>(n);
    }
    size_t position() const { return m_position; }

private:
    std::string m_bytes;
    size_t m_position = 0;
};

class MemoryOutput : public Utils::SequentialOutStream {
public:
    explicit MemoryOutput(size_t room = std::numeric_limits<size_t>::max()) : m_room(room) {}
    uint32_t write(const void* buffer, uint32_t count) override {
        const size_t n = std::min<size_t>(count, m_room - bytes.size());
        bytes.append(static_cast<const char*>(buffer), n);
        return static_cast<uint32_t>(n);
    }
    // Stays true even when the room is used up; a full output shows only in the short count from
    // write().
    bool isWritable() override { return true; }

    std::string bytes;

private:
    size_t m_room;
};
