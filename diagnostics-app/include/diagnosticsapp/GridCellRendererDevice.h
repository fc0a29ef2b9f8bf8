#pragma once
// Draws one device row of the main window's device list: the background of the
// "DeviceList" style ("DeviceListSelection" when selected), the device's icon
// centred in the icon column, and `lineCount` translated lines (prefix +
// "PhysicalDeviceLine" or "LogicalDeviceLine" + number) with the device's
// variables. The cell holds the device identifier; the wrapper is looked up at
// every repaint, so the row always shows the device's current state.
#include <string>

#include <wx/grid.h>

#include "diagnosticsapp/RowGeometry.h"

class GridCellRendererDevice : public wxGridCellRenderer {
public:
    GridCellRendererDevice() = default;
    GridCellRendererDevice(const QZMRows::DeviceRowMeasures& measures, std::string prefix)
        : m_measures(measures), m_prefix(std::move(prefix)) {}

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // A copy with the same measures and prefix.
    wxGridCellRenderer* Clone() const override { return new GridCellRendererDevice(m_measures, m_prefix); }

    const QZMRows::DeviceRowMeasures& getMeasures() const { return m_measures; }

private:
    QZMRows::DeviceRowMeasures m_measures;
    std::string m_prefix;
};
