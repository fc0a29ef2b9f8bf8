#pragma once
// The parent's background under a control, for controls that draw on their
// parent's looks (gradients, skin colours) instead of a rectangle of their own.
//
// A capture fills a bitmap with the parent's background colour and sends the
// parent an erase-background event that carries a memory drawing surface on it,
// clipped to the control's rectangle, so the parent paints there whatever its
// erase handling draws. The bitmap is kept and reused while the parent's client
// area and the control's position and size stay the same. UI thread only.
#include <wx/bitmap.h>
#include <wx/gdicmn.h>

class wxDC;
class wxWindow;

namespace WXUtils {

class TransparentBackground {
public:
    // `window` is the control that holds this object; not owned.
    explicit TransparentBackground(wxWindow* window) : window(window) {}

    // Paints the parent's background under the control into `dc` at the
    // control's client origin. `force` captures anew; otherwise the cache is
    // reused while the geometry is unchanged. Nothing is drawn without a parent,
    // at a negative position, or while the control or the parent's client area
    // has no size. The part of the control outside the parent's client area is
    // left as it is.
    void draw(wxDC& dc, bool force);

    // What the last capture saw, for tests: the parent's client rectangle, the
    // control's rectangle in the parent, and the bitmap (pixel (0, 0) is the
    // parent's client origin; empty before the first capture).
    const wxRect& getParentRect() const { return parentRect; }
    const wxRect& getWindowRect() const { return windowRect; }
    const wxBitmap& getCache() const { return cache; }
    int getCaptureCount() const { return captures; }

private:
    bool capture(const wxRect& parentArea, const wxRect& area);

    wxWindow* window;
    wxRect parentRect;
    wxRect windowRect;
    wxBitmap cache;
    int captures = 0;
};

}  // namespace WXUtils
