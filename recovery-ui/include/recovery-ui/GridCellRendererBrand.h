#pragma once
// Draws one row of the brand list: the background of the style "BrandList"
// ("BrandListSelection" when selected), the brand's bitmap centred in the icon
// area and the translated lines textKeyPrefix + name + "Line" + n, each clipped
// to the cell; a dotted frame marks the cursor's row while the list has the
// focus. The cell holds the brand's name. UI thread only.
#include <string>

#include <wx/grid.h>

#include "recovery-ui/ListRowLayout.h"

namespace KXUI {

class GridCellRendererBrand : public wxGridCellRenderer {
public:
    GridCellRendererBrand() = default;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // A copy with the same settings.
    wxGridCellRenderer* Clone() const override;

    ListRowMetrics metrics;
    std::string textKeyPrefix;
};

}  // namespace KXUI
