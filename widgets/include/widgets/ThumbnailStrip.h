#pragma once
// What the owner of a horizontal thumbnail strip relies on: items in one row at
// a fixed pitch, a scroll offset in content pixels, a selection, and one
// listener. The toolkit strip and the in-memory strip of the tests both keep
// this contract (widgets-testing/ThumbnailStripContract.h checks it).
//
// Positions are 0 .. count - 1. UI thread only.
#include <cstdint>

#include <wx/string.h>

#include "widgets/WXThumbnailsEventHandler.h"
#include "widgets/WXThumbnailsItem.h"

namespace WXUtils {

class ThumbnailStrip {
public:
    virtual ~ThumbnailStrip() = default;

    // Not owned; null detaches.
    virtual void setEventHandler(WXThumbnailsEventHandler* handler) = 0;

    virtual int32_t getItemCount() const = 0;
    // Raises std::out_of_range for a position outside the items.
    virtual WXThumbnailsItem* getItem(int32_t position) = 0;

    // A new item (checked, empty key and bitmap) at min(position, count). Later
    // items move up by one, and so does a selection at or after the position.
    // Inserting left of the view grows the offset by one pitch (reported as a
    // visible-range change), so the items in view stay in view.
    virtual WXThumbnailsItem* insertItem(int32_t position, const wxString& label) = 0;
    // Deletes the item. Removing the selected item clears the selection (-1
    // reported); removing one before it moves it down by one (reported).
    // Removing left of the view shrinks the offset by one pitch.
    virtual void removeItem(int32_t position) = 0;

    // Horizontal distance between the starts of two items.
    virtual int32_t getItemPitch() const = 0;
    // Width of the area the items are shown in.
    virtual int32_t getClientWidth() const = 0;
    virtual int32_t getScrollOffset() const = 0;
    // Clamped to 0 .. max(0, count x pitch - client width); a change is
    // reported as a visible-range change.
    virtual void setScrollOffset(int32_t pixels) = 0;
    // scroll offset / pitch.
    virtual int32_t getFirstVisibleItem() const = 0;
    // One past the last position at least partly in view:
    // min(count, (offset + client width - 1) / pitch + 1).
    virtual int32_t getVisibleItemCount() const = 0;
    virtual bool isItemVisible(const WXThumbnailsItem& item) const = 0;

    // -1 for none.
    virtual int32_t getSelection() const = 0;
    // Clamped to -1 .. count - 1; a selected item is scrolled into view; a
    // change is reported.
    virtual void setSelection(int32_t position) = 0;

    // Redraws the whole strip.
    virtual void refresh() = 0;
};

}  // namespace WXUtils
