#pragma once
// Reads of an open file or block device that ask the medium itself, past the
// system's page cache and its read-ahead: on a second, read-only descriptor of
// the same file opened with O_DIRECT, through a buffer aligned as the file
// demands. A cached read of a few blocks may fail with the whole read-ahead
// window around them (one bad sector costs its neighbours too); these reads
// fail only where the medium does. Slower than cached reads: for retries.
//
// The second descriptor is opened on the first read. Where the file cannot be
// read so (no O_DIRECT on its file system, its alignment unknown, /proc
// missing, a transfer refused as unaligned) every read goes through the
// source descriptor instead, as a cached read. Never writes.
//
// One thread at a time; the destructor closes the second descriptor.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/BlockIO.h"

namespace Platform {

class UncachedReader {
public:
    // `source` stays the caller's and must stay open while reads are made.
    explicit UncachedReader(FileDescriptor source) : m_source(source) {}
    ~UncachedReader();
    UncachedReader(const UncachedReader&) = delete;
    UncachedReader& operator=(const UncachedReader&) = delete;

    // As readFullAt (BlockIO.h) on the source: any buffer, offset and count.
    TransferEnd readAt(void* buffer, uint32_t byteCount, uint64_t offset, uint32_t& done);

    // Whether reads bypass the cache; known after the first read.
    bool isDirect() const { return m_state == State::Direct; }

private:
    enum class State { Unopened, Direct, Cached };
    struct FreeBuffer {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    void openDirect();
    void useCached();
    bool reserve(uint64_t bytes);

    FileDescriptor m_source;
    FileDescriptor m_direct = InvalidDescriptor;
    State m_state = State::Unopened;
    uint32_t m_offsetAlign = 0;
    uint32_t m_memoryAlign = 0;
    std::unique_ptr<unsigned char, FreeBuffer> m_bounce;
    uint64_t m_bounceSize = 0;
};

}  // namespace Platform
