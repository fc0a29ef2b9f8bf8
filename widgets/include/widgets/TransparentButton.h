#pragma once
// A borderless, self-drawn bitmap button that shows its parent's background
// around its bitmap; every skinned push and toggle button is one, its looks set
// by a WXPushButtonController or WXToggleButtonController through its per-state
// bitmap slots.
//
// It draws the bitmap of its state centred: disabled (itself or a parent),
// else pressed while the left button is held on it with the pointer over it,
// else current while the pointer is over it, else focused while it has the
// keyboard focus, else normal; an empty slot shows the normal bitmap. While it
// has the keyboard focus (and no pointer over it) a frame dashed white and
// accent marks it, so the focus shows on toggles and skins without a focus
// image too. Its best size is the normal bitmap's.
//
// Its shape is the hover bitmap's opaque pixels (mask, else alpha above 0;
// a bitmap with neither is a rectangle): a pointer over a transparent pixel is
// not over the button, so it neither hovers, presses nor clicks there, and the
// handlers bound on the button see such mouse events not at all. The shape is
// rebuilt from what the hover slot holds before each slot change, so a new
// hover bitmap shapes the button from the next slot change on (controllers set
// the disabled slot last).
//
// A click (left button pressed and released over the button) or Space or
// Enter while it has the focus sends wxEVT_BUTTON with its id; a release
// outside sends nothing. Registered for creation by class name. UI thread only.
#include <array>

#include <wx/control.h>
#include <wx/region.h>

#include "widgets/StateBitmapSlots.h"
#include "widgets/TransparentBackground.h"

namespace WXUtils {

class TransparentButton : public wxControl, public StateBitmapSlots {
public:
    TransparentButton();
    TransparentButton(wxWindow* parent, wxWindowID id, const wxString& name = "button");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& name = "button");

    // StateBitmapSlots.
    wxWindow& slotsWindow() override { return *this; }
    void setStateBitmap(ButtonState state, const wxBitmap& bitmap) override;
    const wxBitmap& getStateBitmap(ButtonState state) const override;

    // The toolkit's names for the slots.
    void SetBitmapLabel(const wxBitmap& bitmap) { setStateBitmap(ButtonState::Normal, bitmap); }
    void SetBitmapPressed(const wxBitmap& bitmap) { setStateBitmap(ButtonState::Pressed, bitmap); }
    void SetBitmapFocus(const wxBitmap& bitmap) { setStateBitmap(ButtonState::Focused, bitmap); }
    void SetBitmapCurrent(const wxBitmap& bitmap) { setStateBitmap(ButtonState::Current, bitmap); }
    void SetBitmapDisabled(const wxBitmap& bitmap) { setStateBitmap(ButtonState::Disabled, bitmap); }

    // The state whose bitmap is shown now, and that bitmap (normal when the
    // state's slot is empty).
    ButtonState getShownState() const;
    const wxBitmap& getShownBitmap() const;
    // The shape in bitmap pixels (empty: the whole window), and whether a point
    // in window coordinates lies on the button.
    const wxRegion& getShape() const { return shape; }
    bool hitTest(const wxPoint& point) const;
    bool isHovering() const { return hovering; }

    // The parent's background, then the shown bitmap centred; what a repaint draws.
    void drawButton(wxDC& dc);

    bool AcceptsFocus() const override { return IsEnabled(); }
    bool HasTransparentBackground() override { return true; }
    bool Enable(bool enable = true) override;

protected:
    wxSize DoGetBestSize() const override;
    wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }
    bool TryBefore(wxEvent& event) override;

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onFocus(wxFocusEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void setHovering(bool value, const wxPoint& position);
    void sendClick();
    wxPoint bitmapOffset() const;

    TransparentBackground background{this};
    std::array<wxBitmap, 5> slots;
    wxRegion shape;
    // The focus mark of the picture last drawn (by its shared data).
    wxBitmap focusRing;
    const void* focusRingSource = nullptr;
    bool hovering = false;
    bool holding = false;  // left button went down on the button, not yet up
    bool sending = false;  // an enter or leave event of our own is on its way

    wxDECLARE_DYNAMIC_CLASS(TransparentButton);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
