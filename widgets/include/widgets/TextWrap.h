#pragma once
// The line breaker of the transparent text, apart from any drawing surface so
// that its rules can be checked with made-up character widths.
#include <functional>
#include <vector>

#include <wx/string.h>

namespace WXUtils {

// The cumulative widths of a text's first 1, 2, ... n characters (as a drawing
// surface's partial text extents give them).
using PartialExtents = std::function<std::vector<int>(const wxString& text)>;

// Breaks `label` into lines no wider than `maxWidth` (raised to 20):
// - a line feed ends a line;
// - a character that does not fit, and is not the first of its line, starts
//   the next line; the cut is at that character when it is a break character
//   (tab, line feed, carriage return, space and ( ) , - . / : ; \), else after
//   the line's last break character, else (one word wider than the line) at it;
// - a break character inside a figure (a digit on both sides: 102.4, 0:00:06)
//   or a unit (MB/s, km/h: a slash and at most two letters) is no break, nor
//   is a no-break space, which keeps a figure with its unit;
// - every line loses its leading white space; trailing white space stays.
// Without `wrapping` the whole label, without leading white space, is one line.
// An empty label gives no lines when wrapping.
std::vector<wxString> wrapText(const wxString& label, int maxWidth, bool wrapping, const PartialExtents& extents);

bool isBreakCharacter(wxUniChar c);

// `label` wrapped as wrapText does, at most `maxLines` lines (at least one):
// when lines are left over, the last line kept is shortened until it fits
// with "…" after it.
std::vector<wxString> wrapToLines(const wxString& label, int maxWidth, size_t maxLines, const PartialExtents& extents);

}  // namespace WXUtils
