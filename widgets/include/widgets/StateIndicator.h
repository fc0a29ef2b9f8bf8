#pragma once
// A control that shows one of two bitmaps by a boolean state, followed by its
// label, on the control's own background or, when transparent, on the parent's.
// Registered for creation by class name. UI thread only.
#include <wx/bitmap.h>
#include <wx/control.h>

namespace WXUtils {

class StateIndicator : public wxControl {
public:
    StateIndicator();
    // The style's border is replaced by none; full repaint on resize is added.
    // Always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Each stores the value and repaints the whole control.
    virtual void setState(bool state);
    virtual bool getState() const { return state; }
    void setOnBitmap(const wxBitmap& bitmap);
    void setOffBitmap(const wxBitmap& bitmap);
    const wxBitmap& getOnBitmap() const { return onBitmap; }
    const wxBitmap& getOffBitmap() const { return offBitmap; }
    void setTransparent(bool value);

    // The bitmap of the current state at x = 2, vertically centred, then the
    // label; `height` is the client height to centre in.
    void paintContent(wxDC& dc, int height) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void init();
    void onPaint(wxPaintEvent& event);
    void onEraseBackground(wxEraseEvent& event);

    wxBitmap onBitmap;
    wxBitmap offBitmap;
    bool state = false;
    bool transparent = false;

    wxDECLARE_DYNAMIC_CLASS(StateIndicator);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
