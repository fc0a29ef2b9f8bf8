/*
 * Runs a thread that keeps asking a cache view for 1024 bytes at random multiples of its maximum
 * data length, up to 63 requests between stop checks, and ignores the results.
 */
#include "engine/CacheTestThread.h"

#include "engine/BlockReaderCacheView.h"
#include "platform/CrtRandom.h"

namespace KX {

uint64_t randomUInt64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | ((Platform::crtRand() >> 8) & 0xFF);
    return value;
}

CacheTestThread::CacheTestThread(DeviceUtils::BlockReaderCacheView& view) : m_view(view) { start(); }

CacheTestThread::~CacheTestThread() {
    // The request must come before the wait, as run() loops until it sees it.
    requestStop();
    wait();
}

int32_t CacheTestThread::run() {
    while (!isStopRequested()) {
        const uint64_t n = randomUInt64() & 63;
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t i = randomUInt64() & 1023;
            m_view.getData(i * m_view.getMaxDataLength(), 1024);
        }
    }
    return 0;
}

}  // namespace KX
