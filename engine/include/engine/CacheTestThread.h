#pragma once
// Stress test of the block cache: each thread reads random 1 KiB ranges through
// its own view until it is asked to stop. Nothing in the programs starts it;
// KestrixImpl::runCacheTest runs eight of them.
#include <cstdint>

#include "framework/Thread.h"

namespace DeviceUtils {
class BlockReaderCacheView;
}  // namespace DeviceUtils

namespace KX {

// Eight bytes of the calling thread's C run-time generator, (rand() >> 8) & 255
// each, the first one most significant.
uint64_t randomUInt64();

class CacheTestThread : public Threads::Thread {
public:
    // Starts at once. The view is not owned and must outlive the thread's run.
    explicit CacheTestThread(DeviceUtils::BlockReaderCacheView& view);
    // Stops and joins a run that is still going.
    ~CacheTestThread() override;

protected:
    int32_t run() override;

private:
    DeviceUtils::BlockReaderCacheView& m_view;
};

}  // namespace KX
