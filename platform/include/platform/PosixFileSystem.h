#pragma once
// Thin folder and attribute calls over stat/lstat, opendir/readdir, mkdir,
// rmdir. Failing calls set the platform last error (Windows numbers).
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

struct FileAttributes {
    bool isDirectory = false;
    bool isSymlink = false;       // the path itself is a symbolic link
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;   // microseconds since 1970-01-01 UTC
    uint64_t lastAccessTime = 0;
    uint64_t creationTime = 0;    // the status-change time: Linux keeps no creation time here
};

// stat() of the path (links followed).
bool getFileAttributes(const std::string& path, FileAttributes& attributes);
// lstat(): a symbolic link reports itself.
bool getLinkAttributes(const std::string& path, FileAttributes& attributes);

bool makeDirectory(const std::string& path);
bool removeDirectory(const std::string& path);

// The mount point holding `path` (or, when it does not exist, its nearest
// existing folder): walks up while the device stays the same. No trailing
// "/" except for the root. Empty (last error set) on failure.
std::string volumePathOf(const std::string& path);

// Bytes an unprivileged caller may still write on the volume holding `path`
// (statvfs: f_bavail * f_frsize). False (last error set) when it cannot be read.
bool freeBytesOf(const std::string& path, uint64_t& bytes);

// $TMPDIR, else /tmp, without a trailing separator.
std::string tempFolder();

// $XDG_RUNTIME_DIR, else /tmp, without a trailing separator.
std::string runtimeFolder();

// One folder listing in the system's order, "." and ".." included.
class DirectoryListing {
public:
    // An unopenable folder gives an empty listing (last error set).
    explicit DirectoryListing(const std::string& folder);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Next entry name; false when the listing is over. A symbolic link reports
    // isSymlink with the attributes of its target (a dangling link counts as a
    // file), so callers that must not follow links can tell.
    bool next(std::string& name, FileAttributes& attributes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace Platform
