#pragma once
// Backup (device -> raw image file) and restore (raw image file -> device of
// exactly the image's size), 1024 blocks per step. The raw image holds the
// device's blocks in order from block 0, with no header; see BackupThread.
//
// The image file is open from a successful initialize to finalize, or, for a
// backup, until its last chunk: the backup completes only when the image has
// been flushed to the medium and closed without error. A backup never replaces
// an existing file (or follows a link in its name) unless
// setOverwriteExisting(true) says the user chose to; even then the image is
// written under a new temporary name beside it ("card.img.qzm-part") and takes
// the chosen name only once it is whole, so a failed backup leaves the old file
// as it was. A backup image that did not end complete (failed or cancelled) is
// kept under its partial name ("card.partial.img", see Files::partialFilePath),
// which getFileName() then gives. A backup passes a run of blocks whose reads
// fail (zeros hold its place), reads the rest of the card, and then asks the
// runs again as a scan's later try does (Devices::retryUnreadableArea): the
// image is whole when every block read; else it stops at the first block of
// the card that could not be read, and the image holds every block before it.
//
// The image's folder is opened when the operation starts and its place is
// judged then (placeOfPath): a folder that lies on the card being worked on
// by then (a bind mount made after the image was chosen) fails the operation
// with resAccessDenied before anything is made or read there; so does one
// whose place cannot be told, unless the user agreed to that place
// (setUntoldPlaceAgreed) and it still cannot be told. The image is
// made, opened, named and renamed through that same open folder, so a mount
// over its path later changes nothing.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/UnreadableArea.h"
#include "diagnosticsops/OperationIO.h"

namespace Files {
class File;
}

class OperationBackupRestore : public OperationIO {
public:
    static constexpr uint32_t kChunkBlocks = 1024;

    OperationBackupRestore(std::string deviceIdentifier, OperationKind kind);
    ~OperationBackupRestore() override;

    // Adds "OperationFileName"; for a restore whose image is not the card's
    // size (when it started, or shrank since) also "OperationImageSize", the
    // image's size in bytes then; for a restore whose image could not be read
    // (or ended) midway "OperationImageReadOffset", the byte of the image from
    // which on it failed, and "OperationImageReadError", the system's words
    // (empty when the file only ended); for a backup whose incomplete image
    // could not be given its partial name "OperationPartialRenameError", the
    // system's words (the image then keeps the name it was written under);
    // for one whose folder lay on the card when it started
    // "OperationImageOnCard" ("1"), and where that was because it could not
    // be told where the folder's bytes go, "OperationImagePlaceUntold" (why).
    void exportProperties(Translation::Variables& variables) override;
    ResultCode initialize(QZMDevice& device) override;
    void finalize() override;

    const std::string& getFileName() const { return m_fileName; }
    void setFileName(const std::string& fileName) { m_fileName = fileName; }
    bool getOverwriteExisting() const { return m_overwrite; }
    void setOverwriteExisting(bool overwrite) { m_overwrite = overwrite; }
    // The user agreed to an image folder whose place the walk cannot tell
    // (asked, No by default): the operation runs there while it still cannot
    // be told, never where it is shown on the card.
    bool isUntoldPlaceAgreed() const { return m_untoldPlaceAgreed; }
    void setUntoldPlaceAgreed(bool agreed) { m_untoldPlaceAgreed = agreed; }

protected:
    Files::File& imageFile() { return *m_imageFile; }
    bool hasImageFile() const { return m_imageFile != nullptr; }
    uint64_t m_currentBlock = 0;

    // Publishes progress, elapsed time, current sector, byte count and result
    // after a chunk.
    void publishChunk(OperationStatus& status, ResultCode result);
    // Flushes and closes the image, gives it the name chosen and syncs its
    // folder entry; the failure's result otherwise resOK.
    ResultCode commitImage();
    // A restore's image found not to match the card, `size` bytes long.
    void noteImageMismatch(int64_t size) { m_mismatchedImageSize = size; }
    // A restore's image that could not be read from byte `offset` on.
    void noteImageReadFailure(int64_t offset, const std::string& error);

private:
    // A folder opened for the operation's run; closed with the object.
    struct OpenFolder {
        int fd = -1;
        OpenFolder() = default;
        OpenFolder(const OpenFolder&) = delete;
        OpenFolder& operator=(const OpenFolder&) = delete;
        ~OpenFolder() { reset(); }
        void reset(int newFd = -1);
    };
    // `name` inside the open folder, as a path the system resolves through
    // its descriptor.
    std::string inFolder(const std::string& name) const;

    std::unique_ptr<Files::File> m_imageFile;
    std::string m_fileName;
    OpenFolder m_folder;
    std::atomic<bool> m_imageOnCard{false};
    bool m_untoldPlaceAgreed = false;
    std::string m_placeUntold;  // guarded by m_readFailureLock
    // Gives the whole image, written under m_writeName, the name chosen: over
    // the file there when chosen to replace it, else never over any file.
    ResultCode nameImage();

    // The temporary name a backup writes to until its image is whole; empty
    // for a restore and once named.
    std::string m_writeName;
    bool m_overwrite = false;
    bool m_created = false;
    std::atomic<int64_t> m_mismatchedImageSize{-1};
    // Written by the worker, read by the window's thread (with the file name
    // and the rename failure).
    std::mutex m_readFailureLock;
    std::string m_renameError;
    int64_t m_readFailureOffset = -1;
    std::string m_readFailureError;
    QZMDevice* m_device = nullptr;
};

class OperationBackup : public OperationBackupRestore {
public:
    explicit OperationBackup(std::string deviceIdentifier);
    bool step(Platform::DirectDevice& device) override;
    // An image not completed is cut before the first block of a run passed.
    void finalize() override;

private:
    // Asks the runs passed again, writing what reads into the image. True
    // when every block read; else the failure (or the cancel) is published.
    bool readPassedRuns(Platform::DirectDevice& device, OperationStatus& status);

    // The runs of blocks passed and not read yet, ascending.
    std::vector<Devices::UnreadableArea> m_passed;
};

class OperationRestore : public OperationBackupRestore {
public:
    explicit OperationRestore(std::string deviceIdentifier);
    bool step(Platform::DirectDevice& device) override;
};
