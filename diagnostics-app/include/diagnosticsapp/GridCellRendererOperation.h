#pragma once
// Draws one operation row of the main window's operation list, off-screen and
// copied: the "OperationList" background ("OperationListSelection" when
// selected), the operation's icon ("UI/Graphics/OperationIcons/" + kind name,
// replaced by the category + "Read"/"Write" image when that exists), the
// translated header "OperationList.Header" ("OperationList.HeaderRemoved" when
// the card it was queued for is no longer listed; its recorded properties are
// shown) and the status line "OperationList.Status", after a progress bar
// ("ProgressBarLeft" done, "ProgressBarRight" left to do) while it runs. The
// header and status wrap at the list's visible width onto as many lines as
// they need; rowHeight gives the height that shows them all. The cell holds
// the operation id; an id the manager does not hold draws nothing.
#include <string>
#include <vector>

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

    // The height `row` needs to show every word of its texts at the list's
    // visible width; the item height for a row without an operation.
    int rowHeight(wxGrid& grid, int row) const;

    // A row's texts cut into the lines drawn, in the row's font.
    struct Lines {
        std::vector<wxString> header;
        std::vector<wxString> status;
        int lineHeight = 0;
        int barWidth = 0;  // beside the status while it runs; 0: no bar
    };
    // False when the row holds no operation the manager knows. `dc` gets the
    // row's font (`selected` picks the style).
    bool layoutRow(wxGrid& grid, wxDC& dc, int row, int col, int left, bool selected, Lines& lines) const;

private:
    QZMRows::OperationRowMeasures m_measures;
    std::string m_prefix;
};
