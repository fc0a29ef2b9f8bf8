#pragma once
// The file a print job writes, kept so that a job that does not finish loses
// nothing there: a regular file already under that name is moved aside (a
// hidden name in its folder) while the job runs, removed once the job has
// finished and put back otherwise; what an unfinished job made under the
// name is removed. Through a link, the file it leads to is the one kept so
// (the link stays); a file with other names is moved aside the same way, so
// the job writes a new file and the other names keep theirs.
#include <string>

class PrintTarget {
public:
    PrintTarget() = default;
    // A target still open ends as not printed.
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    // Before the job writes to `path` (absolute). False when a file there
    // could not be moved aside (the platform last error says why): the job
    // must not run, and the target is closed with the name as it was.
    bool open(const std::string& path);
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
    // The file the job writes: `m_path`, or where its link leads; empty for
    // a link that leads nowhere yet (found again after the job).
    std::string m_file;
    std::string m_aside;
    bool m_wasThere = false;
    bool m_open = false;
    bool m_putBack = false;
};
