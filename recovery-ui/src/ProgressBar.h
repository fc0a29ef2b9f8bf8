#pragma once
// The progress bar of the scan and save pages, drawn by the erase handler of
// its panel: the filled part in "UI/Styles/ProgressBar/ProgressColor" (white
// for a value that is not an integer; a missing one throws OEM::OEMError), the
// rest in the panel's background colour, framed in the progress colour so the
// bar shows at 0 % too.
#include <memory>

#include <wx/dcclient.h>
#include <wx/event.h>
#include <wx/window.h>

#include "UiText.h"

namespace KXUI {

inline void paintProgressBar(wxEraseEvent& event, wxWindow* panel, int percent) {
    wxDC* dc = event.GetDC();
    std::unique_ptr<wxClientDC> own;
    if (dc == nullptr) {
        own = std::make_unique<wxClientDC>(panel);
        dc = own.get();
    }
    const wxSize size = panel->GetClientSize();
    const int filled = int(float(size.x) * (float(percent) / 100.0f));
    const Variant& value = oemRoot().getValue("UI/Styles/ProgressBar/ProgressColor").getVariant();
    const uint32_t colour = value.getType() == vtInt32 ? uint32_t(value.getInt()) : 0xFFFFFFFFu;
    dc->SetPen(*wxTRANSPARENT_PEN);
    const wxColour progress(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    dc->SetBrush(wxBrush(progress));
    dc->DrawRectangle(0, 0, filled, size.y);
    dc->SetBrush(wxBrush(panel->GetBackgroundColour()));
    dc->DrawRectangle(filled, 0, size.x - filled, size.y);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    dc->SetPen(wxPen(progress, 1));
    dc->DrawRectangle(0, 0, size.x, size.y);
}

}  // namespace KXUI
