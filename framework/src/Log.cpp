/*
 * Holds the process-wide dispatcher pointer that log entries pass through, together with the
 * shared log lock and the level names. With no dispatcher set, wants answers false and
 * dispatchEntry drops the entry.
 */
#include "framework/Log.h"

#include <cstdio>

#include "framework/CriticalSection.h"
#include "framework/LogDispatcher.h"

namespace Log {

namespace {

LogDispatcher* g_dispatcher = nullptr;

// Builds the log lock during static initialisation, before main and before any
// worker thread can exist, so its construction never races.
[[maybe_unused]] const bool g_lockBuilt = (getLogLock(), true);

}  // namespace

CriticalSection& getLogLock() {
    static CriticalSection lock;
    return lock;
}

// Stores the bare pointer without taking ownership; the previous dispatcher is not deleted.
void setDispatcher(LogDispatcher* dispatcher) {
    g_dispatcher = dispatcher;
}

LogDispatcher* getDispatcher() { return g_dispatcher; }

bool wants(LogLevel level) {
    const LogDispatcher* dispatcher = g_dispatcher;
    return dispatcher != nullptr && level >= dispatcher->getMinimumLevel();
}

void dispatchEntry(const LogEntry& entry) {
    if (LogDispatcher* dispatcher = g_dispatcher) dispatcher->dispatch(entry);
}

const char* getLevelName(LogLevel level) {
    switch (level) {
        case llDebug: return "debug";
        case llVerbose: return "verbose";
        // Info and notice share one name, so written output cannot tell them apart.
        case llInfo:
        case llNotice: return "info";
        case llWarning: return "warning";
        case llError: return "error";
        default: return "<unknown>";
    }
}

void writeLevelName(std::ostream& out, LogLevel level) { out << getLevelName(level); }

// Goes straight to stderr, bypassing the dispatcher and its minimum level.
void writeToDebugger(const LogEntry& entry) {
    const std::string line = entry.format() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace Log
