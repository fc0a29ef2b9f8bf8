#pragma once
// A work-file deletion for WorkFileDeleter that waits behind a gate the test
// opens, recording the path and thread of every deletion. A gate left shut
// opens by itself after ten seconds, so a caller that deletes on its own
// thread fails its test instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/FileSystem.h"

class GatedDeletion {
public:
    void operator()(const std::string& path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Shut too long: this and every later deletion go through.
        if (!m_gateOpened.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; })) m_open = true;
        paths.push_back(path);
        threads.push_back(std::this_thread::get_id());
        Files::deleteFile(path);
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_gateOpened.notify_all();
    }
    // Read after the deleter is done.
    std::vector<std::string> paths;
    std::vector<std::thread::id> threads;

private:
    std::mutex m_mutex;
    std::condition_variable m_gateOpened;
    bool m_open = false;
};
