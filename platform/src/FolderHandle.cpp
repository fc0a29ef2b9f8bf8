#include "platform/FolderHandle.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace Platform {

FolderHandle::~FolderHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

// The names of `path`, "." dropped and ".." taking back the name before it
// (a ".." that has none stays when the path is relative and goes at "/").
std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    const bool absolute = !path.empty() && path[0] == '/';
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!absolute)
                names.push_back(name);
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The last error of a name that could not be reached at `shown`: a missing
// name is a missing path (a folder moved or deleted), not a missing file.
void setReachError(int error, const std::string& shown) {
    if (error == ENOENT)
        setLastError(Error::PathNotFound);
    else
        setLastErrorFromErrno(error, shown.c_str());
}

// Records why the folder is refused and at which walked path (AccessDenied).
void refuse(FolderHandle::Refusal& refusal, std::string& refusedAt, FolderHandle::Refusal why,
            const std::string& shown) {
    refusal = why;
    refusedAt = shown;
    setLastError(Error::AccessDenied);
}

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Walks names from folder to folder through descriptors, each step seeing
// what is there now, so nothing renamed meanwhile can redirect a later step.
// As careful tools run by root do, it never passes from a folder or link of a
// user other than root (or the caller) into one of a different user; a link
// is compared with the folder it leads to. Folders of the caller's own are the
// exception, when reached without a link.
class Walk {
public:
    // `create`: a missing name on the way is made a folder (as the umask allows).
    Walk(FolderHandle::Refusal& refusal, std::string& refusedAt, bool create = false)
        : m_refusal(refusal), m_refusedAt(refusedAt), m_create(create) {}

    // The folder (O_PATH) `path` leads to from the folder `from` (or
    // AT_FDCWD); `shown` is the walked path of `from`. None with the last
    // error set.
    Descriptor folder(int from, const std::string& path, std::string shown) {
        const bool absolute = !path.empty() && path[0] == '/';
        Descriptor current(::openat(from, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (current.get() < 0 || ::fstat(current.get(), &st) != 0) {
            setLastErrorFromErrno(errno, path.c_str());
            return Descriptor();
        }
        // A link's own way is judged as a path from the root would be; where
        // it ends is compared with the link.
        m_owner = from != AT_FDCWD && !absolute ? 0 : st.st_uid;
        if (absolute) shown = "/";
        for (const std::string& name : namesOf(path)) {
            shown = joined(shown, name);
            current = step(current.get(), name, shown);
            if (current.get() < 0) break;
        }
        return current;
    }

private:
    // True when a walk may pass from what `from` owns into what `to` owns.
    static bool mayPass(uid_t from, uid_t to) { return from == 0 || from == ::geteuid() || from == to; }

    // The folder `name` inside `dir`, through a link if the link may be followed.
    Descriptor step(int dir, const std::string& name, const std::string& shown) {
        Descriptor fd(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        bool made = false;
        if (fd.get() < 0 && errno == ENOENT && m_create) {
            made = ::mkdirat(dir, name.c_str(), 0777) == 0;
            if (!made && errno != EEXIST) return failed(errno, shown);
            fd = Descriptor(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return failed(errno, shown);
        if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            // A file on the way: refused as at the last name, not told as missing.
            refuse(m_refusal, m_refusedAt, FolderHandle::Refusal::notFolder, shown);
            return Descriptor();
        }
        // A folder of the caller's own (not a link to one) may be entered from
        // anywhere: only who could already rename it could have put it there.
        const bool own = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
        if (!made && !own && !mayPass(m_owner, st.st_uid)) {
            refuse(m_refusal, m_refusedAt, FolderHandle::Refusal::othersWay, shown);
            return Descriptor();
        }
        if (S_ISDIR(st.st_mode)) {
            m_owner = st.st_uid;
            return fd;
        }
        // The rule the kernel applies with protected symlinks, which some
        // systems leave off: in a sticky folder others may write to, only a
        // link of the caller's own or of the folder's owner is followed.
        struct stat holder {};
        if (::fstat(dir, &holder) != 0) return failed(errno, shown);
        const bool shared = (holder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
        if (shared && st.st_uid != ::geteuid() && st.st_uid != holder.st_uid) {
            refuse(m_refusal, m_refusedAt, FolderHandle::Refusal::othersLink, shown);
            return Descriptor();
        }
        // Read through the descriptor: the link checked is the link read.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlinkat(fd.get(), "", target.data(), target.size());
        if (length < 0) return failed(errno, shown);
        if (size_t(length) >= target.size()) return failed(ENAMETOOLONG, shown);
        if (++m_links > kMaxLinks) return failed(ELOOP, shown);
        Descriptor reached =
            folder(dir, std::string(target.data(), size_t(length)), shown.substr(0, shown.size() - name.size()));
        if (reached.get() < 0) return reached;
        struct stat end {};
        if (::fstat(reached.get(), &end) != 0) return failed(errno, shown);
        if (!mayPass(st.st_uid, end.st_uid)) {
            refuse(m_refusal, m_refusedAt, FolderHandle::Refusal::othersWay, shown);
            return Descriptor();
        }
        m_owner = end.st_uid;
        return reached;
    }

    static Descriptor failed(int error, const std::string& shown) {
        setReachError(error, shown);
        return Descriptor();
    }

    FolderHandle::Refusal& m_refusal;
    std::string& m_refusedAt;
    const bool m_create;
    int m_links = 0;
    uid_t m_owner = 0;  // of the folder or link passed last
};

// For root, another user's folder is that user's own place when every folder
// above it, up to the root, is that user's or root's alone (writable by no
// other user): no one else could have put it there, as `sudo` with a folder
// in the user's home has it. Planted in a shared folder, it is not.
bool isOwnPlaceOf(int folder, uid_t user) {
    struct stat here {};
    if (::fstat(folder, &here) != 0) return false;
    Descriptor current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < PATH_MAX / 2 && current.get() >= 0; ++depth) {
        Descriptor up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (up.get() < 0 || ::fstat(up.get(), &st) != 0) return false;
        if (st.st_dev == here.st_dev && st.st_ino == here.st_ino) return true;  // the root
        const mode_t othersWrite = st.st_gid == 0 ? S_IWOTH : S_IWGRP | S_IWOTH;
        if (st.st_uid != user && (st.st_uid != 0 || (st.st_mode & othersWrite) != 0)) return false;
        here = st;
        current = std::move(up);
    }
    return false;
}

}  // namespace

bool FolderHandle::open(const std::string& path, bool create) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_path = path;
    m_refusal = Refusal::none;
    m_refusedAt.clear();
    if (path.empty()) {
        setLastErrorFromErrno(ENOENT);
        return false;
    }
    std::vector<std::string> names = namesOf(path);
    // The last name is opened here, never through a link; what leads to it is walked.
    std::string last = ".";
    if (!names.empty() && names.back() != "..") {
        last = names.back();
        names.pop_back();
    }
    std::string lead = path[0] == '/' ? "/" : "";
    for (const std::string& name : names) lead = joined(lead, name);
    if (lead.empty()) lead = ".";
    const Descriptor parent = Walk(m_refusal, m_refusedAt).folder(AT_FDCWD, lead, "");
    if (parent.get() < 0) return false;
    const std::string shown = last == "." ? lead : joined(lead, last);
    if (create && last != "." && ::mkdirat(parent.get(), last.c_str(), 0777) != 0 && errno != EEXIST) {
        setLastErrorFromErrno(errno, shown.c_str());
        return false;
    }
    Descriptor fd(::openat(parent.get(), last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        struct stat st {};
        // A link gives ELOOP, a file ENOTDIR: neither is a folder of ours.
        if ((error == ELOOP || error == ENOTDIR) &&
            ::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            refuse(m_refusal, m_refusedAt, S_ISLNK(st.st_mode) ? Refusal::link : Refusal::notFolder, shown);
        } else {
            setReachError(error, shown);
        }
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 ||
        (st.st_uid != ::geteuid() && (::geteuid() != 0 || !isOwnPlaceOf(fd.get(), st.st_uid)))) {
        refuse(m_refusal, m_refusedAt, Refusal::othersFolder, shown);
        return false;
    }
    m_fd = fd.release();
    return true;
}

bool makeFolders(const std::string& path) {
    if (path.empty()) {
        setLastErrorFromErrno(ENOENT);
        return false;
    }
    FolderHandle::Refusal refusal = FolderHandle::Refusal::none;
    std::string refusedAt;
    return Walk(refusal, refusedAt, true).folder(AT_FDCWD, path, "").get() >= 0;
}

bool FolderHandle::contains(const std::string& name) const {
    struct stat st {};
    return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int FolderHandle::createNewFile(const std::string& name, bool exclusive) const {
    return createNewFileAt(m_fd, name, exclusive);
}

bool FolderHandle::moveInto(const std::string& from, const std::string& name) const {
    if (::renameat2(AT_FDCWD, from.c_str(), m_fd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    setLastErrorFromErrno(errno, from.c_str());
    return false;
}

bool FolderHandle::deleteFile(const std::string& name) const {
    if (::unlinkat(m_fd, name.c_str(), 0) == 0) return true;
    setLastErrorFromErrno(errno, name.c_str());
    return false;
}

}  // namespace Platform
