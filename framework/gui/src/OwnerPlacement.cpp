#include "gui/OwnerPlacement.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/toplevel.h>

namespace Application {

wxWindow* shownOwner(wxWindow* parent, const wxWindow* self) {
    const auto usable = [self](wxWindow* window) {
        return window != nullptr && window != self && window->IsShown() && !window->IsBeingDeleted();
    };
    wxWindow* top = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
    if (usable(top)) return top;
    if (wxTheApp != nullptr && usable(wxTheApp->GetTopWindow())) return wxTheApp->GetTopWindow();
    for (wxWindow* window : wxTopLevelWindows)
        if (usable(window)) return window;
    return nullptr;
}

void keepCentredOnParent(wxTopLevelWindow& window, const wxSize& client, int graceMs) {
    using Clock = std::chrono::steady_clock;
    struct State {
        bool pending = false;  // a fit is queued
        bool moving = false;   // our own move is under way
        bool userMoved = false;
        bool shown = false;  // the show event came
        Clock::time_point shownAt;
    };
    auto state = std::make_shared<State>();
    wxTopLevelWindow* self = &window;
    const auto centre = [self, state] {
        state->moving = true;
        self->CentreOnParent(wxBOTH);
        state->moving = false;
    };
    centre();
    // Queued: the toolkit is inside its own size negotiation when it reports.
    const auto fitLater = [self, state, client, centre] {
        if (state->pending || state->userMoved) return;
        state->pending = true;
        self->CallAfter([self, state, client, centre] {
            state->pending = false;
            if (!self->IsShown() || state->userMoved) return;
            const wxSize now = self->GetClientSize();
            if (client.IsFullySpecified() && (now.x < client.x || now.y < client.y))
                self->SetClientSize(std::max(now.x, client.x), std::max(now.y, client.y));
            centre();
        });
    };
    window.Bind(wxEVT_SHOW, [state, fitLater](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        state->shown = true;
        state->shownAt = Clock::now();
        fitLater();
    });
    window.Bind(wxEVT_SIZE, [self, fitLater](wxSizeEvent& event) {
        event.Skip();
        if (self->IsShown()) fitLater();
    });
    window.Bind(wxEVT_MOVE, [self, state, fitLater, graceMs](wxMoveEvent& event) {
        event.Skip();
        if (state->moving || !self->IsShown()) return;
        // Before the show event and shortly after it, the window manager places.
        if (!state->shown || Clock::now() - state->shownAt <= std::chrono::milliseconds(graceMs)) {
            fitLater();
        } else {
            state->userMoved = true;
        }
    });
}

}  // namespace Application
