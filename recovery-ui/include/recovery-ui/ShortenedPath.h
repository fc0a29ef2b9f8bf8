#pragma once
// The review page's rule for a path too wide for its field: the first three
// characters (a drive or the root and first letters) stay, "..." follows, and
// as much of the end as fits; never shorter than 15 characters. A line with a
// path after some words ("Image file /home/...") keeps its words as well.
#include <functional>

#include <wx/string.h>

namespace KXUI {

// Width of a text in pixels, in the font it will be drawn with.
using TextMeasure = std::function<int(const wxString& text)>;

// `text` when it has 15 characters or fewer or fits in `available` pixels;
// else the first `keptStart` characters + "..." + the longest end that fits,
// or the end that makes 15 characters (none when the start alone is longer).
wxString shortenToWidth(const wxString& text, int available, const TextMeasure& measure, size_t keptStart = 3);

// The start kept of a line that holds a path: everything before the path's
// first separator ('/' or '\') and three characters of the path; 3 when
// the line has no separator.
size_t keptStartOfPathLine(const wxString& text);

}  // namespace KXUI
