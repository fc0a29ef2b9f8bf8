/*
 * Reports the screen's pixels per inch, from a replaceable source if one is set, otherwise from
 * the screen DC.
 */
#include "widgets/ScreenResolution.h"

#include <utility>

#include <wx/dcscreen.h>

namespace WXUtils {

namespace {
ScreenResolutionSource& source() {
    static ScreenResolutionSource s_source;
    return s_source;
}
}  // namespace

wxSize getScreenResolution() {
    if (source()) return source()();
    return wxScreenDC().GetPPI();
}

// Returns the previous source so the caller can restore it.
ScreenResolutionSource setScreenResolutionSource(ScreenResolutionSource replacement) {
    return std::exchange(source(), std::move(replacement));
}

}  // namespace WXUtils
