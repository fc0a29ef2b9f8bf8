/*
 * Paints one row of the device list: background, icon, then the text lines beside it. The grid
 * cell holds only a device identifier; the device, its picture, colours and texts are fetched from
 * the controller at each drawing. Text keys are built from a prefix, the device class and the line
 * number, and filled with the device's properties.
 */
#include "diagnosticsapp/GridCellRendererDevice.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dc.h>
#include <vector>

#include "diagnosticsapp/QZMController.h"
#include "framework/TranslationManager.h"
#include "framework/TranslationVariables.h"

void GridCellRendererDevice::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                  bool isSelected) {
    const std::string identifier = grid.GetCellValue(row, col).utf8_string();
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return;
    const std::string style = isSelected ? "DeviceListSelection" : "DeviceList";
    // The background is painted before the device is looked up, so a row whose device has gone is
    // left blank instead of showing old pixels.
    dc.SetBrush(wxBrush(controller->getBackgroundColor(style)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);

    QZMDeviceWrapper* device = controller->findDevice(identifier);
    if (device == nullptr) return;
    const wxBitmap icon = controller->getDeviceImage(*device);
    if (icon.IsOk()) {
        const int ix = QZMRows::iconOffset(m_measures.iconWidth, icon.GetWidth());
        const int iy = QZMRows::iconOffset(m_measures.itemHeight, icon.GetHeight());
        // A negative offset in either direction leaves the icon out.
        if (ix >= 0 && iy >= 0) dc.DrawBitmap(icon, rect.x + ix, rect.y + iy, true);
    }

    dc.SetFont(controller->getFont(style));
    dc.SetTextBackground(controller->getBackgroundColor(style));
    dc.SetTextForeground(controller->getTextColor(style));
    std::string base;
    if (device->getDeviceClass() == Devices::dcPhysical) base = "PhysicalDeviceLine";
    if (device->getDeviceClass() == Devices::dcLogical) base = "LogicalDeviceLine";
    Translation::Variables variables;
    device->exportProperties(variables);
    // The lines are collected before any is drawn, because lineOffset needs the height of the
    // tallest one.
    std::vector<wxString> lines;
    int lineHeight = 0;
    for (int n = 1; n <= m_measures.lineCount && controller->hasTranslationManager(); ++n) {
        const std::string key = m_prefix + base + std::to_string(n);
        lines.push_back(wxString::FromUTF8(controller->getTranslationManager()->getString(key, variables)));
        lineHeight = std::max(lineHeight, dc.GetTextExtent(lines.back()).GetHeight());
    }
    const wxDCClipper clip(dc, rect);
    // With a row of 200 pixels at 0, an icon width of 40 and a border of 5, the text starts at 45
    // and has 200 - 5 - 45 = 150 pixels of room.
    const int x = rect.x + m_measures.iconWidth + m_measures.horizontalTextBorder;
    // A line wider than the row (a narrow pane) ends in an ellipsis, not in a
    // letter cut at the edge.
    const int room = rect.GetRight() + 1 - m_measures.horizontalTextBorder - x;
    for (size_t i = 0; i < lines.size(); ++i) {
        const wxString line = room > 0 ? wxControl::Ellipsize(lines[i], dc, wxELLIPSIZE_END, room) : wxString();
        dc.DrawText(line, x, rect.y + QZMRows::lineOffset(m_measures, static_cast<int>(i), lineHeight));
    }
}

// wxGrid asks this when it sizes cells to their content. The answer does not depend on the row, so
// real sizes have to be set from outside.
wxSize GridCellRendererDevice::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}
