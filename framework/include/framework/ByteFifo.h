#pragma once
// A first-in first-out queue of bytes held in a list of chunks, and the chunk
// itself, a growable byte buffer also used alone as a scratch buffer.
//
// No locks: a queue or chunk belongs to one thread. Pointers handed out by
// view(), at(), appendSpace(), Chunk::data() and Chunk::reserve() stay valid
// only until the queue or chunk is next changed. Allocation failure throws
// std::bad_alloc; nothing else throws.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class ByteFifo {
public:
    // Buffer [start, start + capacity) with unread bytes [read, write).
    // Invariant: 0 <= read <= write <= capacity.
    class Chunk {
    public:
        Chunk() = default;
        // Empty, with room for `capacity` bytes.
        explicit Chunk(uint32_t capacity);
        // A copy of [data, data + length), capacity exactly `length`.
        Chunk(const void* data, uint32_t length);
        Chunk(const Chunk& other);
        Chunk& operator=(const Chunk& other);
        Chunk(Chunk&& other) noexcept;
        Chunk& operator=(Chunk&& other) noexcept;
        ~Chunk() = default;

        uint32_t length() const { return m_write - m_read; }
        uint32_t capacity() const { return m_capacity; }
        bool isEmpty() const { return m_read == m_write; }

        // Pointer to the unread byte at `offset` (no bounds check).
        uint8_t* data(uint32_t offset = 0) { return m_buffer.get() + m_read + offset; }
        const uint8_t* data(uint32_t offset = 0) const { return m_buffer.get() + m_read + offset; }

        // write = read + n; the caller keeps n <= capacity - read offset.
        void setLength(uint32_t n) { m_write = m_read + n; }
        // Drops n bytes from the front (n <= length); an emptied chunk starts
        // again at the beginning of its buffer.
        void consume(uint32_t n);
        // n bytes of room at the write position, which advances by n; moves or
        // grows the buffer as needed (the unread bytes keep their values).
        uint8_t* reserve(uint32_t n) { return ByteFifo::reserveChunk(*this, n); }
        // Capacity of exactly n when it is below n.
        void setCapacity(uint32_t n) { ByteFifo::setChunkCapacity(*this, n); }
        // Capacity of 4x, 16x, ... the current one (4096 from 0) when below n.
        void grow(uint32_t n) { ByteFifo::growChunk(*this, n); }

    private:
        friend class ByteFifo;
        void moveTo(uint32_t newCapacity);  // data to the start of a new buffer

        std::unique_ptr<uint8_t[]> m_buffer;
        uint32_t m_capacity = 0;
        uint32_t m_read = 0;
        uint32_t m_write = 0;
    };

    static uint8_t* reserveChunk(Chunk& chunk, uint32_t n);
    static void setChunkCapacity(Chunk& chunk, uint32_t n);
    static void growChunk(Chunk& chunk, uint32_t n);

    ByteFifo() = default;
    ByteFifo(const ByteFifo&) = delete;
    ByteFifo& operator=(const ByteFifo&) = delete;

    uint32_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Copies the bytes into a new chunk of exactly their length at the back.
    void append(const void* data, uint32_t length);
    // Takes the chunk (its unread bytes) at the back.
    void appendChunk(std::unique_ptr<Chunk> chunk);
    // n writable bytes at the back; size grows by n at once.
    uint8_t* appendSpace(uint32_t n);

    // Pointer to n contiguous bytes from `offset`, merging chunks as needed;
    // null when n is 0 or the range is not all queued.
    uint8_t* view(uint32_t offset, uint32_t n);
    uint8_t* at(uint32_t offset) { return view(offset, 1); }

    // Drops n bytes from the front (all when n >= size).
    void consume(uint32_t n);
    // Keeps the first n bytes (nothing happens when n >= size).
    void truncate(uint32_t n);
    // Takes one line from the front: bytes up to CR, LF or CR LF (the pair
    // only when the LF is already queued), without the end. False and nothing
    // taken when no line end is queued yet.
    bool readLine(std::string& line);
    // Copies up to n bytes from the front into `buffer`, removes them, returns
    // the count.
    uint32_t read(void* buffer, uint32_t n);
    void clear();

    // Number of chunks held, for callers that watch the merging cost.
    size_t chunkCount() const { return m_chunks.size(); }

    static constexpr uint32_t kChunkSize = 4096;

private:
    uint32_t m_size = 0;
    uint32_t m_chunkSize = kChunkSize;
    std::deque<std::unique_ptr<Chunk>> m_chunks;  // oldest first
};
