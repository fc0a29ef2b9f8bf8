#pragma once
// A two-state (up/down) skinned toggle over a button's per-state bitmap slots:
// seven state images from a skin group, an optional label drawn centred into
// each in a colour and font per state, the hover and pushing looks, and a flip
// of the state on each completed click. The owner reads isDown() in the
// button's click handler, which runs after the flip: a mouse click flips on
// the release, Space or Enter on the focused button flips before the button
// sends its click.
//
// Use like WXPushButtonController: a member of the owning window; attachTo the
// button; readToggleButtonGraphics whenever the window applies its graphics.
// UI thread only.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/string.h>

#include "widgets/StateBitmapSlots.h"

class Group;

namespace WXUtils {

enum ToggleState {
    tsUpNormal,
    tsUpHover,
    tsUpPushing,
    tsDownNormal,
    tsDownHover,
    tsDownPushing,
    tsDisabled,
    tsCount
};

// "UpNormal", "UpHover", "UpPushing", "DownNormal", "DownHover", "DownPushing",
// "Disabled"; "Unknown" for any other index. Also the skin names of the images.
const char* toggleStateName(int state);

class WXToggleButtonController : public wxEvtHandler {
public:
    WXToggleButtonController();
    ~WXToggleButtonController() override;
    WXToggleButtonController(const WXToggleButtonController&) = delete;
    WXToggleButtonController& operator=(const WXToggleButtonController&) = delete;

    // Leaves the previous button (it keeps its images), clears pressing, binds
    // the new one's left down, left up, leave and key down events and shows the
    // looks. Null detaches.
    void attachTo(StateBitmapSlots* button);
    StateBitmapSlots* getButton() const { return button; }

    void setLabel(const wxString& text);
    const wxString& getLabel() const { return label; }
    // Changes the state from the program; no click is sent.
    void setDown(bool value);
    bool isDown() const { return down; }
    bool isPressing() const { return pressing; }

    // Rebuilds the shown images and fills the button's slots:
    //   down or up, pressing: the pushing image in normal, pressed, focused and
    //     hover (nothing changes when it is invalid);
    //   not pressing: the normal image in normal, pressed and focused, the
    //     hover image in hover;
    //   the disabled image in disabled. Invalid images are never installed.
    void updateLook();

    // Skin data per state (ToggleState), as readToggleButtonGraphics sets it.
    void setSource(int state, const wxBitmap& image) { sources[state] = image; }
    void setTextColour(int state, const wxColour& colour) { textColours[state] = colour; }
    void setFont(int state, const wxFont& font) { fonts[state] = font; }
    const wxBitmap& getSource(int state) const { return sources[state]; }
    const wxBitmap& getShown(int state) const { return shown[state]; }
    const wxColour& getTextColour(int state) const { return textColours[state]; }
    const wxFont& getFont(int state) const { return fonts[state]; }

    // Bound to the attached button; each lets the event go on to the button.
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);

private:
    StateBitmapSlots* button = nullptr;
    wxBitmap shown[tsCount];
    wxBitmap sources[tsCount];
    wxColour textColours[tsCount];
    wxFont fonts[tsCount];
    wxString label;
    bool pressing = false;
    bool down = false;
};

// For each state N (toggleStateName): the image N when present; the colour
// N + "TextColor" when present (int32 0x00BBGGRR, another type gives white);
// the font, first found of the groups N + "Font", "UpFont" (up states) or
// "DownFont" (down states), "Font", else the default font. Absent images and
// colours keep what the controller held. Then updateLook when attached.
void readToggleButtonGraphics(WXToggleButtonController& controller, const Group& group);

}  // namespace WXUtils
