#pragma once
// Drawing a button's label into a copy of one of its state bitmaps. UI thread only.
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

namespace WXUtils {

// A copy of `source` with `label` drawn at (x, y) in `colour` and `font` (the
// default GUI font when `font` is not valid). The copy keeps the source's
// transparency: its alpha channel, or its mask, pixel for pixel, so that
// transparent corners stay transparent (text over them stays invisible).
// An invalid source gives an invalid bitmap.
wxBitmap drawLabelInto(const wxBitmap& source, const wxString& label, const wxColour& colour, int x, int y,
                       const wxFont& font);

// The label's size in `font` (the default GUI font when not valid).
wxSize measureLabel(const wxString& label, const wxFont& font);

}  // namespace WXUtils
