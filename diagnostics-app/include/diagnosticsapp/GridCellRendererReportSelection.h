#pragma once
// Draws one row of the report dialog's selection list, off-screen and copied:
// the "ReportSelectionList" background ("ReportSelectionListSelection" when the
// list has selected the row), the check box "UI/Graphics/WindowReport/
// CheckboxOn" or "...CheckboxOff" after the cell text's state, and the two
// lines keyPrefix + "ReportSelectionList.Line1" and "...Line2" with the row's
// operation, device and status variables. Row i stands for the manager's
// operation i; a row without an operation draws nothing.
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/grid.h>

struct ReportSelectionMeasures {
    // A measure the definition holds with another type arrives as -1.
    int32_t itemHeight = 0;
    int32_t verticalSpace = 0;
    int32_t horizontalSpace = 0;
};

class GridCellRendererReportSelection : public wxGridCellRenderer {
public:
    GridCellRendererReportSelection(const ReportSelectionMeasures& measures, std::string keyPrefix,
                                    const wxBitmap& checkOn, const wxBitmap& checkOff)
        : m_measures(measures), m_keyPrefix(std::move(keyPrefix)), m_checkOn(checkOn), m_checkOff(checkOff) {}

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override {
        return new GridCellRendererReportSelection(m_measures, m_keyPrefix, m_checkOn, m_checkOff);
    }

    const ReportSelectionMeasures& getMeasures() const { return m_measures; }

private:
    ReportSelectionMeasures m_measures;
    std::string m_keyPrefix;
    wxBitmap m_checkOn;
    wxBitmap m_checkOff;
};
