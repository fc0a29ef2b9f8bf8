/*
 * Holds the finds of a scan and connects them with their images. dispatchEvent turns scan events
 * into items; m_itemsByKey owns them, m_items keeps their order of arrival, and m_namesInUse
 * records which item claimed which output name. A recovered item's work file is registered with a
 * thumbnail and a preview cache, whose answers come back through handleImageReady and
 * handleImageExpired and are passed to the item by key. The handler, if one is set, is told of
 * additions, changes and removals.
 */
#include "recovery-app/ScanResult.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/dcmemory.h>

#include "framework/CaseMap.h"
#include "framework/LogEntry.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageProducerPool.h"
#include "recovery-app/ScanResultEventHandler.h"
#include "recovery-app/ScanThreadEvents.h"

namespace KXApp {

namespace {
constexpr int64_t kMiB = int64_t(1) << 20;
}  // namespace

// Counted in 64 bits: a budget of 2048 MiB or more shifted to bytes in 32
// bits would wrap and shrink to a few MiB.
int64_t ScanResult::thumbnailBudgetMB(int32_t budgetMB, int32_t width, int32_t height) {
    // The budget stays if it covers 120 bytes for each pixel of one thumbnail, else it becomes 160
    // bytes a pixel. At 256 x 256 the limit is 7.5 MiB, so 7 becomes 10 and 8 stays 8.
    const int64_t pixels = int64_t(width) * height;
    if (budgetMB * kMiB < pixels * 120) return pixels * 160 / kMiB;
    return budgetMB;
}

// Same scheme with 20 and 32 bytes a pixel: at 1024 x 1024 a budget of 16 becomes 32, while 20
// just suffices and stays.
int64_t ScanResult::previewBudgetMB(int32_t budgetMB, int32_t width, int32_t height) {
    const int64_t pixels = int64_t(width) * height;
    if (budgetMB * kMiB < pixels * 20) return pixels * 32 / kMiB;
    return budgetMB;
}

// Gives 1 thread for up to 2 processors, 2 for 3, 3 for 4, and 4 for more. A count of 0 still
// gives 1.
uint32_t ScanResult::thumbnailThreadCount(uint32_t processors) {
    uint32_t threads = processors;
    if (processors > 4)
        threads = 4;
    else if (processors >= 2)
        threads = processors - 1;
    return std::max<uint32_t>(threads, 1);
}

ScanResult::ScanResult(int32_t thumbMB, int32_t thumbW, int32_t thumbH, int32_t previewMB, int32_t previewW,
                       int32_t previewH, std::string decoderPath)
    : m_thumbnailWidth(thumbW), m_thumbnailHeight(thumbH) {
    // The budget functions round down and can reach 0 for small images, so 4 MB is the least
    // either cache gets.
    const int64_t thumbnailBudget = std::max<int64_t>(thumbnailBudgetMB(thumbMB, thumbW, thumbH), 4);
    const int64_t previewBudget = std::max<int64_t>(previewBudgetMB(previewMB, previewW, previewH), 4);

    m_thumbnailCache = std::make_unique<Image::ImageCache>(decoderPath, thumbW, thumbH, true);
    m_thumbnailCache->setCacheSizeMB(uint64_t(thumbnailBudget));
    m_thumbnailCache->setEventHandler(this);
    m_previewCache = std::make_unique<Image::ImageCache>(decoderPath, previewW, previewH, false);
    m_previewCache->setCacheSizeMB(uint64_t(previewBudget));
    m_previewCache->setEventHandler(this);

    m_thumbnailCache->getPool().setThreadCount(thumbnailThreadCount(Image::countProcessAffinityCpus()));
    m_previewCache->getPool().setThreadCount(1);
}

// The order matters. Detached handlers keep the caches from calling into an object being
// destroyed, and resetting the caches makes removeItem pass them over. The wait comes last, so the
// files handed over by clear are dealt with before the deleter goes.
ScanResult::~ScanResult() {
    m_thumbnailCache->setEventHandler(nullptr);
    m_previewCache->setEventHandler(nullptr);
    m_thumbnailCache.reset();
    m_previewCache.reset();
    clear();
    m_deleter->waitUntilDone();
}

// The old deleter finishes its files before it is replaced. The new one must not be null, as clear
// and the destructor use it without a test.
void ScanResult::setWorkFileDeleter(std::unique_ptr<WorkFileDeleter> deleter) {
    m_deleter->waitUntilDone();
    m_deleter = std::move(deleter);
}

// Later events find their item by the work file path it arrived with, which is its key. Cancel and
// completion events without such an item are ignored, as are other kinds.
void ScanResult::dispatchEvent(ScanThreadEvent& event) {
    switch (event.getKind()) {
        case ScanThreadEvent::kindRecoverableContent:
        case ScanThreadEvent::kindRecoverableFileSystem: {
            auto* recoverable = dynamic_cast<ScanThreadEventFileRecoverable*>(&event);
            if (!recoverable) return;
            if (m_itemsByKey.count(recoverable->getWorkFilePath())) {
                // Work-file names are unique; a second item would orphan the first.
                KX_LOG(Log::llError) << "Item " << recoverable->getWorkFilePath() << " exists already";
                return;
            }
            auto item = std::make_unique<ScanResultItem>(this, *recoverable);
            const std::string name = item->makeOutputName();
            // The name is set and claimed before addItem, because the handler reads it for the
            // label of the new entry.
            item->m_outputName = name;
            claimOutputName(name, item.get());
            addItem(std::move(item));
            return;
        }
        case ScanThreadEvent::kindCanceled: {
            auto* canceled = dynamic_cast<ScanThreadEventFileRecoveryCanceled*>(&event);
            if (!canceled) return;
            if (ScanResultItem* item = findItem(canceled->getWorkFilePath()))
                item->handleRecoveryCanceledEvent(*canceled);
            return;
        }
        case ScanThreadEvent::kindCompleted: {
            auto* completed = dynamic_cast<ScanThreadEventFileRecoveryCompleted*>(&event);
            if (!completed) return;
            if (ScanResultItem* item = findItem(completed->getWorkFilePath()))
                item->handleRecoveryCompletedEvent(*completed);
            return;
        }
        default:
            return;
    }
}

// Takes items out from the front and collects their work files, then hands these to the deleter in
// one batch. Clearing the counters makes numbering start at 1 again.
void ScanResult::clear() {
    std::vector<std::string> workFiles;
    while (!m_items.empty()) {
        ScanResultItem* front = m_items.front();
        std::string workFile;
        front->takeOut(workFile);
        if (!workFile.empty()) workFiles.push_back(std::move(workFile));
        if (!m_items.empty() && m_items.front() == front) m_items.pop_front();  // never loop on a stray entry
    }
    m_fileCounters.clear();
    m_copyCounters.clear();
    m_deleter->deleteFiles(std::move(workFiles));
}

uint32_t ScanResult::countSelected() const {
    return uint32_t(std::count_if(m_items.begin(), m_items.end(), [](const ScanResultItem* item) {
        return item->isSelected();
    }));
}

// Finds with an unchecked end are left to countEndUnchecked, so no item is counted in both: three
// damaged, one of them with its end unchecked, give 2 here and 1 there.
uint32_t ScanResult::countDamaged() const {
    return uint32_t(std::count_if(m_items.begin(), m_items.end(), [](const ScanResultItem* item) {
        return item->isDamaged() && !item->isEndUnchecked();
    }));
}

uint32_t ScanResult::countRecovering() const {
    return uint32_t(std::count_if(m_items.begin(), m_items.end(), [](const ScanResultItem* item) {
        return item->getRecoveryState() == RecoveryState::Recovering;
    }));
}

uint32_t ScanResult::countEndUnchecked() const {
    return uint32_t(std::count_if(m_items.begin(), m_items.end(), [](const ScanResultItem* item) {
        return item->isEndUnchecked();
    }));
}

ScanResultItem* ScanResult::getItem(size_t index) { return index < m_items.size() ? m_items[index] : nullptr; }

ScanResultItem* ScanResult::findItem(const std::string& key) {
    auto it = m_itemsByKey.find(key);
    return it == m_itemsByKey.end() ? nullptr : it->second.get();
}

void ScanResult::deliverImages() {
    m_thumbnailCache->handleImageData();
    m_previewCache->handleImageData();
}

// Names are compared in lower case, so IMG.JPG counts as used once img.jpg is claimed.
bool ScanResult::isOutputNameUsed(const std::string& name) const {
    return m_namesInUse.count(Utils::toLowerUnicode(name)) != 0;
}

// emplace leaves an existing claim as it is: the first owner keeps the name, which is why
// removeItem checks the owner before it frees one.
void ScanResult::claimOutputName(const std::string& name, ScanResultItem* item) {
    m_namesInUse.emplace(Utils::toLowerUnicode(name), item);
}

void ScanResult::releaseOutputName(const std::string& name) { m_namesInUse.erase(Utils::toLowerUnicode(name)); }

// Counts from 1 for each pair of prefix and extension, so jpg and png run separately. Case matters
// here, unlike in nextCopyNumber.
uint32_t ScanResult::nextFileNumber(const std::string& prefix, const std::string& extension) {
    return ++m_fileCounters[prefix + ";" + extension];
}

uint32_t ScanResult::nextCopyNumber(const std::string& name) {
    return ++m_copyCounters[Utils::toLowerUnicode(name)];
}

void ScanResult::requestThumbnail(ScanResultItem* item) { m_thumbnailCache->requestImageData(item->getKey()); }
void ScanResult::cancelThumbnail(ScanResultItem* item) { m_thumbnailCache->cancelImageData(item->getKey()); }
void ScanResult::requestPreview(ScanResultItem* item) { m_previewCache->requestImageData(item->getKey()); }
void ScanResult::cancelPreview(ScanResultItem* item) { m_previewCache->cancelImageData(item->getKey()); }

void ScanResult::touchThumbnail(ScanResultItem* item) {
    Image::ImageCache::Item* cached = m_thumbnailCache->findItem(item->getKey());
    if (cached && cached->image) m_thumbnailCache->touch(item->getKey());
}

void ScanResult::touchPreview(ScanResultItem* item) {
    Image::ImageCache::Item* cached = m_previewCache->findItem(item->getKey());
    if (cached && cached->image) m_previewCache->touch(item->getKey());
}

// Centres the bitmap without scaling: 48 x 48 on 160 x 120 lands at (56, 36). A larger one gets
// negative offsets and loses its edges. An invalid bitmap, or a thumbnail size below 1, returns
// the input as it is.
wxBitmap ScanResult::padToThumbnailSize(const wxBitmap& bitmap) const {
    if (!bitmap.IsOk() || m_thumbnailWidth < 1 || m_thumbnailHeight < 1) return bitmap;
    if (bitmap.GetWidth() == m_thumbnailWidth && bitmap.GetHeight() == m_thumbnailHeight) return bitmap;
    wxBitmap padded(m_thumbnailWidth, m_thumbnailHeight, bitmap.GetDepth());
    {
        // The inner block ends the DC before padded is returned, as a bitmap should not stay
        // selected in a DC while others use it.
        wxMemoryDC dc(padded);
        dc.DrawBitmap(bitmap, (m_thumbnailWidth - bitmap.GetWidth()) / 2,
                      (m_thumbnailHeight - bitmap.GetHeight()) / 2, false);
    }
    return padded;
}

// Preview placeholders are padded to the thumbnail size too. A category out of range is ignored
// here, while getPlaceholder falls back to fcOther.
void ScanResult::setPlaceholder(Placeholder which, uint32_t category, const wxBitmap& bitmap) {
    if (category >= kCategoryCount) return;
    m_placeholders[which][category] = padToThumbnailSize(bitmap);
}

void ScanResult::setPreviewGeneratingBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(PreviewGenerating, category, bitmap);
}
void ScanResult::setPreviewFailedBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(PreviewFailed, category, bitmap);
}
void ScanResult::setPreviewUnsupportedBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(PreviewUnsupported, category, bitmap);
}
void ScanResult::setThumbnailGeneratingBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(ThumbnailGenerating, category, bitmap);
}
void ScanResult::setThumbnailFailedBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(ThumbnailFailed, category, bitmap);
}
void ScanResult::setThumbnailUnsupportedBitmap(uint32_t category, const wxBitmap& bitmap) {
    setPlaceholder(ThumbnailUnsupported, category, bitmap);
}

const wxBitmap& ScanResult::getPlaceholder(Placeholder which, FileCategory category) const {
    return m_placeholders[which][category < kCategoryCount ? category : fcOther];
}

// The item may have been removed since its image was requested, so an unknown key is passed over.
// The cache's address tells a thumbnail from a preview.
void ScanResult::handleImageReady(Image::ImageCache* cache, const std::string& key, EImageParseResult result,
                                  const Image::PixelBuffer* image) {
    ScanResultItem* item = findItem(key);
    if (!item) return;
    if (cache == m_thumbnailCache.get())
        item->setThumbnailImage(result, image);
    else if (cache == m_previewCache.get())
        item->setPreviewImage(result, image);
}

void ScanResult::handleImageExpired(Image::ImageCache* cache, const std::string& key) {
    ScanResultItem* item = findItem(key);
    if (!item) return;
    if (cache == m_thumbnailCache.get())
        item->expireThumbnail();
    else if (cache == m_previewCache.get())
        item->expirePreview();
}

// Both containers are filled before the handler runs, since it may look the item up by key.
void ScanResult::addItem(std::unique_ptr<ScanResultItem> item) {
    ScanResultItem* added = item.get();
    m_items.push_back(added);
    m_itemsByKey.emplace(added->getKey(), std::move(item));
    if (m_handler) m_handler->handleItemAdded(added);
}

// Gives ownership to the caller, or null if the key does not lead to this very item. The item is
// out of the map and the list before the handler hears of it, yet still alive, because taken holds
// it through the call.
std::unique_ptr<ScanResultItem> ScanResult::removeItem(ScanResultItem* item) {
    auto owned = m_itemsByKey.find(item->getKey());
    if (owned == m_itemsByKey.end() || owned->second.get() != item) return nullptr;
    std::unique_ptr<ScanResultItem> taken = std::move(owned->second);
    m_itemsByKey.erase(owned);

    auto name = m_namesInUse.find(Utils::toLowerUnicode(item->getOutputName()));
    if (name != m_namesInUse.end() && name->second == item) m_namesInUse.erase(name);

    // Canceled finds are removed right after they arrive, so look from the back
    // too; clear removes from the front.
    if (!m_items.empty() && m_items.front() == item) {
        m_items.pop_front();
    } else {
        auto it = std::find(m_items.rbegin(), m_items.rend(), item);
        // A reverse iterator's base points one past its element, so next is needed to erase the
        // one found.
        if (it != m_items.rend()) m_items.erase(std::next(it).base());
    }

    // Matches itemChanged, which registers files with the caches in the Recovered state.
    if (m_thumbnailCache && m_previewCache && item->getRecoveryState() == RecoveryState::Recovered) {
        m_thumbnailCache->removeImage(item->getKey());
        m_previewCache->removeImage(item->getKey());
    }
    if (m_handler) m_handler->handleItemRemoved(item);
    return taken;
}

void ScanResult::itemChanged(ScanResultItem* item) {
    if (item->getRecoveryState() == RecoveryState::Recovered) {
        const uint32_t type = item->getFileInfo().getFileType();
        // A photo that is not whole is shown as its own data gives it: the
        // camera's preview embedded in it would look whole.
        const bool ownPictureOnly = item->isDamaged();
        m_thumbnailCache->addImage(item->getKey(), item->getWorkFilePath(), type, ownPictureOnly);
        m_previewCache->addImage(item->getKey(), item->getWorkFilePath(), type, ownPictureOnly);
    }
    // Kept last: for a canceled item the handler deletes the work file, and the item may be gone
    // when it returns.
    if (m_handler) m_handler->handleItemChanged(item);
}

void ScanResult::workFilePathChanged(ScanResultItem* item, const std::string& oldPath) {
    KX_LOG(Log::llDebug) << "Work File Name changed for " << item->getKey() << ": " << oldPath << " -> "
                         << item->getWorkFilePath();
    m_previewCache->updateFilePath(item->getKey(), item->getWorkFilePath());
    m_thumbnailCache->updateFilePath(item->getKey(), item->getWorkFilePath());
}

void ScanResult::notifyThumbnailChanged(ScanResultItem* item) {
    if (m_handler) m_handler->handleThumbnailChanged(item);
}

void ScanResult::notifyPreviewChanged(ScanResultItem* item) {
    if (m_handler) m_handler->handlePreviewChanged(item);
}

void ScanResult::notifyRenamed(ScanResultItem* item) {
    if (m_handler) m_handler->handleItemRenamed(item);
}

}  // namespace KXApp
