#pragma once
// The listener of a thumbnail strip (the scan page's controller). Called on the
// UI thread from within the strip's own operations and input handling; the
// strip skips every notification while it has no listener.
#include <cstdint>

#include <wx/string.h>

namespace WXUtils {

class ThumbnailStrip;

class WXThumbnailsEventHandler {
public:
    virtual ~WXThumbnailsEventHandler() = default;
    // The scroll offset changed (or the strip was resized): the visible range
    // may have moved.
    virtual void showVisibleThumbnails(ThumbnailStrip* strip) = 0;
    // The selection changed to `position`, -1 for none.
    virtual void handleSelectionChanged(ThumbnailStrip* strip, int32_t position) = 0;
    // The user toggled the item's check box; the item already holds the new state.
    virtual void handleCheckChanged(ThumbnailStrip* strip, int32_t position) = 0;
    // The mouse moved onto the item at `position`, or off every item (-1).
    virtual void handleHoverChanged(ThumbnailStrip* strip, int32_t position) = 0;
    // Whether `label` may become the item's label; asked while the user types
    // and once more when the edit is completed.
    virtual bool validateLabelEdit(ThumbnailStrip* strip, int32_t position, const wxString& label) = 0;
    // An accepted edit was stored as the item's label.
    virtual void handleLabelEdited(ThumbnailStrip* strip, int32_t position) = 0;
};

}  // namespace WXUtils
