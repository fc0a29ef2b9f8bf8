#pragma once
// Sizes, colours and font of a thumbnail strip: a plain record the owner reads
// with getSettings, changes and writes back with setSettings. Sizes are
// pixels; colours are opaque RGB.
#include <wx/colour.h>
#include <wx/font.h>

namespace WXUtils {

struct WXThumbnailsSettings {
    int outerFrame = 5;
    int buttonToImage = 5;
    int imageSpacing = 10;
    int imageWidth = 256;
    int imageHeight = 200;
    int selectionFrame = 5;
    int labelHeight = 25;
    wxColour colorImageBackground{128, 135, 227};
    wxColour colorImageBackgroundHover{146, 152, 231};
    wxColour colorFrame{179, 124, 228};
    wxColour colorFrameHover{193, 150, 233};
    wxColour colorFrameSelected{7, 24, 237};
    wxColour colorFrameSelectedHover{32, 48, 249};
    wxColour colorLabel{0, 0, 0};
    wxColour colorLabelHover{49, 49, 49};
    wxColour colorLabelInvalidName{255, 0, 0};
    wxColour colorBackgroundGradientLeft{0, 0, 0};
    wxColour colorBackgroundGradientRight{255, 255, 255};
    wxFont font;

    // A copy whose sizes cannot break the layout: skin values that are missing
    // or of the wrong type arrive as -1, so the image is at least 1 x 1 and
    // every margin, frame and spacing at least 0 (the item pitch stays
    // positive).
    WXThumbnailsSettings clamped() const;
};

}  // namespace WXUtils
