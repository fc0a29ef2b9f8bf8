#pragma once
// Decoded thumbnails (or previews) of found files, by item name, within a
// memory budget: least recently used images are dropped first. Decoding runs
// in the cache's own producer pool; finished images reach the handler only
// when the user-interface thread calls handleImageData.
//
// Every operation runs on the user-interface thread; nothing here locks.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "imaging/ImageParseResult.h"
#include "imaging/ImageProducerPool.h"
#include "imaging/PixelBuffer.h"

namespace Image {

class ImageCacheEventHandler;
struct ImageRequest;

class ImageCache {
public:
    static constexpr uint64_t kMinimumMB = 4;
    static constexpr uint64_t kDefaultMB = 128;

    struct Item {
        std::string name;
        std::string path;
        uint32_t type = 0;
        bool ownPictureOnly = false;  // see ImageRequest
        bool ready = false;
        std::unique_ptr<PixelBuffer> image;
        ImageRequest* request = nullptr;
        EImageParseResult result = Canceled;
        std::list<Item*>::iterator agePosition;
        bool aged = false;  // agePosition is valid
    };

    // thumbnail: this cache serves the thumbnail half of the requests, else
    // the preview half. The pool's threads start at once.
    ImageCache(std::string programPath, int32_t width, int32_t height, bool thumbnail);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache();

    // Not owned; null for none.
    void setEventHandler(ImageCacheEventHandler* handler) { m_handler = handler; }
    // At least 4 MiB; 64-bit, so budgets of 4 GiB and more do not wrap.
    void setCacheSizeMB(uint64_t megabytes);
    void setCacheSizeImages(uint32_t count);
    uint64_t getCacheSizeMB() const { return m_budgetMB; }
    uint64_t getUsedBytes() const { return m_used; }
    uint64_t getUsedMB() const { return m_used >> 20; }

    // `ownPictureOnly`: see ImageRequest. An image added already keeps its
    // path and type; `ownPictureOnly` set then holds for its later requests.
    void addImage(const std::string& name, const std::string& path, uint32_t type, bool ownPictureOnly = false);
    void updateFilePath(const std::string& name, const std::string& path);
    void removeImage(const std::string& name);
    void requestImageData(const std::string& name);
    void cancelImageData(const std::string& name);
    void touch(const std::string& name);
    Item* findItem(const std::string& name);
    // Collects finished decodes, notifies, enforces the budget. Never blocks.
    void handleImageData();

    ImageProducerPool& getPool() { return *m_pool; }
    size_t getItemsWithImages() const { return m_itemsByAge.size(); }

private:
    void withdrawRequest(Item& item);
    void moveToFront(Item& item);
    void unlinkAge(Item& item);
    void storeResponse(Item& item, ImageResponse& response);

    int32_t m_width;
    int32_t m_height;
    bool m_thumbnail;
    uint64_t m_budgetMB = kDefaultMB;
    uint64_t m_used = 0;
    ImageCacheEventHandler* m_handler = nullptr;
    std::map<std::string, std::unique_ptr<Item>> m_itemsByName;
    std::map<ImageRequest*, Item*> m_itemsByRequest;
    std::list<Item*> m_itemsByAge;  // most recently used first
    std::set<std::string> m_namesToNotify;
    std::unique_ptr<ImageProducerPool> m_pool;
};

}  // namespace Image
