/*
 * Paints a device's row in a grid: background, icon and text lines filled with the device's
 * properties. The cell holds just the device's name, and each drawing looks the source up again
 * through the controller, so no pointer to a source is kept between paints. The kind of source
 * selects the set of translation keys.
 */
#include "recovery-ui/GridCellRendererDevice.h"

#include <algorithm>

#include <wx/dc.h>

#include "UiText.h"
#include "engine/Source.h"
#include "recovery-app/KXBaseController.h"

namespace KXUI {

// The result is the middle of a translation key: with the row's prefix before it and the line
// number after it, a physical device's second line ends in "PhysicalDeviceLine2". Kinds without a
// case of their own use the virtual texts.
const char* GridCellRendererDevice::lineName(int kind) {
    switch (kind) {
    case KX::Source::kindPhysical: return "PhysicalDeviceLine";
    case KX::Source::kindVolume: return "LogicalDeviceLine";
    default: return "VirtualDeviceLine";
    }
}

void GridCellRendererDevice::Draw(wxGrid& grid, wxGridCellAttr&, wxDC& dc, const wxRect& rect, int row, int col,
                                  bool isSelected) {
    const std::string name = grid.GetCellValue(row, col).utf8_string();
    const std::string style = isSelected ? "DeviceListSelection" : "DeviceList";
    auto* gui = Application::GUIController::getGUIController();
    dc.SetBrush(wxBrush(gui->getBackgroundColor(style)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);

    auto* controller = KXApp::KXBaseController::getBaseController();
    const KX::Source* source = controller != nullptr ? controller->findDevice(name) : nullptr;
    // A device that is no longer found leaves a plain background, which covers what the row showed
    // before.
    if (source == nullptr) return;
    wxDCClipper clip(dc, rect);
    const wxBitmap icon = controller->getDeviceIcon(source);
    wxPoint offset;
    if (icon.IsOk() && iconOffset(metrics, icon.GetSize(), offset)) {
        if (isSelected) {
            // The dark outline icon on a light disc, readable on the selection.
            const wxSize size = icon.GetSize();
            // The disc takes the unselected background colour. Its diameter is the icon's longer
            // side, so a 48 by 32 icon gets a radius of 24.
            dc.SetBrush(wxBrush(gui->getBackgroundColor("DeviceList")));
            dc.DrawCircle(rect.x + offset.x + size.x / 2, rect.y + offset.y + size.y / 2,
                          std::max(size.x, size.y) / 2);
        }
        dc.DrawBitmap(icon, rect.x + offset.x, rect.y + offset.y, false);
    }

    dc.SetFont(gui->getFont(style));
    dc.SetTextBackground(gui->getBackgroundColor(style));
    dc.SetTextForeground(gui->getTextColor(style));
    Translation::Variables variables;
    controller->exportDeviceProperties(variables, source);
    const std::string keyBase = textKeyPrefix + lineName(source->getKind());
    std::vector<wxString> lines;
    int height = 0;
    for (int line = 1; line <= metrics.lineCount; ++line) {
        // A property the source lacks (a disk without vendor and model, a
        // volume without label) would leave a stray space.
        wxString text = tr(keyBase + std::to_string(line), variables);
        text.Trim(true).Trim(false);
        // An empty line is measured as "X", so the height stays that of real text even when every
        // line is empty.
        height = std::max(height, dc.GetTextExtent(text.empty() ? wxString("X") : text).y);
        lines.push_back(text);
    }
    // Each line keeps its own slot: an empty line leaves its place free.
    const std::vector<int> offsets = textLineOffsets(metrics, height);
    for (size_t line = 0; line < lines.size(); ++line) {
        if (!lines[line].empty())
            dc.DrawText(lines[line], rect.x + metrics.horizontalTextBorder + metrics.iconWidth, rect.y + offsets[line]);
    }
}

wxSize GridCellRendererDevice::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererDevice::Clone() const {
    auto* copy = new GridCellRendererDevice();
    // The grid may work with clones, so metrics and key prefix have to go along.
    copy->metrics = metrics;
    copy->textKeyPrefix = textKeyPrefix;
    return copy;
}

}  // namespace KXUI
