#pragma once
// A panel that holds no control (a header, a separator, a summary box): never
// a stop of Tab, where the keyboard focus would vanish from sight.
#include <wx/panel.h>

namespace KXUI {

class BarePanel : public wxPanel {
public:
    using wxPanel::wxPanel;
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

}  // namespace KXUI
