#pragma once
// Workers that run the proofs of finds (FindProofs) off the scan thread, in
// the order they were handed in, with the memory they hold bounded.
//
// Threads: submit from one thread (the scan's); the workers are the pool's
// own. Destroying the pool stops it: running proofs are told to stop and
// every proof handed in is made ready (unprovable when it did not run), so
// nobody waits for a verdict that never comes.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ContentRecognition {

class FindProofs;

class ProofPool {
public:
    // `workers` threads (at least one); while proofs handed in and not yet
    // run hold `budget` bytes or more, submit waits.
    ProofPool(unsigned workers, uint64_t budget);
    ProofPool(const ProofPool&) = delete;
    ProofPool& operator=(const ProofPool&) = delete;
    ~ProofPool();

    // Queues the proofs; first waits while the memory in flight is at the
    // budget (a find larger than the budget alone waits for an empty pool).
    void submit(std::shared_ptr<FindProofs> proofs);

    // The cores this process may run on (at least one).
    static unsigned availableCores();

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_queued;
    std::condition_variable m_freed;
    std::deque<std::shared_ptr<FindProofs>> m_queue;
    uint64_t m_budget;
    uint64_t m_inFlight = 0;  // bytes held by proofs queued or running
    bool m_stopping = false;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_workers;
};

}  // namespace ContentRecognition
