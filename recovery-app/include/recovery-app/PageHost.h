#pragma once
// What the page controllers (scan and save) need of the program's main
// controller: the navigation, the current page, message boxes, texts and the
// screen. The main controller implements it; tests use a recording fake.
// UI thread only.
#include <cstdint>
#include <string>

#include "framework/TranslationVariables.h"

namespace KXApp {

class PageHost {
public:
    // Buttons of a message box, combined as flags; the box returns the flag of
    // the button pressed.
    enum MessageFlags : int32_t {
        messageYes = 0x2,
        messageOk = 0x4,
        messageNo = 0x8,
        messageCancel = 0x10,
        messageNoIsDefault = 0x80,
    };

    virtual ~PageHost() = default;
    // The main window's Previous/Next buttons, then the current page's state.
    virtual void refreshNavigation() = 0;
    // The current page's data (its progress display, for example).
    virtual void refreshPageData() = 0;
    // A modal message box over the program's top window.
    virtual int32_t showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags) = 0;
    // The text of a translation key; empty when there is none.
    virtual std::u16string translate(const std::string& key) = 0;
    // The same with the text's variables filled in.
    virtual std::u16string translateWith(const std::string& key, const Translation::Variables& variables) = 0;
    // Width of the screen in pixels.
    virtual int32_t getScreenWidth() = 0;
};

}  // namespace KXApp
