#pragma once
// Renaming and naming files without ever replacing another one.
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// Renames `from` to `to` within one file system. Fails, leaving both names as
// they were, when `to` exists (AlreadyExists), when the two lie on different
// file systems, or when the file system cannot rename without replacing; the
// platform last error says why. A plain rename would silently replace `to`.
bool renameNoReplace(const std::string& from, const std::string& to);

// Renames `from` to the first free one of `stem`, `stem`-2, `stem`-3, ...
// (`tries` names at most) within one file system, never replacing anything;
// the name taken goes to `to`. False when none was taken: the platform last
// error says why (AlreadyExists when every name tried was taken).
bool renameToFreeName(const std::string& from, const std::string& stem, int tries, std::string& to);

// As renameNoReplace, for two names in the folder open as `folderFd`, falling
// back to a link and an unlink where the file system lacks the flag, and
// where it has no links either (FAT, some FUSE file systems), to a rename
// once `to` is seen free, under a lock on the folder: a file another program
// makes under `to` in that instant is replaced. 0, or the errno (EEXIST when
// `to` is taken).
int renameNoReplaceAt(int folderFd, const std::string& from, const std::string& to);

// A new file without a name in the folder open as `folderFd`, open for
// writing, with the mode the umask gives: it vanishes when closed unless
// named. -1 with errno set, EOPNOTSUPP or EISDIR among others where the file
// system or the system cannot make one.
int createUnnamedFileAt(int folderFd);

// Gives the unnamed file open as `fd` the name `name` in the folder open as
// `folderFd`, never replacing anything. 0, or the errno (EEXIST when taken).
int nameUnnamedFileAt(int fd, int folderFd, const std::string& name);

// A new file that gets its name only when whole, so that no part of it ever
// carries that name, nor does a crash leave one: it is made without a name
// where the file system can (it vanishes unless named), otherwise under a
// temporary name. Naming never replaces anything (on a volume without links
// nor a rename that never replaces, see renameNoReplaceAt). Dropped unnamed,
// nothing is left behind. Calls return 0 or the errno.
class PendingFile {
public:
    PendingFile() = default;
    // Discards the file unless it was named.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the file, open for writing with the mode the umask gives, in the
    // folder open as `folderFd` (kept open by the caller while this lives).
    // Without unnamed files, the first free name of temporaryName(0),
    // temporaryName(1), ... (up to 100 tries) is made; a taken one is never
    // touched.
    int create(int folderFd, const std::function<std::string(unsigned)>& temporaryName);
    // The descriptor to write through while the file is pending; -1 once it
    // is closed.
    int descriptor() const { return m_fd; }
    bool isUnnamed() const { return m_unnamed; }
    // Gives the file the name `name` in its folder and closes it. `durable`
    // first puts its data on the medium, so that no power cut leaves the
    // name on missing data, and then the name. EEXIST when `name` is taken:
    // the file stays pending, for another name or discard(). Other failures
    // (a write error the close shows among them) leave nothing under `name`;
    // discard() then removes what is left.
    int place(const std::string& name, bool durable);
    // Puts what was written on the volume and reads it back as the volume
    // now holds it (opened afresh, the system's cached pages dropped), to
    // compare with the first `size` bytes of the file open as `sourceFd`:
    // `same` when the file holds exactly those bytes. For a volume whose
    // driver refused a step: its answers to the writes do not show what it
    // kept. 0, or the errno of the failed sync or read (`same` false then).
    int readBack(int sourceFd, uint64_t size, bool& same);
    // Closes a file not named and removes its temporary name.
    void discard();

private:
    int closeFile();

    int m_folderFd = -1;
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_created = false;
    std::string m_temporary;
};

}  // namespace Platform
