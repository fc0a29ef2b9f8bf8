/*
 * Paints a brand's row in a grid: background, bitmap, text lines and a dotted focus frame. The
 * cell's value is the brand's name, which leads to both the bitmap and the translation keys, while
 * the shared metrics place icon and text.
 */
#include "recovery-ui/GridCellRendererBrand.h"

#include <wx/dc.h>
#include <algorithm>

#include "UiText.h"
#include "recovery-app/KXBaseController.h"

namespace KXUI {

void GridCellRendererBrand::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                 bool isSelected) {
    const std::string name = grid.GetCellValue(row, col).utf8_string();
    const std::string style = isSelected ? "BrandListSelection" : "BrandList";
    auto* gui = Application::GUIController::getGUIController();
    dc.SetBrush(wxBrush(gui->getBackgroundColor(style)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);
    wxDCClipper clip(dc, rect);

    auto* controller = KXApp::KXBaseController::getBaseController();
    // The background is already painted, so without a controller the row is left blank.
    if (controller == nullptr) return;
    const wxBitmap bitmap = controller->getBrandBitmap(name);
    wxPoint offset;
    if (bitmap.IsOk() && iconOffset(metrics, bitmap.GetSize(), offset))
        dc.DrawBitmap(bitmap, rect.x + offset.x, rect.y + offset.y, false);

    dc.SetFont(gui->getFont(style));
    dc.SetTextBackground(gui->getBackgroundColor(style));
    dc.SetTextForeground(gui->getTextColor(style));
    std::vector<wxString> lines;
    int height = 0;
    // Keys count from 1: the first line of a brand is looked up as prefix, name and "Line1". The
    // tallest line then sets the height from which all offsets are worked out.
    for (int line = 1; line <= metrics.lineCount; ++line) {
        lines.push_back(tr(textKeyPrefix + name + "Line" + std::to_string(line)));
        height = std::max(height, dc.GetTextExtent(lines.back()).y);
    }
    const std::vector<int> offsets = textLineOffsets(metrics, height);
    for (size_t line = 0; line < lines.size(); ++line)
        dc.DrawText(lines[line], rect.x + metrics.horizontalTextBorder + metrics.iconWidth, rect.y + offsets[line]);

    // The keyboard's row while the list has the focus.
    const wxWindow* focus = wxWindow::FindFocus();
    // The focus may sit on the grid itself or on one of its direct child windows, such as the one
    // that holds the cells.
    const bool focused = focus != nullptr && (focus == &grid || focus->GetParent() == &grid);
    if (row == grid.GetGridCursorRow() && focused) {
        dc.SetPen(wxPen(gui->getTextColor(style), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(rect).Deflate(2));
    }
}

wxSize GridCellRendererBrand::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererBrand::Clone() const {
    auto* copy = new GridCellRendererBrand();
    // A clone starts with default settings, so a setting added to the class has to be copied here
    // too.
    copy->metrics = metrics;
    copy->textKeyPrefix = textKeyPrefix;
    return copy;
}

}  // namespace KXUI
