#pragma once
// The keyboard-focus mark of a shaped button or a framed area: a dashed line
// (white and accent, so it shows on light and on dark pictures) two pixels
// inside the edge of the picture's opaque part, following its shape (a
// circle for a round button, the rounded corners of a tile).
#include <wx/bitmap.h>
#include <wx/gdicmn.h>

namespace WXUtils {

// The mark for a picture, the picture's size, transparent elsewhere. A
// picture without alpha or mask is opaque throughout: the mark runs along
// its border. Invalid for an invalid picture.
wxBitmap makeFocusRing(const wxBitmap& picture);
// The mark along the border of a plain rectangle of `size` (as for an
// opaque picture of that size). Invalid for an empty size.
wxBitmap makeFocusRing(const wxSize& size);

}  // namespace WXUtils
