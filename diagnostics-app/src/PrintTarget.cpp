/*
 * Protects a file that is being printed over. open moves an existing regular file to a hidden name
 * beside it; close(true) deletes that copy, while close(false) removes the unfinished printout and
 * moves the old file back. A target still open when it is destroyed or opened again counts as
 * failed.
 */
#include "diagnosticsapp/PrintTarget.h"

#include <sys/stat.h>

#include <cstdlib>
#include <unistd.h>

#include "framework/LogEntry.h"
#include "platform/FileRename.h"
#include "platform/LastError.h"

namespace {

bool exists(const std::string& path) {
    // lstat looks at the name itself, so a link that leads nowhere still counts as existing.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

PrintTarget::~PrintTarget() {
    if (m_open) close(false);
}

namespace {

// Where `path` leads through its links; empty when it leads nowhere yet.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string result = real;
    std::free(real);
    return result;
}

}  // namespace

bool PrintTarget::open(const std::string& path) {
    if (m_open) close(false);
    m_path = m_file = path;
    m_aside.clear();
    m_putBack = false;
    m_open = true;
    struct stat info {};
    // A link is followed, so that the file behind it is set aside and the link stays. For a link
    // leading nowhere m_file is empty, and close resolves the path again to find what the job
    // created.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) m_file = resolved(path);
    m_wasThere = !m_file.empty() && ::lstat(m_file.c_str(), &info) == 0;
    // Anything but a regular file, such as a device, is left in place; close(false) then doesn't
    // delete it, as it was there and nothing was set aside.
    if (!m_wasThere || !S_ISREG(info.st_mode)) return true;
    const size_t slash = m_file.rfind('/');
    // "/home/a/report.pdf" becomes "/home/a/.report.pdf.qzm-previous". Without a slash, npos + 1
    // wraps to 0 and the folder part is empty.
    const std::string hidden = m_file.substr(0, slash + 1) + "." + m_file.substr(slash + 1) + ".qzm-previous";
    if (Platform::renameToFreeName(m_file, hidden, 99, m_aside)) return true;
    KX_LOG(Log::llWarning) << "The file " << m_file << " could not be set aside while it is printed over: "
                           << Platform::getLastError();
    m_open = false;
    return false;
}

void PrintTarget::close(bool printed) {
    if (!m_open) return;
    m_open = false;
    if (printed) {
        if (!m_aside.empty() && ::unlink(m_aside.c_str()) != 0)
            KX_LOG(Log::llWarning) << "The file printed over stays as " << m_aside;
        m_aside.clear();
        return;
    }
    // Only what the job made: a name that held a file not set aside is kept.
    const std::string made = m_file.empty() ? resolved(m_path) : m_file;
    if ((!m_wasThere || !m_aside.empty()) && !made.empty() && exists(made) && ::unlink(made.c_str()) != 0)
        KX_LOG(Log::llWarning) << "The unfinished printout " << made << " could not be removed";
    if (m_aside.empty()) return;
    // On failure m_aside keeps the name under which the old file remains, and m_putBack stays
    // false.
    if (!Platform::renameNoReplace(m_aside, m_file)) {
        KX_LOG(Log::llWarning) << "The file printed over could not be put back: it stays as " << m_aside;
        return;
    }
    m_aside.clear();
    m_putBack = true;
}
