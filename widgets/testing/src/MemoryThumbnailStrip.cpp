/*
 * Keeps the items, scroll offset and selection of a strip in memory and sends its notifications
 * without any window. Changes funnel into setScrollOffset and setSelection, which clamp their
 * argument, return early when nothing changes and otherwise tell the listener. insertItem and
 * removeItem first bring the deque and the item indices up to date and then go through those two,
 * so a listener called on the way finds matching indices. Drawing is reduced to a counter raised
 * by refresh.
 */
#include "widgets-testing/MemoryThumbnailStrip.h"

#include <algorithm>

namespace WXUtils {

MemoryThumbnailStrip::MemoryThumbnailStrip(const StripGeometry& geometry) : geometry(geometry) {}

WXThumbnailsItem* MemoryThumbnailStrip::getItem(int32_t position) {
    if (position < 0) throw std::out_of_range("thumbnail strip position");
    return items.at(static_cast<size_t>(position)).get();
}

int32_t MemoryThumbnailStrip::getItemPitch() const {
    return geometry.imageSpacing + 2 * geometry.selectionFrame + geometry.imageWidth;
}

int32_t MemoryThumbnailStrip::getBoxWidth() const {
    return geometry.imageWidth + 2 * geometry.selectionFrame;
}

WXThumbnailsItem* MemoryThumbnailStrip::insertItem(int32_t position, const wxString& label) {
    // Any position is accepted: negative ones insert at the front, large ones append.
    position = std::clamp(position, 0, getItemCount());
    items.insert(items.begin() + position, std::make_unique<WXThumbnailsItem>(this, position, label));
    // The new item got its index from the constructor, so renumbering starts behind it.
    for (int32_t i = position + 1; i < getItemCount(); ++i) items[i]->setIndex(i);
    if (selection >= 0 && position <= selection) setSelection(selection + 1);
    // An item added left of the view shifts the content by one pitch, and the offset follows so
    // that the same items stay on screen.
    if (position < getFirstVisibleItem()) {
        setScrollOffset(scrollOffset + getItemPitch());
    } else if (position < getVisibleItemCount()) {
        refresh();
    }
    return items[position].get();
}

// Once the items are gone the old offset may exceed the new limit, so the last step clamps it
// again. With pitch 120 and width 500, removing item 9 of 10 at offset 700 leaves a limit of 580.
void MemoryThumbnailStrip::removeItem(int32_t position) {
    if (position < 0 || position >= getItemCount()) throw std::out_of_range("thumbnail strip position");
    items.erase(items.begin() + position);
    for (int32_t i = position; i < getItemCount(); ++i) items[i]->setIndex(i);
    if (position == selection) {
        setSelection(-1);
    } else if (position < selection) {
        setSelection(selection - 1);
    }
    if (position < getFirstVisibleItem()) {
        setScrollOffset(scrollOffset - getItemPitch());
    } else if (position < getVisibleItemCount()) {
        refresh();
    }
    // The last items may have gone: keep the offset inside its range.
    setScrollOffset(scrollOffset);
}

void MemoryThumbnailStrip::setScrollOffset(int32_t pixels) {
    // When the items are narrower than the client width the limit is 0 and the strip cannot
    // scroll.
    const int32_t maximum = std::max(0, getItemCount() * getItemPitch() - geometry.clientWidth);
    pixels = std::clamp(pixels, 0, maximum);
    if (pixels == scrollOffset) return;
    scrollOffset = pixels;
    refresh();
    if (eventHandler != nullptr) eventHandler->showVisibleThumbnails(this);
}

int32_t MemoryThumbnailStrip::getVisibleItemCount() const {
    // The last visible pixel is offset + width - 1: at offset 0 and width 500, 499 / 120 + 1 gives
    // 5. The item count caps the result when the items end before the view does.
    return std::min(getItemCount(), (scrollOffset + geometry.clientWidth - 1) / getItemPitch() + 1);
}

bool MemoryThumbnailStrip::isItemVisible(const WXThumbnailsItem& item) const {
    return getFirstVisibleItem() <= item.getIndex() && item.getIndex() < getVisibleItemCount();
}

// Scrolls no further than needed: to the box's left edge if it starts before the view, else until
// its right edge fits. Item 9 at x 1080 with box 110 and width 500 gives 1190 - 500 = 690.
void MemoryThumbnailStrip::ensureVisible(int32_t position) {
    const int32_t x = position * getItemPitch();
    if (x < scrollOffset) {
        setScrollOffset(x);
    } else if (x + getBoxWidth() > scrollOffset + geometry.clientWidth) {
        setScrollOffset(x + getBoxWidth() - geometry.clientWidth);
    }
}

void MemoryThumbnailStrip::setSelection(int32_t position) {
    // In an empty strip this yields -1, which means no selection.
    if (position >= getItemCount()) position = getItemCount() - 1;
    if (position < 0) position = -1;
    if (position == selection) return;
    // Stored before scrolling, so a listener told about the scroll already reads the new
    // selection.
    selection = position;
    if (selection >= 0) ensureVisible(selection);
    if (eventHandler != nullptr) eventHandler->handleSelectionChanged(this, selection);
    refresh();
}

void MemoryThumbnailStrip::simulateCheckClick(int32_t position) {
    WXThumbnailsItem* item = getItem(position);
    // setChecked does not notify the listener, so a change made by the program stays silent and
    // this simulated click reports it.
    item->setChecked(!item->isChecked());
    if (eventHandler != nullptr) eventHandler->handleCheckChanged(this, position);
}

void MemoryThumbnailStrip::simulateHover(int32_t position) {
    if (eventHandler != nullptr) eventHandler->handleHoverChanged(this, position);
}

bool MemoryThumbnailStrip::simulateLabelEdit(int32_t position, const wxString& label) {
    WXThumbnailsItem* item = getItem(position);
    // The listener is asked while the item still has its old label. Without a listener the edit is
    // accepted.
    if (eventHandler != nullptr && !eventHandler->validateLabelEdit(this, position, label)) return false;
    item->setLabel(label);
    if (eventHandler != nullptr) eventHandler->handleLabelEdited(this, position);
    return true;
}

}  // namespace WXUtils
