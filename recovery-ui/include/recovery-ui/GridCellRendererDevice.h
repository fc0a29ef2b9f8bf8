#pragma once
// Draws one row of the device list from the source name the cell holds: the
// background of the style "DeviceList" ("DeviceListSelection" when selected),
// the source's icon centred in the icon area and the translated lines
// textKeyPrefix + "PhysicalDeviceLine" / "LogicalDeviceLine" /
// "VirtualDeviceLine" + n with the source's properties as variables, each
// clipped to the cell. A name that is no source shows the background only.
// UI thread only.
#include <string>

#include <wx/grid.h>

#include "recovery-ui/ListRowLayout.h"

namespace KXUI {

class GridCellRendererDevice : public wxGridCellRenderer {
public:
    GridCellRendererDevice() = default;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // A copy with the same settings.
    wxGridCellRenderer* Clone() const override;

    // The line name of a source kind: 1 physical, 2 volume, others image file.
    static const char* lineName(int kind);

    ListRowMetrics metrics;
    std::string textKeyPrefix;
};

}  // namespace KXUI
