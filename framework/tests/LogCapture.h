#pragma once
// Test helpers: a sink that records what reaches it, and a fixture-style guard
// that installs a fresh global queue with such a sink for one test.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogDispatcher.h"
#include "framework/LogDispatcherQueue.h"

class RecordingDispatcher : public Log::LogDispatcher {
public:
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_texts;
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_lines;
    }
    std::vector<LogLevel> levels() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_levels;
    }

protected:
    void write(const LogEntry& entry) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_texts.push_back(entry.getText());
        m_lines.push_back(entry.format());
        m_levels.push_back(entry.getLevel());
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_lines;
    std::vector<LogLevel> m_levels;
};

// Installs a new queue as the global dispatcher with a recording sink attached;
// restores "no dispatcher" when it goes away.
class ScopedLogCapture {
public:
    ScopedLogCapture() : m_queue(std::make_unique<Log::LogDispatcherQueue>()) {
        m_sink = new RecordingDispatcher;
        m_queue->attach(m_sink);  // the queue owns it
        Log::setDispatcher(m_queue.get());
    }
    ~ScopedLogCapture() { Log::setDispatcher(nullptr); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    Log::LogDispatcherQueue& queue() { return *m_queue; }
    const RecordingDispatcher& sink() const { return *m_sink; }

private:
    std::unique_ptr<Log::LogDispatcherQueue> m_queue;
    RecordingDispatcher* m_sink;
};
