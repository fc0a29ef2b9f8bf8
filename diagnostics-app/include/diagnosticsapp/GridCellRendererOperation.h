#pragma once
// Draws one operation row of the main window's operation list, off-screen and
// copied: the "OperationList" background ("OperationListSelection" when
// selected), the operation's icon ("UI/Graphics/OperationIcons/" + kind name,
// replaced by the category + "Read"/"Write" image when that exists), the
// translated header "OperationList.Header" ("OperationList.HeaderRemoved" when
// the card it was queued for is no longer listed; its recorded properties are
// shown) and the status line "OperationList.Status", after a progress bar
// ("ProgressBarLeft" done, "ProgressBarRight" left to do) while it runs. The cell holds the operation id; an id the manager does not hold
// draws nothing.
#include <string>

#include <wx/grid.h>

#include "diagnosticsapp/RowGeometry.h"

class GridCellRendererOperation : public wxGridCellRenderer {
public:
    GridCellRendererOperation() = default;
    GridCellRendererOperation(const QZMRows::OperationRowMeasures& measures, std::string prefix)
        : m_measures(measures), m_prefix(std::move(prefix)) {}

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new GridCellRendererOperation(m_measures, m_prefix); }

    const QZMRows::OperationRowMeasures& getMeasures() const { return m_measures; }

private:
    QZMRows::OperationRowMeasures m_measures;
    std::string m_prefix;
};
