#include "framework/LogDispatcherFILE.h"

namespace Log {

LogDispatcherFILE::LogDispatcherFILE(const std::string& path) : m_path(path) {
    // Paths are native UTF-8 byte strings; "w" truncates or creates, "e" keeps the
    // descriptor out of child processes.
    m_file = std::fopen(path.c_str(), "we");
}

LogDispatcherFILE::~LogDispatcherFILE() {
    if (m_file != nullptr) std::fclose(m_file);
}

void LogDispatcherFILE::write(const LogEntry& entry) {
    if (m_file == nullptr) return;
    const std::string line = entry.format() + "\n";
    // One fwrite per line, flushed at once; errors are ignored by design.
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}

}  // namespace Log
