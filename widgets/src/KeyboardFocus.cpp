#include "widgets/KeyboardFocus.h"

#include <wx/window.h>

namespace WXUtils {

wxWindow* focusFirstControl(wxWindow* area, std::initializer_list<wxWindow*> fallbacks) {
    if (area != nullptr && area->CanAcceptFocusFromKeyboard()) {
        area->SetFocus();
        // An area without controls takes the focus itself, out of sight.
        wxWindow* focus = wxWindow::FindFocus();
        if (focus != nullptr && focus != area && area->IsDescendant(focus)) return focus;
    }
    for (wxWindow* window : fallbacks) {
        if (window == nullptr || !window->IsShown() || !window->IsEnabled()) continue;
        window->SetFocus();
        return window;
    }
    return nullptr;
}

}  // namespace WXUtils
