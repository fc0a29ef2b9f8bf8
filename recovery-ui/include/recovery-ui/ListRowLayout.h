#pragma once
// Geometry of one row of the device and brand lists: an icon area at the left
// and a fixed number of text lines spread over the row's height. The first
// line starts at the top border, the last ends at the bottom border, the lines
// between are spread evenly. Pure arithmetic; the renderers draw with it.
#include <string>
#include <vector>

#include <wx/gdicmn.h>

namespace KXUI {

struct ListRowMetrics {
    int itemHeight = 1;
    int iconWidth = 0;
    int lineCount = 0;
    int verticalTextBorder = 0;
    int horizontalTextBorder = 0;
};

// The five integers of an OEM group ("ItemHeight", "IconWidth", "LineCount",
// "VerticalTextBorder", "HorizontalTextBorder"); -1 for a value of another type.
// A missing value throws OEM::OEMError.
ListRowMetrics readListRowMetrics(const std::string& group);

// The top offset of each of the `lineCount` lines below the row's top, for
// lines whose largest text height is `textHeight`. No lines for a count < 1.
std::vector<int> textLineOffsets(const ListRowMetrics& metrics, int textHeight);

// Where an icon of that size sits inside the icon area (centred); false when it
// is larger than the area (such an icon is not drawn, never scaled).
bool iconOffset(const ListRowMetrics& metrics, const wxSize& icon, wxPoint& offset);

}  // namespace KXUI
