#pragma once
// One segment of a BlockReaderCache: a fixed-size piece of the medium, its buffer
// and its bookkeeping. Created, counted and freed only by the cache; views see it
// between acquireSegment and releaseSegment, when its data is loaded and does not
// change any more.
//
// Every field except `data` contents and `loadedSignal` is guarded by the cache's
// segments lock.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <utility>

#include "framework/ResultCode.h"
#include "framework/Semaphore.h"

namespace DeviceUtils {

struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
};
using SegmentBuffer = std::unique_ptr<uint8_t, AlignedFree>;

struct CacheSegment {
    // Request classes of the read-ahead thread; demanded ones are read first.
    static constexpr uint32_t classNone = 0;
    static constexpr uint32_t classDemanded = 1;
    static constexpr uint32_t classReadAhead = 2;

    CacheSegment(uint64_t segmentIndex, uint32_t segmentSize, SegmentBuffer buffer)
        : index(segmentIndex), size(segmentSize), data(std::move(buffer)) {}

    const uint8_t* bytes() const { return data.get(); }
    // False when the read failed in a way that says nothing about the medium
    // (a programming error): the zeros in the buffer are not data then.
    bool isUsable() const { return readResult == resOK; }

    uint64_t index;
    uint32_t size;
    SegmentBuffer data;
    uint32_t requestClass = classNone;
    Semaphore loadedSignal{0, 1};
    uint32_t refCount = 0;
    bool loaded = false;
    ResultCode readResult = resOK;
    bool idle = false;
    std::list<CacheSegment*>::iterator idlePosition;
};

}  // namespace DeviceUtils
