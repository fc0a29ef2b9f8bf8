#pragma once
// Where things lie in a thumbnail strip, without a window: the item box and
// its image, check-box and label rectangles, the scroll buttons and the items
// area for a client size, and the hit test that maps a point to a zone.
#include <cstdint>

#include <wx/gdicmn.h>

#include "widgets/WXThumbnailsSettings.h"

namespace WXUtils {

enum EThumbnailZone {
    tzNone = 0,
    tzLeftButton = 1,
    tzRightButton = 2,
    tzItem = 3,
    tzItemImage = 4,
    tzItemLabel = 5,
    tzItemCheckbox = 6,
};

struct ThumbnailHit {
    int zone = tzNone;
    int index = 0;
    bool operator==(const ThumbnailHit& other) const { return zone == other.zone && index == other.index; }
    bool operator!=(const ThumbnailHit& other) const { return !(*this == other); }
    // Zones 3 to 6: on an item.
    bool onItem() const { return zone >= tzItem; }
};

class WXThumbnailsGeometry {
public:
    // Item geometry from clamped settings (item coordinates: origin at the
    // item box's top-left corner).
    void layoutItems(const WXThumbnailsSettings& settings);
    // Buttons and items area for a client of `clientSize` with a scroll bar of
    // `scrollBarHeight` along the bottom; a button whose bitmap size is 0 x 0
    // has an empty rectangle.
    void layoutArea(const wxSize& clientSize, int scrollBarHeight, const wxSize& leftButton, const wxSize& rightButton);

    // (zone, index) under `point` (client coordinates) for `count` items
    // scrolled by `scrollOffset`. Rectangles hold their left and top edges.
    ThumbnailHit hitTest(const wxPoint& point, int32_t count, int32_t scrollOffset) const;

    // The item box of item `index` in client coordinates.
    wxRect itemBox(int32_t index, int32_t scrollOffset) const;

    int itemPitch = 1;
    int boxWidth = 1;
    int boxHeight = 1;
    int margin = 0;     // outer frame
    int buttonGap = 0;  // between a button and the items area
    wxRect image;
    wxRect checkbox;
    wxRect label;
    wxRect leftButton;
    wxRect itemsArea;
    wxRect rightButton;
};

}  // namespace WXUtils
