/*
 * Copies a source block by block into an image file on a worker thread. The constructor takes only
 * the source's path and geometry; run() stores what copy() returns. Progress crosses threads under
 * a lock, while the result is withheld as resBusy until the thread has ended.
 */
#include "discrec/BackupThread.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "devices/HandleBlockReader.h"
#include "engine/Source.h"
#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"

// A null unique path becomes an empty one, which copy() answers with resNotFound.
BackupThread::BackupThread(const KX::Source& source, std::string targetPath, bool overwrite)
    : m_blockCount(source.getBlockCount()),
      m_blockSize(source.getBlockSize()),
      m_sourcePath(source.getUniquePath() ? source.getUniquePath() : ""),
      m_targetPath(std::move(targetPath)),
      m_overwrite(overwrite) {}

BackupThread::~BackupThread() {
    // run() is ours: it must end before the members go away.
    requestStop();
    wait();
}

int32_t BackupThread::getProgress() {
    std::lock_guard lock(m_progressLock);
    return m_progress;
}

ResultCode BackupThread::getResult() { return isRunning() ? resBusy : m_result; }

bool BackupThread::hasEnded() { return !isRunning(); }

void BackupThread::setProgress(int32_t percent) {
    std::lock_guard lock(m_progressLock);
    m_progress = percent;
}

ResultCode BackupThread::openSource(std::unique_ptr<Utils::BlockReader>& reader) {
    const int fd = Platform::openExistingFile(m_sourcePath, false);
    if (fd < 0) return Utils::mapOSError(Platform::getLastError());
    Platform::adviseSequential(fd);
    reader = std::make_unique<Utils::HandleBlockReader>(fd, m_blockSize, m_blockCount, kChunkBlocks);
    return resOK;
}

int32_t BackupThread::run() {
    m_result = copy();
    if (m_result != resOK) {
        KX_LOG(Log::llWarning) << "Backup of " << m_sourcePath << " to " << m_targetPath
                               << " ended with " << m_result << " after " << m_blocksCopied
                               << " of " << m_blockCount << " blocks; the image holds no filler";
    }
    return 0;
}

ResultCode BackupThread::copy() {
    std::unique_ptr<Utils::BlockReader> reader;
    if (m_sourcePath.empty()) return resNotFound;
    // The source is opened before the target is created, so an unreadable source leaves no new
    // image behind.
    if (ResultCode opened = openSource(reader); opened != resOK) return opened;

    std::error_code ec;
    if (!m_overwrite && std::filesystem::exists(m_targetPath, ec)) return resAlreadyExists;
    Files::File image(m_targetPath);
    if (!image.create(true)) return Utils::mapOSError(image.getLastError());

    if (m_blockSize == 0 && m_blockCount > 0) return resInvalidParameter;
    std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * m_blockSize);
    uint64_t lastPercent = 0;
    for (;;) {
        // The last chunk may be shorter. n is 0 at the end and for an empty source, which
        // therefore gives resOK and never reaches the division by m_blockCount.
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>(m_blockCount - m_blocksCopied, kChunkBlocks));
        if (n == 0) {
            setProgress(100);
            return resOK;
        }
        if (ResultCode read = reader->read(m_blocksCopied, n, buffer.data()); read != resOK) {
            return read;
        }
        // A stop seen here drops the chunk just read; after the write the chunk is counted first,
        // so m_blocksCopied covers only fully written chunks.
        if (isStopRequested()) return resCancelled;
        const uint32_t bytes = n * m_blockSize;
        if (image.write(buffer.data(), bytes) != bytes) return resIncompleteIO;
        if (isStopRequested()) {
            m_blocksCopied += n;
            return resCancelled;
        }
        m_blocksCopied += n;
        // Multiplied before dividing: 300 of 1000 blocks gives 30. An unchanged percentage skips
        // the lock.
        const uint64_t percent = m_blocksCopied * 100 / m_blockCount;
        if (percent != lastPercent) {
            lastPercent = percent;
            setProgress(static_cast<int32_t>(percent));
        }
    }
}
