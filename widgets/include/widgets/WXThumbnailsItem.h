#pragma once
// One entry of a thumbnail strip: a label, a bitmap, a check box and an opaque
// key the strip's owner stores right after inserting. The strip creates and
// deletes its items and keeps each item's index equal to its position; the
// owner may keep an item pointer only while the item is in the strip.
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/string.h>

namespace WXUtils {

class ThumbnailStrip;

class WXThumbnailsItem {
public:
    WXThumbnailsItem(ThumbnailStrip* owner, int32_t index, const wxString& label);
    WXThumbnailsItem(const WXThumbnailsItem&) = delete;
    WXThumbnailsItem& operator=(const WXThumbnailsItem&) = delete;

    // Opaque to the strip.
    std::string key;

    const wxString& getLabel() const { return label; }
    // The setters redraw the strip when the item is visible.
    void setLabel(const wxString& value);
    const wxBitmap& getBitmap() const { return bitmap; }
    void setBitmap(const wxBitmap& value);
    bool isChecked() const { return checked; }
    void setChecked(bool value);
    int32_t getIndex() const { return index; }
    // Only for the strip, which keeps indices equal to positions.
    void setIndex(int32_t value) { index = value; }
    // Redraws the strip when the item is visible.
    void refresh();

private:
    ThumbnailStrip* owner;
    int32_t index;
    wxBitmap bitmap;
    wxString label;
    bool checked = true;
};

}  // namespace WXUtils
