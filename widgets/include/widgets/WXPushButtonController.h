#pragma once
// The skinned look of one push button: a bitmap per state from a skin group,
// an optional label drawn into those bitmaps in a colour per state, and the
// pushed look while the left button is held on the button. The controller
// never paints: it hands rendered bitmaps to the button's per-state slots
// (StateBitmapSlots), and the button picks the slot to show.
//
// Use: a member of the owning window (constructed with it); create the button;
// attachTo(button); readPushButtonGraphics(skin group, controller) whenever the
// window applies its graphics. The button must outlive its attachment: the
// destructor detaches, so keep the controller a member of the window that
// (through its children) owns the button. UI thread only.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/string.h>

#include "widgets/StateBitmapSlots.h"

class Group;

namespace WXUtils {

class WXPushButtonController : public wxEvtHandler {
public:
    WXPushButtonController() = default;
    ~WXPushButtonController() override;
    WXPushButtonController(const WXPushButtonController&) = delete;
    WXPushButtonController& operator=(const WXPushButtonController&) = delete;

    // Leaves the button served before (its handlers unbound; it keeps its
    // bitmaps), clears the pushed look, and, for a new button, binds its left
    // down, left up and leave events (any id) and publishes the looks. Null detaches.
    void attachTo(StateBitmapSlots* button);
    StateBitmapSlots* getButton() const { return button; }

    // Sources and text colours in the order normal, hover, pushing, disabled.
    void setGraphics(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing, const wxBitmap& disabled,
                     const wxColour& normalText, const wxColour& hoverText, const wxColour& pushingText,
                     const wxColour& disabledText, int textCenterX, int textCenterY);
    // Drawn into every state bitmap, centred on the text centre, in the
    // button's font; empty draws nothing.
    void setLabel(const wxString& text);
    const wxString& getLabel() const { return label; }
    // Re-renders when graphics or label changed, then fills the slots (an
    // invalid bitmap leaves its slot as it was):
    //   slot      released         pushed
    //   normal,   normal           pushing
    //   pressed,  normal           pushing
    //   focused   normal           pushing
    //   current   hover            pushing
    //   disabled  disabled         disabled
    void updateLook();
    bool isPushed() const { return pushed; }

    // A copy of `bitmap` with the label drawn at (x, y); keeps its alpha or mask.
    static void renderLabel(wxBitmap& bitmap, const wxString& label, const wxColour& colour, int x, int y,
                            const wxFont& font);

    const wxColour& getTextColour(int state) const { return textColours[state]; }
    wxPoint getTextCenter() const { return wxPoint(textCenterX, textCenterY); }

    // Bound to the attached button; each lets the event go on to the button.
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);

private:
    enum { kNormal, kHover, kPushing, kDisabled, kStates };

    StateBitmapSlots* button = nullptr;
    wxBitmap sources[kStates];
    wxBitmap rendered[kStates];
    wxColour textColours[kStates] = {*wxBLACK, *wxBLACK, *wxBLACK, *wxBLACK};
    int textCenterX = 0;
    int textCenterY = 0;
    bool pushed = false;
    bool dirty = false;
    wxString label;
};

// Fills the controller from a skin group; every key is optional:
//   "Default"                      image for any state below that is absent
//   "Normal", "Hover", "Pushing", "Disabled"   state images (present but
//                                  undecodable: empty, no fallback)
//   "NormalTextColor" (black), "HoverTextColor" (221,221,221),
//   "PushingTextColor" (black), "DisabledTextColor" (black): int32 0x00BBGGRR
//   "TextCenterX", "TextCenterY"   int32; default half the normal image's size
// A present colour or centre of another type counts as -1 (white, -1).
void readPushButtonGraphics(const Group& group, WXPushButtonController& controller);

}  // namespace WXUtils
