#pragma once
// What the scan controller needs of the Scan page. UI thread only.
class wxBitmap;
class ScanResultItem;

namespace WXUtils {
class ThumbnailStrip;
}

namespace KXApp {

class ScanUI {
public:
    virtual ~ScanUI() = default;
    // The meta information of the item, or none (null).
    virtual void showMetaInfo(ScanResultItem* item) = 0;
    // The bitmap for the preview area (copied).
    virtual void setPreview(const wxBitmap& bitmap) = 0;
    // The page's thumbnail strip; lives as long as the page.
    virtual WXUtils::ThumbnailStrip& getThumbnails() = 0;
};

}  // namespace KXApp
