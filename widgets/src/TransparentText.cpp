/*
 * Static text drawn over the parent's background, with optional wrapping and alignment. Measuring
 * and drawing both get their lines from wrapLines with the same font, so the computed height
 * matches what is painted. Changes to text, font or layout go through updateSize, which adopts the
 * new best size unless automatic resizing is switched off, and then through repaint. An erase
 * event captures the background afresh, and painting reuses that capture under the text.
 */
#include "widgets/TransparentText.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(WXUtils::TransparentText, wxWindow);

namespace WXUtils {

namespace {

constexpr long kCentre = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL;

// The widest line and the height of `lines` as drawn.
wxSize extentOf(wxDC& dc, const std::vector<wxString>& lines) {
    int widest = 0;
    int tallest = 0;
    for (const wxString& line : lines) {
        wxCoord w = 0;
        wxCoord h = 0;
        dc.GetTextExtent(line, &w, &h);
        widest = std::max(widest, int(w));
        tallest = std::max(tallest, int(h));
    }
    return wxSize(widest, lines.empty() ? 0 : int(lines.size()) * (tallest + 1));
}

}  // namespace

wxBEGIN_EVENT_TABLE(TransparentText, wxWindow)
    EVT_ERASE_BACKGROUND(TransparentText::OnEraseBackground)
    EVT_PAINT(TransparentText::OnPaint)
wxEND_EVENT_TABLE()

TransparentText::TransparentText() = default;

TransparentText::TransparentText(wxWindow* parent, const wxString& text, const wxSize& size, long style,
                                 const wxString& name) {
    Create(parent, text, size, style, name);
}

bool TransparentText::Create(wxWindow* parent, const wxString& text, const wxSize& size, long style,
                             const wxString& name) {
    // Set before the label, because SetLabel measures the text at once and the result depends on
    // wrapping.
    wrapping = true;
    centreVertical = true;
    if (!wxWindow::Create(parent, kWindowId, wxDefaultPosition, size, style | wxFULL_REPAINT_ON_RESIZE, name))
        return false;
    SetLabel(text);
    return true;
}

wxFont TransparentText::drawingFont() const {
    const wxFont font = GetFont();
    // Measuring and drawing need a usable font even when the window has none set.
    return font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

void TransparentText::SetLabel(const wxString& text) {
    // Equal text returns early, which avoids flicker and a new layout when a caller keeps setting
    // the same value.
    if (text == label) return;
    label = text;
    updateSize();
    repaint();
}

bool TransparentText::SetFont(const wxFont& font) {
    if (font == GetFont()) return true;
    const bool result = wxWindow::SetFont(font);
    updateSize();
    repaint();
    return result;
}

void TransparentText::enableWrapping() {
    if (wrapping) return;
    wrapping = true;
    updateSize();
    repaint();
}

void TransparentText::setCenterVertical(bool centre) {
    if (centre == centreVertical) return;
    centreVertical = centre;
    updateSize();
    repaint();
}

void TransparentText::updateSize() {
    // With this style the control keeps the size it was given, and changed text is only repainted.
    if (HasFlag(wxST_NO_AUTORESIZE)) return;
    InvalidateBestSize();
    // The automatic flag replaces the -1 width and height with the best size, so the cached one
    // has to be invalidated first.
    SetSize(-1, -1, -1, -1, wxSIZE_AUTO);
}

void TransparentText::repaint() {
    ++repaints;
    Refresh(true);
}

void TransparentText::wrapLines(wxDC& dc, const TransparentText& control, std::vector<wxString>& lines, int maxWidth) {
    dc.SetFont(control.drawingFont());
    // The callback measures with the font just set on dc and holds dc by reference, so it may only
    // be used during this call.
    lines = wrapText(control.label, maxWidth, control.wrapping, [&dc](const wxString& text) {
        wxArrayInt widths;
        dc.GetPartialTextExtents(text, widths);
        return std::vector<int>(widths.begin(), widths.end());
    });
}

wxSize TransparentText::DoGetBestSize() const {
    wxClientDC dc(const_cast<TransparentText*>(this));
    std::vector<wxString> lines;
    // The limit is wide enough that in practice only newlines start a new line; the best size is
    // that of the unwrapped text.
    wrapLines(dc, *this, lines, 99999);
    const wxSize best = extentOf(dc, lines);
    CacheBestSize(best);
    return best;
}

// Answers what height the text needs at a width without resizing the control or touching its
// cached size.
int TransparentText::heightAt(int width) const {
    wxClientDC dc(const_cast<TransparentText*>(this));
    std::vector<wxString> lines;
    wrapLines(dc, *this, lines, std::max(width, 20));
    return extentOf(dc, lines).y;
}

void TransparentText::measureText(int width, bool useGivenWidth) {
    wxClientDC dc(this);
    std::vector<wxString> lines;
    wrapLines(dc, *this, lines, width);
    const wxSize extent = extentOf(dc, lines);
    // For a width of 120 and a widest line of 90, the control becomes 120 wide when the given
    // width is used and 90 otherwise. The floor of 20 matches the one applied while wrapping.
    const wxSize size(useGivenWidth ? std::max(width, 20) : extent.x, extent.y);
    CacheBestSize(size);
    SetMinSize(size);
    SetSize(-1, -1, size.x, size.y);
    SetMinSize(size);
}

void TransparentText::drawText(wxDC& dc, const wxRect& area) {
    dc.SetFont(drawingFont());
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetTextBackground(GetBackgroundColour());
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : GetForegroundColour().ChangeLightness(150));
    // Has to come before the text, which it would otherwise cover. Passing false allows the cached
    // capture to be used.
    background.draw(dc, false);

    const int width = std::max(area.width, 20);
    std::vector<wxString> lines;
    wrapLines(dc, *this, lines, width);
    int tallest = 0;
    std::vector<int> widths;
    for (const wxString& line : lines) {
        wxCoord w = 0;
        wxCoord h = 0;
        dc.GetTextExtent(line, &w, &h);
        widths.push_back(w);
        tallest = std::max(tallest, int(h));
    }
    const int step = tallest + 1;
    // Two lines with a step of 16 in an area 60 high start (60 - 32) / 2 = 14 below its top. Text
    // taller than the area gets a negative offset and sticks out equally above and below.
    int y = area.y + (centreVertical ? (area.height - int(lines.size()) * step) / 2 : 0);
    // Either centring bit is enough to centre the lines horizontally, and centring wins over right
    // alignment when both are set.
    const bool centre = HasFlag(kCentre) || (GetWindowStyleFlag() & kCentre) != 0;
    const bool right = (GetWindowStyleFlag() & wxALIGN_RIGHT) != 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = area.x;
        if (centre) {
            x = area.x + (width - widths[i]) / 2;
        } else if (right) {
            x = area.x + width - widths[i];
        }
        dc.DrawText(lines[i], x, y);
        y += step;
    }
}

bool TransparentText::Enable(bool enable) {
    const bool changed = wxWindow::Enable(enable);
    // The text colour depends on the enabled state, so only a real change needs a repaint.
    if (changed) repaint();
    return changed;
}

void TransparentText::OnEraseBackground(wxEraseEvent& event) {
    if (wxDC* dc = event.GetDC()) background.draw(*dc, true);
}

void TransparentText::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    drawText(dc, wxRect(GetClientAreaOrigin(), GetClientSize()));
}

}  // namespace WXUtils
