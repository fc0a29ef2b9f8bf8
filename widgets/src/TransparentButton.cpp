/*
 * A button drawn from one bitmap per state, whose clickable area follows the visible pixels of a
 * bitmap. TryBefore filters mouse events against that shape before the handlers run and keeps the
 * hovering flag; the press and release handlers keep the holding flag. Those two flags, the
 * enabled state and the focus decide which bitmap is shown. Painting puts the cached parent
 * background first, then the bitmap, then a focus ring if needed. Mouse releases and key presses
 * both end in the same click event.
 */
#include "widgets/TransparentButton.h"

#include "widgets/FocusRing.h"

#include <wx/dcclient.h>
#include <wx/image.h>

wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::TransparentButton, wxControl);

namespace WXUtils {

namespace {

// Pixels that count as the button: unmasked ones, else those with some alpha;
// a bitmap with neither is all button.
wxRegion shapeOf(const wxBitmap& bitmap) {
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    if (bitmap.GetMask() == nullptr && !bitmap.HasAlpha()) return wxRegion(0, 0, width, height);
    const wxImage image = bitmap.ConvertToImage();
    const bool masked = image.HasMask();
    const bool alpha = image.HasAlpha();
    const unsigned char mr = image.GetMaskRed();
    const unsigned char mg = image.GetMaskGreen();
    const unsigned char mb = image.GetMaskBlue();
    wxRegion region;
    for (int y = 0; y < height; ++y) {
        int run = -1;
        // Goes one step past the last column, where a pixel counts as off, so a run reaching the
        // right edge is closed too. In a row 5 wide with pixels 1 to 4 on, x = 5 adds a strip at 1
        // with width 4.
        for (int x = 0; x <= width; ++x) {
            bool on = false;
            if (x < width) {
                on = true;
                if (masked && image.GetRed(x, y) == mr && image.GetGreen(x, y) == mg && image.GetBlue(x, y) == mb)
                    on = false;
                if (alpha && image.GetAlpha(x, y) == 0) on = false;
            }
            if (on && run < 0) run = x;
            if (!on && run >= 0) {
                region.Union(run, y, x - run, 1);
                run = -1;
            }
        }
    }
    return region;
}

bool isClickKey(int code) {
    return code == WXK_SPACE || code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_NUMPAD_SPACE;
}

}  // namespace

wxBEGIN_EVENT_TABLE(TransparentButton, wxControl)
    EVT_ERASE_BACKGROUND(TransparentButton::OnEraseBackground)
    EVT_PAINT(TransparentButton::OnPaint)
    EVT_LEFT_DOWN(TransparentButton::onLeftDown)
    EVT_LEFT_DCLICK(TransparentButton::onLeftDown)
    EVT_LEFT_UP(TransparentButton::onLeftUp)
    EVT_KEY_DOWN(TransparentButton::onKeyDown)
    EVT_SET_FOCUS(TransparentButton::onFocus)
    EVT_KILL_FOCUS(TransparentButton::onFocus)
    EVT_MOUSE_CAPTURE_LOST(TransparentButton::onCaptureLost)
wxEND_EVENT_TABLE()

TransparentButton::TransparentButton() = default;

TransparentButton::TransparentButton(wxWindow* parent, wxWindowID id, const wxString& name) {
    Create(parent, id, name);
}

bool TransparentButton::Create(wxWindow* parent, wxWindowID id, const wxString& name) {
    return wxControl::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE,
                             wxDefaultValidator, name);
}

void TransparentButton::setStateBitmap(ButtonState state, const wxBitmap& bitmap) {
    // Shaped by what the hover slot held before this change.
    const wxBitmap& hover = slots[size_t(ButtonState::Current)];
    if (hover.IsOk()) shape = shapeOf(hover);
    slots[size_t(state)] = bitmap;
    // Only the normal bitmap determines the best size, so the other slots leave the layout alone.
    if (state == ButtonState::Normal) InvalidateBestSize();
    Refresh();
}

const wxBitmap& TransparentButton::getStateBitmap(ButtonState state) const {
    return slots[size_t(state)];
}

// The order of the tests is the priority: disabled beats everything, and hovering beats focus. A
// held button whose pointer has moved off the shape no longer looks pressed, but does so again
// when the pointer returns.
ButtonState TransparentButton::getShownState() const {
    if (!IsEnabled()) return ButtonState::Disabled;
    if (holding && hovering) return ButtonState::Pressed;
    if (hovering) return ButtonState::Current;
    if (HasFocus()) return ButtonState::Focused;
    return ButtonState::Normal;
}

const wxBitmap& TransparentButton::getShownBitmap() const {
    const wxBitmap& bitmap = slots[size_t(getShownState())];
    return bitmap.IsOk() ? bitmap : slots[size_t(ButtonState::Normal)];
}

// Centres the shown bitmap: 20x20 in a 40x30 client area gives (10, 5). Drawing and hit testing
// share this offset, so the clickable shape stays aligned with the picture.
wxPoint TransparentButton::bitmapOffset() const {
    const wxBitmap& bitmap = getShownBitmap();
    if (!bitmap.IsOk()) return wxPoint(0, 0);
    const wxSize size = GetClientSize();
    return wxPoint((size.x - bitmap.GetWidth()) / 2, (size.y - bitmap.GetHeight()) / 2);
}

bool TransparentButton::hitTest(const wxPoint& point) const {
    if (!wxRect(GetClientSize()).Contains(point)) return false;
    // Until a shape has been built, the whole client area counts as the button.
    if (shape.IsEmpty()) return true;
    const wxPoint offset = bitmapOffset();
    return shape.Contains(point.x - offset.x, point.y - offset.y) == wxInRegion;
}

wxSize TransparentButton::DoGetBestSize() const {
    const wxBitmap& normal = slots[size_t(ButtonState::Normal)];
    if (normal.IsOk()) return normal.GetSize();
    return wxSize(16, 16);
}

bool TransparentButton::Enable(bool enable) {
    // A press in progress is forgotten, so releasing the mouse later does not click.
    if (!enable) holding = false;
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

void TransparentButton::drawButton(wxDC& dc) {
    background.draw(dc, false);
    const wxBitmap& bitmap = getShownBitmap();
    if (!bitmap.IsOk()) return;
    const wxPoint offset = bitmapOffset();
    dc.DrawBitmap(bitmap, offset.x, offset.y, true);
    // The keyboard focus: a dashed line just inside the picture's edge,
    // following its shape.
    if (HasFocus() && IsEnabled() && !hovering) {
        // The ring is kept until another bitmap is shown. Comparing the shared data pointers is
        // enough to notice that, without comparing pixels.
        if (!focusRing.IsOk() || focusRingSource != bitmap.GetRefData()) {
            focusRing = makeFocusRing(bitmap);
            focusRingSource = bitmap.GetRefData();
        }
        if (focusRing.IsOk()) dc.DrawBitmap(focusRing, offset.x, offset.y, true);
    }
}

void TransparentButton::OnEraseBackground(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) background.draw(*dc, true);
}

void TransparentButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The background again (from the cache) so a bitmap with soft edges is
    // blended once, whether or not an erase came first.
    drawButton(dc);
}

// Mouse events over transparent pixels are not the button's: they are
// dropped before any handler (a controller's too) sees them, and crossing the
// shape's edge becomes an enter or leave event of the button.
bool TransparentButton::TryBefore(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    const bool mouse = type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW ||
                       type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK;
    // While sending is set, the crossing event made by setHovering passes straight through.
    // Without this it would be dropped below, because hovering has already been updated by then.
    if (!mouse || sending || event.GetEventObject() != this) return wxControl::TryBefore(event);
    const wxPoint position = static_cast<wxMouseEvent&>(event).GetPosition();
    const bool inside = hitTest(position);
    if (type == wxEVT_ENTER_WINDOW) {
        // Returning true ends processing here. Entering the window over a transparent pixel is no
        // entry yet; a later motion onto the shape produces it.
        if (!inside || hovering) return true;
        hovering = true;
        Refresh();
    } else if (type == wxEVT_LEAVE_WINDOW) {
        if (!hovering) return true;
        hovering = false;
        Refresh();
    } else if (type == wxEVT_MOTION) {
        if (inside != hovering) setHovering(inside, position);
        if (!inside) return true;
    } else if (type == wxEVT_LEFT_UP) {
        // A release outside the shape must still get through while the button is held, or holding
        // and the mouse capture would never be ended by onLeftUp.
        if (!inside && !holding) return true;
    } else if (!inside) {
        return true;
    }
    return wxControl::TryBefore(event);
}

// The flag changes before the event goes out, so handlers that ask for the shown state already get
// the new one.
void TransparentButton::setHovering(bool value, const wxPoint& position) {
    hovering = value;
    wxMouseEvent crossing(value ? wxEVT_ENTER_WINDOW : wxEVT_LEAVE_WINDOW);
    crossing.SetEventObject(this);
    crossing.SetId(GetId());
    crossing.SetPosition(position);
    sending = true;
    GetEventHandler()->ProcessEvent(crossing);
    sending = false;
    Refresh();
}

void TransparentButton::onLeftDown(wxMouseEvent& event) {
    event.Skip();
    // Double clicks arrive here as well, so the second press of a quick pair also counts as a
    // press.
    if (!IsEnabled() || holding) return;
    holding = true;
    // With the mouse captured, the release reaches this window even when the pointer has left it.
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void TransparentButton::onLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!holding) return;
    // The press is ended and the capture given up before the click is sent, so a click handler
    // finds the button at rest and may open a dialog.
    holding = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    // Moving off the shape before letting go cancels the click.
    if (IsEnabled() && hitTest(event.GetPosition())) sendClick();
}

// The toolkit requires a window that captures the mouse to handle this event. No release will
// follow, so the press ends without a click.
void TransparentButton::onCaptureLost(wxMouseCaptureLostEvent&) {
    holding = false;
    Refresh();
}

void TransparentButton::onKeyDown(wxKeyEvent& event) {
    if (!IsEnabled() || !isClickKey(event.GetKeyCode())) {
        event.Skip();
        return;
    }
    // The key event is not skipped, so a key that clicks is not processed any further.
    sendClick();
}

void TransparentButton::onFocus(wxFocusEvent& event) {
    event.Skip();
    Refresh();
}

// Sends the standard button event with this control's id, so ordinary button bindings work
// although the class is a plain wxControl.
void TransparentButton::sendClick() {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    ProcessWindowEvent(click);
}

}  // namespace WXUtils
