#include "widgets/TransparentBitmap.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::TransparentBitmap, wxGenericStaticBitmap);

namespace WXUtils {

wxBEGIN_EVENT_TABLE(TransparentBitmap, wxGenericStaticBitmap)
    EVT_ERASE_BACKGROUND(TransparentBitmap::OnEraseBackground)
    EVT_PAINT(TransparentBitmap::OnPaint)
wxEND_EVENT_TABLE()

TransparentBitmap::TransparentBitmap() = default;

TransparentBitmap::TransparentBitmap(wxWindow* parent, const wxString& name) {
    Create(parent, name);
}

bool TransparentBitmap::Create(wxWindow* parent, const wxString& name) {
    return wxGenericStaticBitmap::Create(parent, kWindowId, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, name);
}

void TransparentBitmap::drawBitmap(wxDC& dc) {
    const wxBitmap bitmap = GetBitmap();
    if (!bitmap.IsOk()) return;
    const wxSize size = GetSize();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawBitmap(bitmap, (size.x - bitmap.GetWidth()) / 2, (size.y - bitmap.GetHeight()) / 2, true);
}

void TransparentBitmap::OnEraseBackground(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) background.draw(*dc, true);
}

void TransparentBitmap::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The background again from the cache, then the bitmap once: drawing it in
    // both the erase and the paint step would blend soft edges twice.
    background.draw(dc, false);
    drawBitmap(dc);
}

}  // namespace WXUtils
