/*
 * Loads bitmaps through one replaceable function shared by all callers, which starts out as
 * WXUtils::loadBitmap.
 */
#include "recovery-app/BitmapLoader.h"

#include <utility>

#include "framework/Value.h"
#include "widgets/SkinReaders.h"

namespace KXApp {

namespace {

OEMBitmapLoader& currentLoader() {
    static OEMBitmapLoader loader = [](const Value& value) { return WXUtils::loadBitmap(value); };
    return loader;
}

}  // namespace

wxBitmap loadOEMBitmap(const Value& value) { return currentLoader()(value); }

OEMBitmapLoader setOEMBitmapLoader(OEMBitmapLoader loader) {
    // An empty loader brings the default back, as calling an empty std::function would throw.
    if (!loader) loader = [](const Value& value) { return WXUtils::loadBitmap(value); };
    return std::exchange(currentLoader(), std::move(loader));
}

}  // namespace KXApp
