#include "recognition/ProofPool.h"

#include <malloc.h>
#include <sched.h>

#include "recognition/FindProofs.h"

namespace ContentRecognition {

namespace {

// Proofs allocate and free decoders' pictures by the megabyte, each worker
// from its own heap: freed, they stay there for the next proof (up to what
// one heap is trimmed above) rather than going back to the system and
// faulting in page by page again, which took a third of a movie's decode.
// The process's allocator is one, so this holds for all of it.
void keepFreedPictures() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
    });
}

}  // namespace

ProofPool::ProofPool(unsigned workers, uint64_t budget) : m_budget(budget) {
    keepFreedPictures();
    if (workers == 0) workers = 1;
    m_workers.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { work(); });
}

ProofPool::~ProofPool() {
    std::deque<std::shared_ptr<FindProofs>> left;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_stop.store(true);
        left.swap(m_queue);
    }
    m_queued.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    for (const auto& proofs : left) proofs->run(m_stop);
}

void ProofPool::submit(std::shared_ptr<FindProofs> proofs) {
    const uint64_t bytes = proofs->getBytesHeld();
    std::unique_lock lock(m_lock);
    m_freed.wait(lock, [&] { return m_inFlight == 0 || m_inFlight + bytes <= m_budget; });
    m_inFlight += bytes;
    m_queue.push_back(std::move(proofs));
    lock.unlock();
    m_queued.notify_one();
}

void ProofPool::work() {
    for (;;) {
        std::shared_ptr<FindProofs> proofs;
        {
            std::unique_lock lock(m_lock);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            proofs = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const uint64_t bytes = proofs->getBytesHeld();
        proofs->run(m_stop);
        {
            std::lock_guard lock(m_lock);
            m_inFlight -= bytes;
        }
        m_freed.notify_all();
    }
}

unsigned ProofPool::availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

}  // namespace ContentRecognition
