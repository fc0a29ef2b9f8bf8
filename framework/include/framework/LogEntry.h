#pragma once
// One log message: source file, line, level, time stamp and text. The entry hands
// itself to the global dispatcher when it is destroyed at the end of the statement:
//
//     KX_LOG(Log::llWarning) << "open failed: " << code;
//
// Any thread may log. Entries made while no dispatcher is installed, or below its
// minimum level, are dropped.
#include <cstdint>
#include <sstream>
#include <string>

#include "framework/ResultCode.h"

using LogLevel = int32_t;

namespace Log {
inline constexpr LogLevel llDebug = 0;
inline constexpr LogLevel llVerbose = 1;
inline constexpr LogLevel llInfo = 2;
inline constexpr LogLevel llNotice = 3;  // prints as "info" too
inline constexpr LogLevel llWarning = 4;
inline constexpr LogLevel llError = 5;
}  // namespace Log

class LogEntry {
public:
    LogEntry(std::string sourceFile, int32_t line, LogLevel level);
    LogEntry(const LogEntry& other);
    LogEntry& operator=(const LogEntry&) = delete;
    ~LogEntry();

    // An entry rebuilt from its recorded parts (the log history keeps only those).
    // It counts as dispatched: destroying it hands it to no dispatcher.
    static LogEntry restore(std::string sourceFile, int32_t line, LogLevel level, uint64_t time,
                            const std::string& text);

    template <class T>
    LogEntry& operator<<(const T& value) {
        m_text << value;
        return *this;
    }

    LogLevel getLevel() const { return m_level; }
    const std::string& getSourceFile() const { return m_sourceFile; }
    int32_t getLine() const { return m_line; }
    uint64_t getTime() const { return m_time; }  // microseconds since 1970 UTC
    std::string getText() const { return m_text.str(); }

    // "[hh:mm:ss.mmm] (level) file:line: text", without a line end.
    std::string format() const;

    void printToStdout() const;
    void printToStderr() const;

private:
    LogEntry(std::string sourceFile, int32_t line, LogLevel level, uint64_t time, const std::string& text);

    std::string m_sourceFile;
    int32_t m_line;
    LogLevel m_level;
    uint64_t m_time;
    std::ostringstream m_text;
    bool m_dispatched = false;
};

namespace Log {
// True when an entry of `level` would reach a dispatcher: one is installed and
// its minimum level lets the entry through.
bool wants(LogLevel level);
}  // namespace Log

// Source file names are made relative to the project root by the build. An
// entry nobody would take is not built, and the values streamed into it are
// then not evaluated.
#define KX_LOG(level)                                                                       \
    for (bool kxLogWanted_ = ::Log::wants(level); kxLogWanted_; kxLogWanted_ = false) \
    ::LogEntry(__FILE__, __LINE__, (level))
