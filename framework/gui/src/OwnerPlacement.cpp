#include "gui/OwnerPlacement.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <glib-object.h>
#include <wx/app.h>
#include <wx/toplevel.h>

namespace Application {

namespace {

// The toolkit takes the frame a window manager last reported for a window as
// the frame of every later window of its kind. A manager withdrawing a hidden
// window reports no frame for it (0, 0, 0, 0); taken as the next dialog's
// frame, that dialog was sized frameless, then lost its frame's height from
// its own area (buttons squashed to bars) and was placed by the wrong frame.
// So the toolkit's watch of the window's frame rests while it is hidden.
void watchFrame(wxTopLevelWindow& window, bool watch) {
    auto* widget = static_cast<GObject*>(static_cast<void*>(window.GetHandle()));
    if (widget == nullptr) return;
    const guint signal = g_signal_lookup("property-notify-event", G_OBJECT_TYPE(widget));
    if (signal == 0) return;
    // The toolkit's own handler is the one given the window as its data.
    void* data = static_cast<wxTopLevelWindowNative*>(&window);
    const auto match = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
    if (watch) {
        g_signal_handlers_unblock_matched(widget, match, signal, 0, nullptr, nullptr, data);
    } else {
        g_signal_handlers_block_matched(widget, match, signal, 0, nullptr, nullptr, data);
    }
}

void keepFrameWhileHidden(wxTopLevelWindow& window) {
    auto resting = std::make_shared<bool>(false);
    wxTopLevelWindow* self = &window;
    window.Bind(wxEVT_SHOW, [self, resting](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() == !*resting) return;
        *resting = !event.IsShown();
        watchFrame(*self, event.IsShown());
    });
}

}  // namespace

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
    keepFrameWhileHidden(window);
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
