#pragma once
// Copies a whole source device into a raw image file on a worker thread.
//
// The raw device image file: the device's blocks in order from block 0, block n
// at offset n x block size; no header, trailer, padding or checksum; the block
// size is not recorded. A complete image is block count x block size bytes. A
// copy that stops early (read error, write error, cancel) leaves the chunks
// copied so far and nothing else; the image file is never deleted. Unreadable
// blocks are never replaced by filler: the first failed read ends the copy.
//
// Use (UI thread): construct, start(), poll getProgress() and hasEnded(),
// requestStop() to cancel, then getResult(). Everything the copy needs of the
// source is read at construction, so the source may go away (a device rescan)
// while the copy runs. The destructor stops the copy and waits for it.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Thread.h"

namespace KX {
class Source;
}
namespace Utils {
class BlockReader;
}

class BackupThread : public Threads::Thread {
public:
    // Blocks copied per step.
    static constexpr uint32_t kChunkBlocks = 1024;

    // `overwrite`: an existing file at targetPath is truncated (the user chose
    // it); without it an existing file is left alone and the copy fails with
    // resAlreadyExists.
    BackupThread(const KX::Source& source, std::string targetPath, bool overwrite = true);
    ~BackupThread() override;

    // Percent copied, 0 to 100.
    int32_t getProgress();
    // resBusy while the copy runs, else its result.
    ResultCode getResult();
    bool hasEnded();

    uint64_t getBlockCount() const { return m_blockCount; }
    uint32_t getBlockSize() const { return m_blockSize; }
    // Blocks in the image; final once the thread has ended.
    uint64_t getBlocksCopied() const { return m_blocksCopied; }

protected:
    int32_t run() override;

    // Opens the source for sequential reading. Tests replace it.
    virtual ResultCode openSource(std::unique_ptr<Utils::BlockReader>& reader);

    const std::string& getSourcePath() const { return m_sourcePath; }

private:
    ResultCode copy();
    void setProgress(int32_t percent);

    CriticalSection m_progressLock;
    int32_t m_progress = 0;
    uint64_t m_blockCount;
    uint32_t m_blockSize;
    ResultCode m_result = resOK;
    std::string m_sourcePath;
    std::string m_targetPath;
    bool m_overwrite;
    uint64_t m_blocksCopied = 0;
};
