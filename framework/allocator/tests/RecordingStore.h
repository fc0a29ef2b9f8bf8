#pragma once
// A backing store for tests: forwards to the system store and records each
// call (kind, total, block) in a fixed table, since it runs inside the
// allocator and must not allocate itself. It can also make allocations of one
// total fail, and keeps a copy of the caller's bytes of the last block released.
// Installed for the lifetime of the object; one at a time.
#include <cstddef>
#include <cstdint>

#include "framework/DebugAllocator.h"

class RecordingStore {
public:
    enum class Kind { HeapAllocate, HeapFree, PageAllocate, PageFree };
    struct Call {
        Kind kind;
        size_t total;
        void* block;
    };

    RecordingStore();
    ~RecordingStore();
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    void reset();
    // Allocations of exactly this total get null (0: none fail).
    void failTotal(size_t total);
    int count() const;
    Call call(int index) const;
    // Up to 64 bytes after the 16-byte header of the last block freed.
    const uint8_t* releasedBytes() const;
    size_t releasedCount() const;

private:
    const Memory::BackingStore* m_previous;
};
