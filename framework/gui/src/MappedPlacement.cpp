#include "gui/MappedPlacement.h"

#include <chrono>
#include <memory>

#include <glib-object.h>
#include <wx/toplevel.h>

namespace Application {

namespace {

using Clock = std::chrono::steady_clock;

struct State {
    bool shown = false;
    bool mapped = false;
    bool done = false;
    int graceMs = 0;
    Clock::time_point deadline;
};

// The window manager places a window while it maps it, which on a busy
// desktop may come long after Show(): the grace runs from the first map.
gboolean onMapped(GObject*, gpointer, gpointer data) {
    State& state = **static_cast<std::shared_ptr<State>*>(data);
    if (state.shown && !state.mapped) {
        state.mapped = true;
        state.deadline = Clock::now() + std::chrono::milliseconds(state.graceMs);
    }
    return FALSE;
}

}  // namespace

void keepMappedPlacement(wxTopLevelWindow& window, const wxRect& placement, int graceMs) {
    auto state = std::make_shared<State>();
    state->graceMs = graceMs;
    window.Bind(wxEVT_SHOW, [state](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) state->shown = true;
    });
    if (auto* widget = static_cast<GObject*>(static_cast<void*>(window.GetHandle())))
        g_signal_connect_data(widget, "map-event", G_CALLBACK(onMapped), new std::shared_ptr<State>(state),
                              [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); },
                              GConnectFlags(0));
    window.Bind(wxEVT_MOVE, [state, &window, placement](wxMoveEvent& event) {
        event.Skip();
        if (!state->shown || state->done || window.GetPosition() == placement.GetPosition()) return;
        state->done = true;
        // A move before the map's event is the manager's own placement: the
        // user cannot move a window not yet on the screen.
        if (!state->mapped || Clock::now() <= state->deadline) window.SetSize(placement);
    });
}

}  // namespace Application
