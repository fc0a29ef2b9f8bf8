#pragma once
// Deletes work files on a worker thread, so discarding many finds does not
// hold up the user-interface thread. Only the paths handed in are deleted, in
// the order given; a path is deleted once.
//
// Owner side (deleteFiles, waitUntilDone, destruction) runs on one thread;
// the destructor waits until every queued file is deleted.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/CriticalSection.h"
#include "framework/Thread.h"

class WorkFileDeleter : public Threads::Thread {
public:
    // Deletes one file; the default is Files::deleteFile.
    using DeleteOne = std::function<void(const std::string&)>;

    WorkFileDeleter();
    explicit WorkFileDeleter(DeleteOne deleteOne);
    ~WorkFileDeleter() override;

    // Queues the paths and returns; the worker starts when idle. When no
    // thread can be made the files are deleted here, before returning.
    void deleteFiles(std::vector<std::string> paths);
    // Blocks until every queued file is deleted.
    void waitUntilDone();

protected:
    int32_t run() override;

private:
    DeleteOne m_deleteOne;
    CriticalSection m_lock;
    std::vector<std::string> m_queue;  // under m_lock
    bool m_working = false;            // under m_lock: the worker will still look at m_queue
};
