#include "diagnosticsops/OperationBackupRestore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/PartialFile.h"
#include "framework/TranslationVariables.h"
#include "platform/AtomicFile.h"
#include "platform/DirectDevice.h"
#include "platform/FileRename.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace {

// A file error of 0 after a short transfer: the file ended.
ResultCode fileResult(Files::File& file, ResultCode ifNoError) {
    const Platform::WinError error = file.getLastError();
    return error == 0 ? ifNoError : Utils::mapOSError(error);
}

// A free name beside `path` for the image that is to replace it.
std::string temporaryImageName(const std::string& path) {
    std::error_code error;
    for (int number = 1;; ++number) {
        const std::string name = path + ".qzm-part" + (number > 1 ? "~" + std::to_string(number) : std::string());
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
    }
}

// The later try's reads of the runs a backup passed: each request that reads
// is written into the image at its place. A write that fails fails the
// request (its blocks stay not read) and ends the try.
class ImageProbe : public Devices::BlockProbe {
    using Clock = std::chrono::steady_clock;

public:
    ImageProbe(Platform::DirectDevice& device, Files::File& image, uint8_t* buffer, uint32_t blockSize,
               const Operation& operation)
        : m_device(device), m_image(image), m_buffer(buffer), m_blockSize(blockSize), m_operation(operation) {}
    ResultCode readBlock(uint64_t block) override { return readBlocks(block, 1); }
    ResultCode readBlocks(uint64_t block, uint32_t count) override {
        const uint32_t bytes = count * m_blockSize;
        uint32_t done = 0;
        const Platform::TransferEnd end = m_device.readAt(m_buffer, bytes, block * m_blockSize, done);
        if (end != Platform::TransferEnd::Complete)
            return end == Platform::TransferEnd::EndOfFile ? resIncompleteIO
                                                          : Utils::mapOSError(Platform::getLastError());
        m_lastRead = Clock::now();
        if (m_image.seek(int64_t(block * m_blockSize), Utils::RandomAccessStream::soBegin) < 0 ||
            m_image.write(m_buffer, bytes) != bytes) {
            m_writeResult = fileResult(m_image, resIncompleteIO);
            return m_writeResult;
        }
        return resOK;
    }
    bool stopped() override { return m_writeResult != resOK || m_operation.isCancelRequested(); }
    // resOK, or why the image could not be written.
    ResultCode writeResult() const { return m_writeResult; }
    // Since the last block read, or since the probe was made.
    uint64_t idleMs() const {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_lastRead).count());
    }

private:
    Platform::DirectDevice& m_device;
    Files::File& m_image;
    uint8_t* m_buffer;
    uint32_t m_blockSize;
    const Operation& m_operation;
    ResultCode m_writeResult = resOK;
    Clock::time_point m_lastRead = Clock::now();
};

}  // namespace

void OperationBackupRestore::OpenFolder::reset(int newFd) {
    if (fd >= 0) ::close(fd);
    fd = newFd;
}

std::string OperationBackupRestore::inFolder(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(m_folder.fd) + (name.empty() ? "" : "/" + name);
}

OperationBackupRestore::OperationBackupRestore(std::string deviceIdentifier, OperationKind kind)
    : OperationIO(std::move(deviceIdentifier), kind) {}

OperationBackupRestore::~OperationBackupRestore() = default;

void OperationBackupRestore::exportProperties(Translation::Variables& variables) {
    OperationIO::exportProperties(variables);
    if (const int64_t size = m_mismatchedImageSize; size >= 0)
        Translation::setVariableValue(variables, "OperationImageSize", size);
    if (m_imageOnCard) Translation::setVariable("OperationImageOnCard", variables, "1");
    std::lock_guard lock(m_readFailureLock);
    if (!m_placeUntold.empty()) Translation::setVariable("OperationImagePlaceUntold", variables, m_placeUntold);
    Translation::setVariable("OperationFileName", variables, m_fileName);
    if (!m_renameError.empty()) Translation::setVariable("OperationPartialRenameError", variables, m_renameError);
    if (m_readFailureOffset >= 0) {
        Translation::setVariableValue(variables, "OperationImageReadOffset", m_readFailureOffset);
        Translation::setVariable("OperationImageReadError", variables, m_readFailureError);
    }
}

void OperationBackupRestore::noteImageReadFailure(int64_t offset, const std::string& error) {
    std::lock_guard lock(m_readFailureLock);
    m_readFailureOffset = offset;
    m_readFailureError = error;
}

ResultCode OperationBackupRestore::initialize(QZMDevice& device) {
    m_device = &device;
    m_currentBlock = 0;
    m_mismatchedImageSize = -1;
    noteImageReadFailure(-1, std::string());
    {
        std::lock_guard lock(m_readFailureLock);
        m_renameError.clear();
    }
    setBlockGeometry(device.getBlockCount(), device.getBlockSize());
    resizeBuffer(static_cast<size_t>(kChunkBlocks) * device.getBlockSize());
    const bool backup = getKind() == okRepairBackup;
    m_imageOnCard = false;
    {
        std::lock_guard lock(m_readFailureLock);
        m_placeUntold.clear();
    }
    // The folder as it is now, held open for the run: judged here, right
    // before anything is made or read in it, and used for every name below.
    const std::filesystem::path chosen(m_fileName);
    const std::string folder = chosen.has_parent_path() ? chosen.parent_path().string() : std::string(".");
    const std::string leaf = chosen.filename().string();
    m_folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_folder.fd < 0) {
        // A folder missing, or a file on its way, is the path's fault.
        const int error = errno;
        KX_LOG(Log::llWarning) << (backup ? "Backup: " : "Restore: ") << "the folder of " << m_fileName
                               << " cannot be opened: " << Utils::getOSErrorText(Platform::fromErrno(error));
        return Utils::mapOSError(error == ENOENT || error == ENOTDIR ? Platform::Error::PathNotFound
                                                                     : Platform::fromErrno(error));
    }
    const PathPlace place = placeOfPath(inFolder(std::string()), device);
    if (place == PathPlace::untold && m_untoldPlaceAgreed) {
        KX_LOG(Log::llWarning) << (backup ? "Backup: " : "Restore: ") << "where the folder of " << m_fileName
                               << " stores its bytes cannot be told; used as the user agreed";
    } else if (place != PathPlace::elsewhere) {
        KX_LOG(Log::llWarning) << (backup ? "Backup: " : "Restore: ") << "the folder of " << m_fileName
                               << " lies on " << device.getDevicePath() << " now; nothing is done there";
        m_imageOnCard = true;
        const std::string untold = place == PathPlace::untold ? whyPlaceUntold(inFolder(std::string())) : "";
        {
            std::lock_guard lock(m_readFailureLock);
            m_placeUntold = untold;
        }
        m_folder.reset();
        return resAccessDenied;
    }
    // The image is created only where no file is (O_EXCL): a file or link that
    // appears there is never truncated or followed. It is written under a
    // temporary name beside the one chosen and takes that name only once it is
    // whole (commitImage): nothing that is not a whole image ever carries it,
    // and the file the user chose to replace stays whole until then.
    if (backup && !m_overwrite) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::symlink_status(inFolder(leaf), ignored))) {
            KX_LOG(Log::llWarning) << "Backup: " << m_fileName << " exists and was not chosen to be replaced";
            return resAlreadyExists;
        }
    }
    m_writeName = backup ? temporaryImageName(inFolder(leaf)) : std::string();
    m_imageFile = std::make_unique<Files::File>(m_writeName.empty() ? inFolder(leaf) : m_writeName);
    const bool opened = backup ? m_imageFile->createNew(false) : m_imageFile->open(false);
    if (!opened) {
        const Platform::WinError error = m_imageFile->getLastError();
        m_imageFile.reset();
        if (error == Platform::Error::AlreadyExists || error == Platform::Error::FileExists) {
            KX_LOG(Log::llWarning) << "Backup: " << m_fileName << " exists and was not chosen to be replaced";
            return resAlreadyExists;
        }
        return Utils::mapOSError(error);
    }
    m_created = backup;
    if (!backup) {
        const int64_t size = m_imageFile->getSize();
        const int64_t expected = static_cast<int64_t>(getBlockCount() * getBlockSize());
        if (size != expected) {
            // It matched when it was chosen: it changed since.
            KX_LOG(Log::llWarning) << "Restore: " << m_fileName << " holds " << size << " bytes, the card " << expected;
            noteImageMismatch(size);
            m_imageFile.reset();
            return size < expected ? resEndOfFile : resOutOfSpace;
        }
    }
    return resOK;
}

void OperationBackupRestore::finalize() {
    m_imageFile.reset();
    m_device = nullptr;
    // An image that did not end complete never keeps the name of a finished
    // one. A replacing backup's file it was to replace is still there: the
    // part written goes beside it under the partial name.
    const std::string leaf = std::filesystem::path(m_fileName).filename().string();
    if (m_created && getStatus().state != osCompleted) {
        const std::string written = m_writeName.empty() ? inFolder(leaf) : m_writeName;
        int error = 0;
        std::string partial = Files::renameToPartialOf(written, inFolder(leaf), &error);
        // Told by the path the user chose, in the folder the image went to.
        const std::filesystem::path chosen(m_fileName);
        partial = (chosen.has_parent_path() ? chosen.parent_path() / "" : std::filesystem::path()).string() +
                  std::filesystem::path(partial).filename().string();
        if (error != 0) {
            const std::string reason = Utils::getOSErrorText(Platform::fromErrno(error));
            KX_LOG(Log::llWarning) << "Backup: the incomplete image " << written << " could not be renamed: " << reason;
            std::lock_guard lock(m_readFailureLock);
            m_renameError = reason;
        } else {
            KX_LOG(Log::llWarning) << "Backup: the incomplete image " << written << " is kept as " << partial;
        }
        std::lock_guard lock(m_readFailureLock);
        m_fileName = partial;
    }
    m_created = false;
    m_writeName.clear();
    m_folder.reset();
}

ResultCode OperationBackupRestore::commitImage() {
    // The backup is complete only once the image is on the medium: a wipe or
    // restore that follows may overwrite the only other copy.
    ResultCode result = resOK;
    if (!imageFile().commit()) {
        result = fileResult(imageFile(), resIOError);
    } else if (!m_writeName.empty() && (result = nameImage()) != resOK) {
        // Left under its temporary name, kept as partial by finalize.
    } else {
        // The image has its name now, also when the folder entry fails below.
        m_writeName.clear();
        if (!Platform::syncFolderEntry(inFolder(std::filesystem::path(m_fileName).filename().string()))) result = Utils::mapOSError(Platform::getLastError());
    }
    if (result != resOK) KX_LOG(Log::llWarning) << "Backup: " << m_fileName << " not saved: " << result;
    return result;
}

ResultCode OperationBackupRestore::nameImage() {
    const std::string leaf = std::filesystem::path(m_fileName).filename().string();
    if (m_overwrite)
        return Platform::replaceFile(m_writeName, inFolder(leaf)) ? resOK : Utils::mapOSError(Platform::getLastError());
    // Never over a file that appeared under the name meanwhile.
    const int error =
        Platform::renameNoReplaceAt(m_folder.fd, std::filesystem::path(m_writeName).filename().string(), leaf);
    if (error == EEXIST) {
        KX_LOG(Log::llWarning) << "Backup: " << m_fileName << " appeared while the image was written; not replaced";
        return resAlreadyExists;
    }
    return error == 0 ? resOK : Utils::mapOSError(Platform::fromErrno(error));
}

void OperationBackupRestore::publishChunk(OperationStatus& status, ResultCode result) {
    status.progress = getBlockFraction(m_currentBlock);
    // A backup's time is its reads of the card; a restore's is its own, reading
    // a slow image included.
    status.elapsed = getKind() == okRepairBackup ? getElapsedMicroseconds() : getRunMicroseconds();
    status.currentSector = m_currentBlock;
    status.result = result;
    status.ioByteCount = static_cast<uint64_t>(getBlockSize()) * m_currentBlock;
    setStatus(status);
}

OperationBackup::OperationBackup(std::string deviceIdentifier)
    : OperationBackupRestore(std::move(deviceIdentifier), okRepairBackup) {}

bool OperationBackup::step(Platform::DirectDevice& device) {
    const uint64_t firstBlock = m_currentBlock;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBlocks, getBlockCount() - m_currentBlock));
    OperationStatus status = getStatus();
    startTiming();
    uint32_t readable = n;
    Devices::UnreadableArea run;
    ResultCode result = n == 0 ? resOK : readBlocks(n, device, m_currentBlock, &readable, &run);
    stopTiming();
    // A run whose reads failed is passed, as a scan passes it: zeros hold its
    // place until it is asked again, once the rest of the card is read. The
    // image ends at the first block that could not be read (finalize cuts
    // it there; nothing is filled in for it).
    const bool pass = result != resOK && !run.left.empty() && run.first == firstBlock + readable;
    if (pass) {
        const size_t runBytes = size_t(run.end - run.first) * getBlockSize();
        std::memset(getBuffer() + size_t(readable) * getBlockSize(), 0, runBytes);
        readable = uint32_t(run.end - firstBlock);
    }
    const uint32_t bytes = readable * getBlockSize();
    if (bytes != 0 && imageFile().write(getBuffer(), bytes) != bytes) {
        status.result = fileResult(imageFile(), resIncompleteIO);
        // A volume that ran out of room may say so in other words (a FUSE FAT
        // volume's "not permitted"): its free space tells.
        uint64_t freeBytes = 0;
        if (status.result != resOutOfSpace &&
            Files::getFreeBytes(Files::getDirectory(imageFile().getPath()) + "/", freeBytes) && freeBytes < bytes)
            status.result = resOutOfSpace;
        publishChunk(status, status.result);
        KX_LOG(Log::llWarning) << "Backup: writing the image failed at block " << firstBlock << ": " << status.result;
        return false;
    }
    m_currentBlock += readable;
    if (pass) {
        KX_LOG(Log::llWarning) << "Backup: blocks " << run.first << " to " << run.end - 1 << " not read (" << result
                               << "); passed, asked again once the rest of the card is read";
        m_passed.push_back(std::move(run));
        result = resOK;
    }
    publishChunk(status, result);
    if (result != resOK) {
        KX_LOG(Log::llWarning) << "Backup stopped at block " << m_currentBlock << ": " << result
                               << "; the image holds " << m_currentBlock << " of " << getBlockCount() << " blocks, "
                               << getBlockCount() - m_currentBlock << " not copied (no filler written)";
        return false;
    }
    if (m_currentBlock != getBlockCount()) return true;
    if (!m_passed.empty() && !readPassedRuns(device, status)) return false;
    status.result = commitImage();
    setStatus(status);
    return false;
}

bool OperationBackup::readPassedRuns(Platform::DirectDevice& device, OperationStatus& status) {
    // One budget for the whole try: the time the runs before spent without a
    // block read counts for each.
    const uint64_t budgetMs = getAreaReadBudgetMs();
    ImageProbe probe(device, imageFile(), getBuffer(), getBlockSize(), *this);
    startTiming();
    for (Devices::UnreadableArea& run : m_passed) {
        const uint64_t idleMs = probe.idleMs();
        if (idleMs >= budgetMs) break;
        const uint64_t before = run.leftBlocks();
        Devices::retryUnreadableArea(run, budgetMs, probe, idleMs);
        KX_LOG(Log::llInfo) << "Backup: blocks " << run.first << " to " << run.end - 1 << " asked again: "
                            << before - run.leftBlocks() << " of " << before << " read";
        if (run.stopped || run.notReadyFrom != UINT64_MAX) break;
    }
    stopTiming();
    const auto read = [](const Devices::UnreadableArea& run) { return run.left.empty(); };
    m_passed.erase(std::remove_if(m_passed.begin(), m_passed.end(), read), m_passed.end());
    if (probe.writeResult() == resOK && m_passed.empty()) {
        noteFailedBlocks(0, 0);
        return true;
    }
    // The image holds the card up to the first block not read.
    const Devices::UnreadableArea& first = m_passed.front();
    const Devices::BlockRun lost = first.left.front();
    uint32_t notAsked = 0;
    for (const Devices::BlockRun& part : Devices::blocksNotKnown(first))
        if (part.first < lost.end && lost.first < part.end)
            notAsked += uint32_t(std::min(part.end, lost.end) - std::max(part.first, lost.first));
    noteFailedBlocks(lost.first, uint32_t(lost.end - lost.first), notAsked);
    m_currentBlock = lost.first;
    ResultCode result = first.notReadyFrom != UINT64_MAX ? resNotReady : first.code;
    if (probe.writeResult() != resOK)
        result = probe.writeResult();
    else if (isCancelRequested())
        result = resCancelled;
    publishChunk(status, result);
    KX_LOG(Log::llWarning) << "Backup stopped at block " << m_currentBlock << ": " << result << "; the image holds "
                           << m_currentBlock << " of " << getBlockCount() << " blocks, "
                           << getBlockCount() - m_currentBlock << " not copied (no filler kept)";
    return false;
}

void OperationBackup::finalize() {
    if (!m_passed.empty() && hasImageFile() && getStatus().state != osCompleted) {
        const uint64_t end = uint64_t(m_passed.front().left.front().first) * getBlockSize();
        if (!imageFile().setSize(end))
            KX_LOG(Log::llWarning) << "Backup: the incomplete image could not be cut at byte " << end
                                   << " (the zeros of blocks not read follow): " << imageFile().getLastError();
    }
    m_passed.clear();
    OperationBackupRestore::finalize();
}

OperationRestore::OperationRestore(std::string deviceIdentifier)
    : OperationBackupRestore(std::move(deviceIdentifier), okRepairRestore) {}

bool OperationRestore::step(Platform::DirectDevice& device) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBlocks, getBlockCount() - m_currentBlock));
    OperationStatus status = getStatus();
    const uint32_t bytes = n * getBlockSize();
    if (imageFile().read(getBuffer(), bytes) != bytes) {
        // A file that shrank since initialize ends early with no system error;
        // one on a failing medium fails with the system's. The blocks before
        // this chunk are on the card already.
        const Platform::WinError error = imageFile().getLastError();
        const int64_t offset = static_cast<int64_t>(m_currentBlock * getBlockSize());
        status.result = fileResult(imageFile(), resEndOfFile);
        noteImageReadFailure(offset, error == 0 ? std::string() : Utils::getOSErrorText(error));
        if (status.result == resEndOfFile) noteImageMismatch(imageFile().getSize());
        KX_LOG(Log::llWarning) << "Restore: " << getFileName() << " could not be read from byte " << offset << ": "
                               << status.result << "; " << m_currentBlock << " of " << getBlockCount()
                               << " blocks were restored";
        setStatus(status);
        return false;
    }
    const ResultCode result = n == 0 ? resOK : writeBlocks(n, device, m_currentBlock);
    m_currentBlock += n;
    publishChunk(status, result);
    return result == resOK && m_currentBlock != getBlockCount();
}
