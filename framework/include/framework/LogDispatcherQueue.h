#pragma once
// The global dispatcher while a program runs: keeps a copy of every entry of the
// run (no cap) and fans each entry out to the attached sinks. A sink attached
// late is first given the history with replay(), so its output starts with the
// first line of the run:
//
//     auto* file = new Log::LogDispatcherFILE(path);
//     queue->replay(file);
//     queue->attach(file);   // the queue owns it now
//
// All operations take the global log lock (Log::getLogLock) and may be called from
// any thread; sinks are written one whole entry at a time under that lock.
#include <deque>
#include <set>
#include <string>

#include "framework/LogDispatcher.h"

namespace Log {

class LogDispatcherQueue : public LogDispatcher {
public:
    LogDispatcherQueue() = default;
    // Deletes every sink still attached, then the history.
    ~LogDispatcherQueue() override;

    // Takes ownership of `dispatcher` (attaching it twice keeps it once).
    void attach(LogDispatcher* dispatcher);
    // Gives ownership back to the caller when it was attached; the number of
    // entries of the run up to then (where resume() goes on from).
    size_t detach(LogDispatcher* dispatcher);
    // Dispatches the entries from the `from`-th on to `dispatcher` and
    // attaches it, under one hold of the lock: a sink detached and resumed
    // misses no entry and gets none twice.
    void resume(LogDispatcher* dispatcher, size_t from);
    // Dispatches every history entry, oldest first, to `dispatcher` (not taken over;
    // it need not be attached).
    void replay(LogDispatcher* dispatcher);

protected:
    void write(const LogEntry& entry) override;

private:
    // The parts of an entry, without its text stream: a run keeps every entry, so
    // each should cost little more than its text.
    struct Record {
        std::string sourceFile;
        std::string text;
        uint64_t time;
        int32_t line;
        LogLevel level;
    };
    std::deque<Record> m_history;
    std::set<LogDispatcher*> m_attached;
};

}  // namespace Log
