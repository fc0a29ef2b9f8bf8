#include "diagnosticsapp/PrintTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include "framework/LogEntry.h"
#include "platform/FileRename.h"

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

PrintTarget::~PrintTarget() {
    if (m_open) close(false);
}

void PrintTarget::open(const std::string& path) {
    if (m_open) close(false);
    m_path = path;
    m_aside.clear();
    m_putBack = false;
    m_open = true;
    struct stat info {};
    m_wasThere = ::lstat(path.c_str(), &info) == 0;
    if (!m_wasThere || !S_ISREG(info.st_mode) || info.st_nlink != 1) return;
    const size_t slash = path.rfind('/');
    const std::string hidden = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".qzm-previous";
    if (!Platform::renameToFreeName(path, hidden, 99, m_aside))
        KX_LOG(Log::llWarning) << "The file " << path << " could not be set aside while it is printed over";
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
    if ((!m_wasThere || !m_aside.empty()) && exists(m_path) && ::unlink(m_path.c_str()) != 0)
        KX_LOG(Log::llWarning) << "The unfinished printout " << m_path << " could not be removed";
    if (m_aside.empty()) return;
    if (!Platform::renameNoReplace(m_aside, m_path)) {
        KX_LOG(Log::llWarning) << "The file printed over could not be put back: it stays as " << m_aside;
        return;
    }
    m_aside.clear();
    m_putBack = true;
}
