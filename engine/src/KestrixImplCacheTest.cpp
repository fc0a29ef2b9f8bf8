// The block cache stress test of the recovery engine: eight views read at random
// through one cache for a while. Nothing in the programs starts it.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/CacheTestThread.h"
#include "engine/KestrixImpl.h"

namespace KX {

ResultCode KestrixImpl::runCacheTest(DeviceUtils::BlockReaderCache& cache, uint32_t durationMs) {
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
