#pragma once
// Memory shared by the checks that run at once, on any thread: a check takes
// what it will allocate before it allocates it (a lease) and gives it back by
// dropping the lease. While the budget lacks room, a check waits for it;
// waiters get their room in the order they asked.
//
// Threads: any. acquire may block; a lease may be dropped on any thread. The
// budget must outlive its leases.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace ContentRecognition {

class MemoryBudget {
public:
    // Bytes held until destroyed or moved from; empty (false) when the
    // budget refused or the wait was stopped.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        explicit operator bool() const { return m_budget != nullptr; }
        uint64_t getBytes() const { return m_bytes; }

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget* budget, uint64_t bytes) : m_budget(budget), m_bytes(bytes) {}
        void release();

        MemoryBudget* m_budget = nullptr;
        uint64_t m_bytes = 0;
    };

    explicit MemoryBudget(uint64_t total);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Whether a lease of `bytes` can ever be given (no more than the total).
    bool fits(uint64_t bytes) const { return bytes <= m_total; }

    // Waits until `bytes` fit beside the leases held and every earlier waiter
    // was served, then leases them. Empty when they never fit (fits false) or
    // `stop` turned true while waiting (looked at every few milliseconds).
    Lease acquire(uint64_t bytes, const std::atomic<bool>& stop);

    uint64_t getTotal() const { return m_total; }
    uint64_t getHeld() const;
    // Callers waiting in acquire.
    size_t getWaiting() const;

    // The one budget of the decodes that prove finds (photos, a movie's last
    // samples), shared by every scan of the process: 384 MiB. With the 128
    // MiB of bytes the proofs queued for workers may hold
    // (ContentAnalyzerImpl::proofBudget), the proofs in flight take at most
    // 512 MiB, however many cores run them.
    static MemoryBudget& ofProofs();

private:
    void release(uint64_t bytes);

    const uint64_t m_total;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_held = 0;
    uint64_t m_nextTicket = 0;
    std::deque<uint64_t> m_waiting;  // tickets, oldest first
};

}  // namespace ContentRecognition
