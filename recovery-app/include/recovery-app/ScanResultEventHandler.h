#pragma once
// The one listener of the scan-result model: the controller of the current
// page. Every call is made on the user-interface thread, synchronously, and
// may change the model (a listener may delete the item it is told about from
// within handleItemChanged).
class ScanResultItem;

namespace KXApp {

class ScanResultEventHandler {
public:
    virtual ~ScanResultEventHandler() = default;
    // A new item exists, complete with its output name.
    virtual void handleItemAdded(ScanResultItem* item) = 0;
    // The recovery state became Recovered or Canceled.
    virtual void handleItemChanged(ScanResultItem* item) = 0;
    virtual void handleThumbnailChanged(ScanResultItem* item) = 0;
    virtual void handlePreviewChanged(ScanResultItem* item) = 0;
    // The item is being removed; it still exists during the call.
    virtual void handleItemRemoved(ScanResultItem* item) = 0;
    virtual void handleItemRenamed(ScanResultItem* item) = 0;
    // Never sent.
    virtual void handleReserved(ScanResultItem*) {}
};

}  // namespace KXApp
