/*
 * Paints a row of the list in which operations are ticked for the report. The row number is the
 * operation's index in the manager, while the cell value holds only whether the row is ticked. The
 * two text lines come from ReportBuilder's plain variables and a translation key prefix, and the
 * finished row is copied from a bitmap to the grid.
 */
#include "diagnosticsapp/GridCellRendererReportSelection.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcmemory.h>

#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/ReportBuilder.h"
#include "diagnosticsapp/ReportSelection.h"
#include "diagnosticsops/Operation.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

void GridCellRendererReportSelection::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row,
                                           int col, bool isSelected) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr || rect.width <= 0 || rect.height <= 0) return;
    OperationManager& manager = controller->getOperationManager();
    // The range is checked because the grid may still have a row for an operation that the manager
    // no longer holds; such a row is not painted.
    Operation* operation = row >= 0 && row < manager.getOperationCount() ? manager.getOperation(row) : nullptr;
    if (operation == nullptr) return;

    wxBitmap buffer(rect.width, rect.height, 24);
    wxMemoryDC memory(buffer);
    const std::string style = isSelected ? "ReportSelectionListSelection" : "ReportSelectionList";
    memory.SetBrush(wxBrush(controller->getBackgroundColor(style)));
    memory.SetPen(*wxTRANSPARENT_PEN);
    memory.DrawRectangle(0, 0, rect.width, rect.height);

    const bool on = ReportSelection::isSelectionOn(grid.GetCellValue(row, col).utf8_string());
    // The list shows the values as they are; only the HTML escapes them.
    Translation::Variables variables;
    ReportBuilder(*controller).exportPlainVariables(*operation, variables);

    int x = m_measures.horizontalSpace;
    const wxBitmap& check = on ? m_checkOn : m_checkOff;
    if (check.IsOk()) {
        // Centred in the item height, not in the actual row: a box of 16 in an item height of 40
        // is placed 12 pixels down.
        memory.DrawBitmap(check, m_measures.horizontalSpace, (m_measures.itemHeight - check.GetHeight()) / 2, true);
        // Without a usable box image, x keeps its first value and the text moves to the left edge.
        x = m_measures.horizontalSpace + check.GetWidth() + m_measures.horizontalSpace;
    }
    const auto line = [&](const char* suffix) {
        return wxString::FromUTF8(Utils::toUTF8(controller->translate(m_keyPrefix + suffix, variables)));
    };
    // The font must be set before the lines are shortened, since Ellipsize measures them with this
    // DC.
    memory.SetFont(controller->getFont(style));
    // A line wider than the visible part of the row loses its middle.
    const int visible = std::min(rect.width, grid.GetGridWindow()->GetClientSize().GetWidth() - rect.x);
    // With 300 visible, a space of 5 and a box of 16, x is 26 and the room is 300 - 26 - 5 = 269.
    // The lower limit of 1 keeps the width positive in a very narrow window.
    const int room = std::max(1, visible - x - m_measures.horizontalSpace);
    const wxString line1 = wxControl::Ellipsize(line("ReportSelectionList.Line1"), memory, wxELLIPSIZE_MIDDLE, room);
    const wxString line2 = wxControl::Ellipsize(line("ReportSelectionList.Line2"), memory, wxELLIPSIZE_MIDDLE, room);
    memory.SetTextForeground(controller->getTextColor(style));
    memory.SetTextBackground(controller->getBackgroundColor(style));
    memory.DrawText(line1, x, m_measures.verticalSpace);
    // The second line is placed by the measured height of the first, so a change of font moves it
    // along.
    const int h1 = memory.GetTextExtent(line1).GetHeight();
    memory.DrawText(line2, x, m_measures.verticalSpace + h1 + m_measures.verticalSpace);
    memory.SelectObject(wxNullBitmap);
    dc.DrawBitmap(buffer, rect.x, rect.y, false);
}

wxSize GridCellRendererReportSelection::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}
