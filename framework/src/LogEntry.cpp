/*
 * Gathers one log message as streamed text and hands it to the log when the entry is destroyed. A
 * fresh entry takes the current time and dispatches from its destructor; a restored one gets its
 * time and text from the caller and starts out marked as dispatched, so its destructor does
 * nothing. Both print methods write the line that format() builds.
 */
#include "framework/LogEntry.h"

#include <cstdio>
#include <utility>

#include "framework/Log.h"
#include "framework/TimeUtils.h"

LogEntry::LogEntry(std::string sourceFile, int32_t line, LogLevel level)
    : m_sourceFile(std::move(sourceFile)), m_line(line), m_level(level), m_time(Utils::nowMicroseconds()) {}

LogEntry::LogEntry(std::string sourceFile, int32_t line, LogLevel level, uint64_t time, const std::string& text)
    : m_sourceFile(std::move(sourceFile)),
      m_line(line),
      m_level(level),
      m_time(time),
      m_text(text),
      m_dispatched(true) {
    // A string stream built from text starts writing at position 0, so without the seek new text
    // would overwrite the old.
    m_text.seekp(0, std::ios_base::end);
}

LogEntry LogEntry::restore(std::string sourceFile, int32_t line, LogLevel level, uint64_t time,
                           const std::string& text) {
    return LogEntry(std::move(sourceFile), line, level, time, text);
}

// Takes over the dispatched flag too, so a copy of an entry not yet dispatched dispatches on its
// own.
LogEntry::LogEntry(const LogEntry& other)
    : m_sourceFile(other.m_sourceFile),
      m_line(other.m_line),
      m_level(other.m_level),
      m_time(other.m_time),
      m_text(other.m_text.str()),
      m_dispatched(other.m_dispatched) {
    m_text.seekp(0, std::ios_base::end);  // further streaming appends
}

LogEntry::~LogEntry() {
    if (m_dispatched) return;
    // Set first: the copies a sink keeps never dispatch again.
    m_dispatched = true;
    Log::dispatchEntry(*this);
}

std::string LogEntry::format() const {
    std::string line;
    line.reserve(40 + m_sourceFile.size());
    line += '[';
    line += Utils::formatLocalTime(m_time, false, true);
    line += "] (";
    line += Log::getLevelName(m_level);
    line += ") ";
    line += m_sourceFile;
    line += ':';
    line += std::to_string(m_line);
    line += ": ";
    line += m_text.str();
    return line;
}

void LogEntry::printToStdout() const {
    const std::string line = format() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void LogEntry::printToStderr() const {
    const std::string line = format() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
