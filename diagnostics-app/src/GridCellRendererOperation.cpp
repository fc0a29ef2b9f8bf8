/*
 * Paints a row of the operation list and tells how high it must be. The cell holds an operation
 * identifier; the operation's status, its recorded device and the translated texts are gathered
 * anew for each call. layoutRow does the wrapping and decides on a progress bar, and both
 * rowHeight and Draw use it, so the measured height and the painted lines follow the same rules.
 * Draw paints into a bitmap and copies it to the grid at the end.
 */
#include "diagnosticsapp/GridCellRendererOperation.h"

#include <algorithm>

#include <wx/dcmemory.h>

#include "diagnosticsapp/OperationStatusText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsops/Operation.h"
#include "framework/Group.h"
#include "framework/TranslationManager.h"
#include "framework/TranslationVariables.h"
#include "widgets/SkinReaders.h"

namespace {

// The result is an invalid bitmap when the OEM data has neither value; Draw tests for that with
// IsOk.
wxBitmap operationIcon(const Group& oem, int32_t kind) {
    const std::string base = "UI/Graphics/OperationIcons/";
    wxBitmap icon;
    if (oem.hasValue(base + Operation::getKindName(kind))) icon = WXUtils::loadBitmap(oem.getValue(base + Operation::getKindName(kind)));
    const std::string category =
        base + Operation::getCategoryName(kind) + (Operation::isWriteKind(kind) ? "Write" : "Read");
    if (oem.hasValue(category)) icon = WXUtils::loadBitmap(oem.getValue(category));
    return icon;
}

}  // namespace

namespace {

// Width of the list's cell area that shows, from `left` in the cell's column.
int visibleWidth(wxGrid& grid, int col, int left) {
    // In a column of 500 pixels shown in a window of 300, a cell that starts at 0 has 300 visible.
    // A cell that starts beyond the window's right edge gets 0, not a negative width.
    return std::max(0, std::min(grid.GetColSize(col), grid.GetGridWindow()->GetClientSize().GetWidth() - left));
}

// Measures with the font that is set in `dc` at the time, so the caller must set the font first.
std::vector<wxString> wrap(wxDC& dc, const wxString& text, int width) {
    const QZMRows::TextMeasure measure = [&dc](const std::string& line) {
        return static_cast<int32_t>(dc.GetTextExtent(wxString::FromUTF8(line)).GetWidth());
    };
    std::vector<wxString> lines;
    for (const std::string& line : QZMRows::wrapLines(text.utf8_string(), width, measure))
        lines.push_back(wxString::FromUTF8(line));
    return lines;
}

}  // namespace

// Fills `lines` and leaves the list's font set in `dc`, which Draw relies on for its text. Returns
// false when the controller or the operation is missing, and `lines` is then not filled.
bool GridCellRendererOperation::layoutRow(wxGrid& grid, wxDC& dc, int row, int col, int left, bool selected,
                                          Lines& lines) const {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return false;
    const std::string id = grid.GetCellValue(row, col).utf8_string();
    Operation* operation = id.empty() ? nullptr : controller->getOperationManager().findOperation(id);
    if (operation == nullptr) return false;
    const OperationStatus status = operation->getStatus();

    // The card as it was when the operation was queued; a card listed now under
    // the same identifier is only taken for it when it is the same card.
    QZMDeviceWrapper* device = controller->findDevice(operation->getDeviceIdentifier());
    const bool listed = device != nullptr && operation->isRecordedDevice(*device);
    // The properties of the card listed now are added only if it is the recorded card; otherwise
    // the header would describe a different one.
    Translation::Variables variables;
    operation->exportProperties(variables);
    exportOperationStatus(status, variables);
    operation->exportDeviceRecord(variables);
    if (listed) device->exportProperties(variables);
    // Must come after the exports above: it picks and translates the status text with these
    // variables, and the row's own texts can then use the result.
    exportOperationStatusText(*controller, *operation, variables);
    const auto text = [&](const char* key) {
        return controller->hasTranslationManager()
                   ? wxString::FromUTF8(controller->getTranslationManager()->getString(key, variables))
                   : wxString();
    };
    const wxString header = text(operationHeaderTextId(*controller, *operation).c_str());
    const wxString statusText = text("OperationList.Status");

    dc.SetFont(controller->getFont(selected ? "OperationListSelection" : "OperationList"));
    // One height serves all lines, taken from a capital and a letter with a descender, so lines do
    // not shift with their content.
    lines.lineHeight = dc.GetTextExtent("Ag").GetHeight();
    const int tx = m_measures.iconWidth + 2 * m_measures.horizontalSpace;
    const int visible = visibleWidth(grid, col, left);
    const int textWidth = visible - tx - m_measures.horizontalSpace;
    lines.header = wrap(dc, header, textWidth);
    lines.barWidth = 0;
    if (status.state == osRunning) {
        // The bar ends inside the visible part of the list, even when the
        // column is wider than it; the percent, pass and speed follow it.
        const int statusWidth = dc.GetTextExtent(statusText).GetWidth();
        // With 400 visible, a space of 5, text at 50 and a status 100 wide, the bar gets min(335,
        // 230) = 230. It runs from 50 to 280, the status from 285 to 385, and 15 pixels stay free.
        const int width = std::min(visible - 3 * m_measures.horizontalSpace - tx,
                                   visible - 4 * m_measures.horizontalSpace - tx - statusWidth);
        // A narrower bar would tell nothing, so the status is wrapped as plain text across the row
        // instead.
        if (width > 20) {
            lines.barWidth = width;
            lines.status = {statusText};
            return true;
        }
    }
    lines.status = wrap(dc, statusText, textWidth);
    return true;
}

// Nothing is painted here; a memory DC needs a bitmap selected before it can measure text, and one
// pixel is enough for that.
int GridCellRendererOperation::rowHeight(wxGrid& grid, int row) const {
    wxBitmap probe(1, 1, 24);
    wxMemoryDC dc(probe);
    Lines lines;
    // A row whose operation is gone keeps the plain item height, and at least one pixel.
    if (!layoutRow(grid, dc, row, 0, 0, false, lines)) return std::max(1, m_measures.itemHeight);
    return QZMRows::operationRowHeight(m_measures, static_cast<int32_t>(lines.header.size()),
                                       static_cast<int32_t>(lines.status.size()), lines.lineHeight);
}

void GridCellRendererOperation::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                     bool isSelected) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr || rect.width <= 0 || rect.height <= 0) return;
    const std::string id = grid.GetCellValue(row, col).utf8_string();
    Operation* operation = id.empty() ? nullptr : controller->getOperationManager().findOperation(id);
    if (operation == nullptr) return;

    // The row is built off screen and shown in one step, so frequent progress updates do not
    // flicker. Coordinates in the buffer start at 0, not at rect.x.
    wxBitmap buffer(rect.width, rect.height, 24);
    wxMemoryDC memory(buffer);
    const std::string style = isSelected ? "OperationListSelection" : "OperationList";
    memory.SetBrush(wxBrush(controller->getBackgroundColor(style)));
    memory.SetPen(*wxTRANSPARENT_PEN);
    memory.DrawRectangle(0, 0, rect.width, rect.height);

    const OperationStatus status = operation->getStatus();
    const wxBitmap icon = operationIcon(controller->getOEMRoot(), operation->getKind());
    if (icon.IsOk()) {
        const int ix = QZMRows::iconOffset(m_measures.iconWidth, icon.GetWidth());
        const int iy = QZMRows::iconOffset(m_measures.itemHeight, icon.GetHeight());
        if (ix >= 0 && iy >= 0) memory.DrawBitmap(icon, ix, iy, true);
    }

    Lines lines;
    // rect.x is passed only to find how much of the cell is visible; the text position itself is
    // relative to the buffer.
    if (layoutRow(grid, memory, row, col, rect.x, isSelected, lines)) {
        memory.SetTextBackground(controller->getBackgroundColor(style));
        memory.SetTextForeground(controller->getTextColor(style));
        const int tx = m_measures.iconWidth + 2 * m_measures.horizontalSpace;
        int y = m_measures.verticalSpace;
        for (const wxString& line : lines.header) {
            memory.DrawText(line, tx, y);
            y += lines.lineHeight;
        }
        y += m_measures.verticalSpace;
        int textX = tx;
        if (lines.barWidth > 0) {
            const int width = lines.barWidth;
            // The bar takes what the header leaves: in a row of 60 with a space of 4 and one
            // header line of 16, y is 24 and the height is 60 - 4 - 24 = 32.
            const int height = rect.height - m_measures.verticalSpace - y;
            // The remaining part is drawn two pixels lower in height than the frame, so a bar of
            // two pixels or less has no inside. The status then starts where the bar would have.
            if (height > 2) {
                memory.SetBrush(wxBrush(controller->getBackgroundColor("ProgressBarLeft")));
                memory.SetPen(wxPen(controller->getBorderColor("ProgressBarLeft"), 1));
                memory.DrawRectangle(tx, y, width, height);
                const int done = QZMRows::progressDoneWidth(width, status.progress);
                memory.SetBrush(wxBrush(controller->getBackgroundColor("ProgressBarRight")));
                memory.SetPen(*wxTRANSPARENT_PEN);
                // The whole bar is first filled in the left colour, then the part not yet done is
                // painted over it. With a width of 230 and 92 done, that covers 138 pixels from tx
                // + 92; the one pixel inset keeps the frame's top and bottom lines.
                if (width - done > 0) memory.DrawRectangle(tx + done, y + 1, width - done, height - 2);
                textX = tx + width + m_measures.horizontalSpace;
            }
        }
        for (const wxString& line : lines.status) {
            memory.DrawText(line, textX, y);
            y += lines.lineHeight;
        }
    }
    // The bitmap has to be released from the memory DC before another DC draws it.
    memory.SelectObject(wxNullBitmap);
    dc.DrawBitmap(buffer, rect.x, rect.y, false);
}

wxSize GridCellRendererOperation::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}
