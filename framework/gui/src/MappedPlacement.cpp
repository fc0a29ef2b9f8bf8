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
    bool done = false;
    int graceMs = 0;
    Clock::time_point deadline;
};

// The window manager places a window when it maps it, which on a busy
// desktop may come seconds after it was shown: the grace runs from there.
gboolean onMapped(GObject*, gpointer, gpointer data) {
    const auto& state = *static_cast<std::shared_ptr<State>*>(data);
    if (state->shown && !state->done) state->deadline = Clock::now() + std::chrono::milliseconds(state->graceMs);
    return FALSE;
}

}  // namespace

void keepMappedPlacement(wxTopLevelWindow& window, const wxRect& placement, int graceMs) {
    auto state = std::make_shared<State>();
    state->graceMs = graceMs;
    window.Bind(wxEVT_SHOW, [state](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || state->shown) return;
        state->shown = true;
        state->deadline = Clock::now() + std::chrono::milliseconds(state->graceMs);
    });
    if (auto* widget = static_cast<GObject*>(static_cast<void*>(window.GetHandle())))
        g_signal_connect_data(widget, "map-event", G_CALLBACK(onMapped), new std::shared_ptr<State>(state),
                              [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); },
                              GConnectFlags(0));
    window.Bind(wxEVT_MOVE, [state, &window, placement](wxMoveEvent& event) {
        event.Skip();
        if (!state->shown || state->done || window.GetPosition() == placement.GetPosition()) return;
        state->done = true;
        if (Clock::now() <= state->deadline) window.SetSize(placement);
    });
}

}  // namespace Application
