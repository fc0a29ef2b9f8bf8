#pragma once
// The text label of the skinned windows: draws its label on the parent's
// background, word-wrapped to its width (TextWrap.h), each line left-aligned,
// centred (wxALIGN_CENTRE_HORIZONTAL or wxALIGN_CENTRE_VERTICAL in the style)
// or right-aligned (wxALIGN_RIGHT), the block centred vertically unless that is
// switched off. Text colour: the foreground colour, lightened half-way to white
// while the control (or a parent) is disabled, so a caption shows the state of
// its button; font: the window's font (the system's default GUI font when it
// has none).
//
// Without wxST_NO_AUTORESIZE the control takes its best size (the text with its
// own line breaks only) after every change of label, font or switches; the
// owner lays its sizers out again. Setting the label or font it already has
// changes nothing and repaints nothing. Registered for creation by class name.
// UI thread only.
#include <functional>
#include <vector>

#include <wx/stattext.h>  // wxST_NO_AUTORESIZE
#include <wx/window.h>

#include "widgets/TextWrap.h"
#include "widgets/TransparentBackground.h"

class wxDC;

namespace WXUtils {

class TransparentText : public wxWindow {
public:
    static constexpr wxWindowID kWindowId = 5105;

    TransparentText();
    TransparentText(wxWindow* parent, const wxString& label, const wxSize& size = wxDefaultSize, long style = 0,
                    const wxString& name = "staticText");
    bool Create(wxWindow* parent, const wxString& label, const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = "staticText");

    void SetLabel(const wxString& label) override;
    // Repaints when the state changes.
    bool Enable(bool enable = true) override;
    wxString GetLabel() const override { return label; }
    bool SetFont(const wxFont& font) override;

    // Wrapping is on from the start and cannot be switched off.
    void enableWrapping();
    bool isWrapping() const { return wrapping; }
    void setCenterVertical(bool centre);
    bool isCenterVertical() const { return centreVertical; }

    // Wraps the label at `width` (raised to 20) and makes the result the
    // control's minimum and current size: `width` (when `useGivenWidth`) or the
    // widest line, by the line count times (tallest line + 1).
    void measureText(int width, bool useGivenWidth = true);
    // The height the label needs wrapped at `width` (raised to 20): the line
    // count times (tallest line + 1).
    int heightAt(int width) const;
    // The label's lines at `maxWidth` with the control's font (or the default
    // GUI font) selected into `dc`.
    static void wrapLines(wxDC& dc, const TransparentText& control, std::vector<wxString>& lines, int maxWidth);
    // Background and lines into `dc` within `area` (the client area).
    void drawText(wxDC& dc, const wxRect& area);

    // Counts repaints asked for (label, font and switch changes), for tests.
    int getRepaintCount() const { return repaints; }

    bool AcceptsFocus() const override { return false; }
    bool HasTransparentBackground() override { return true; }

protected:
    wxSize DoGetBestSize() const override;
    wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void updateSize();
    void repaint();
    wxFont drawingFont() const;

    TransparentBackground background{this};
    wxString label;
    bool wrapping = true;
    bool centreVertical = true;
    int repaints = 0;

    wxDECLARE_DYNAMIC_CLASS(TransparentText);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
