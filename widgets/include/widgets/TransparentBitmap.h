#pragma once
// A static picture drawn centred on its parent's background (a larger bitmap
// is cropped evenly on both sides); transparent pixels of the bitmap (mask or
// alpha) show the parent. Built on the toolkit's generic static bitmap, so it
// paints itself on every platform. Registered for creation by class name.
// UI thread only.
#include <wx/generic/statbmpg.h>

#include "widgets/TransparentBackground.h"

namespace WXUtils {

class TransparentBitmap : public wxGenericStaticBitmap {
public:
    static constexpr wxWindowID kWindowId = 5105;

    TransparentBitmap();
    // No bitmap yet: set it with SetBitmap (a loadBitmap result) and let the
    // sizers size the control.
    TransparentBitmap(wxWindow* parent, const wxString& name = "staticBitmap");
    bool Create(wxWindow* parent, const wxString& name = "staticBitmap");

    // The bitmap centred at ((width - bitmap width) / 2, (height - bitmap
    // height) / 2) of the window, with its mask or alpha.
    void drawBitmap(wxDC& dc);
    bool HasTransparentBackground() override { return true; }

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    TransparentBackground background{this};

    wxDECLARE_DYNAMIC_CLASS(TransparentBitmap);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
