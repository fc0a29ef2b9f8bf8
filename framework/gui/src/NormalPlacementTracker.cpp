/*
 * Remembers the last rectangle each top-level window had while neither maximized nor minimized. It
 * sees size and move events as a global event filter, registered for the object's lifetime, and
 * getNormalRect falls back on this record when the window is not in its normal state.
 */
#include "gui/NormalPlacementTracker.h"

#include <wx/toplevel.h>

namespace Application {

namespace {
bool isNormal(const wxTopLevelWindow& window) {
    return !window.IsMaximized() && !window.IsIconized();
}
}  // namespace

NormalPlacementTracker::NormalPlacementTracker() {
    wxEvtHandler::AddFilter(this);
}

NormalPlacementTracker::~NormalPlacementTracker() {
    wxEvtHandler::RemoveFilter(this);
}

int NormalPlacementTracker::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_SIZE && type != wxEVT_MOVE && type != wxEVT_DESTROY) return Event_Skip;
    auto* window = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
    if (window == nullptr) return Event_Skip;
    if (type == wxEVT_DESTROY) {
        // Entries are keyed by address, which a later window may reuse.
        m_normalRects.erase(window);
    } else if (isNormal(*window)) {
        m_normalRects[window] = window->GetRect();
    }
    // The filter only observes; events go on as usual.
    return Event_Skip;
}

bool NormalPlacementTracker::getNormalRect(const wxTopLevelWindow& window, wxRect& rect) const {
    if (isNormal(window)) {
        rect = window.GetRect();
        return true;
    }
    const auto found = m_normalRects.find(&window);
    // The window was never seen in its normal state.
    if (found == m_normalRects.end()) return false;
    rect = found->second;
    return true;
}

}  // namespace Application
