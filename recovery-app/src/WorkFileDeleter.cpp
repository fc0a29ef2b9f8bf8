/*
 * Deletes work files on a background worker, one path at a time. Callers append to a queue guarded
 * by m_lock; m_working, changed under the same lock, tells them whether a running worker will take
 * their paths or a new one must be started. The worker swaps the whole queue out, so callers can
 * add more while it deletes.
 */
#include "recovery-app/WorkFileDeleter.h"

#include <mutex>
#include <utility>

#include "framework/FileSystem.h"

WorkFileDeleter::WorkFileDeleter()
    : WorkFileDeleter([](const std::string& path) { Files::deleteFile(path); }) {}

WorkFileDeleter::WorkFileDeleter(DeleteOne deleteOne) : m_deleteOne(std::move(deleteOne)) {}

WorkFileDeleter::~WorkFileDeleter() { waitUntilDone(); }

void WorkFileDeleter::deleteFiles(std::vector<std::string> paths) {
    if (paths.empty()) return;
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        m_queue.insert(m_queue.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
        if (m_working) return;  // the running worker takes them
        m_working = true;
    }
    // A worker that found the queue empty has left its loop; reap it first.
    wait();
    if (start()) return;
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        // Without a worker the caller deletes all queued paths itself, other callers' included;
        // the clear drops the moved-from strings the swap left.
        paths.swap(m_queue);
        m_queue.clear();
        m_working = false;
    }
    for (const std::string& path : paths) m_deleteOne(path);
}

void WorkFileDeleter::waitUntilDone() { wait(); }

int32_t WorkFileDeleter::run() {
    for (;;) {
        std::vector<std::string> batch;
        {
            std::lock_guard<CriticalSection> guard(m_lock);
            if (m_queue.empty()) {
                // Reset under the lock that saw the queue empty, so no path can slip in behind a
                // worker about to end.
                m_working = false;
                return 0;
            }
            batch.swap(m_queue);
        }
        for (const std::string& path : batch) m_deleteOne(path);
    }
}
