/*
 * Makes Tab leave a grid for the next control instead of moving between its cells. A key handler
 * on the grid's cell window asks for the neighbour in a freshly collected list of stops, so
 * controls shown or enabled since then are counted.
 */
#include "recovery-ui/GridTabbing.h"

#include <algorithm>
#include <vector>

#include <wx/grid.h>
#include <wx/toplevel.h>

namespace KXUI {

namespace {

// The controls that Tab stops at, in window order.
void collectStops(wxWindow* window, std::vector<wxWindow*>& stops) {
    if (!window->IsShown() || !window->IsEnabled()) return;
    // A grid is one stop although it has child windows of its own.
    if (dynamic_cast<wxGrid*>(window) != nullptr || window->GetChildren().empty()) {
        if (window->CanAcceptFocusFromKeyboard()) stops.push_back(window);
        return;
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) collectStops(child, stops);
}

}  // namespace

wxWindow* keyboardNeighbour(wxWindow* from, bool forward) {
    wxWindow* top = wxGetTopLevelParent(from);
    if (top == nullptr) return nullptr;
    std::vector<wxWindow*> stops;
    collectStops(top, stops);
    const auto at = std::find(stops.begin(), stops.end(), from);
    // With no other stop to go to, the caller passes the key on.
    if (at == stops.end() || stops.size() < 2) return nullptr;
    const size_t index = size_t(at - stops.begin());
    const size_t count = stops.size();
    // Wraps at both ends: of 4 stops, going back from index 0 gives (0 + 4 - 1) % 4 = 3.
    return stops[forward ? (index + 1) % count : (index + count - 1) % count];
}

void leaveGridByTab(wxGrid* grid) {
    grid->GetGridWindow()->Bind(wxEVT_KEY_DOWN, [grid](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
            event.Skip();
            return;
        }
        if (wxWindow* next = keyboardNeighbour(grid, !event.ShiftDown()))
            next->SetFocusFromKbd();
        else
            event.Skip();
    });
}

}  // namespace KXUI
