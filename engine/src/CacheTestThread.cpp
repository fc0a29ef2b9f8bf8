#include "engine/CacheTestThread.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "framework/ResultCode.h"
#include "platform/CrtRandom.h"

namespace KX {

uint64_t randomUInt64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | ((Platform::crtRand() >> 8) & 0xFF);
    return value;
}

CacheTestThread::CacheTestThread(DeviceUtils::BlockReaderCacheView& view) : m_view(view) { start(); }

CacheTestThread::~CacheTestThread() {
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

int32_t runCacheTest(DeviceUtils::BlockReaderCache& cache, uint32_t durationMs) {
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<DeviceUtils::BlockReaderCacheView>> views;
    std::vector<std::unique_ptr<CacheTestThread>> threads;
    for (int i = 0; i < kThreads; ++i) {
        views.push_back(std::make_unique<DeviceUtils::BlockReaderCacheView>(cache));
        threads.push_back(std::make_unique<CacheTestThread>(*views.back()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    for (auto& thread : threads) thread->requestStop();
    for (auto& thread : threads) thread->wait();
    threads.clear();
    views.clear();
    return resOK;
}

}  // namespace KX
