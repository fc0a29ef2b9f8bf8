/*
 * Hands image requests to worker threads and collects their responses. A submitted request waits
 * in m_queue, grouped by priority, until a thread calls takeRequest; its response comes back
 * through pushResponse and m_ring to takeResponse. m_lock guards the queue but not m_threads, so
 * calls that reach adjustThreads must not overlap.
 */
#include "imaging/ImageProducerPool.h"

#include <sched.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "imaging/ImageProducerThread.h"

namespace Image {

uint32_t countProcessAffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return uint32_t(CPU_COUNT(&set));
}

uint32_t defaultProducerThreadCount() {
    const uint32_t count = countProcessAffinityCpus();
    // Leaves one processor for other work: 8 give 7 threads, while a single one still gets a
    // thread.
    return count > 1 ? count - 1 : 1;
}

ImageProducerPool::ImageProducerPool(std::string programPath) : m_programPath(std::move(programPath)) {
    m_target = defaultProducerThreadCount();
    adjustThreads();
}

ImageProducerPool::~ImageProducerPool() {
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        m_queue.clear();
    }
    // With the target at 0, adjustThreads drops ended threads and starts none.
    m_target = 0;
    for (auto& thread : m_threads) {
        thread->requestStop();
        thread->cancel();
    }
    // Producers blocked on a full ring are freed by the draining.
    while (!m_threads.empty()) {
        adjustThreads();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (m_ring.tryTake()) adjustThreads();
    }
    while (m_ring.tryTake()) {
    }
}

void ImageProducerPool::setThreadCount(uint32_t count) {
    m_target = count ? count : 1;
    adjustThreads();
}

void ImageProducerPool::adjustThreads() {
    for (size_t i = 0; i < m_threads.size();) {
        // Destroying a thread waits for it, and one blocked on a full ring would not end, so
        // threads still running are left in place.
        if (m_threads[i]->isRunning()) {
            ++i;
            continue;
        }
        m_threads.erase(m_threads.begin() + std::ptrdiff_t(i));  // joins and frees
    }
    const size_t live = m_threads.size();
    if (live < m_target) {
        for (size_t n = live; n < m_target; ++n) m_threads.push_back(std::make_unique<ImageProducerThread>(*this));
    } else {
        // With 4 live and a target of 2, the first two are told to stop. They leave after their
        // current request, and a later call removes them.
        for (size_t i = 0; i < live - m_target; ++i) m_threads[i]->requestStop();
    }
}

ImageRequest* ImageProducerPool::submit(const ImageRequest& request) {
    adjustThreads();
    auto copy = std::make_unique<ImageRequest>(request);
    ImageRequest* handle = copy.get();
    std::lock_guard<CriticalSection> guard(m_lock);
    m_queue[copy->priority].push_back(std::move(copy));
    return handle;
}

// A queued request is destroyed here, so its handle dies and no response follows. One already
// taken by a thread is only flagged, and the thread still pushes a response for it.
void ImageProducerPool::cancel(ImageRequest* request) {
    adjustThreads();
    if (!request || request->canceled.load()) return;
    std::lock_guard<CriticalSection> guard(m_lock);
    request->canceled.store(true);
    auto key = m_queue.find(request->priority);
    if (key == m_queue.end()) return;
    auto& list = key->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() != request) continue;
        list.erase(it);
        if (list.empty()) m_queue.erase(key);
        return;
    }
}

std::unique_ptr<ImageResponse> ImageProducerPool::takeResponse() {
    adjustThreads();
    return m_ring.tryTake();
}

std::unique_ptr<ImageRequest> ImageProducerPool::takeRequest() {
    std::lock_guard<CriticalSection> guard(m_lock);
    if (m_queue.empty()) return nullptr;
    auto key = m_queue.begin();
    std::unique_ptr<ImageRequest> request = std::move(key->second.front());
    key->second.pop_front();
    // No empty list stays in the queue, which is what makes front() above valid.
    if (key->second.empty()) m_queue.erase(key);
    return request;
}

void ImageProducerPool::pushResponse(std::unique_ptr<ImageResponse> response) { m_ring.push(std::move(response)); }

}  // namespace Image
