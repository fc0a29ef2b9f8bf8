#include "recovery-app/SaveFolderCheck.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace KXApp {

// A folder where a file cannot be made (a read-only mount, /proc) reports
// several system errors; the user is told the folder is read-only or cannot
// be written.
ResultCode whyNoFileCanBeMade(const std::string& folder, Platform::WinError error) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return resReadOnly;
    const ResultCode result = Utils::mapOSError(error);
    switch (result) {
    case resReadOnly:
    case resOutOfSpace:
    case resNameTooLong: return result;
    default: return resAccessDenied;
    }
}

ResultCode checkSaveFolder(const std::string& folder) {
    if (folder.empty()) return resInvalidParameter;
    // Walked even when it is there: the probe must not go through another
    // user's link in a shared folder.
    if (!Files::createDirectories(folder)) {
        const Platform::WinError error = Platform::getLastError();
        KX_LOG(Log::llWarning) << "Could not create the save folder " << folder << ": " << error;
        return Files::isFile(folder) ? resAlreadyExists : whyNoFileCanBeMade(Files::getDirectory(folder), error);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        Files::File probe(folder + "/.kx5-write-check-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (probe.createNew(false)) {
            probe.close();
            probe.remove();
            return resOK;
        }
        if (probe.getLastError() == Platform::Error::AlreadyExists) continue;
        KX_LOG(Log::llWarning) << "Cannot write in the save folder " << folder << ": " << probe.getLastError();
        return whyNoFileCanBeMade(folder, probe.getLastError());
    }
    return resAccessDenied;
}

}  // namespace KXApp
