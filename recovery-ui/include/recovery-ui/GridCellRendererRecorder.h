#pragma once
// Draws one recorder row of the burn window's grid: the CD icon centred in the
// icon column and a few translated lines beside it, the first touching the top
// border, the last the bottom border, those between spread evenly. The cell's
// text is a recorder id; the row's texts come from that id's RecorderInfo.
// The owner sets the layout fields before the grid draws. UI thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/grid.h>

namespace KXUI {

class RecorderInfo;

// Top offsets of `lineCount` lines of height `maxHeight` in a row.
std::vector<int32_t> recorderLineOffsets(int32_t itemHeight, int32_t verticalBorder, int32_t lineCount,
                                         int32_t maxHeight);
// The icon's offset in its box, or false when the icon does not fit.
bool recorderIconOffset(int32_t iconWidth, int32_t itemHeight, const wxSize& bitmap, wxPoint& offset);
// "RecorderList" or "RecorderListSelection", with "Disabled" appended when disabled.
std::string recorderRowStyle(bool selected, bool enabled);

// The records the renderer reads, by recorder id (not owned).
using RecorderInfoMap = std::map<std::string, RecorderInfo*>;

class GridCellRendererRecorder : public wxGridCellRenderer {
public:
    // Layout values unset (0); an empty key prefix. `records` must outlive the renderer.
    explicit GridCellRendererRecorder(const RecorderInfoMap& records);
    ~GridCellRendererRecorder() override = default;

    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    // Always 1 x 1: the owner sets the row height and column width.
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    // A renderer over the same records with the layout values copied.
    wxGridCellRenderer* Clone() const override;

    int32_t itemHeight = 0;
    int32_t iconWidth = 0;
    int32_t lineCount = 0;
    int32_t verticalTextBorder = 0;
    int32_t horizontalTextBorder = 0;
    std::string keyPrefix;

private:
    const RecorderInfoMap& m_records;
};

}  // namespace KXUI
