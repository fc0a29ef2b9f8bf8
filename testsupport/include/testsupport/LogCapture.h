#pragma once
// Test helper: installs itself as the global log dispatcher for its lifetime and
// records the level and text of every entry, from any thread. The previous
// dispatcher comes back when it goes away.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogDispatcher.h"

class LogCapture : public Log::LogDispatcher {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogCapture() override { Log::setDispatcher(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const Line& line : lines()) result.push_back(line.text);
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
        std::lock_guard lock(m_mutex);
        m_lines.push_back({entry.getLevel(), entry.getText()});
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

    Log::LogDispatcher* m_previous;
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};
