/*
 * Swaps itself in as the log dispatcher when constructed and puts the former one back when
 * destroyed. In between, entries arrive through write() and are kept in order for the queries.
 */
#pragma once
// Collects the text of every log entry made while it exists.
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogDispatcher.h"

class LogCapture : public Log::LogDispatcher {
public:
    // Nested captures must end in reverse order, since each restores the dispatcher it found.
    LogCapture() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogCapture() override { Log::setDispatcher(m_previous); }

    struct Line {
        LogLevel level;
        std::string text;
    };
    const std::vector<Line>& lines() const { return m_lines; }

    bool contains(const std::string& part) const {
        for (const auto& line : m_lines)
            if (line.text.find(part) != std::string::npos) return true;
        return false;
    }
    // An empty part matches any text, so this then asks for any entry at the level.
    bool contains(LogLevel level, const std::string& part) const {
        for (const auto& line : m_lines)
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() { m_lines.clear(); }

protected:
    void write(const LogEntry& entry) override {
        m_lines.push_back({entry.getLevel(), entry.getText()});
    }

private:
    Log::LogDispatcher* m_previous;
    std::vector<Line> m_lines;
};
