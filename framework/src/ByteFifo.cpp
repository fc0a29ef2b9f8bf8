/*
 * Queues bytes in a list of chunks, appending at the back and consuming from the front. Each chunk
 * keeps its unread bytes between a read and a write offset, and m_size is the sum of those unread
 * lengths, so each operation that adds or drops bytes has to update both. Bytes stay where they
 * were appended until a contiguous view is requested, which merges chunks. Appending, viewing and
 * consuming can move or free chunk buffers, so a pointer obtained earlier must not be used after
 * them.
 */
#include "framework/ByteFifo.h"

#include <algorithm>
#include <cstring>
#include <utility>

// ---- Chunk ----

ByteFifo::Chunk::Chunk(uint32_t capacity)
    : m_buffer(capacity ? new uint8_t[capacity] : nullptr), m_capacity(capacity) {}

ByteFifo::Chunk::Chunk(const void* data, uint32_t length) : Chunk(length) {
    if (length) std::memcpy(m_buffer.get(), data, length);
    m_write = length;
}

// Copies the whole buffer rather than just the unread part, so both offsets can be taken over
// unchanged.
ByteFifo::Chunk::Chunk(const Chunk& other) : Chunk(other.m_capacity) {
    if (other.m_capacity) std::memcpy(m_buffer.get(), other.m_buffer.get(), other.m_capacity);
    m_read = other.m_read;
    m_write = other.m_write;
}

ByteFifo::Chunk& ByteFifo::Chunk::operator=(const Chunk& other) {
    // The temporary is built first and then moved in, so a failed allocation leaves this chunk as
    // it was.
    if (this != &other) *this = Chunk(other);
    return *this;
}

ByteFifo::Chunk::Chunk(Chunk&& other) noexcept
    : m_buffer(std::move(other.m_buffer)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_read(std::exchange(other.m_read, 0)),
      m_write(std::exchange(other.m_write, 0)) {}

ByteFifo::Chunk& ByteFifo::Chunk::operator=(Chunk&& other) noexcept {
    m_buffer = std::move(other.m_buffer);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_read = std::exchange(other.m_read, 0);
    m_write = std::exchange(other.m_write, 0);
    return *this;
}

void ByteFifo::Chunk::consume(uint32_t n) {
    m_read += std::min(n, length());
    // An emptied chunk starts again at offset 0, which makes its full capacity writable without
    // moving anything.
    if (m_read == m_write) m_read = m_write = 0;
}

// The new capacity must be at least length(), since all unread bytes are copied to the front of
// the new buffer.
void ByteFifo::Chunk::moveTo(uint32_t newCapacity) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[newCapacity]);
    const uint32_t n = length();
    if (n) std::memcpy(buffer.get(), m_buffer.get() + m_read, n);
    m_buffer = std::move(buffer);
    m_capacity = newCapacity;
    m_read = 0;
    m_write = n;
}

// Counts the n bytes as written at once; the caller must fill them through the returned pointer.
// With capacity 100, read offset 40, write offset 90 and n = 30, the 50 unread bytes move to the
// front, the result points at offset 50 and the write offset becomes 80.
uint8_t* ByteFifo::reserveChunk(Chunk& chunk, uint32_t n) {
    if (uint64_t(chunk.m_write) + n > chunk.m_capacity) {
        if (chunk.m_capacity - chunk.length() < n) {
            growChunk(chunk, chunk.length() + n);
        } else {
            // Room enough once the unread bytes move to the front.
            const uint32_t len = chunk.length();
            std::memmove(chunk.m_buffer.get(), chunk.m_buffer.get() + chunk.m_read, len);
            chunk.m_read = 0;
            chunk.m_write = len;
        }
    }
    uint8_t* result = chunk.m_buffer.get() + chunk.m_write;
    chunk.m_write += n;
    return result;
}

void ByteFifo::setChunkCapacity(Chunk& chunk, uint32_t n) {
    if (chunk.m_capacity < n) chunk.moveTo(n);
}

void ByteFifo::growChunk(Chunk& chunk, uint32_t n) {
    if (chunk.m_capacity >= n) return;
    // Growing by factors of four keeps repeated small appends from reallocating each time:
    // capacity 100 with 500 needed goes through 400 to 1600.
    uint64_t capacity = chunk.m_capacity ? uint64_t(chunk.m_capacity) * 4 : kChunkSize;
    while (capacity < n) capacity *= 4;
    // Beyond 32 bits the exact request is the largest that can be kept.
    chunk.moveTo(capacity > UINT32_MAX ? n : static_cast<uint32_t>(capacity));
}

// ---- queue ----

void ByteFifo::append(const void* data, uint32_t length) {
    appendChunk(std::make_unique<Chunk>(data, length));
}

void ByteFifo::appendChunk(std::unique_ptr<Chunk> chunk) {
    if (!chunk) return;
    // Counts just the unread part, as a chunk handed in may already be partly consumed.
    m_size += chunk->length();
    m_chunks.push_back(std::move(chunk));
}

uint8_t* ByteFifo::appendSpace(uint32_t n) {
    if (!m_chunks.empty()) {
        Chunk& last = *m_chunks.back();
        const uint64_t needed = uint64_t(last.length()) + n;
        if (last.capacity() >= needed) {
            m_size += n;
            return reserveChunk(last, n);
        }
        // A small last chunk is enlarged to the standard size before a new one is started. With
        // m_chunkSize 1000 and 150 unread bytes in a chunk of 200, a request for 300 enlarges it,
        // while one for 900 opens a new chunk.
        if (m_chunkSize >= needed) {
            setChunkCapacity(last, m_chunkSize);
            m_size += n;
            return reserveChunk(last, n);
        }
    }
    m_chunks.push_back(std::make_unique<Chunk>(std::max(m_chunkSize, n)));
    m_size += n;
    return reserveChunk(*m_chunks.back(), n);
}

uint8_t* ByteFifo::view(uint32_t offset, uint32_t n) {
    // This bounds check is what lets the loops below index chunks without testing for the end of
    // the queue.
    if (n == 0 || uint64_t(offset) + n > m_size) return nullptr;
    size_t index = 0;
    while (offset >= m_chunks[index]->length()) {
        offset -= m_chunks[index]->length();
        ++index;
    }
    Chunk& chunk = *m_chunks[index];
    // From here offset is relative to the chunk found. With chunk lengths 16, 8 and 40, offset 10
    // and n 20 give end 30, so both later chunks are merged into the first.
    const uint32_t end = offset + n;
    if (chunk.capacity() < end)
        setChunkCapacity(chunk, static_cast<uint32_t>(std::min<uint64_t>(uint64_t(end) * 4, UINT32_MAX)));
    // Pull whole following chunks in until the range is contiguous.
    while (chunk.length() < end) {
        Chunk& next = *m_chunks[index + 1];
        const uint32_t len = next.length();
        if (len) std::memcpy(reserveChunk(chunk, len), next.data(), len);
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(index + 1));
    }
    return chunk.data(offset);
}

void ByteFifo::consume(uint32_t n) {
    if (n >= m_size) {
        clear();
        return;
    }
    // Ends before the queue runs empty, because n is below the total here. Empty chunks at the
    // front are dropped too.
    while (m_chunks.front()->length() <= n) {
        const uint32_t len = m_chunks.front()->length();
        n -= len;
        m_size -= len;
        m_chunks.pop_front();
    }
    m_chunks.front()->consume(n);
    m_size -= n;
}

void ByteFifo::truncate(uint32_t n) {
    if (n >= m_size) return;
    uint32_t kept = 0;
    size_t index = 0;
    while (kept + m_chunks[index]->length() <= n) kept += m_chunks[index++]->length();
    // With three chunks of 10 and n = 15, the second is cut to 5 and the third erased. With n = 10
    // the second stays as an empty chunk, so other code must accept zero lengths.
    m_chunks[index]->setLength(n - kept);
    m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(index + 1), m_chunks.end());
    m_size = n;
}

bool ByteFifo::readLine(std::string& line) {
    // Scan the chunks in place: an unfinished line must cost no merging on
    // every attempt of a caller that polls for it.
    uint32_t position = 0;
    for (const auto& chunk : m_chunks) {
        const uint8_t* data = chunk->data();
        const uint32_t len = chunk->length();
        for (uint32_t i = 0; i < len; ++i, ++position) {
            if (data[i] != '\r' && data[i] != '\n') continue;
            uint32_t endLength = 1;
            if (data[i] == '\r') {
                // at() of one byte never merges, so the chunks stay put.
                const uint8_t* following = at(position + 1);
                if (following && *following == '\n') endLength = 2;
            }
            // For "ab\r\ncd" position is 2 and endLength 2, leaving "cd" queued. Reading may free
            // the chunk being scanned, so the loop must return afterwards and not touch data
            // again.
            std::string collected(position, '\0');
            if (position) read(collected.data(), position);
            consume(endLength);
            line = std::move(collected);
            return true;
        }
    }
    return false;
}

uint32_t ByteFifo::read(void* buffer, uint32_t n) {
    n = std::min(n, m_size);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    for (const auto& chunk : m_chunks) {
        if (done == n) break;
        const uint32_t take = std::min(n - done, chunk->length());
        if (take) std::memcpy(out + done, chunk->data(), take);
        done += take;
    }
    // Consuming waits until the copy loop is over, since it removes chunks from the container
    // being iterated.
    consume(n);
    return n;
}

void ByteFifo::clear() {
    m_chunks.clear();
    m_size = 0;
}
