#pragma once
// What an ImageCache reports to its owner, on the user-interface thread from
// handleImageData.
#include <string>

#include "imaging/ImageParseResult.h"

namespace Image {

class ImageCache;
class PixelBuffer;

class ImageCacheEventHandler {
public:
    virtual ~ImageCacheEventHandler() = default;
    // The item's state is worth showing. The image stays the cache's; it is
    // valid until the item's image expires or the item is removed.
    virtual void handleImageReady(ImageCache* cache, const std::string& name, EImageParseResult result,
                                  const PixelBuffer* image) = 0;
    // The item's image was dropped to stay within the budget.
    virtual void handleImageExpired(ImageCache* cache, const std::string& name) = 0;
};

}  // namespace Image
