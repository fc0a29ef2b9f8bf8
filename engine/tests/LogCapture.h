/*
 * Installs itself as the log dispatcher when built and puts the earlier one back when destroyed,
 * so nested captures must end in reverse order. Entries are stored here and not passed on to the
 * earlier dispatcher.
 */
#pragma once
// Collects every log entry made while it exists, from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "framework/CriticalSection.h"
#include "framework/Log.h"
#include "framework/LogDispatcher.h"

class LogCapture : public Log::LogDispatcher {
public:
    LogCapture() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogCapture() override { Log::setDispatcher(m_previous); }

    size_t count(LogLevel level, const std::string& part) const {
        std::lock_guard lock(m_lock);
        size_t n = 0;
        for (const auto& line : m_lines)
            if (line.first == level && line.second.find(part) != std::string::npos) ++n;
        return n;
    }

protected:
    void write(const LogEntry& entry) override {
        std::lock_guard lock(m_lock);
        m_lines.emplace_back(entry.getLevel(), entry.getText());
    }

private:
    Log::LogDispatcher* m_previous;
    // Mutable because the const count() must lock it too while write() may be adding lines.
    mutable CriticalSection m_lock;
    std::vector<std::pair<LogLevel, std::string>> m_lines;
};
