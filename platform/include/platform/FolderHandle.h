#pragma once
// An open folder of the caller's own. Names inside it are resolved through its
// descriptor, so once it is open no link planted on its path, and no folder
// swapped in under its name, can send a file elsewhere. Failing calls set the
// platform last error (Windows numbers).
#include <string>

namespace Platform {

class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder `path`, with `create` making it first when missing (as
    // the umask allows). A link at its last component is never followed and a
    // folder owned by another user is refused (AccessDenied), as is anything
    // that is no folder; the components before it are the caller's choice.
    // A missing folder (moved or deleted) is PathNotFound.
    bool open(const std::string& path, bool create);
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::string& path() const { return m_path; }

    // True when anything, a link included, has the name `name` inside.
    bool contains(const std::string& name) const;
    // Creates the new file `name` inside (never through a link; AlreadyExists
    // when the name is taken) with a share lock as createNewFile takes it.
    // The descriptor, or -1.
    int createNewFile(const std::string& name, bool exclusive) const;
    // Renames the file `from` (a path) to `name` inside, never replacing
    // anything; fails across file systems.
    bool moveInto(const std::string& from, const std::string& name) const;
    // Deletes the file `name` inside (a link itself, never its target).
    bool deleteFile(const std::string& name) const;

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace Platform
