/*
 * Fills a panel's background with a solid colour or a two-colour gradient chosen by the mode. The
 * setters store their value and request a repaint. The drawing happens later, when the erase event
 * hands its DC and the client area to paintGradient.
 */
#include "widgets/GradientPanel.h"

#include <wx/dc.h>

wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::GradientPanel, wxPanel);

namespace WXUtils {

wxBEGIN_EVENT_TABLE(GradientPanel, wxPanel)
    EVT_ERASE_BACKGROUND(GradientPanel::onEraseBackground)
wxEND_EVENT_TABLE()

GradientPanel::GradientPanel() = default;

// The gradient spans the whole client area, so a resize shifts colours everywhere; without the
// full repaint flag, only the newly exposed strip might be redrawn.
GradientPanel::GradientPanel(wxWindow* parent, const wxString& name)
    : wxPanel(parent, kWindowId, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, name) {}

void GradientPanel::setStartColor(const wxColour& colour) {
    startColor = colour;
    Refresh();
}

void GradientPanel::setEndColor(const wxColour& colour) {
    endColor = colour;
    Refresh();
}

void GradientPanel::setMode(int newMode) {
    mode = newMode;
    Refresh();
}

void GradientPanel::paintGradient(wxDC& dc, const wxRect& area) const {
    const int x = area.x;
    const int y = area.y;
    const int w = area.width;
    const int h = area.height;
    switch (mode) {
        case 0: {
            const wxColour background = GetBackgroundColour();
            dc.GradientFillLinear(area, background, background, wxEAST);
            break;
        }
        case 1:
            dc.GradientFillLinear(area, startColor, endColor, wxEAST);
            break;
        case 2:
            dc.GradientFillLinear(area, startColor, endColor, wxSOUTH);
            break;
        case 3:
            dc.GradientFillLinear(wxRect(x, y, w, h / 2), startColor, endColor, wxSOUTH);
            // The lower band takes h - h / 2 rows so that an odd height leaves no gap: h = 5 gives
            // 2 rows above and 3 below.
            dc.GradientFillLinear(wxRect(x, y + h / 2, w, h - h / 2), endColor, startColor, wxSOUTH);
            break;
        case 4:
            // The right band starts one column early: the middle column is painted twice.
            dc.GradientFillLinear(wxRect(x, y, w / 2, h), startColor, endColor, wxEAST);
            // With w = 101 the left band covers columns 0 to 49 from x, this one 49 to 100.
            dc.GradientFillLinear(wxRect(x + w / 2 - 1, y, w - w / 2 + 1, h), endColor, startColor, wxEAST);
            break;
        default:
            break;
    }
}

void GradientPanel::onEraseBackground(wxEraseEvent& event) {
    // Consumed in every mode, so the toolkit never erases the panel itself.
    wxDC* dc = event.GetDC();
    if (dc == nullptr) return;
    paintGradient(*dc, wxRect(GetClientAreaOrigin(), GetClientSize()));
}

}  // namespace WXUtils
