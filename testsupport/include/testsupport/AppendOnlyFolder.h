#pragma once
// A folder in which files can be made but never renamed or removed (chattr
// +a, root on ext2/3/4 and the like), for failures to rename. ok() is false
// where the attribute cannot be set; tests then skip. The attribute is taken
// away at the end, so the folder's owner can remove it.
#include <string>

#include "testsupport/ShellCommand.h"

class AppendOnlyFolder {
public:
    explicit AppendOnlyFolder(std::string path) : m_path(std::move(path)) {
        m_ok = ShellCommand::run("mkdir -p " + ShellCommand::quote(m_path) + " && chattr +a " +
                                 ShellCommand::quote(m_path) + " 2>/dev/null").exitCode == 0;
    }
    ~AppendOnlyFolder() {
        if (m_ok) ShellCommand::run("chattr -a " + ShellCommand::quote(m_path));
    }
    AppendOnlyFolder(const AppendOnlyFolder&) = delete;
    AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

    bool ok() const { return m_ok; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    bool m_ok = false;
};
