/*
 * Hands an entry to write only at or above the minimum level.
 */
#include "framework/LogDispatcher.h"

namespace Log {

void LogDispatcher::dispatch(const LogEntry& entry) {
    if (entry.getLevel() >= m_minimumLevel) write(entry);
}

}  // namespace Log
