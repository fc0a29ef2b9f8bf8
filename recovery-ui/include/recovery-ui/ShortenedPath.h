#pragma once
// The review page's rule for a folder too wide for its field: the first three
// characters (a drive or the root and first letters) stay, "..." follows, and
// as much of the end as fits; never shorter than 15 characters.
#include <functional>

#include <wx/string.h>

namespace KXUI {

// Width of a text in pixels, in the font it will be drawn with.
using TextMeasure = std::function<int(const wxString& text)>;

// `text` when it has 15 characters or fewer or fits in `available` pixels;
// else the first three characters + "..." + the longest end that fits, or
// the last 9 characters when none does.
wxString shortenToWidth(const wxString& text, int available, const TextMeasure& measure);

}  // namespace KXUI
