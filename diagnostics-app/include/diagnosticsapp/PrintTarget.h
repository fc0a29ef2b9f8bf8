#pragma once
// The file a print job writes, kept so that a job that does not finish loses
// nothing there: a regular file already under that name is moved aside (a
// hidden name in its folder) while the job runs, removed once the job has
// finished and put back otherwise; what an unfinished job made under the
// name is removed. A link, or a file with other names, is left in place.
#include <string>

class PrintTarget {
public:
    PrintTarget() = default;
    // A target still open ends as not printed.
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    // Before the job writes to `path` (absolute).
    void open(const std::string& path);
    // After the job; `printed` whether it finished. A file set aside that
    // cannot be put back stays under asideName().
    void close(bool printed);

    const std::string& path() const { return m_path; }
    // Whether the last close put the file set aside back under its name.
    bool wasPutBack() const { return m_putBack; }
    // The hidden name of the file set aside; empty when none is.
    const std::string& asideName() const { return m_aside; }

private:
    std::string m_path;
    std::string m_aside;
    bool m_wasThere = false;
    bool m_open = false;
    bool m_putBack = false;
};
