#pragma once
// The per-state bitmap slots of a skinned button: what the push-button and
// toggle-button controllers fill, and the window whose mouse and key events
// they follow. The button chooses which slot to show (see TransparentButton);
// a slot holding an invalid bitmap shows the normal one. UI thread only.
#include <wx/bitmap.h>

class wxWindow;

namespace WXUtils {

enum class ButtonState {
    Normal,    // neither of the others
    Pressed,   // the left button is held down on the button
    Focused,   // the button has the keyboard focus
    Current,   // the pointer is over the button (hover)
    Disabled,  // the button or one of its parents is disabled
};

class StateBitmapSlots {
public:
    virtual ~StateBitmapSlots() = default;

    // The button's window: controllers bind to its events and read its font
    // and enabled state. Lives as long as the slots.
    virtual wxWindow& slotsWindow() = 0;
    // Stores the bitmap in one slot (an invalid one empties it) and repaints.
    virtual void setStateBitmap(ButtonState state, const wxBitmap& bitmap) = 0;
    virtual const wxBitmap& getStateBitmap(ButtonState state) const = 0;
};

}  // namespace WXUtils
