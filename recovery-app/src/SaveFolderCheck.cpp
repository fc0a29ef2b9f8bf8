#include "recovery-app/SaveFolderCheck.h"

#include <unistd.h>

#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace KXApp {

namespace {

// A folder where a file cannot be made (a read-only mount, /proc) reports
// several system errors; the user is told the folder cannot be written.
ResultCode creationFailure(Platform::WinError error) {
    const ResultCode result = Utils::mapOSError(error);
    switch (result) {
    case resReadOnly:
    case resOutOfSpace:
    case resNameTooLong: return result;
    default: return resAccessDenied;
    }
}

}  // namespace

ResultCode checkSaveFolder(const std::string& folder) {
    if (folder.empty()) return resInvalidParameter;
    if (!Files::isDirectory(folder) && !Files::createDirectories(folder)) {
        const Platform::WinError error = Platform::getLastError();
        KX_LOG(Log::llWarning) << "Could not create the save folder " << folder << ": " << error;
        return Files::isFile(folder) ? resAlreadyExists : creationFailure(error);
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
        return creationFailure(probe.getLastError());
    }
    return resAccessDenied;
}

}  // namespace KXApp
