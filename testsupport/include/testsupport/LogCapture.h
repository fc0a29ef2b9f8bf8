#pragma once
// Test helpers for log output, usable from any thread:
// - LogRecorder: a sink that records the level, text and formatted line of every
//   entry handed to it (attach it to a queue, or replay a queue into it).
// - LogCapture: a recorder that installs itself as the global log dispatcher
//   for its lifetime; the previous dispatcher comes back when it goes away.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogDispatcher.h"

class LogRecorder : public Log::LogDispatcher {
public:
    struct Line {
        LogLevel level;
        std::string text;
        std::string formatted;  // the whole log line, as a file sink writes it
    };

    std::vector<Line> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Line& line : lines()) result.push_back(line.text);
        return result;
    }
    std::vector<LogLevel> levels() const {
        std::vector<LogLevel> result;
        for (const Line& line : lines()) result.push_back(line.level);
        return result;
    }
    bool contains(const std::string& part) const { return countIf(part, [](LogLevel) { return true; }) > 0; }
    bool contains(LogLevel level, const std::string& part) const { return count(level, part) > 0; }
    bool containsAtOrAbove(LogLevel level, const std::string& part) const {
        return countIf(part, [level](LogLevel l) { return l >= level; }) > 0;
    }
    size_t count(LogLevel level, const std::string& part) const {
        return countIf(part, [level](LogLevel l) { return l == level; });
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

protected:
    void write(const LogEntry& entry) override {
        Line line{entry.getLevel(), entry.getText(), entry.format()};
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

private:
    template <class LevelTest>
    size_t countIf(const std::string& part, LevelTest levelMatches) const {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const Line& line : m_lines)
            if (levelMatches(line.level) && line.text.find(part) != std::string::npos) ++n;
        return n;
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

class LogCapture : public LogRecorder {
public:
    LogCapture() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogCapture() override { Log::setDispatcher(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

private:
    Log::LogDispatcher* m_previous;
};
