#pragma once
// Formats a volume with the system's file-system maker, run directly (never
// through a shell) on the volume's node: mkfs.fat for FAT (FAT12/16 up to
// 2047 MiB, FAT32 above) and mkfs.ntfs for NTFS. A quick format skips the
// bad-block scan (mkfs.fat -c) or the zeroing (mkfs.ntfs without -Q).
//
// The worker opens no device for it and passes a closed handle. Each step waits
// up to kPollMilliseconds for the child, then reads its output: a line (or a
// chunk redrawn in place, ended by a backspace or carriage return) that begins
// with a number and a blank, or ends with a number and "%", is the percentage
// done, shown as at most 99% until the maker ends and, on a block device, as
// no more than the device has written since (the system caches the maker's
// writes well ahead of a slow card). A child that exits
// non-zero fails the operation (resInvalidParameter: the maker refused; its
// exit code and last error line tell why). After a successful format, the
// volume's entry in its disk's MBR gets the type of the new file system
// (PartitionType). finalize() kills a child that still runs and waits at most
// kStopMilliseconds for its end: a maker killed while a slow card still takes
// the writes the system cached for it is left to end on its own. What the
// volume of a stopped maker, or of any format cancelled after its maker
// started, holds is learnt in the background once those
// writes have reached the card (the node flushed by `sync NODE`, whose end
// waits for them, then its file system probed by blkid and its first
// kStartBytes read by `head`, compared with what they held before the maker
// started), and told by exportProperties from then on.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnosticsops/OperationIO.h"

class ProcessRunner;
class VolumeDismounter;

enum FormatFileSystem : int32_t { ffsFAT = 0, ffsNTFS = 1 };

class OperationFormat : public OperationIO {
public:
    static constexpr uint32_t kPollMilliseconds = 50;
    static constexpr uint32_t kStopMilliseconds = 2000;
    // How much of the volume's start a stopped format compares.
    static constexpr uint32_t kStartBytes = 64u << 10;
    // Above this many bytes FAT means FAT32.
    static constexpr uint64_t kFat32Threshold = 2047ull << 20;

    explicit OperationFormat(std::string deviceIdentifier);
    ~OperationFormat() override;

    // Adds "OperationFileSystem", "OperationQuickFormat", "OperationToolName"
    // (the maker's program name), "OperationToolMessage" (its last error line),
    // once it ended unsuccessfully "OperationToolExitCode", and once a FAT
    // volume was made "OperationFatType", which FAT it is ("FAT12", "FAT16"
    // or "FAT32"). Once the maker was stopped, "OperationStoppedVolume": "writing"
    // while the card still takes the writes left cached, then "none" (no file
    // system found), "earlier" (the one recorded before), "new" (another one)
    // or "unknown" (the probe failed); with "earlier" and "new"
    // "OperationStoppedFileSystem", the file system's name ("FAT", "NTFS", ...).
    // Without a record of the file system before, "earlier" means the
    // volume's start reads as before. Where no file system is found, the
    // volume's start tells more:
    // "overwritten" (it differs from before the maker started; with
    // "OperationEarlierFileSystem", the file system recorded there before),
    // "none" (it reads as before) or "notCompared" (it could not be read
    // before or after).
    // A cancelled format says "writing" from the cancel on while its maker is
    // being stopped, and "untouched" when the maker never started (nothing
    // was written to the volume). Every cancel after the maker started is
    // told so, one that came as the maker ended too: a cancel seen before
    // the partition type is written leaves it unwritten; a maker not started
    // when the cancel came (the volume's start still being read) is not
    // started.
    void exportProperties(Translation::Variables& variables) override;
    bool takeLateChange() override;
    ResultCode initialize(QZMDevice& device) override;
    bool step(Platform::DirectDevice& device) override;
    void finalize() override;

    // The last line the file-system maker wrote to its error output.
    std::string getToolMessage();
    // The maker's exit code; 0 while it runs or when it succeeded.
    uint32_t getToolExitCode() const { return m_toolExitCode; }
    // The FAT that FAT means for a volume of `volumeBytes` with sectors of
    // `sectorBytes`: 12, 16 or 32. FAT12 below 16 MiB, and also where the
    // maker's smallest FAT16 cluster (4 sectors) leaves fewer clusters than
    // FAT16 needs (a card with 4096-byte sectors below 64 MiB).
    static uint32_t getFatBits(uint64_t volumeBytes, uint32_t sectorBytes = 512);
    // The MBR partition type of the file system made for `volumeBytes`.
    uint8_t getPartitionType(uint64_t volumeBytes, uint32_t sectorBytes = 512) const;

    FormatFileSystem getFileSystem() const { return m_fileSystem; }
    void setFileSystem(FormatFileSystem fileSystem) { m_fileSystem = fileSystem; }
    static std::string getFileSystemName(int32_t fileSystem);
    bool getQuickFormat() const { return m_quick; }
    void setQuickFormat(bool quick) { m_quick = quick; }

    // The program and its arguments for a volume of `volumeBytes` with sectors
    // of `sectorBytes` at `node`.
    std::vector<std::string> buildCommand(const std::string& node, uint64_t volumeBytes,
                                          uint32_t sectorBytes = 512) const;
    // Tests may replace the dismounter (by default the system's).
    void setDismounter(std::shared_ptr<VolumeDismounter> dismounter) { m_dismounter = std::move(dismounter); }

protected:
    // The volume's first kStartBytes (fewer on a smaller volume); empty when
    // they cannot be read. Read before the maker starts.
    virtual std::string readStart() const;
    // Sets the volume's MBR entry to `type` (PartitionType::setForVolume).
    virtual ResultCode writePartitionType(uint8_t type);

private:
    bool startChild(OperationStatus& status);
    void readOutput();
    // Takes a percentage from a chunk of the maker's output.
    void takeProgress(const std::string& chunk);
    // The progress of the maker's last percentage into `status`.
    void showProgress(OperationStatus& status) const;
    // Bytes the node's device has written since it appeared (its statistics);
    // 0 when unknown.
    uint64_t readBytesWritten() const;
    // Starts the probe of what the volume holds once the stopped maker's
    // writes have reached the card: blkid, in a process of its own (its open
    // of the node waits for them, and no exit of this program waits for it).
    void learnStoppedVolume();
    // Starts blkid on the node; false when it cannot run. m_stoppedLock held.
    bool startProbe();
    // Starts the read of the volume's start after the flush; null when it
    // cannot run.
    std::unique_ptr<ProcessRunner> startStartReader() const;
    // The volume's start after the flush against before the maker started:
    // NotCompared when either could not be read in full. m_stoppedLock held;
    // ends the reader.
    enum class StartNow { Same, Changed, NotCompared };
    StartNow compareStart();

    // What a stopped maker left on the volume; the flush, then the probe,
    // runs until it is known.
    std::mutex m_stoppedLock;
    std::unique_ptr<ProcessRunner> m_flush;
    std::unique_ptr<ProcessRunner> m_probe;
    std::unique_ptr<ProcessRunner> m_startReader;
    std::string m_startBefore;  // the volume's start before the maker; empty when unread
    std::string m_earlierFileSystem;
    std::string m_stoppedOutcome;  // empty: the maker was not stopped
    std::string m_stoppedFileSystem;
    bool m_learnWhenStopped = true;

    QZMDevice* m_device = nullptr;
    std::unique_ptr<ProcessRunner> m_runner;
    std::string m_pendingOutput;  // the maker's output since its last line end
    std::string m_statPath;       // the node's statistics; empty for a file
    uint64_t m_writtenAtStart = 0;
    int32_t m_makerPercent = -1;  // none told yet
    uint64_t m_volumeBytes = 0;
    uint32_t m_sectorBytes = 512;  // as the maker sees the node
    std::string m_node;
    FormatFileSystem m_fileSystem = ffsFAT;
    bool m_quick = true;
    std::shared_ptr<VolumeDismounter> m_dismounter;
    std::mutex m_messageLock;
    std::string m_toolMessage;
    std::atomic<uint32_t> m_toolExitCode{0};
    std::atomic<uint32_t> m_madeFatBits{0};  // 0 until a FAT volume was made
    std::atomic<bool> m_makerStarted{false};  // since initialize
};
