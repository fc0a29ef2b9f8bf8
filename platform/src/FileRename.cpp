#include "platform/FileRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "platform/LastError.h"

namespace Platform {

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    setLastErrorFromErrno(errno, from.c_str());
    return false;
}

}  // namespace Platform
