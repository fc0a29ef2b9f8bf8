#include "widgets/TransparentBackground.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/window.h>

namespace WXUtils {

void TransparentBackground::draw(wxDC& dc, bool force) {
    wxWindow* parent = window->GetParent();
    if (parent == nullptr) return;
    const wxRect parentArea(parent->GetClientAreaOrigin(), parent->GetClientSize());
    const wxRect area(window->GetPosition(), window->GetSize());
    if (area.x < 0 || area.y < 0) return;
    // A window not laid out yet (or a parent shrunk to nothing) has nothing to
    // capture; a bitmap of that size would be invalid.
    if (area.width <= 0 || area.height <= 0 || parentArea.width <= 0 || parentArea.height <= 0) return;

    const bool reuse = cache.IsOk() && parentArea == parentRect && area == windowRect && !force;
    if (!reuse && !capture(parentArea, area)) return;

    // Only what the cache holds: the part of the control inside the parent.
    const int width = std::min(windowRect.width, cache.GetWidth() - windowRect.x);
    const int height = std::min(windowRect.height, cache.GetHeight() - windowRect.y);
    if (width <= 0 || height <= 0) return;
    wxMemoryDC source(cache);
    const wxPoint origin = window->GetClientAreaOrigin();
    dc.Blit(origin.x, origin.y, width, height, &source, windowRect.x, windowRect.y, wxCOPY, false);
}

bool TransparentBackground::capture(const wxRect& parentArea, const wxRect& area) {
    const int right = std::min(area.x + area.width - 1, parentArea.x + parentArea.width - 1);
    const int bottom = std::min(area.y + area.height - 1, parentArea.y + parentArea.height - 1);
    if (right < area.x || bottom < area.y) return false;  // wholly outside the parent

    wxWindow* parent = window->GetParent();
    wxBitmap bitmap(right + 1, bottom + 1, 24);
    if (!bitmap.IsOk()) return false;
    {
        wxMemoryDC dc(bitmap);
        // Plain panels paint nothing on erase: their colour is what shows.
        dc.SetBackground(wxBrush(parent->GetBackgroundColour()));
        dc.Clear();
        dc.SetClippingRegion(area);
        wxEraseEvent erase(parent->GetId(), &dc);
        erase.SetEventObject(parent);
        parent->GetEventHandler()->ProcessEvent(erase);
        dc.DestroyClippingRegion();
    }
    cache = bitmap;
    parentRect = parentArea;
    windowRect = area;
    ++captures;
    return true;
}

}  // namespace WXUtils
