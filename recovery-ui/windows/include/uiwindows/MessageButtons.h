#pragma once
// Which buttons a message window shows for a set of button flags: the
// window-free part of MessageWindow, so the rules can be checked alone.
#include <vector>

namespace UIWindows {

// Button flags of a message; a pressed button answers its flag.
constexpr int kMessageYes = 0x2;
constexpr int kMessageOk = 0x4;
constexpr int kMessageNo = 0x8;
constexpr int kMessageCancel = 0x10;
// The keyboard focus on No (only together with kMessageNo).
constexpr int kMessageFocusNo = 0x80;
// The answer when the window was closed through its title bar or with Escape
// (the toolkit's cancel identifier): equal to none of the flags.
constexpr int kMessageClosed = 5101;
// The first button's window id; the buttons shown are numbered on from it.
constexpr int kMessageFirstButtonId = 30000;

struct MessageButton {
    int flag;                // the answer when pressed
    int id;                  // window id
    const char* captionKey;  // "MessageBox.Yes" and the like
    bool focus;              // takes the keyboard focus
};

// The buttons of `flags` left to right, always in the order Yes, No, Ok,
// Cancel, with consecutive ids from kMessageFirstButtonId. Other bits are
// ignored; no button bit gives no button.
std::vector<MessageButton> messageButtonsFor(int flags);

}  // namespace UIWindows
