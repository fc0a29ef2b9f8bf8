/*
 * Installs itself as the log's dispatcher on construction and puts the previous one back on
 * destruction. Entries are stored and not passed on, so the previous dispatcher sees none of them
 * meanwhile. Captures that overlap must end in reverse order, or a dispatcher that is already gone
 * would be reinstalled.
 */
#pragma once
// Collects every log entry made while it exists.
#include <string>
#include <vector>

#include "framework/Log.h"
#include "framework/LogDispatcher.h"
#include "framework/LogEntry.h"

namespace DevicesTest {

class LogCapture : public Log::LogDispatcher {
public:
    LogCapture() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogCapture() override { Log::setDispatcher(m_previous); }

    struct Line {
        LogLevel level;
        std::string text;
    };
    // The reference shows later entries too and is valid only as long as the capture; texts()
    // returns a copy.
    const std::vector<Line>& lines() const { return m_lines; }
    std::vector<std::string> texts() const {
        std::vector<std::string> texts;
        for (const Line& line : m_lines) texts.push_back(line.text);
        return texts;
    }
    bool contains(LogLevel level, const std::string& part) const {
        for (const Line& line : m_lines)
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }
    // Relies on LogLevel values growing with severity; contains() wants the exact level.
    bool containsAtOrAbove(LogLevel level, const std::string& part) const {
        for (const Line& line : m_lines)
            if (line.level >= level && line.text.find(part) != std::string::npos) return true;
        return false;
    }

protected:
    void write(const LogEntry& entry) override { m_lines.push_back({entry.getLevel(), entry.getText()}); }

private:
    Log::LogDispatcher* m_previous;
    std::vector<Line> m_lines;
};

}  // namespace DevicesTest
