#pragma once
// A panel whose background is a linear colour gradient in one of five modes:
// 0 solid in the background colour, 1 start to end left to right, 2 start to
// end top to bottom, 3 mirrored top to bottom (start, end in the middle, start),
// 4 mirrored left to right. Any other mode paints nothing. The gradient is drawn
// when the background is erased, so children paint over it as usual.
// Registered for creation by class name. UI thread only.
#include <wx/colour.h>
#include <wx/panel.h>

namespace WXUtils {

class GradientPanel : public wxPanel {
public:
    static constexpr wxWindowID kWindowId = 10007;

    // No window: for creation by class name (Create it afterwards).
    GradientPanel();
    GradientPanel(wxWindow* parent, const wxString& name);

    // Each stores the value and repaints the whole panel.
    void setStartColor(const wxColour& colour);
    void setEndColor(const wxColour& colour);
    void setMode(int mode);
    int getMode() const { return mode; }
    const wxColour& getStartColor() const { return startColor; }
    const wxColour& getEndColor() const { return endColor; }

    // Fills `area` of `dc` as the current mode says.
    void paintGradient(wxDC& dc, const wxRect& area) const;

private:
    void onEraseBackground(wxEraseEvent& event);

    int mode = 0;
    wxColour startColor{255, 255, 255};
    wxColour endColor{0, 0, 0};

    wxDECLARE_DYNAMIC_CLASS(GradientPanel);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
