#pragma once
// Runs one scan for the Scan page and shows its finds: every find becomes an
// entry of the page's thumbnail strip; thumbnails are requested for the items
// in view plus a look-ahead sized from the thumbnail cache's budget and
// withdrawn when they leave it; the selected or hovered find's meta
// information and preview go to the page; check boxes and label edits go to
// the model. Creating the controller starts the scan; deleting it does not
// stop it.
//
// The controller listens to the strip and to the scan-result model while it
// exists. UI thread only.
#include <cstdint>
#include <string>

#include "recovery-app/ScanResultEventHandler.h"
#include "widgets/WXThumbnailsEventHandler.h"

class ScanResultItem;

namespace WXUtils {
class ThumbnailStrip;
class WXThumbnailsItem;
}  // namespace WXUtils

namespace KXApp {

class KXBaseController;
class PageHost;
class ScanResult;
class ScanUI;

class ScanController : public WXUtils::WXThumbnailsEventHandler, public ScanResultEventHandler {
public:
    struct LookAhead {
        int32_t ahead = 0;
        int32_t behind = 0;
    };
    // Items after and before the visible range that keep thumbnails: what the
    // thumbnail budget holds beyond one screen's width of items and a margin
    // of 7; nothing beyond the view when the budget holds no more.
    static LookAhead computeLookAhead(int32_t screenWidth, int32_t itemPitch, uint64_t budgetMB,
                                      int32_t thumbnailWidth, int32_t thumbnailHeight);

    // `ui`, `host` and `base` outlive the controller.
    ScanController(ScanUI& ui, PageHost& host, KXBaseController& base);
    ~ScanController() override;
    ScanController(const ScanController&) = delete;
    ScanController& operator=(const ScanController&) = delete;

    int32_t getAhead() const { return lookAhead.ahead; }
    int32_t getBehind() const { return lookAhead.behind; }

    // The scan thread's progress while it runs (while it finishes the finds
    // of a stopped search, the share of the finds listed that are written);
    // once the end was handled, where the scan ended (below 100 for a scan
    // stopped early); 0 between the thread's end and the next tick.
    int32_t getProgressPercent() const;
    // Stopped, and the scan thread still finishes the finds it took.
    bool isFinishing() const;
    // The page's pause, resume and stop buttons. Resume does nothing while
    // canResume is false.
    void pauseScan();
    void resumeScan();
    // Paused, and Resume can help: paused by the user, or for want of a work
    // place while a place could take a work file now (room freed, the place
    // made usable); the page offers Resume only then.
    bool canResume() const;
    // Pauses, asks the user, then cancels (yes) or resumes a scan that was
    // running before (no). While the scan finishes after a stop it cancels
    // again without asking: the finishing ends at once.
    void confirmCancel();
    // Every tick: the end of the scan, the first pause for lack of space or
    // access (shown once per stall, and not again for a stall after Resume
    // that says the same before a work file was made), a change of
    // canResume, then the page's data.
    void checkScanState();
    bool isPaused() const;
    // From the scan thread's live flags: 0 running or paused by the user,
    // 1 out of space, 2 access denied.
    int32_t getPauseReason() const;
    // Paused for space with more than one work place, none with room (the
    // places told in the box shown for this pause).
    bool isEveryPlaceFull() const { return getPauseReason() == 1 && fullPlaces > 1; }
    bool isCompleted() const { return completed; }

    // WXUtils::WXThumbnailsEventHandler
    void showVisibleThumbnails(WXUtils::ThumbnailStrip* strip) override;
    void handleSelectionChanged(WXUtils::ThumbnailStrip* strip, int32_t position) override;
    void handleCheckChanged(WXUtils::ThumbnailStrip* strip, int32_t position) override;
    void handleHoverChanged(WXUtils::ThumbnailStrip* strip, int32_t position) override;
    bool validateLabelEdit(WXUtils::ThumbnailStrip* strip, int32_t position, const wxString& label) override;
    void handleLabelEdited(WXUtils::ThumbnailStrip* strip, int32_t position) override;

    // ScanResultEventHandler
    void handleItemAdded(ScanResultItem* item) override;
    void handleItemChanged(ScanResultItem* item) override;
    void handleThumbnailChanged(ScanResultItem* item) override;
    void handlePreviewChanged(ScanResultItem* item) override;
    void handleItemRemoved(ScanResultItem* item) override;
    void handleItemRenamed(ScanResultItem*) override {}

private:
    // One line per enabled work place the program never uses, saying why;
    // with `blockedOnly`, only those a file at the place or on its way keeps
    // from being a folder (taking the file away makes them places again).
    std::string unusableWorkPlacesText(bool blockedOnly = false);
    ScanResult& model() const;
    WXUtils::ThumbnailStrip& strip() const;
    // The model's item behind the strip entry at the position; null when the
    // position or the key names none.
    ScanResultItem* itemAt(int32_t position) const;
    static WXUtils::WXThumbnailsItem* entryOf(const ScanResultItem* item);
    // [first - behind, visible end + ahead) in 64 bits, so a large look-ahead
    // cannot wrap.
    bool isInWindow(int32_t position) const;
    // Requests the thumbnail of a Recovered item in the Idle state.
    static void requestThumbnailIfIdle(ScanResultItem* item);
    void dropPendingPreview();
    void showItem(ScanResultItem* item);

    ScanUI& ui;
    PageHost& host;
    KXBaseController& base;
    LookAhead lookAhead;
    int32_t windowStart = 0;
    int32_t windowEnd = 0;
    std::string pendingPreviewKey;
    ScanResultItem* selectedItem = nullptr;
    ScanResultItem* shownItem = nullptr;
    bool completed = false;
    // 0 none shown, 1 out of space, 2 access denied; never reset.
    int32_t pauseMessage = 0;
    // The work places tried when the last pause for space was told.
    size_t fullPlaces = 0;
    // canResume as the page last learnt it.
    bool resumable = false;
    // The last pause box shown, and the work files made by then.
    std::u16string shownText;
    uint64_t shownAtMadeFiles = 0;
};

}  // namespace KXApp
