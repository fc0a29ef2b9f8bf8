/*
 * Returns a copy of the settings with negative frames, gaps and label height raised to 0 and image
 * sides to at least 1.
 */
#include "widgets/WXThumbnailsSettings.h"

#include <algorithm>

namespace WXUtils {

WXThumbnailsSettings WXThumbnailsSettings::clamped() const {
    WXThumbnailsSettings result = *this;
    for (int* size : {&result.outerFrame, &result.buttonToImage, &result.imageSpacing, &result.selectionFrame,
                      &result.labelHeight})
        *size = std::max(*size, 0);
    result.imageWidth = std::max(result.imageWidth, 1);
    result.imageHeight = std::max(result.imageHeight, 1);
    return result;
}

}  // namespace WXUtils
