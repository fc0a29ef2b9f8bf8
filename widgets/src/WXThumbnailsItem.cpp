/*
 * Holds one thumbnail's label, bitmap and check mark, and asks the owning strip to redraw after a
 * change while the item is in view.
 */
#include "widgets/WXThumbnailsItem.h"

#include "widgets/ThumbnailStrip.h"

namespace WXUtils {

WXThumbnailsItem::WXThumbnailsItem(ThumbnailStrip* owner, int32_t index, const wxString& label)
    : owner(owner), index(index), label(label) {}

void WXThumbnailsItem::setLabel(const wxString& value) {
    label = value;
    refresh();
}

void WXThumbnailsItem::setBitmap(const wxBitmap& value) {
    bitmap = value;
    refresh();
}

void WXThumbnailsItem::setChecked(bool value) {
    if (checked == value) return;
    checked = value;
    refresh();
}

void WXThumbnailsItem::refresh() {
    // Items scrolled out of view skip the redraw.
    if (owner != nullptr && owner->isItemVisible(*this)) owner->refresh();
}

}  // namespace WXUtils
