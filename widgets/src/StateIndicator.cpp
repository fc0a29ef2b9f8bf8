/*
 * Shows an on or an off bitmap with a label to its right, depending on a boolean state. The
 * setters store their value and ask for a repaint, and the paint handler then draws from the
 * stored fields. In transparent mode the erase handler has the parent draw its background into a
 * temporary bitmap and copies the part behind the control, so the painting that follows lands on
 * what the parent would show there.
 */
#include "widgets/StateIndicator.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::StateIndicator, wxControl);

namespace WXUtils {

wxBEGIN_EVENT_TABLE(StateIndicator, wxControl)
    EVT_ERASE_BACKGROUND(StateIndicator::onEraseBackground)
    EVT_PAINT(StateIndicator::onPaint)
wxEND_EVENT_TABLE()

StateIndicator::StateIndicator() {
    init();
}

void StateIndicator::init() {
    state = false;
    transparent = false;
}

bool StateIndicator::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position,
                            const wxSize& size, long style) {
    // Whatever border the caller asked for is replaced by none. Content is centred on the height,
    // so a resize has to repaint everything, not just the newly exposed strip.
    style = (style & ~wxBORDER_MASK) | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE;
    wxControl::Create(parent, id, position, size, style, wxDefaultValidator);
    SetLabel(label);
    return true;
}

void StateIndicator::setState(bool value) {
    state = value;
    Refresh();
}

void StateIndicator::setOnBitmap(const wxBitmap& bitmap) {
    onBitmap = bitmap;
    // A new bitmap may change the size the sizers give the control.
    InvalidateBestSize();
    Refresh();
}

void StateIndicator::setOffBitmap(const wxBitmap& bitmap) {
    offBitmap = bitmap;
    InvalidateBestSize();
    Refresh();
}

void StateIndicator::setTransparent(bool value) {
    transparent = value;
    Refresh();
}

// Takes the larger of both bitmaps, so a state change never needs a new layout. A 24x20 bitmap
// with a 50x13 label gives a width of 24 + 4 + 50 = 78 and a height of 20; with neither, the size
// is 16x16.
wxSize StateIndicator::DoGetBestSize() const {
    wxSize best(16, 16);
    for (const wxBitmap* bitmap : {&onBitmap, &offBitmap}) {
        if (!bitmap->IsOk()) continue;
        best.x = std::max(best.x, bitmap->GetWidth() + 4);
        best.y = std::max(best.y, bitmap->GetHeight());
    }
    const wxString label = GetLabel();
    if (!label.empty()) {
        int tw = 0;
        int th = 0;
        GetTextExtent(label, &tw, &th);
        best.x += tw;
        best.y = std::max(best.y, th);
    }
    return best;
}

void StateIndicator::paintContent(wxDC& dc, int height) const {
    const wxBitmap& image = state ? onBitmap : offBitmap;
    int textX = 2;
    if (image.IsOk()) {
        dc.DrawBitmap(image, 2, (height - image.GetHeight()) / 2, false);
        // The picture starts at 2 and the text 2 pixels after its right edge: a 24 pixel wide
        // image puts the text at 28. Without an image the text itself starts at 2.
        textX = image.GetWidth() + 4;
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxString label = GetLabel();
    wxCoord tw = 0;
    wxCoord th = 0;
    dc.GetTextExtent(label, &tw, &th);
    dc.DrawText(label, textX, (height - th) / 2);
}

void StateIndicator::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintContent(dc, GetClientSize().y);
}

void StateIndicator::onEraseBackground(wxEraseEvent& event) {
    if (!transparent) {
        // Skipping hands the event on to the default handling, which fills the background in the
        // usual way.
        event.Skip();
        return;
    }
    wxWindow* parent = GetParent();
    wxDC* target = event.GetDC();
    if (parent == nullptr || target == nullptr) return;
    // Let the parent paint its own background into a surface of its size, then
    // copy the part under this control.
    const wxRect r = GetRect();
    const wxSize parentSize = parent->GetClientSize();
    wxBitmap surface(std::max(parentSize.x, 1), std::max(parentSize.y, 1));
    wxMemoryDC parentDC(surface);
    parentDC.SetBackground(wxBrush(parent->GetBackgroundColour()));
    parentDC.Clear();
    // The surface uses the parent's coordinates, so the control's own rectangle limits the
    // parent's drawing to the part that is copied.
    parentDC.SetClippingRegion(r);
    wxEraseEvent parentErase(0, &parentDC);
    parentErase.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(parentErase);
    parentDC.DestroyClippingRegion();
    const wxPoint origin = GetClientAreaOrigin();
    target->Blit(origin.x, origin.y, r.width, r.height, &parentDC, r.x, r.y, wxCOPY, false);
}

}  // namespace WXUtils
