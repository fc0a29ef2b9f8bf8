#pragma once
// Remembers the last rectangle of every top-level window seen while it was
// neither maximised nor iconised: the rectangle it returns to when restored,
// which GTK does not report. Watches every size and move event of the process
// while it exists. Main thread only.
#include <map>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace Application {

class NormalPlacementTracker : public wxEventFilter {
public:
    NormalPlacementTracker();
    ~NormalPlacementTracker() override;
    NormalPlacementTracker(const NormalPlacementTracker&) = delete;
    NormalPlacementTracker& operator=(const NormalPlacementTracker&) = delete;

    int FilterEvent(wxEvent& event) override;

    // The window's normal rectangle: its current one while it is normal, else
    // the last one seen. False when the window was never seen normal.
    bool getNormalRect(const wxTopLevelWindow& window, wxRect& rect) const;

private:
    std::map<const wxTopLevelWindow*, wxRect> m_normalRects;
};

}  // namespace Application
