/*
 * Forwards entries to the attached dispatchers and records them, so that a dispatcher can catch up
 * later. The log lock guards both the history and the attached set, which owns its members until
 * they are detached.
 */
#include "framework/LogDispatcherQueue.h"

#include <mutex>

#include "framework/CriticalSection.h"
#include "framework/Log.h"

namespace Log {

LogDispatcherQueue::~LogDispatcherQueue() {
    std::lock_guard<CriticalSection> guard(getLogLock());
    for (LogDispatcher* dispatcher : m_attached) delete dispatcher;
    m_attached.clear();
}

void LogDispatcherQueue::attach(LogDispatcher* dispatcher) {
    if (dispatcher == nullptr) return;
    std::lock_guard<CriticalSection> guard(getLogLock());
    m_attached.insert(dispatcher);
}

// Returns the history size as the position for resume and hands ownership back to the caller. If
// it returns 5 and two entries follow, resume from 5 delivers records 5 and 6.
size_t LogDispatcherQueue::detach(LogDispatcher* dispatcher) {
    std::lock_guard<CriticalSection> guard(getLogLock());
    m_attached.erase(dispatcher);
    return m_history.size();
}

void LogDispatcherQueue::resume(LogDispatcher* dispatcher, size_t from) {
    if (dispatcher == nullptr) return;
    std::lock_guard<CriticalSection> guard(getLogLock());
    for (size_t i = from; i < m_history.size(); ++i) {
        const Record& r = m_history[i];
        dispatcher->dispatch(LogEntry::restore(r.sourceFile, r.line, r.level, r.time, r.text));
    }
    // Attached under the same lock as the catch-up, so no entry is missed or delivered twice in
    // between.
    m_attached.insert(dispatcher);
}

void LogDispatcherQueue::replay(LogDispatcher* dispatcher) {
    if (dispatcher == nullptr) return;
    std::lock_guard<CriticalSection> guard(getLogLock());
    for (const Record& r : m_history)
        dispatcher->dispatch(LogEntry::restore(r.sourceFile, r.line, r.level, r.time, r.text));
}

void LogDispatcherQueue::write(const LogEntry& entry) {
    std::lock_guard<CriticalSection> guard(getLogLock());
    m_history.push_back(
        Record{entry.getSourceFile(), entry.getText(), entry.getTime(), entry.getLine(), entry.getLevel()});
    for (LogDispatcher* dispatcher : m_attached) dispatcher->dispatch(entry);
}

}  // namespace Log
