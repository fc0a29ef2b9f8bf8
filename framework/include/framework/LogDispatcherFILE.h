#pragma once
// The debug-log file sink: opens (truncating or creating) the file at
// construction and writes each entry as one line ending in LF, flushed at once,
// so the file is complete up to the last entry even after a crash. When the file
// cannot be opened the sink silently writes nothing; write errors are ignored.
// Writes come from the queue under the global log lock.
#include <cstdio>
#include <string>

#include "framework/LogDispatcher.h"

namespace Log {

class LogDispatcherFILE : public LogDispatcher {
public:
    explicit LogDispatcherFILE(const std::string& path);  // UTF-8 path
    ~LogDispatcherFILE() override;

    const std::string& getPath() const { return m_path; }
    bool isOpen() const { return m_file != nullptr; }

protected:
    void write(const LogEntry& entry) override;

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
};

}  // namespace Log
