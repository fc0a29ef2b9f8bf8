#include "gui/MappedPlacement.h"

#include <chrono>
#include <memory>

#include <wx/toplevel.h>

namespace Application {

void keepMappedPlacement(wxTopLevelWindow& window, const wxRect& placement, int graceMs) {
    using Clock = std::chrono::steady_clock;
    struct State {
        bool shown = false;
        bool done = false;
        Clock::time_point deadline;
    };
    auto state = std::make_shared<State>();
    window.Bind(wxEVT_SHOW, [state, graceMs](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || state->shown) return;
        state->shown = true;
        state->deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    });
    window.Bind(wxEVT_MOVE, [state, &window, placement](wxMoveEvent& event) {
        event.Skip();
        if (!state->shown || state->done || window.GetPosition() == placement.GetPosition()) return;
        state->done = true;
        if (Clock::now() <= state->deadline) window.SetSize(placement);
    });
}

}  // namespace Application
