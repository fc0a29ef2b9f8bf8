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

    // Opens the folder `path`, with `create` making its last name first when
    // missing (as the umask allows). "." and ".." are taken from the text
    // before anything is looked up ("a/b/.." is "a", "a/." is "a"). The path is
    // then walked one name at a time: a link on the way is followed unless it
    // stands in a folder every user may write to (sticky, writable by others)
    // and belongs neither to the caller nor to that folder's owner, whatever
    // the system's own rule for such links (othersLink). Nor does the walk pass
    // from a folder or link of a user other than root or the caller into a
    // folder or link of a different user, a folder of the caller's own reached
    // without a link apart; a link counts as leading to the folder it resolves
    // to (othersWay). A link at the last name is never
    // followed, and a folder owned by another user is refused (unless the
    // caller is root and every folder above it is that user's or root's
    // alone, writable by no one else: that user's own place), as is anything
    // that is no folder (all AccessDenied, with refusal() telling which).
    // A missing folder, or one on the way (moved or deleted), is PathNotFound.
    bool open(const std::string& path, bool create);
    bool isOpen() const { return m_fd >= 0; }

    // What made the last open fail with AccessDenied, and the path (as
    // walked) of the name that stood in the way; none after other failures.
    enum class Refusal { none, link, othersLink, othersWay, othersFolder, notFolder };
    Refusal refusal() const { return m_refusal; }
    const std::string& refusedAt() const { return m_refusedAt; }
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
    Refusal m_refusal = Refusal::none;
    std::string m_refusedAt;
};

// Makes the folders of `path` that are missing, walking it as
// FolderHandle::open walks the way to its last name, by the same rules, at
// the end too (a folder it makes itself is the caller's), and "." and ".."
// are taken from the text. True when every folder is there; else the last
// error is set (AccessDenied for a refused step).
bool makeFolders(const std::string& path);

}  // namespace Platform
