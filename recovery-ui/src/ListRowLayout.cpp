/*
 * Turns the measurements of a list row, read from an OEM configuration group, into pixel
 * positions: where each text line starts and where the icon sits in its column.
 */
#include "recovery-ui/ListRowLayout.h"

#include "UiText.h"

namespace KXUI {

ListRowMetrics readListRowMetrics(const std::string& group) {
    ListRowMetrics metrics;
    metrics.itemHeight = oemInt(group + "/ItemHeight");
    metrics.iconWidth = oemInt(group + "/IconWidth");
    metrics.lineCount = oemInt(group + "/LineCount");
    metrics.verticalTextBorder = oemInt(group + "/VerticalTextBorder");
    metrics.horizontalTextBorder = oemInt(group + "/HorizontalTextBorder");
    return metrics;
}

std::vector<int> textLineOffsets(const ListRowMetrics& metrics, int textHeight) {
    std::vector<int> offsets;
    for (int line = 0; line < metrics.lineCount; ++line) {
        if (line == 0) {
            offsets.push_back(metrics.verticalTextBorder);
        } else if (line == metrics.lineCount - 1) {
            offsets.push_back(metrics.itemHeight - metrics.verticalTextBorder - textHeight);
        } else {
            // Middle lines share the free height evenly. With itemHeight 60, border 5, three lines
            // and textHeight 10 the gap is (60 - 10 - 30) / 2 = 10, so the lines start at 5, 25
            // and 45. A single line is caught by the first case, so the divisor is not zero here.
            // Text too tall for the row gives a negative gap and overlapping lines.
            const float gap = float(metrics.itemHeight - 2 * metrics.verticalTextBorder - metrics.lineCount * textHeight) /
                              float(metrics.lineCount - 1);
            offsets.push_back(int((float(textHeight) + gap) * float(line) + float(metrics.verticalTextBorder)));
        }
    }
    return offsets;
}

bool iconOffset(const ListRowMetrics& metrics, const wxSize& icon, wxPoint& offset) {
    offset = wxPoint((metrics.iconWidth - icon.x) / 2, (metrics.itemHeight - icon.y) / 2);
    // The size itself, not only the halved offset: one pixel too large is too large.
    return icon.x <= metrics.iconWidth && icon.y <= metrics.itemHeight && offset.x >= 0 && offset.y >= 0;
}

}  // namespace KXUI
