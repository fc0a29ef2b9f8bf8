#include "recovery-app/SaveThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "framework/CopyStream.h"
#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "platform/FileRename.h"
#include "platform/FolderHandle.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace KXApp {

namespace {

// The n-th temporary name of a file copied where the file system makes no
// file without a name: short and plain, so that it fits wherever the final
// name does; a name taken by anybody is passed over.
std::string temporaryName(unsigned n) { return ".kx5-save-" + std::to_string(n) + ".part"; }

// The result told for a destination that could not be made or named.
ResultCode destinationFailure(int error) {
    switch (error) {
        case EEXIST:
            return resAlreadyExists;
        case ENAMETOOLONG:
            return resNameTooLong;
        case ENOSPC:
        case EDQUOT:
            return resOutOfSpace;
        case EIO:
            return resIOError;  // that file's, as a failed read is
        default:
            return resAccessDenied;
    }
}

// The folder of `destination`, opened without following a link planted at
// its name and refused when another user owns it: a save never lands
// anywhere but in a folder of ours. resDirectoryNotFound when it is gone
// (moved or deleted while the files were saved), resAccessDenied when it is
// not one to write into.
ResultCode openFolderOf(const std::string& destination, Platform::FolderHandle& folder) {
    if (folder.open(Files::getDirectory(destination), false)) return resOK;
    const Platform::WinError error = Platform::getLastError();
    KX_LOG(Log::llError) << "Could not open the folder of " << destination << ": " << error;
    return error == Platform::Error::PathNotFound ? resDirectoryNotFound : resAccessDenied;
}

// A source that cannot be read must fail the file for good: the codes the
// owner answers with a retry (full disk, no access to the destination) would
// only repeat the same failure.
ResultCode readFailure(Platform::WinError error) {
    if (error == 0) return resIOError;  // the source ended before its size
    const ResultCode result = Utils::mapOSError(error);
    return result == resOutOfSpace || result == resAccessDenied ? resIOError : result;
}

// A failed write of the copy: a full, read-only or refusing drive is the folder's
// (the user chooses another); any other error is that file's.
ResultCode writeFailure(Platform::WinError error) {
    const ResultCode result = Utils::mapOSError(error);
    return result == resOutOfSpace || result == resReadOnly || result == resAccessDenied ? result : resIOError;
}

}  // namespace

SaveThread::SaveThread(bool pretendSaveErrors) : m_pretendSaveErrors(pretendSaveErrors) {
    if (!start()) KX_LOG(Log::llError) << "Could not start the save thread";
}

SaveThread::~SaveThread() {
    requestStop();
    // The thread may wait for room in the ring; dropping events lets it finish
    // its file. isRunning reaps it once it has ended.
    while (isRunning()) m_events.pop(50);
    // The ring deletes the events still in it; the remaining pairs are dropped.
}

void SaveThread::push(const std::string& source, const std::string& destination) {
    std::lock_guard<CriticalSection> guard(m_pairLock);
    m_pairs.emplace_back(source, destination);
}

bool SaveThread::isFolderFailure(ResultCode result) {
    return result == resOutOfSpace || result == resAccessDenied || result == resReadOnly ||
           result == resDirectoryNotFound;
}

void SaveThread::resume() {
    std::lock_guard<CriticalSection> guard(m_pairLock);
    m_held = false;
}

void SaveThread::redirect(const std::string& folder) {
    std::lock_guard<CriticalSection> guard(m_pairLock);
    for (auto& pair : m_pairs) pair.second = folder + "/" + Files::getFileName(pair.second);
}

std::unique_ptr<SaveThreadEvent> SaveThread::popEvent(int32_t timeoutMs) { return m_events.pop(timeoutMs); }

bool SaveThread::takePair(std::pair<std::string, std::string>& pair) {
    std::lock_guard<CriticalSection> guard(m_pairLock);
    if (m_held || m_pairs.empty()) return false;
    pair = std::move(m_pairs.front());
    m_pairs.pop_front();
    return true;
}

int32_t SaveThread::run() {
    setName("SaveThread");
    while (!isStopRequested()) {
        std::pair<std::string, std::string> pair;
        if (takePair(pair))
            saveFile(pair.first, pair.second);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

void SaveThread::saveFile(const std::string& source, const std::string& destination) {
    m_events.push(std::make_unique<SaveThreadEventFileSaveStarted>(source, destination));

    std::string from = source;
    Files::normalizePath(from);
    // The destination is used as given: a backslash in its name is no
    // separator, else a name could lead the file out of its folder.
    const std::string& to = destination;
    const std::string fromVolume = Files::getVolumePath(from);
    const std::string toVolume = Files::getVolumePath(to);

    bool fakeOutOfSpace = false;
    bool fakeAccessDenied = false;
    bool fakeOther = false;
    if (m_pretendSaveErrors) {
        switch (Utils::random64() % 100) {
            case 0:
                KX_LOG(Log::llError) << "Faking out of space";
                fakeOutOfSpace = true;
                break;
            case 1:
                KX_LOG(Log::llError) << "Faking access denied";
                fakeAccessDenied = true;
                break;
            case 2:
                KX_LOG(Log::llError) << "Faking other error";
                fakeOther = true;
                break;
            default:
                break;
        }
    }
    const bool faked = fakeOutOfSpace || fakeAccessDenied || fakeOther;

    if (!faked && !fromVolume.empty() && fromVolume == toVolume && moveFile(from, to)) {
        m_events.push(std::make_unique<SaveThreadEventFileSaveCompleted>(source, destination));
        return;
    }
    SaveFailure why = SaveFailure::unknown;
    const ResultCode result = copyFile(from, to, fakeAccessDenied, fakeOutOfSpace, fakeOther, &why);
    if (result == resOK) {
        m_events.push(std::make_unique<SaveThreadEventFileSaveCompleted>(source, destination));
        return;
    }
    if (isFolderFailure(result)) {
        // The files queued behind would fail alike: they wait for the owner's
        // answer, which then serves them all.
        std::lock_guard<CriticalSection> guard(m_pairLock);
        m_held = true;
    }
    m_events.push(std::make_unique<SaveThreadEventFileSaveFailed>(source, destination, result, why));
}

bool SaveThread::moveFile(const std::string& source, const std::string& destination) {
    // A folder is no work file: renaming would carry a whole tree along.
    if (Files::isDirectory(source)) return false;
    Platform::FolderHandle folder;
    if (openFolderOf(destination, folder) != resOK) return false;
    const std::string name = Files::getFileName(destination);
    if (folder.moveInto(source, name)) {
        // Work files are private; a saved file gets the mode of any new file.
        ::fchmodat(folder.descriptor(), name.c_str(), Platform::defaultFileMode(), 0);
        return true;
    }
    // Another volume, an existing destination or a missing source: the copy
    // that follows tells which.
    KX_LOG(Log::llDebug) << "Could not move " << source << " to " << destination << ": "
                         << Platform::getLastError();
    return false;
}

ResultCode SaveThread::copyFile(const std::string& source, const std::string& destination, bool fakeAccessDenied,
                                bool fakeOutOfSpace, bool fakeOther, SaveFailure* why) {
    const auto met = [why](SaveFailure what) {
        if (why != nullptr) *why = what;
    };
    Platform::FolderHandle folder;
    if (const ResultCode result = openFolderOf(destination, folder); result != resOK) return result;
    const std::string name = Files::getFileName(destination);
    struct stat taken {};
    if (::fstatat(folder.descriptor(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        KX_LOG(Log::llWarning) << "Destination file " << destination << " exists";
        return resAlreadyExists;
    }
    // A name longer than the folder takes fails that file alone; the folder
    // itself is fine.
    if (errno == ENAMETOOLONG) {
        KX_LOG(Log::llError) << "Could not create file " << destination << ": the name is too long";
        return resNameTooLong;
    }
    if (!Files::isFile(source)) {
        KX_LOG(Log::llWarning) << "Source file " << source << " does not exist";
        return resNotFound;
    }

    Files::File input(source);
    if (!input.open(false)) {
        KX_LOG(Log::llWarning) << "Could not open " << source << ": " << input.getLastError();
        return Utils::mapOSError(input.getLastError());
    }

    if (fakeAccessDenied) return resAccessDenied;
    // Written without a name, or under a temporary one, and named only when
    // whole: no part of a copy ever carries the destination's name.
    Platform::PendingFile pending;
    if (const int error = pending.create(folder.descriptor(), temporaryName)) {
        KX_LOG(Log::llError) << "Could not create file " << destination << ": " << Platform::fromErrno(error);
        return destinationFailure(error);
    }
    Files::File output(destination);
    output.attach(pending.descriptor());

    const int64_t size = input.getSize();
    if (size < 0) {
        KX_LOG(Log::llError) << "Could not read the size of " << source << ": " << input.getLastError();
        return readFailure(input.getLastError());
    }
    // The full length first, so a full disk shows before any byte is copied.
    // Where the file system sets no size (FAT through FUSE), the writes tell.
    if (fakeOutOfSpace) return resOutOfSpace;
    bool refused = false;
    if (!output.setSize(static_cast<uint64_t>(size))) {
        if (output.getLastError() == Platform::Error::DiskFull) return resOutOfSpace;
        KX_LOG(Log::llDebug) << "Could not set the size of " << destination << ": " << output.getLastError();
        refused = true;
    }
    output.rewind();

    const ResultCode result = copyContent(input, output, static_cast<uint64_t>(size), fakeOther);
    // A write the drive failed for another reason than room (a stick pulled,
    // a driver's error) was not put on it.
    if (result == resIOError && output.getLastError() != 0) met(SaveFailure::notFinished);
    if (result != resOK) return result;
    output.close();
    // A driver that refused the size may also have dropped what it answered
    // as written: the copy is named only when it reads back as its source.
    if (refused) {
        bool same = false;
        if (const int error = pending.readBack(input.getDescriptor(), static_cast<uint64_t>(size), same)) {
            KX_LOG(Log::llError) << "Could not read back " << destination << ": " << Platform::fromErrno(error);
            met(SaveFailure::notReadBack);
            return resIOError;
        }
        if (!same) {
            KX_LOG(Log::llError) << "Could not save " << destination
                                 << ": its volume did not keep the bytes written (read back, they differ)";
            met(SaveFailure::notKept);
            return resIncompleteIO;
        }
    }
    if (m_beforeNaming) m_beforeNaming(destination);

    // Never over a file that took the name since the check above: that one is
    // somebody's and stays untouched.
    if (const int error = pending.place(name, true)) {
        KX_LOG(error == EEXIST ? Log::llWarning : Log::llError)
            << "Could not save " << destination << ": " << Platform::fromErrno(error);
        // A write error the sync or the close showed: the copy was refused
        // at its end (a full drive or a refused name are told as such).
        if (error == EIO) met(SaveFailure::notFinished);
        return destinationFailure(error);
    }
    input.close();
    if (!input.remove())
        KX_LOG(Log::llWarning) << "Could not delete " << source << ": " << input.getLastError();
    return resOK;
}

ResultCode SaveThread::copyContent(Files::File& input, Files::File& output, uint64_t size, bool fakeOther) {
    uint64_t remaining = size;
    // At least one piece, so the fake error also hits an empty file.
    do {
        const auto piece = static_cast<uint32_t>(std::min(remaining, pieceSize));
        const uint32_t copied = Utils::copyStream(output, input, piece);
        if (fakeOther) return resNotImplemented;
        if (copied < piece) {
            // copyStream stops at a failed write (the output keeps the error)
            // and at a short read. A write is told as the drive refused it:
            // full, read-only, or an error of the drive.
            if (output.getLastError() != 0) {
                KX_LOG(Log::llError) << "Could not write " << output.getPath() << ": " << output.getLastError();
                return writeFailure(output.getLastError());
            }
            KX_LOG(Log::llError) << "Could not read " << input.getPath() << ": " << input.getLastError() << " after "
                                 << size - remaining + copied << " of " << size << " bytes";
            return readFailure(input.getLastError());
        }
        remaining -= piece;
    } while (remaining > 0);
    return resOK;
}

}  // namespace KXApp
