#pragma once
// One find of a scan in the scan-result model: its work file, file
// information, output name, selection, recovery state, and the state and
// bitmap of its thumbnail and preview.
//
// Items are made only by KXApp::ScanResult::dispatchEvent and owned by the
// model; a pointer stays valid until the item is deleted (deleteWorkFile,
// ScanResult::clear, or the model's destruction). User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <wx/bitmap.h>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/ResultCode.h"
#include "recovery-app/ImageState.h"
#include "recovery-app/RecoveryState.h"

namespace Files {
class File;
}
namespace Image {
class PixelBuffer;
}

namespace KXApp {
class ScanResult;
class ScanThreadEventFileRecoverable;
class ScanThreadEventFileRecoveryCompleted;
class ScanThreadEventFileRecoveryCanceled;
}  // namespace KXApp

class ScanResultItem {
public:
    // From a recoverable event (content or file-system find). Does not add
    // the item to the model: the model does that once the item is complete.
    ScanResultItem(KXApp::ScanResult* owner, const KXApp::ScanThreadEventFileRecoverable& event);
    ~ScanResultItem();
    ScanResultItem(const ScanResultItem&) = delete;
    ScanResultItem& operator=(const ScanResultItem&) = delete;

    // The work-file path the scan thread gave at creation; never changes.
    const std::string& getKey() const { return m_key; }
    // Where the data lies: the work file, after a save the saved file.
    const std::string& getWorkFilePath() const { return m_workFilePath; }
    const std::string& getOutputName() const { return m_outputName; }
    // File-system finds: the entry's name, its file system and folder.
    const std::string& getFileName() const { return m_fileName; }
    const std::string& getFileSystemName() const { return m_fileSystemName; }
    const std::string& getDirectoryPath() const { return m_directoryPath; }
    // Content finds: the content type's extension, lower case.
    const std::string& getExtension() const { return m_extension; }
    uint64_t getSize() const { return m_size; }
    bool isFoundByContent() const { return m_foundByContent; }
    bool isDeleted() const { return m_deleted; }
    FileType getFileType() const { return m_fileType; }
    const FileInfo& getFileInfo() const { return *m_fileInfo; }
    // The information the find is shown and listed with: its content's, with
    // the type its name was given and its size where the content tells none.
    FileInfo getShownFileInfo() const;
    RecoveryState getRecoveryState() const { return m_recoveryState; }
    // Recovered but not whole: blocks of it could not be read (they hold
    // zeros; getUnreadableBlocks counts them, 0 when it is only cut short).
    // Its output name then says so ("name.partial.ext").
    bool isDamaged() const { return m_damaged; }
    uint64_t getUnreadableBlocks() const { return m_unreadableBlocks; }
    // Why a damaged find is not whole (damageReasonOf); empty when unknown.
    const std::string& getDamageReason() const { return m_damageReason; }
    // Kept as partial only because its end could not be proven from its
    // bytes ("unproven", or "checkTooCostly"), every block read: not known to
    // be damaged, only not checked. False for a find cut or broken.
    bool isEndUnchecked() const;
    ImageState getThumbnailState() const { return m_thumbnailState; }
    ImageState getPreviewState() const { return m_previewState; }
    // True while the item holds its work-file object.
    bool hasWorkFile() const { return m_workFile != nullptr; }

    bool isSelected() const { return m_selected; }
    // Always true.
    bool setSelected(bool selected);

    // The scan page's strip entry; set and cleared by the scan controller.
    void* getViewEntry() const { return m_viewEntry; }
    void setViewEntry(void* entry) { m_viewEntry = entry; }
    // Result of the last save; -1 before any.
    ResultCode getSaveResult() const { return m_saveResult; }
    void setSaveResult(ResultCode result) { m_saveResult = result; }

    // Takes the item out of the model (listener: handleItemRemoved) and
    // deletes the work file the model still owns: the held work file, or the
    // one released for a save that never completed. A saved file is never
    // deleted. Returns the item, which now belongs to the caller; dropping
    // the result frees it, so `item->deleteWorkFile();` ends the item and the
    // pointer must not be used afterwards.
    std::unique_ptr<ScanResultItem> deleteWorkFile();
    // Closes and frees the work-file object without deleting the file (the
    // save run hands the file to its thread).
    void releaseWorkFile();
    // The data now lies at `path` (the save run's destination). A work-file
    // object still held is closed and its file deleted, unless it is that
    // very path; from then on the model owns no file of this item.
    void setWorkFilePath(const std::string& path);

    // One file name of the scan folder: not empty, ".", ".." or over 255
    // bytes, no separator of either kind ("/", "\\") and no NUL. The save
    // refuses an item whose name is not one.
    static bool isSingleName(const std::string& name);
    // A name the user may give: a single name (above) that is the current
    // name in other capitals or one not in use.
    bool canRename(const std::string& name) const;
    // False when the name is taken; listener: handleItemRenamed.
    bool rename(const std::string& name);

    // The bitmap to show for the state: the image, or a placeholder of the
    // file's category. A Recovered item's preview is requested from Idle.
    const wxBitmap& getThumbnailBitmap();
    const wxBitmap& getPreviewBitmap();

    // Request only from Idle (-> Generating), cancel only from Generating
    // (-> Idle); neither notifies.
    void requestThumbnail();
    void cancelThumbnail();
    void requestPreview();
    void cancelPreview();

    // Store the state; the listener hears of a change.
    void setThumbnailState(ImageState state);
    void setPreviewState(ImageState state);
    // Canceled also fails both images. The listener hears of every change;
    // it may delete the item then, so nothing here touches it afterwards.
    void setRecoveryState(RecoveryState state);

    // Completion: takes the work file and the identified information out of
    // the event; a damaged find gets the partial form of its output name. The
    // listener may delete the item during the call.
    void handleRecoveryCompletedEvent(KXApp::ScanThreadEventFileRecoveryCompleted& event);
    void handleRecoveryCanceledEvent(const KXApp::ScanThreadEventFileRecoveryCanceled& event);

    // A delivered image (by the model); Success without an image counts as
    // Failed.
    void setThumbnailImage(int32_t result, const Image::PixelBuffer* image);
    void setPreviewImage(int32_t result, const Image::PixelBuffer* image);
    // The cache dropped the image: empty bitmap, state Idle.
    void expireThumbnail();
    void expirePreview();

    // An opaque bitmap of the buffer (bottom-up blue-green-red rows of 24 or
    // 32 bits); an empty bitmap for an empty buffer.
    static wxBitmap makeBitmap(const Image::PixelBuffer& image);
    // Case-sensitive repair of a deleted entry's camera prefix: "_MG" ->
    // "IMG", "_SC" -> "DSC", "_VI" -> "AVI" when the extension is "AVI".
    static std::string repairCameraPrefix(const std::string& name);

private:
    friend class KXApp::ScanResult;

    // deleteWorkFile without the deletion: `workFile` gets the path of the
    // work file the model still owned (empty for none), now the caller's.
    std::unique_ptr<ScanResultItem> takeOut(std::string& workFile);
    // The first free name: the entry's own name, else File<n>.<extension>.
    std::string makeOutputName();
    // The partial form of the output name, made free like makeOutputName's.
    void takePartialName();
    // A file-system name made usable, or empty.
    std::string usableFileSystemName() const;
    FileCategory getCategory() const;
    // state: from -> to with the cache call, only when it is `from`.
    void moveImageState(ImageState& state, ImageState from, ImageState to,
                        void (KXApp::ScanResult::*cacheCall)(ScanResultItem*));

    void* m_viewEntry = nullptr;
    ResultCode m_saveResult = ResultCode(-1);
    std::string m_key;
    std::string m_workFilePath;
    std::string m_fileName;
    std::string m_extension;
    std::string m_fileSystemName;
    std::string m_directoryPath;
    uint64_t m_size = 0;
    bool m_foundByContent = true;
    bool m_deleted = true;
    bool m_selected = true;
    bool m_damaged = false;
    uint64_t m_unreadableBlocks = 0;
    std::string m_damageReason;
    FileType m_fileType = ftUnknown;
    ImageState m_thumbnailState = ImageState::Idle;
    ImageState m_previewState = ImageState::Idle;
    RecoveryState m_recoveryState = RecoveryState::Recovering;
    wxBitmap m_preview;
    wxBitmap m_thumbnail;
    std::unique_ptr<FileInfo> m_fileInfo;
    KXApp::ScanResult* m_owner;
    std::unique_ptr<Files::File> m_workFile;
    // The work file on disk (at the key) is the model's: from completion
    // until a save moved the data elsewhere.
    bool m_ownsWorkFile = false;
    std::string m_outputName;
};
