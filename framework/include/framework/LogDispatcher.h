#pragma once
// A log sink. dispatch() passes entries at or above the minimum level (0 by
// default, so every entry) to write(), which outputs one entry.
#include "framework/LogEntry.h"

namespace Log {

class LogDispatcher {
public:
    LogDispatcher() = default;
    LogDispatcher(const LogDispatcher&) = delete;
    LogDispatcher& operator=(const LogDispatcher&) = delete;
    virtual ~LogDispatcher() = default;

    virtual void dispatch(const LogEntry& entry);

    LogLevel getMinimumLevel() const { return m_minimumLevel; }
    void setMinimumLevel(LogLevel level) { m_minimumLevel = level; }

protected:
    // Called by dispatch; the queue calls it under the global log lock.
    virtual void write(const LogEntry& entry) = 0;

private:
    LogLevel m_minimumLevel = 0;
};

}  // namespace Log
