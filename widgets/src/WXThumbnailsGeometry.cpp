/*
 * Computes where the parts of a thumbnail strip lie and maps mouse points back to them.
 * layoutItems turns the settings into rectangles relative to one item's box. layoutArea then
 * places the two buttons and the items area in the window, using the box height, margin and gap
 * that layoutItems stored, so layoutItems has to run first. hitTest and itemBox combine both
 * results with the scroll offset, going from point to item and from item to rectangle.
 */
#include "widgets/WXThumbnailsGeometry.h"

namespace WXUtils {

void WXThumbnailsGeometry::layoutItems(const WXThumbnailsSettings& s) {
    image = wxRect(s.selectionFrame, s.selectionFrame, s.imageWidth, s.imageHeight);
    checkbox = wxRect(s.selectionFrame, s.selectionFrame + s.imageHeight, s.labelHeight, s.labelHeight);
    label = wxRect(s.selectionFrame + s.labelHeight, s.selectionFrame + s.imageHeight, s.imageWidth - s.labelHeight,
                   s.labelHeight);
    itemPitch = s.imageSpacing + 2 * s.selectionFrame + s.imageWidth;
    boxWidth = s.imageWidth + 2 * s.selectionFrame;
    boxHeight = s.labelHeight + 2 * s.selectionFrame + s.imageHeight;
    margin = s.outerFrame;
    buttonGap = s.buttonToImage;
}

void WXThumbnailsGeometry::layoutArea(const wxSize& client, int scrollBarHeight, const wxSize& left,
                                      const wxSize& right) {
    const int height = client.y - scrollBarHeight;
    leftButton = left.x > 0 && left.y > 0 ? wxRect(margin, (height - left.y) / 2, left.x, left.y) : wxRect();
    rightButton = right.x > 0 && right.y > 0
                      ? wxRect(client.x - margin - right.x, (height - right.y) / 2, right.x, right.y)
                      : wxRect();
    // Margin and gap are kept even when a button is absent, since its default rectangle has width
    // 0.
    const int areaLeft = margin + leftButton.width + buttonGap;
    const int areaRight = client.x - rightButton.width - buttonGap - margin;
    itemsArea = areaRight <= areaLeft ? wxRect() : wxRect(areaLeft, (height - boxHeight) / 2, areaRight - areaLeft,
                                                          boxHeight);
}

ThumbnailHit WXThumbnailsGeometry::hitTest(const wxPoint& point, int32_t count, int32_t scrollOffset) const {
    if (leftButton.Contains(point)) return {tzLeftButton, 0};
    if (rightButton.Contains(point)) return {tzRightButton, 0};
    if (!itemsArea.Contains(point)) return {};
    // Widening to 64 bits before the sum keeps a large scroll offset from overflowing.
    const int64_t contentX = int64_t(scrollOffset) - itemsArea.x + point.x;
    const int contentY = point.y - itemsArea.y;
    // With a pitch of 120, content x 250 gives index 2 and x 10 inside that item's box.
    const int64_t index = contentX / itemPitch;
    if (index >= count) return {};
    const wxPoint inBox(static_cast<int>(contentX - index * itemPitch), contentY);
    // The pitch exceeds the box width by the image spacing, so a point in that gap hits nothing.
    if (!wxRect(0, 0, boxWidth, boxHeight).Contains(inBox)) return {};
    const int i = static_cast<int>(index);
    if (checkbox.Contains(inBox)) return {tzItemCheckbox, i};
    if (image.Contains(inBox)) return {tzItemImage, i};
    if (label.Contains(inBox)) return {tzItemLabel, i};
    return {tzItem, i};
}

wxRect WXThumbnailsGeometry::itemBox(int32_t index, int32_t scrollOffset) const {
    return wxRect(itemsArea.x - scrollOffset + index * itemPitch, itemsArea.y, boxWidth, boxHeight);
}

}  // namespace WXUtils
