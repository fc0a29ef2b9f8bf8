#pragma once
// The screen resolution (dots per inch, horizontal and vertical) that skin font
// sizes are scaled by. The toolkit's screen is asked by default; tests replace
// the source to see how a 120 or 144 dpi screen scales. UI thread only.
#include <functional>

#include <wx/gdicmn.h>

namespace WXUtils {

using ScreenResolutionSource = std::function<wxSize()>;

wxSize getScreenResolution();
// An empty source brings the toolkit's own back. Returns the previous source
// (empty when it was the toolkit's).
ScreenResolutionSource setScreenResolutionSource(ScreenResolutionSource source);

}  // namespace WXUtils
