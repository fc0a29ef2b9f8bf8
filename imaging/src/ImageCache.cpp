/*
 * Keeps decoded pictures by name within a memory budget and leaves the decoding to a pool of
 * producers. A request becomes a pool submission; handleImageData later collects the response,
 * stores the picture, tells the handler and then drops the longest unused pictures. The name map
 * owns the items, while the request map and the age list hold plain pointers that must be taken
 * out before an item dies. The cache takes no lock of its own, and results reach the handler only
 * from handleImageData, so the owner has to keep calling it.
 */
#include "imaging/ImageCache.h"

#include "framework/LogEntry.h"
#include "imaging/ImageCacheEventHandler.h"

namespace Image {

ImageCache::ImageCache(std::string programPath, int32_t width, int32_t height, bool thumbnail)
    : m_width(width), m_height(height), m_thumbnail(thumbnail),
      m_pool(std::make_unique<ImageProducerPool>(std::move(programPath))) {}

// Removing an item withdraws its open request, which calls into the pool, so the pool must outlive
// the loop.
ImageCache::~ImageCache() {
    while (!m_itemsByName.empty()) removeImage(m_itemsByName.begin()->first);
    m_pool.reset();
}

void ImageCache::setCacheSizeMB(uint64_t megabytes) { m_budgetMB = megabytes < kMinimumMB ? kMinimumMB : megabytes; }

// Counts 4 bytes a pixel and rounds up to whole megabytes: 10 images of 1920 x 1080 take 82944000
// bytes, a little over 79 MB, and give 80. A negative side counts as 0, which leaves the minimum
// budget.
void ImageCache::setCacheSizeImages(uint32_t count) {
    const uint64_t bytes = uint64_t(m_width > 0 ? m_width : 0) * uint64_t(m_height > 0 ? m_height : 0) * 4 * count;
    setCacheSizeMB((bytes + (1u << 20) - 1) >> 20);
}

void ImageCache::addImage(const std::string& name, const std::string& path, uint32_t type, bool ownPictureOnly) {
    // A known name keeps its path and type; the flag can be switched on by a later call but not
    // off.
    if (Item* known = findItem(name)) {
        known->ownPictureOnly = known->ownPictureOnly || ownPictureOnly;
        return;
    }
    KX_LOG(Log::llDebug) << "addImage " << name << " File " << path << " Type " << type;
    auto item = std::make_unique<Item>();
    item->name = name;
    item->path = path;
    item->type = type;
    item->ownPictureOnly = ownPictureOnly;
    m_itemsByName.emplace(name, std::move(item));
}

void ImageCache::updateFilePath(const std::string& name, const std::string& path) {
    if (Item* item = findItem(name)) {
        item->path = path;
        return;
    }
    KX_LOG(Log::llError) << "Could not find " << name << " in ItemsByName";
    KX_LOG(Log::llError) << "ItemsByName:";
    for (const auto& entry : m_itemsByName) KX_LOG(Log::llNotice) << entry.first;
}

ImageCache::Item* ImageCache::findItem(const std::string& name) {
    auto it = m_itemsByName.find(name);
    return it == m_itemsByName.end() ? nullptr : it->second.get();
}

// Clears both links between item and request. A response that still arrives finds no entry in the
// request map and is dropped by handleImageData.
void ImageCache::withdrawRequest(Item& item) {
    if (!item.request) return;
    m_pool->cancel(item.request);
    m_itemsByRequest.erase(item.request);
    item.request = nullptr;
}

// The age list holds only items with an image, which lets the expiry loop use the image of its
// last entry unchecked.
void ImageCache::moveToFront(Item& item) {
    if (!item.image) return;
    unlinkAge(item);
    m_itemsByAge.push_front(&item);
    item.agePosition = m_itemsByAge.begin();
    item.aged = true;
}

void ImageCache::unlinkAge(Item& item) {
    if (!item.aged) return;
    m_itemsByAge.erase(item.agePosition);
    item.aged = false;
}

void ImageCache::removeImage(const std::string& name) {
    auto it = m_itemsByName.find(name);
    if (it == m_itemsByName.end()) return;
    Item& item = *it->second;
    withdrawRequest(item);
    if (item.image) {
        m_used -= item.image->getByteSize();
        unlinkAge(item);
    }
    m_namesToNotify.erase(name);
    const std::string removed = name;  // the key dies with the entry
    m_itemsByName.erase(it);
    KX_LOG(Log::llDebug) << "removed " << removed;
}

void ImageCache::requestImageData(const std::string& name) {
    Item* item = findItem(name);
    if (!item) return;
    KX_LOG(Log::llDebug) << "requestImageData " << name;
    moveToFront(*item);
    // A ready item is answered by the next handleImageData, and a pending one is not submitted
    // twice. Ready covers failures too, so a failed picture is not decoded again.
    if (item->ready || item->request) {
        m_namesToNotify.insert(name);
        return;
    }
    ImageRequest request;
    request.path = item->path;
    request.type = item->type;
    request.ownPictureOnly = item->ownPictureOnly;
    (m_thumbnail ? request.thumbnailWidth : request.previewWidth) = m_width;
    (m_thumbnail ? request.thumbnailHeight : request.previewHeight) = m_height;
    request.priority = 1;
    item->request = m_pool->submit(request);
    m_itemsByRequest[item->request] = item;
}

void ImageCache::cancelImageData(const std::string& name) {
    Item* item = findItem(name);
    if (!item) return;
    KX_LOG(Log::llDebug) << "cancelImageData " << name;
    withdrawRequest(*item);
    m_namesToNotify.erase(name);
}

void ImageCache::touch(const std::string& name) {
    if (Item* item = findItem(name)) moveToFront(*item);
}

void ImageCache::storeResponse(Item& item, ImageResponse& response) {
    std::unique_ptr<PixelBuffer>& image = m_thumbnail ? response.thumbnail : response.preview;
    const EImageParseResult result = m_thumbnail ? response.thumbnailResult : response.previewResult;
    KX_LOG(Log::llDebug) << "handleItemImageDataResponse " << item.name << " Result " << getParseResultName(result);
    item.ready = true;
    item.request = nullptr;
    item.result = result;
    if (item.image) {
        // A stale image from before (should not happen: a ready item is not
        // asked again); keep the budget honest anyway.
        m_used -= item.image->getByteSize();
        unlinkAge(item);
    }
    item.image = std::move(image);
    // The image must be in place first, because moveToFront ignores an item without one. Each
    // image added to the age list is also added to m_used.
    if (item.image) {
        KX_LOG(Log::llDebug) << "Inserting " << item.name << " in front";
        moveToFront(item);
        m_used += item.image->getByteSize();
    }
    if (result != Canceled) m_namesToNotify.insert(item.name);
}

void ImageCache::handleImageData() {
    for (;;) {
        m_pool->adjustThreads();
        std::unique_ptr<ImageResponse> response = m_pool->takeResponse();
        if (!response) break;
        auto it = m_itemsByRequest.find(response->request.get());
        if (it == m_itemsByRequest.end()) {
            KX_LOG(Log::llDebug) << "No pending request for " << response->request->path;
            continue;
        }
        Item* item = it->second;
        m_itemsByRequest.erase(it);
        if (item->request == response->request.get()) storeResponse(*item, *response);
    }

    std::set<std::string> names;
    // The handler may request or remove images while it is called. The swapped set keeps the loop
    // stable, and names added meanwhile wait for the next call.
    names.swap(m_namesToNotify);
    for (const std::string& name : names) {
        Item* item = findItem(name);
        if (!item) continue;
        moveToFront(*item);
        KX_LOG(Log::llDebug) << "handleImageData " << name;
        if (m_handler) m_handler->handleImageReady(this, name, item->result, item->image.get());
    }

    // Expiry runs after the notifications, so even a picture larger than the whole budget reaches
    // the handler once before it is dropped.
    while (m_used > (m_budgetMB << 20) && !m_itemsByAge.empty()) {
        Item& item = *m_itemsByAge.back();
        KX_LOG(Log::llDebug) << "Expiring " << item.name << " image data - " << m_itemsByAge.size() - 1
                             << " items left";
        unlinkAge(item);
        m_used -= item.image->getByteSize();
        item.image.reset();
        // With ready cleared, the next request submits the picture to the pool again.
        item.ready = false;
        item.result = Canceled;
        if (m_handler) m_handler->handleImageExpired(this, item.name);
    }
}

}  // namespace Image
