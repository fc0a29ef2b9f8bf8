#pragma once
// The model of one scan's finds: one ScanResultItem per find in the order
// found, the thumbnail and preview caches (it receives their images), the
// placeholder bitmaps shown while an image is missing, and the last scan's
// result. The scan thread's events become items through dispatchEvent; every
// change is told to one listener, the current page's controller.
//
// User-interface thread only; images arrive when that thread calls
// deliverImages (the controller's tick).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include "framework/ResultCode.h"
#include "imaging/ImageCacheEventHandler.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/WorkFileDeleter.h"

namespace Image {
class ImageCache;
}

namespace KXApp {

class ScanResultEventHandler;
class ScanThreadEvent;

class ScanResult : public Image::ImageCacheEventHandler {
public:
    static constexpr size_t kCategoryCount = 7;

    // Budgets in MiB, sizes in pixels; decoderPath is the external decoder
    // program. Both caches and their producer threads start here.
    ScanResult(int32_t thumbMB, int32_t thumbW, int32_t thumbH, int32_t previewMB, int32_t previewW,
               int32_t previewH, std::string decoderPath);
    // Deletes both caches (their threads stop), then every item as clear
    // does, and waits until their work files are deleted.
    ~ScanResult() override;
    ScanResult(const ScanResult&) = delete;
    ScanResult& operator=(const ScanResult&) = delete;

    // A budget too small for 30 thumbnails (120 bytes a pixel) becomes 160
    // bytes a pixel; the cache then takes at least 4 MiB.
    static int64_t thumbnailBudgetMB(int32_t budgetMB, int32_t width, int32_t height);
    // A budget too small for 5 previews (20 bytes a pixel) becomes 32 bytes a
    // pixel.
    static int64_t previewBudgetMB(int32_t budgetMB, int32_t width, int32_t height);
    // Producer threads for thumbnails on that many processors: one fewer for
    // 2 to 4, 4 above, at least 1.
    static uint32_t thumbnailThreadCount(uint32_t processors);

    // Not owned; null for none.
    void setEventHandler(ScanResultEventHandler* handler) { m_handler = handler; }
    ScanResultEventHandler* getEventHandler() const { return m_handler; }

    // Kinds 0 and 1 make an item; 2 and 3 go to the item with the event's
    // work-file path (none: ignored). The caller keeps the event; a completed
    // event's work file and information are taken out of it.
    void dispatchEvent(ScanThreadEvent& event);
    // Deletes every item, front first, as ScanResultItem::deleteWorkFile
    // does, then restarts the numbering at 1. The work files are deleted by
    // a worker thread afterwards; waitForWorkFileDeletion waits for it.
    void clear();
    // Returns once every work file dropped by clear is deleted.
    void waitForWorkFileDeletion() { m_deleter->waitUntilDone(); }
    // Deletes later work files with this deleter (not null) once the current
    // one has deleted what it was given; a WorkFileDeleter over
    // Files::deleteFile until then.
    void setWorkFileDeleter(std::unique_ptr<WorkFileDeleter> deleter);

    uint32_t countSelected() const;
    // Items recovered not whole (ScanResultItem::isDamaged) but for those
    // only not checked (ScanResultItem::isEndUnchecked), counted apart.
    uint32_t countDamaged() const;
    uint32_t countEndUnchecked() const;
    // Items whose work file is still being written.
    uint32_t countRecovering() const;
    size_t getItemCount() const { return m_items.size(); }
    // Null past the end.
    ScanResultItem* getItem(size_t index);
    // Null when no item has that key.
    ScanResultItem* findItem(const std::string& key);

    // The last scan's result (resOK before any).
    ResultCode getResultCode() const { return m_resultCode; }
    void setResultCode(ResultCode result) { m_resultCode = result; }

    wxSize getThumbnailSize() const { return wxSize(m_thumbnailWidth, m_thumbnailHeight); }
    Image::ImageCache& getThumbnailCache() { return *m_thumbnailCache; }
    Image::ImageCache& getPreviewCache() { return *m_previewCache; }
    // Collects finished images: thumbnails first, then previews.
    void deliverImages();

    // Output names, compared lower-cased.
    bool isOutputNameUsed(const std::string& name) const;
    // Enters the name for the item unless it is in use already.
    void claimOutputName(const std::string& name, ScanResultItem* item);
    void releaseOutputName(const std::string& name);
    // The counter of prefix + extension, incremented first (1, 2, 3 ...).
    uint32_t nextFileNumber(const std::string& prefix, const std::string& extension);
    // The copy counter of a name (compared lower-cased), incremented first: the
    // next " (N)" to try, so that many finds of one name are named in linear time.
    uint32_t nextCopyNumber(const std::string& name);

    // The cache's request or withdrawal for the item's key; the item's states
    // are the caller's to change.
    void requestThumbnail(ScanResultItem* item);
    void cancelThumbnail(ScanResultItem* item);
    void requestPreview(ScanResultItem* item);
    void cancelPreview(ScanResultItem* item);
    // Marks the item's image as recently used when the cache holds one.
    void touchThumbnail(ScanResultItem* item);
    void touchPreview(ScanResultItem* item);

    // The bitmap centred on a new one of the thumbnail size, unless it has
    // that size already (then it is returned as it is).
    wxBitmap padToThumbnailSize(const wxBitmap& bitmap) const;
    // Placeholders by FileCategory, stored padded; other categories are
    // ignored.
    void setPreviewGeneratingBitmap(uint32_t category, const wxBitmap& bitmap);
    void setPreviewFailedBitmap(uint32_t category, const wxBitmap& bitmap);
    void setPreviewUnsupportedBitmap(uint32_t category, const wxBitmap& bitmap);
    void setThumbnailGeneratingBitmap(uint32_t category, const wxBitmap& bitmap);
    void setThumbnailFailedBitmap(uint32_t category, const wxBitmap& bitmap);
    void setThumbnailUnsupportedBitmap(uint32_t category, const wxBitmap& bitmap);

    enum Placeholder : size_t {
        PreviewGenerating,
        PreviewFailed,
        PreviewUnsupported,
        ThumbnailGenerating,
        ThumbnailFailed,
        ThumbnailUnsupported,
        PlaceholderCount,
    };
    const wxBitmap& getPlaceholder(Placeholder which, FileCategory category) const;

    // Image::ImageCacheEventHandler
    void handleImageReady(Image::ImageCache* cache, const std::string& key, EImageParseResult result,
                          const Image::PixelBuffer* image) override;
    void handleImageExpired(Image::ImageCache* cache, const std::string& key) override;

private:
    friend class ::ScanResultItem;

    // Called by the items.
    void addItem(std::unique_ptr<ScanResultItem> item);
    std::unique_ptr<ScanResultItem> removeItem(ScanResultItem* item);
    void itemChanged(ScanResultItem* item);
    void workFilePathChanged(ScanResultItem* item, const std::string& oldPath);
    void notifyThumbnailChanged(ScanResultItem* item);
    void notifyPreviewChanged(ScanResultItem* item);
    void notifyRenamed(ScanResultItem* item);

    void setPlaceholder(Placeholder which, uint32_t category, const wxBitmap& bitmap);

    std::deque<ScanResultItem*> m_items;  // in the order found
    std::unordered_map<std::string, std::unique_ptr<ScanResultItem>> m_itemsByKey;  // owns the items
    std::unordered_map<std::string, ScanResultItem*> m_namesInUse;  // lower-cased output names
    std::unordered_map<std::string, uint32_t> m_fileCounters;      // prefix + ";" + extension
    std::unordered_map<std::string, uint32_t> m_copyCounters;      // lower-cased name
    ScanResultEventHandler* m_handler = nullptr;
    std::unique_ptr<Image::ImageCache> m_thumbnailCache;
    std::unique_ptr<Image::ImageCache> m_previewCache;
    std::array<std::array<wxBitmap, kCategoryCount>, PlaceholderCount> m_placeholders;
    int32_t m_thumbnailWidth;
    int32_t m_thumbnailHeight;
    ResultCode m_resultCode = resOK;
    std::unique_ptr<WorkFileDeleter> m_deleter = std::make_unique<WorkFileDeleter>();
};

}  // namespace KXApp
