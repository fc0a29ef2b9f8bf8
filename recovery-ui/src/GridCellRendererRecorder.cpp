/*
 * Paints a recorder's row in a grid: background, disc icon and translated text lines. The cell's
 * value is the recorder's id, used to find its record in the map given to the constructor. Small
 * free functions work out line positions, icon position and style name from plain values, and
 * Draw() joins them with the grid's state and the program's definition.
 */
#include "recovery-ui/GridCellRendererRecorder.h"

#include <wx/dc.h>

#include "UiText.h"
#include "recovery-ui/RecorderInfo.h"
#include "widgets/SkinReaders.h"

namespace KXUI {

namespace {
constexpr const char* kIconPath = "UI/Config/RecorderList/CDIcon";

// Disabling a parent leaves the grid's own flag alone, so the parents are checked as well. The
// walk ends before the top-level window, so a window that is itself disabled, as behind a modal
// dialog, does not grey its rows.
bool isGridEnabled(const wxWindow& grid) {
    for (const wxWindow* window = &grid; window != nullptr && !window->IsTopLevel(); window = window->GetParent())
        if (!window->IsThisEnabled()) return false;
    return true;
}
}  // namespace

std::vector<int32_t> recorderLineOffsets(int32_t itemHeight, int32_t verticalBorder, int32_t lineCount,
                                         int32_t maxHeight) {
    // The first line sits at the top border, the last ends at the bottom border and the others
    // share the space between. With height 64, border 4, three lines and text height 16 the gap is
    // (64 - 8 - 48) / 2 = 4, giving 4, 24 and 44. A single line goes to the top.
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < lineCount; ++i) {
        if (i == 0) {
            offsets.push_back(verticalBorder);
        } else if (i == lineCount - 1) {
            offsets.push_back(itemHeight - verticalBorder - maxHeight);
        } else {
            const float gap = float(itemHeight - 2 * verticalBorder - lineCount * maxHeight) / float(lineCount - 1);
            offsets.push_back(int32_t((float(maxHeight) + gap) * float(i) + float(verticalBorder)));
        }
    }
    return offsets;
}

bool recorderIconOffset(int32_t iconWidth, int32_t itemHeight, const wxSize& bitmap, wxPoint& offset) {
    // Centres the bitmap in the icon column: 32 by 32 in a column 48 wide and a row 64 high gives
    // (8, 16). A negative offset means that it does not fit, and the caller then draws no icon.
    offset = wxPoint((iconWidth - bitmap.GetWidth()) / 2, (itemHeight - bitmap.GetHeight()) / 2);
    return offset.x >= 0 && offset.y >= 0;
}

std::string recorderRowStyle(bool selected, bool enabled) {
    // The two states combine into four style names, for example "RecorderListSelectionDisabled".
    std::string style = selected ? "RecorderListSelection" : "RecorderList";
    if (!enabled) style += "Disabled";
    return style;
}

GridCellRendererRecorder::GridCellRendererRecorder(const RecorderInfoMap& records) : m_records(records) {}

void GridCellRendererRecorder::Draw(wxGrid& grid, wxGridCellAttr& /*attr*/, wxDC& dc, const wxRect& rect, int row,
                                    int col, bool isSelected) {
    const std::string id = grid.GetCellValue(row, col).utf8_string();
    Application::GUIController* gui = Application::GUIController::getGUIController();
    const std::string style = recorderRowStyle(isSelected, isGridEnabled(grid));
    dc.SetBrush(wxBrush(gui->getBackgroundColor(style), wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(rect);

    const auto found = m_records.find(id);
    // An id without a record leaves the row with its background alone.
    if (found == m_records.end() || found->second == nullptr) return;

    // A definition without the icon draws rows without it rather than ending the program.
    if (oemRoot().hasValue(kIconPath)) {
        const wxBitmap icon = WXUtils::loadBitmap(oemRoot().getValue(kIconPath));
        wxPoint offset;
        if (icon.IsOk() && recorderIconOffset(iconWidth, itemHeight, icon.GetSize(), offset))
            dc.DrawBitmap(icon, rect.x + offset.x, rect.y + offset.y, false);
    }

    dc.SetFont(gui->getFont(style));
    dc.SetTextBackground(gui->getBackgroundColor(style));
    dc.SetTextForeground(gui->getTextColor(style));
    const Translation::Variables variables =
        readableRecorderVariables(found->second->variables(), [gui](const std::string& key) {
            // A key without a translation yields an empty string, so the helper can tell it from a
            // translated text.
            if (!gui->hasTranslation(key)) return std::string();
            return Utils::toUTF8(gui->translate(key, Translation::Variables()));
        });
    std::vector<wxString> lines;
    int32_t maxHeight = 0;
    for (int32_t n = 1; n <= lineCount; ++n) {
        lines.push_back(tr(keyPrefix + "RecorderLine" + std::to_string(n), variables));
        maxHeight = std::max<int32_t>(maxHeight, dc.GetTextExtent(lines.back()).GetHeight());
    }
    // All lines are measured before the first is drawn, because each position depends on the
    // tallest one. There is one offset for each line.
    const std::vector<int32_t> offsets = recorderLineOffsets(itemHeight, verticalTextBorder, lineCount, maxHeight);
    const int x = rect.x + iconWidth + horizontalTextBorder;
    for (size_t i = 0; i < lines.size(); ++i) dc.DrawText(lines[i], x, rect.y + offsets[i]);
}

wxSize GridCellRendererRecorder::GetBestSize(wxGrid&, wxGridCellAttr&, wxDC&, int, int) {
    return wxSize(1, 1);
}

wxGridCellRenderer* GridCellRendererRecorder::Clone() const {
    auto* copy = new GridCellRendererRecorder(m_records);
    copy->itemHeight = itemHeight;
    copy->iconWidth = iconWidth;
    copy->lineCount = lineCount;
    copy->verticalTextBorder = verticalTextBorder;
    copy->horizontalTextBorder = horizontalTextBorder;
    copy->keyPrefix = keyPrefix;
    return copy;
}

}  // namespace KXUI
