#pragma once
// Global state of the log: the one global dispatcher and the global log lock.
#include <ostream>

#include "framework/LogEntry.h"

class CriticalSection;

namespace Log {

class LogDispatcher;

// Prints "setDispatcher" on standard output, then makes `dispatcher` (or none) the
// global one. The previous dispatcher is neither locked nor deleted: whoever
// installs a dispatcher owns it. Call only while no other thread logs (start-up
// and shutdown of the controller); entries read the pointer without a lock.
void setDispatcher(LogDispatcher* dispatcher);
LogDispatcher* getDispatcher();

// Hands the entry to the global dispatcher; dropped when none is set.
void dispatchEntry(const LogEntry& entry);

// "debug", "verbose", "info" (2 and 3), "warning", "error", else "<unknown>".
void writeLevelName(std::ostream& out, LogLevel level);
const char* getLevelName(LogLevel level);

// The line plus LF on standard error, the nearest thing to a debugger's output
// channel on Linux. Takes no lock.
void writeToDebugger(const LogEntry& entry);

// The global log lock. It is constructed before main runs (a static initialiser
// asks for it) and lives until the process exits, so any thread may log at any
// time, also from static constructors and destructors.
CriticalSection& getLogLock();

}  // namespace Log
