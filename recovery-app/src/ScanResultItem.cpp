/*
 * Keeps one find of a scan from the moment it is announced until it is saved, canceled or removed:
 * its output name, its work file, its recovery state and its two images. Recovery events and image
 * results come in through the handle and set methods, which change the state here and then tell
 * the owning ScanResult. That owner also keeps the register of output names, the placeholders and
 * the image requests, so an item claims, releases and asks through it. A work file is given up for
 * deletion only while the item owns it, and the recovery state is announced last because a
 * listener may delete the item.
 */
#include "recovery-app/ScanResultItem.h"

#include <cstdio>

#include <wx/image.h>

#include "framework/CaseMap.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "imaging/ImageParseResult.h"
#include "imaging/PixelBuffer.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanThreadEvents.h"

// The key and the work file path start out equal. Only the path follows a later save, so the key
// still tells where the original work file was.
ScanResultItem::ScanResultItem(KXApp::ScanResult* owner, const KXApp::ScanThreadEventFileRecoverable& event)
    : m_key(event.getWorkFilePath()), m_workFilePath(event.getWorkFilePath()), m_fileName(event.getFileName()),
      m_size(event.getSize()), m_fileInfo(std::make_unique<FileInfo>()), m_owner(owner) {
    if (auto* content = dynamic_cast<const KXApp::ScanThreadEventFileRecoverableContent*>(&event)) {
        m_foundByContent = true;
        // The event carries a plain number; one at or past ftCount becomes ftUnknown before it is
        // used to look up the table entry.
        m_fileType = content->getFileType() < ftCount ? FileType(content->getFileType()) : ftUnknown;
        const char* extension = FileInf::getFileTypeEntry(m_fileType).extension;
        // A type may have no extension, and a std::string must not be built from a null pointer.
        m_extension = extension ? extension : "";
    } else if (auto* entry = dynamic_cast<const KXApp::ScanThreadEventFileRecoverableFileSystem*>(&event)) {
        m_foundByContent = false;
        m_fileSystemName = entry->getFileSystemName();
        m_directoryPath = entry->getFolderPath();
        m_deleted = entry->isDeleted();
        // Only the name is known at this point, so the type is a guess from the extension;
        // identification of the recovered data may tell another one later.
        m_fileType = FileInf::findFileTypeByExtension(Files::getExtension(m_fileName));
    }
}

ScanResultItem::~ScanResultItem() = default;

bool ScanResultItem::setSelected(bool selected) {
    m_selected = selected;
    return true;
}

// Restores the lost first letter of common camera names: "_MG_0012.JPG" becomes "IMG_0012.JPG" and
// "_SCN0012.JPG" becomes "DSCN0012.JPG". "_VI" needs the AVI extension as well. A name shorter
// than three characters matches no prefix, so the first character is never written in an empty
// string.
std::string ScanResultItem::repairCameraPrefix(const std::string& name) {
    std::string repaired = name;
    const std::string prefix = name.substr(0, 3);
    if (prefix == "_MG")
        repaired[0] = 'I';
    else if (prefix == "_SC")
        repaired[0] = 'D';
    else if (prefix == "_VI" && Files::getExtension(name) == "AVI")
        repaired[0] = 'A';
    return repaired;
}

// An empty result makes makeOutputName() fall back to a numbered name. With "?MG_0012.JPG" refused
// as a file name, the "?" becomes "_", the new name is tested, and the prefix repair then gives
// "IMG_0012.JPG".
std::string ScanResultItem::usableFileSystemName() const {
    std::string name = m_fileName;
    if (Files::isValidFileName(name)) return name;
    // "?" marks the first character of a deleted directory entry.
    if (!name.empty() && name[0] == '?') {
        name[0] = '_';
        if (Files::isValidFileName(name)) return repairCameraPrefix(name);
    }
    return std::string();
}

// Returns a free name without claiming it: the caller has to claim it before another item asks, or
// both could get the same one.
std::string ScanResultItem::makeOutputName() {
    const std::string name = m_foundByContent ? std::string() : usableFileSystemName();
    if (!name.empty()) {
        const std::string whole = Files::getBaseName(name) + "." + Files::getExtension(name);
        // A long name from the medium is shortened to what a folder takes,
        // " (N)" included, its extension kept: never refused at saving.
        std::string candidate = Files::fitFileName(whole, Files::kMaxNameBytes);
        // Each pass builds on the whole name, not on the last candidate, so suffixes do not pile
        // up: "a.jpg" becomes "a (2).jpg" and never "a (1) (2).jpg".
        while (m_owner->isOutputNameUsed(candidate))
            candidate = Files::fitFileNameWithSuffix(whole, " (" + std::to_string(m_owner->nextCopyNumber(whole)) + ")",
                                                     Files::kMaxNameBytes);
        return candidate;
    }
    // The stored counter moves once per item even when names in between are
    // taken (the user may have renamed an item to one of them).
    uint32_t number = m_owner->nextFileNumber("File", m_extension);
    for (;;) {
        // Room for the ten digits of the largest 32-bit number and the closing zero. Three digits
        // are a minimum: 7 gives "File007", 1234 gives "File1234".
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", number);
        const std::string candidate = "File" + std::string(digits) + "." + m_extension;
        if (!m_owner->isOutputNameUsed(candidate)) return candidate;
        // Only the local number moves on here; the owner's counter stays where the single call
        // above left it.
        ++number;
    }
}

// Swaps the claimed name for one that marks the file as partial. The old name is released before
// the search, so the item's own claim cannot stand in the way, and the new one is claimed before
// returning.
void ScanResultItem::takePartialName() {
    const std::string wanted = Files::partialFileName(m_outputName, Files::kMaxNameBytes);
    m_owner->releaseOutputName(m_outputName);
    std::string candidate = wanted;
    while (m_owner->isOutputNameUsed(candidate))
        candidate = Files::fitFileNameWithSuffix(
            wanted, " (" + std::to_string(m_owner->nextCopyNumber(wanted)) + ")", Files::kMaxNameBytes);
    m_outputName = candidate;
    m_owner->claimOutputName(m_outputName, this);
}

// The caller gets the item itself, which lives until that pointer is dropped. The file is deleted
// only after the item has left the result and its handle is closed.
std::unique_ptr<ScanResultItem> ScanResultItem::deleteWorkFile() {
    std::string workFile;
    std::unique_ptr<ScanResultItem> self = takeOut(workFile);
    if (!workFile.empty()) Files::deleteFile(workFile);  // already gone is fine
    return self;
}

// Takes the item out of the result and leaves the deletion to the caller; an empty workFile means
// there is nothing to delete. `self` must be held from the first line on, since it now owns the
// object whose members are used below.
std::unique_ptr<ScanResultItem> ScanResultItem::takeOut(std::string& workFile) {
    std::unique_ptr<ScanResultItem> self = m_owner->removeItem(this);
    workFile.clear();
    if (m_workFile) {
        m_workFile->close();
        workFile = m_workFile->getPath();
        m_workFile.reset();
    } else if (m_ownsWorkFile) {
        // Released for a save that never completed: still ours.
        workFile = m_key;
    }
    // Never m_workFilePath: after a save it names the user's saved file.
    m_ownsWorkFile = false;
    // Replaced by an empty one rather than reset: getShownFileInfo() dereferences it without a
    // test.
    m_fileInfo = std::make_unique<FileInfo>();
    return self;
}

// Gives up the handle but not the ownership, so takeOut() can still find the file by its key if
// the save comes to nothing.
void ScanResultItem::releaseWorkFile() {
    if (!m_workFile) return;
    m_workFile->close();
    m_workFile.reset();
}

// Points the item at the place its data has now. A work file still held is removed only when the
// new path is another one; with the same path just the handle goes.
void ScanResultItem::setWorkFilePath(const std::string& path) {
    if (m_workFile) {
        m_workFile->close();
        if (m_workFile->getPath() != path) m_workFile->remove();
        m_workFile.reset();
    }
    // From here on the data lives outside the work file, so takeOut() must no longer offer the key
    // for deletion. Setting the key itself again keeps the ownership.
    if (path != m_key) m_ownsWorkFile = false;
    const std::string oldPath = m_workFilePath;
    m_workFilePath = path;
    // Told after the change, with the old path passed along because the item no longer has it.
    m_owner->workFilePathChanged(this, oldPath);
}

// A label becomes a file name inside the scan folder: nothing that leaves the
// folder, names another entry or cannot be created. A backslash counts as a
// separator: path handling turns it into one.
bool ScanResultItem::isSingleName(const std::string& name) {
    // The length 3 is given because the set ends in a zero character, which would otherwise close
    // the literal. The limit of 255 counts bytes, not letters.
    return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The item's own name must not count as taken, even when just the case changes: "img.jpg" to
// "IMG.jpg" passes without asking the register.
bool ScanResultItem::canRename(const std::string& name) const {
    if (!isSingleName(name)) return false;
    if (Utils::toLowerUnicode(name) == Utils::toLowerUnicode(m_outputName)) return true;
    return !m_owner->isOutputNameUsed(name);
}

// The old name is released and the new one claimed only after the check has passed, so a refused
// rename leaves the register and the item as they were. An unchanged name succeeds without a
// notification.
bool ScanResultItem::rename(const std::string& name) {
    if (name == m_outputName) return true;
    if (!canRename(name)) return false;
    if (!m_outputName.empty()) m_owner->releaseOutputName(m_outputName);
    m_outputName = name;
    if (!m_outputName.empty()) m_owner->claimOutputName(m_outputName, this);
    m_owner->notifyRenamed(this);
    return true;
}

// Works on a copy and only fills gaps: an identified type wins over the one from the scan, and the
// size of the find is used only when the info has none.
FileInfo ScanResultItem::getShownFileInfo() const {
    FileInfo shown = *m_fileInfo;
    if (shown.getFileType() == ftUnknown && m_fileType != ftUnknown) shown.setFileType(m_fileType);
    if (!shown.isPresent(fieFileSize)) shown.setFileSize(m_size);
    return shown;
}

FileCategory ScanResultItem::getCategory() const { return FileInf::getFileTypeEntry(m_fileType).category; }

// Never starts a request: an idle thumbnail shows the same placeholder as one being generated, and
// requestThumbnail() has to be called separately. The reference may be to the item's own bitmap,
// so it must not outlive the item.
const wxBitmap& ScanResultItem::getThumbnailBitmap() {
    using P = KXApp::ScanResult::Placeholder;
    const FileCategory category = getCategory();
    switch (m_thumbnailState) {
        case ImageState::Unsupported: return m_owner->getPlaceholder(P::ThumbnailUnsupported, category);
        case ImageState::Failed: return m_owner->getPlaceholder(P::ThumbnailFailed, category);
        case ImageState::Loaded: m_owner->touchThumbnail(this); return m_thumbnail;
        default: return m_owner->getPlaceholder(P::ThumbnailGenerating, category);
    }
}

const wxBitmap& ScanResultItem::getPreviewBitmap() {
    using P = KXApp::ScanResult::Placeholder;
    const FileCategory category = getCategory();
    // Until the work file is complete there is nothing to decode, so no request may start.
    if (m_recoveryState != RecoveryState::Recovered) return m_owner->getPlaceholder(P::PreviewGenerating, category);
    switch (m_previewState) {
        case ImageState::Idle:
            // Showing an idle preview asks for it, which is also how an expired one comes back.
            requestPreview();
            return m_owner->getPlaceholder(P::PreviewGenerating, category);
        case ImageState::Unsupported: return m_owner->getPlaceholder(P::PreviewUnsupported, category);
        case ImageState::Failed: return m_owner->getPlaceholder(P::PreviewFailed, category);
        case ImageState::Loaded: m_owner->touchPreview(this); return m_preview;
        default: return m_owner->getPlaceholder(P::PreviewGenerating, category);
    }
}

// Does nothing unless the state is `from`, so a second request or a cancel without a request never
// reaches the owner. The owner is called while the state is still `from`; `to` is written
// afterwards, without a change notification.
void ScanResultItem::moveImageState(ImageState& state, ImageState from, ImageState to,
                                    void (KXApp::ScanResult::*cacheCall)(ScanResultItem*)) {
    if (state != from) return;
    (m_owner->*cacheCall)(this);
    state = to;
}

void ScanResultItem::requestThumbnail() {
    moveImageState(m_thumbnailState, ImageState::Idle, ImageState::Generating, &KXApp::ScanResult::requestThumbnail);
}

void ScanResultItem::cancelThumbnail() {
    moveImageState(m_thumbnailState, ImageState::Generating, ImageState::Idle, &KXApp::ScanResult::cancelThumbnail);
}

void ScanResultItem::requestPreview() {
    moveImageState(m_previewState, ImageState::Idle, ImageState::Generating, &KXApp::ScanResult::requestPreview);
}

void ScanResultItem::cancelPreview() {
    moveImageState(m_previewState, ImageState::Generating, ImageState::Idle, &KXApp::ScanResult::cancelPreview);
}

void ScanResultItem::setThumbnailState(ImageState state) {
    // A repeated state stops here, so listeners hear of changes only.
    if (state == m_thumbnailState) return;
    m_thumbnailState = state;
    m_owner->notifyThumbnailChanged(this);
}

void ScanResultItem::setPreviewState(ImageState state) {
    if (state == m_previewState) return;
    m_previewState = state;
    m_owner->notifyPreviewChanged(this);
}

void ScanResultItem::setRecoveryState(RecoveryState state) {
    if (state == m_recoveryState) return;
    m_recoveryState = state;
    // A canceled find will get no images, so both are settled before the owner is told.
    if (state == RecoveryState::Canceled) {
        setThumbnailState(ImageState::Failed);
        setPreviewState(ImageState::Failed);
    }
    m_owner->itemChanged(this);  // last: the listener may delete this item
}

// True for a find whose data was all readable but whose end could not be confirmed. A single
// unreadable block makes it false, whatever the reason says.
bool ScanResultItem::isEndUnchecked() const {
    return m_damaged && m_unreadableBlocks == 0 && (m_damageReason == "unproven" || m_damageReason == "checkTooCostly");
}

// Takes the file and the info out of the event, so the item owns them from here on. Name, damage
// and image states are settled before the recovery state changes, since listeners look at them
// then.
void ScanResultItem::handleRecoveryCompletedEvent(KXApp::ScanThreadEventFileRecoveryCompleted& event) {
    KX_LOG(Log::llDebug) << "handleRecoveryCompletedEvent " << event.getWorkFilePath();
    std::unique_ptr<Files::File> file = event.takeFile();
    std::unique_ptr<FileInfo> info = event.takeFileInfo();
    // Zero means that the event tells no size; the one from the announcement then stays.
    if (event.getFindSize() != 0) m_size = event.getFindSize();
    if (file) {
        m_workFile = std::move(file);
        m_ownsWorkFile = true;
    }
    m_fileInfo = info ? std::move(info) : std::make_unique<FileInfo>();
    // A find from a file system falls back to the type of its extension. For a content find the
    // info stays unknown, and getShownFileInfo() fills in the type for display.
    if (m_fileInfo->getFileType() == ftUnknown && !m_foundByContent) m_fileInfo->setFileType(m_fileType);
    // Only the first report of damage counts: a second one would mark the partial name again.
    if (event.isDamaged() && !m_damaged) {
        m_damaged = true;
        m_unreadableBlocks = event.getUnreadableBlocks();
        m_damageReason = event.getDamageReason();
        takePartialName();
    }
    if (FileInf::getFileTypeCategory(*m_fileInfo) != fcImage) {
        setThumbnailState(ImageState::Unsupported);
        setPreviewState(ImageState::Unsupported);
    }
    // Closed before the listener hears of it: it may delete the item.
    if (m_workFile) m_workFile->close();
    if (m_recoveryState != RecoveryState::Recovered) setRecoveryState(RecoveryState::Recovered);
}

void ScanResultItem::handleRecoveryCanceledEvent(const KXApp::ScanThreadEventFileRecoveryCanceled& event) {
    KX_LOG(Log::llDebug) << "handleRecoveryCanceledEvent " << event.getWorkFilePath();
    setRecoveryState(RecoveryState::Canceled);
}

namespace {

// `known` tells an unlisted result code apart from Canceled, as both give Idle. Success without
// pixels counts as Failed, so callers may dereference the image whenever the state is Loaded.
ImageState stateOfResult(int32_t result, const Image::PixelBuffer* image, bool& known) {
    known = true;
    switch (result) {
        case Success: return image && image->hasPixels() ? ImageState::Loaded : ImageState::Failed;
        case Unsupported: return ImageState::Unsupported;
        case Failed: return ImageState::Failed;
        case Canceled: return ImageState::Idle;
    }
    known = false;
    return ImageState::Idle;
}

}  // namespace

void ScanResultItem::setThumbnailImage(int32_t result, const Image::PixelBuffer* image) {
    bool known = false;
    const ImageState state = stateOfResult(result, image, known);
    if (!known) return;
    // The bitmap is stored before the state changes, because the notification may make a listener
    // fetch it at once.
    if (state == ImageState::Loaded) m_thumbnail = makeBitmap(*image);
    setThumbnailState(state);
}

void ScanResultItem::setPreviewImage(int32_t result, const Image::PixelBuffer* image) {
    bool known = false;
    const ImageState state = stateOfResult(result, image, known);
    // An unlisted code leaves both the old preview and its state alone.
    if (!known) return;
    if (state == ImageState::Loaded) m_preview = makeBitmap(*image);
    setPreviewState(state);
}

// Drops the pixels and goes back to Idle, the one state from which requestThumbnail() starts
// again.
void ScanResultItem::expireThumbnail() {
    m_thumbnail = wxBitmap();
    setThumbnailState(ImageState::Idle);
}

void ScanResultItem::expirePreview() {
    m_preview = wxBitmap();
    setPreviewState(ImageState::Idle);
}

// Returns an empty bitmap when there are no pixels, when a side is zero or when the depth is
// neither 24 nor 32 bits.
wxBitmap ScanResultItem::makeBitmap(const Image::PixelBuffer& image) {
    const uint32_t width = image.getWidth();
    const uint32_t height = image.getHeight();
    const uint32_t bpp = image.getBitsPerPixel();
    if (!image.hasPixels() || width == 0 || height == 0 || (bpp != 24 && bpp != 32)) return wxBitmap();
    // 3 or 4 bytes a pixel; with 4 the last byte is stepped over and never read.
    const uint32_t step = bpp / 8;
    // An RGB image without alpha: every pixel shows opaque.
    wxImage picture(int(width), int(height), false);
    unsigned char* out = picture.GetData();
    for (uint32_t y = 0; y < height; ++y) {
        // With a height of 4, output row 0 comes from stored row 3.
        const uint8_t* in = image.getRow(height - 1 - y);  // buffers are stored bottom-up
        for (uint32_t x = 0; x < width; ++x, in += step, out += 3) {
            // The buffer holds blue, green, red, while wxImage wants red, green, blue.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return wxBitmap(picture);
}
