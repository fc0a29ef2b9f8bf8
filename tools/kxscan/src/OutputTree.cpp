/*
 * Keeps the output folder and the folders under it as records linked by index, plus a chain of
 * open descriptors from the output folder down to the current one. folderFor moves the chain to
 * the folder of a path, keeping the start it shares with the last path and opening or making the
 * rest relative to the descriptor above. The name methods then work on the end of the chain, so
 * they answer for the folder folderFor chose last. They need an open tree: a constructor that
 * fails leaves the chain empty.
 */
#include "OutputTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "OutputNames.h"
#include "framework/FileSystem.h"

namespace KxScan {

namespace {

// A descriptor closed when its last holder lets go.
std::shared_ptr<const int> shared(int fd) {
    return std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
}

}  // namespace

OutputTree::OutputTree(int rootFd, std::string root) : m_root(std::move(root)) {
    const int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    const long nameMax = ::fpathconf(fd, _PC_NAME_MAX);
    // A file system that reports no limit (-1) or one of 30 bytes or less leaves the default of
    // 255, so taking kAddedNameBytes or 6 off m_nameMax cannot wrap below zero.
    if (nameMax > long(kAddedNameBytes) + 16) m_nameMax = size_t(nameMax);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_blksize > 0) m_blockBytes = uint64_t(st.st_blksize);
    // The root is its own parent at index 0, where the walk up in folderFor ends.
    m_folders.push_back({0, {}, {}, {}});
    m_open.push_back({0, shared(fd)});
}

OutputTree::~OutputTree() { closeFrom(0); }

void OutputTree::closeFrom(size_t depth) {
    // Drops only the chain's hold: a descriptor someone got through current() stays open until
    // that holder lets go.
    if (depth < m_open.size()) m_open.resize(depth);
}

bool OutputTree::openKnown(size_t folder) {
    const int fd = ::openat(*m_open.back().fd, m_folders[folder].name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    m_open.push_back({folder, shared(fd)});
    return true;
}

bool OutputTree::openNew(const std::string& component, uint64_t allowance) {
    if (allowance < m_blockBytes) {
        // EDQUOT makes folderFor flatten the rest of the path instead of failing; an EDQUOT from
        // mkdirat itself has the same effect.
        errno = EDQUOT;
        return false;
    }
    const int parentFd = *m_open.back().fd;
    // Room for the "~N" of a taken name.
    const std::string wanted = Files::fitFileName(Files::cleanNameComponent(component), m_nameMax - 6);
    for (unsigned n = 0; n < 100000; ++n) {
        const std::string name = n == 0 ? wanted : numberedName(wanted, n, m_nameMax);
        const bool made = ::mkdirat(parentFd, name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) return false;
        const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (made) {
                // What the folder takes on disk; a file system that reports
                // none for folders still spends a block on it somewhere.
                struct stat st {};
                const uint64_t blocks = ::fstat(fd, &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
                m_folderBytes += std::max(blocks, m_blockBytes);
            }
            const size_t parent = m_open.back().folder;
            // Keyed by the medium's component and not by the name on disk, so a later path finds
            // this folder even if its name was cleaned or numbered. The size is read before the
            // push and is thus the new folder's index.
            m_folders[parent].children.emplace(component, m_folders.size());
            m_folders.push_back({parent, name, {}, {}});
            m_open.push_back({m_folders.size() - 1, shared(fd)});
            return true;
        }
        // Taken by a file or a symbolic link: another name, never through it.
        if (errno != ENOTDIR && errno != ELOOP) return false;
    }
    errno = EEXIST;
    return false;
}

int OutputTree::folderFor(const std::string& relative, uint64_t allowance, std::string& shown,
                          std::string& flattened) {
    flattened.clear();
    if (m_open.empty()) {
        errno = EBADF;
        return -1;
    }
    const uint64_t before = m_folderBytes;
    size_t depth = 0;  // of the current folder in the open chain
    bool flat = false;
    for (size_t start = 0; start < relative.size();) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        const std::string component = relative.substr(start, slash - start);
        start = slash + 1;
        if (!flat) {
            const Folder& parent = m_folders[m_open[depth].folder];
            const auto known = parent.children.find(component);
            if (known != parent.children.end()) {
                // Folders already open are kept: going from a/b/c/ to a/d/ leaves a open, closes b
                // and c and opens d.
                if (depth + 1 >= m_open.size() || m_open[depth + 1].folder != known->second) {
                    const size_t child = known->second;
                    closeFrom(depth + 1);
                    if (!openKnown(child)) return -1;
                }
                ++depth;
                continue;
            }
            if (depth < kMaxDepth) {
                closeFrom(depth + 1);
                // The allowance is for the whole path, so what this call has already spent on
                // folders is taken off.
                const uint64_t spent = m_folderBytes - before;
                if (openNew(component, allowance > spent ? allowance - spent : 0)) {
                    ++depth;
                    continue;
                }
                if (errno != EDQUOT) return -1;
            }
            // Once one component is flattened the rest follow, since they have no folder to lie
            // in: c/d/ becomes "c_d_".
            flat = true;
        }
        flattened += Files::cleanNameComponent(component) + "_";
    }
    // Cuts off what an earlier, deeper path left open, so that the end of the chain is the current
    // folder.
    closeFrom(depth + 1);
    std::vector<const std::string*> names;
    for (size_t folder = m_open[depth].folder; folder != 0; folder = m_folders[folder].parent)
        names.push_back(&m_folders[folder].name);
    shown = m_root;
    for (auto it = names.rbegin(); it != names.rend(); ++it) shown += "/" + **it;
    return *m_open[depth].fd;
}

bool OutputTree::isFree(const std::string& name) const {
    if (m_folders[m_open.back().folder].reserved.count(name)) return false;
    struct stat st {};
    for (const std::string& form : {name, temporaryName(name), Files::partialFileName(name)})
        if (::fstatat(*m_open.back().fd, form.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return true;
}

void OutputTree::reserve(const std::string& name) { m_folders[m_open.back().folder].reserved.insert(name); }

std::string OutputTree::reserveFree(const std::string& name, size_t limit) {
    std::string candidate = name;
    const auto& reserved = m_folders[m_open.back().folder].reserved;
    for (unsigned n = 1; reserved.count(candidate); ++n) candidate = numberedName(name, n, limit);
    reserve(candidate);
    return candidate;
}

std::unordered_set<uint32_t> OutputTree::numbersOnDisk(const std::string& prefix, size_t digits) const {
    std::unordered_set<uint32_t> numbers;
    // A fresh open of "." has its own read position, and closedir closes it without touching the
    // chain's descriptor.
    const int fd = ::openat(*m_open.back().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return numbers;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return numbers;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        size_t end = prefix.size();
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        const size_t count = end - prefix.size();
        // Nine digits at most keep the number within 32 bits. With six digits asked for,
        // File000012.jpg gives 12, while File12.jpg and File000012x.jpg are passed over.
        if (count < digits || count > 9 || (end < name.size() && name[end] != '.' && name[end] != '~')) continue;
        numbers.insert(uint32_t(std::stoul(name.substr(prefix.size(), count))));
    }
    ::closedir(folder);
    return numbers;
}

}  // namespace KxScan
