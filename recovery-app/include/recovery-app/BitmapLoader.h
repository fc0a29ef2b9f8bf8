#pragma once
// The one way the recovery program turns an OEM image value into a bitmap, so
// that tests can replace the toolkit's decoder. UI thread only.
#include <functional>

#include <wx/bitmap.h>

class Value;

namespace KXApp {

using OEMBitmapLoader = std::function<wxBitmap(const Value&)>;

// The bitmap of the value's image bytes; an invalid bitmap when they hold no
// readable image. WXUtils::loadBitmap unless replaced.
wxBitmap loadOEMBitmap(const Value& value);

// Makes `loader` the one loadOEMBitmap uses (an empty one restores the default)
// and returns the one used before.
OEMBitmapLoader setOEMBitmapLoader(OEMBitmapLoader loader);

}  // namespace KXApp
