#include "OutputTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "OutputNames.h"

namespace KxScan {

OutputTree::OutputTree(std::string root) : m_root(std::move(root)) {}

OutputTree::~OutputTree() {
    if (m_openFd >= 0) ::close(m_openFd);
}

int OutputTree::openChild(int parentFd, const std::string& prefix, const std::string& component,
                          std::string& chosen) {
    const auto known = m_chosen.find(prefix);
    for (unsigned n = 0; n < 100000; ++n) {
        const std::string name = known != m_chosen.end() ? known->second
                                 : n == 0                ? component
                                                         : numberedName(component, n);
        if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
        const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            m_chosen[prefix] = name;
            chosen = name;
            return fd;
        }
        // Taken by a file or a symbolic link: another name, never through it.
        if (known != m_chosen.end() || (errno != ENOTDIR && errno != ELOOP)) return -1;
    }
    errno = EEXIST;
    return -1;
}

int OutputTree::folderFor(const std::string& relative, std::string& shown) {
    if (m_openFd >= 0 && relative == m_openKey) {
        shown = m_root;
        for (size_t start = 0; start < relative.size();) {
            size_t slash = relative.find('/', start);
            if (slash == std::string::npos) slash = relative.size();
            shown += "/" + m_chosen[relative.substr(0, slash + 1)];
            start = slash + 1;
        }
        return m_openFd;
    }
    if (m_openFd >= 0) ::close(m_openFd);
    m_openFd = -1;
    m_openKey.clear();
    int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    shown = m_root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        std::string chosen;
        const int child = openChild(fd, relative.substr(0, slash + 1),
                                    cleanComponent(relative.substr(start, slash - start)), chosen);
        const int error = errno;
        ::close(fd);
        if (child < 0) {
            errno = error;
            return -1;
        }
        fd = child;
        shown += "/" + chosen;
        start = slash + 1;
    }
    m_openFd = fd;
    m_openKey = relative;
    return fd;
}

bool OutputTree::isFree(int folderFd, const std::string& shown, const std::string& name) const {
    if (m_reserved.count(shown + "/" + name)) return false;
    struct stat st {};
    for (const std::string& form : {name, temporaryName(name), partialName(name)})
        if (::fstatat(folderFd, form.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return true;
}

void OutputTree::reserve(const std::string& shown, const std::string& name) { m_reserved.insert(shown + "/" + name); }

std::string OutputTree::reserveFree(int folderFd, const std::string& shown, const std::string& name) {
    std::string candidate = name;
    for (unsigned n = 1; !isFree(folderFd, shown, candidate); ++n) candidate = numberedName(name, n);
    reserve(shown, candidate);
    return candidate;
}

}  // namespace KxScan
