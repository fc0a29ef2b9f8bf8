#pragma once
// One segment of a BlockReaderCache: a fixed-size piece of the medium, its buffer
// and its bookkeeping. Created, counted and freed only by the cache; views see it
// between acquireSegment and releaseSegment, when its data is loaded and does not
// change any more.
//
// Every field except `data` contents, `loadedSignal` and `takenClass` is guarded by the cache's
// segments lock.
#include <cstdint>
#include <list>
#include <vector>

#include "framework/ResultCode.h"
#include "framework/Semaphore.h"

namespace DeviceUtils {

struct CacheSegment {
    // Request classes of the read-ahead thread; demanded ones are read first.
    static constexpr uint32_t classNone = 0;
    static constexpr uint32_t classDemanded = 1;
    static constexpr uint32_t classReadAhead = 2;

    CacheSegment(uint64_t segmentIndex, uint32_t segmentSize, uint8_t* buffer)
        : index(segmentIndex), size(segmentSize), data(buffer) {}

    const uint8_t* bytes() const { return data; }
    // False when the read failed in a way that says nothing about the medium
    // (a programming error): the zeros in the buffer are not data then.
    bool isUsable() const { return readResult == resOK; }
    // Blocks of the medium [first, end).
    struct DefectRange {
        uint64_t first;
        uint64_t end;
    };

    uint64_t index;
    uint32_t size;
    // Borrowed from the cache's buffer pool; given back when the segment is freed.
    uint8_t* data;
    uint32_t requestClass = classNone;
    Semaphore loadedSignal{0, 1};
    uint32_t refCount = 0;
    bool loaded = false;
    ResultCode readResult = resOK;
    // The unreadable blocks, ascending; written before the segment is loaded.
    std::vector<DefectRange> defects;
    bool idle = false;
    std::list<CacheSegment*>::iterator idlePosition;
    // The class the read-ahead thread took it from; the thread's own.
    uint32_t takenClass = classNone;
};

}  // namespace DeviceUtils
