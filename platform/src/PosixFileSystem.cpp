/*
 * Wraps the POSIX calls for file attributes, folders, volumes and folder listings. Failed calls
 * are turned into the platform's last error, while the caller sees false or an empty string. The
 * attribute getters share one conversion from struct stat and differ in whether they follow a
 * symbolic link; the folder listing uses both to describe its entries. A listing holds an open
 * directory stream from construction until its end is reached or the object is destroyed.
 */
#include "platform/PosixFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

namespace {

// The result is unsigned, so times before 1970 become 0. 1 s and 500000999 ns give 1500000; the
// rest below a microsecond is cut off.
uint64_t toMicroseconds(const struct timespec& ts) {
    if (ts.tv_sec < 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Leaves isSymlink alone, so a caller that knows about links sets it afterwards.
void fill(const struct stat& st, FileAttributes& attributes) {
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    attributes.lastWriteTime = toMicroseconds(st.st_mtim);
    attributes.lastAccessTime = toMicroseconds(st.st_atim);
    // st_ctim is the inode's last change, so a chmod moves this value too.
    attributes.creationTime = toMicroseconds(st.st_ctim);
}

// Unset and empty variables both give /tmp. Trailing slashes go so that callers can append
// "/name": "/run/x//" becomes "/run/x", while a lone "/" stays.
std::string envFolder(const char* name) {
    const char* value = std::getenv(name);
    std::string folder = (value && *value) ? value : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

// Follows links, so a dangling link fails here. On failure the caller's attributes stay as they
// were.
bool getFileAttributes(const std::string& path, FileAttributes& attributes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    attributes = {};
    fill(st, attributes);
    return true;
}

bool getLinkAttributes(const std::string& path, FileAttributes& attributes) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    attributes = {};
    fill(st, attributes);
    attributes.isSymlink = S_ISLNK(st.st_mode);
    return true;
}

// The umask narrows 0777. The parent must exist, and a name already taken is a failure.
bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    return true;
}

bool removeDirectory(const std::string& path) {
    if (::rmdir(path.c_str()) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    return true;
}

// With a volume mounted on /mnt/usb, the missing /mnt/usb/new/a.txt is shortened to /mnt/usb/new
// and then /mnt/usb, which resolves. The climb then stops there, because /mnt has another device
// number.
std::string volumePathOf(const std::string& path) {
    // A path that does not exist yet (a file about to be saved) lies on the
    // volume of its nearest existing folder.
    std::string existing = path.empty() ? "." : path;
    char* resolved = nullptr;
    for (;;) {
        resolved = ::realpath(existing.c_str(), nullptr);
        // Only a missing name is worth shortening. Any other error ends the search with errno
        // intact for the report below.
        if (resolved || errno != ENOENT) break;
        while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
        const auto slash = existing.rfind('/');
        if (slash == std::string::npos) {
            // A bare relative name falls back to the current folder; if that is missing too,
            // stopping here prevents an endless loop.
            if (existing == ".") break;
            existing = ".";
        } else {
            existing = slash == 0 ? "/" : existing.substr(0, slash);
        }
    }
    if (!resolved) {
        setLastErrorFromErrno(errno, path.c_str());
        return {};
    }
    std::string current(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(current.c_str(), &st) != 0) {
        setLastErrorFromErrno(errno, current.c_str());
        return {};
    }
    const dev_t device = st.st_dev;
    // For a file directly under the root this leaves an empty string, which the next line turns
    // into "/".
    if (!S_ISDIR(st.st_mode)) current = current.substr(0, current.rfind('/'));
    if (current.empty()) current = "/";
    // Climb while the parent lies on the same device; the last folder on it
    // is the mount point.
    while (current != "/") {
        // realpath removed links and "..", so cutting the last component gives the true parent.
        const auto slash = current.rfind('/');
        const std::string parent = slash == 0 ? "/" : current.substr(0, slash);
        struct stat pst {};
        if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != device) break;
        current = parent;
    }
    return current;
}

bool freeBytesOf(const std::string& path, uint64_t& bytes) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize. Both
    // are widened first so the product is formed in 64 bits.
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

std::string tempFolder() { return envFolder("TMPDIR"); }

std::string runtimeFolder() { return envFolder("XDG_RUNTIME_DIR"); }

// dir is null after a failed open and after the last entry. Once constructed, folder ends in '/',
// ready for an entry name.
struct DirectoryListing::State {
    DIR* dir = nullptr;
    std::string folder;
};

DirectoryListing::DirectoryListing(const std::string& folder) : m_state(std::make_unique<State>()) {
    m_state->folder = folder.empty() ? "." : folder;
    m_state->dir = ::opendir(m_state->folder.c_str());
    if (!m_state->dir) setLastErrorFromErrno(errno, m_state->folder.c_str());
    if (m_state->folder.back() != '/') m_state->folder += '/';
}

DirectoryListing::~DirectoryListing() {
    if (m_state->dir) ::closedir(m_state->dir);
}

// Entries come as readdir gives them, "." and ".." included. A link gets its target's attributes
// with isSymlink set; a dangling one keeps its own. An entry that vanished before lstat is still
// returned, with blank attributes.
bool DirectoryListing::next(std::string& name, FileAttributes& attributes) {
    if (!m_state->dir) return false;
    // readdir returns null both at the end and on an error; only a changed errno tells them apart.
    errno = 0;
    const struct dirent* entry = ::readdir(m_state->dir);
    if (!entry) {
        if (errno != 0) setLastErrorFromErrno(errno);
        ::closedir(m_state->dir);
        // Makes later calls return false and keeps the destructor from closing the stream twice.
        m_state->dir = nullptr;
        return false;
    }
    name = entry->d_name;
    attributes = {};
    const std::string full = m_state->folder + name;
    if (getLinkAttributes(full, attributes) && attributes.isSymlink) {
        FileAttributes target;
        if (getFileAttributes(full, target)) {
            target.isSymlink = true;
            attributes = target;
        }
    }
    return true;
}

}  // namespace Platform
