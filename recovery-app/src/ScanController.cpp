/*
 * Joins the scan to its page: finds and images reported by the scan result become entries in a
 * thumbnail strip, and what the user does there goes back to the items. Strip and model are linked
 * by an item's key and its view entry. Scrolling moves a window of positions whose thumbnails are
 * requested, and pendingPreviewKey names the item whose preview the page still waits for.
 * checkScanState is meant to be called repeatedly: it compares the scan's state with what earlier
 * calls saw to notice the end, a stall, or room made again.
 */
#include "recovery-app/ScanController.h"

#include <algorithm>
#include <mutex>

#include <wx/bitmap.h>

#include "imaging/ImageCache.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/PageHost.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThread.h"
#include "recovery-app/ScanUI.h"
#include "recovery-app/WorkDirectories.h"
#include "framework/Utf.h"
#include "widgets/ThumbnailStrip.h"

namespace KXApp {

namespace {
// Items kept beyond one screen's width before the look-ahead starts.
constexpr int64_t lookAheadMargin = 7;
constexpr int32_t lookBehind = 5;
}  // namespace

// Works out how many thumbnails beyond the screen fit into the cache budget, at four bytes a
// pixel. With a screen 1920 wide, a pitch of 160, 4 MB and 128 x 128 thumbnails, 12 are visible
// and 64 fit, so 64 - 12 - 7 = 45 lie ahead and 5 behind: 62 in all, within the 64. A pitch or
// size of zero counts as 0 instead of being divided by, and a budget too small for the screen
// gives the default LookAhead.
ScanController::LookAhead ScanController::computeLookAhead(int32_t screenWidth, int32_t itemPitch,
                                                           uint64_t budgetMB, int32_t thumbnailWidth,
                                                           int32_t thumbnailHeight) {
    const int64_t visible = itemPitch > 0 ? screenWidth / itemPitch : 0;
    const uint64_t bytesPerThumbnail = uint64_t(std::max(thumbnailWidth, 0)) * uint64_t(std::max(thumbnailHeight, 0)) * 4;
    const uint64_t capacity = bytesPerThumbnail > 0 ? (budgetMB << 20) / bytesPerThumbnail : 0;
    const int64_t ahead = int64_t(std::min<uint64_t>(capacity, INT32_MAX)) - visible - lookAheadMargin;
    if (ahead < 0) return LookAhead{};
    return LookAhead{int32_t(ahead), lookBehind};
}

ScanController::ScanController(ScanUI& ui, PageHost& host, KXBaseController& base)
    : ui(ui), host(host), base(base) {
    // Set before the scan starts: the model skips its notifications while it has no handler, and a
    // find added then would get no strip entry.
    model().setEventHandler(this);
    strip().setEventHandler(this);

    const wxSize thumbnailSize = model().getThumbnailSize();
    lookAhead = computeLookAhead(host.getScreenWidth(), strip().getItemPitch(),
                                 model().getThumbnailCache().getCacheSizeMB(), thumbnailSize.GetWidth(),
                                 thumbnailSize.GetHeight());

    base.setDefaultScanMode();
    base.applyFileTypeFilter();
    base.startScan();
    host.refreshNavigation();
}

ScanController::~ScanController() {
    // A later page's controller may have taken the model over already.
    if (model().getEventHandler() == this) model().setEventHandler(nullptr);
    strip().setEventHandler(nullptr);
}

ScanResult& ScanController::model() const {
    return *base.getScanResult();
}

WXUtils::ThumbnailStrip& ScanController::strip() const {
    return ui.getThumbnails();
}

WXUtils::WXThumbnailsItem* ScanController::entryOf(const ScanResultItem* item) {
    return static_cast<WXUtils::WXThumbnailsItem*>(item->getViewEntry());
}

// Gives null for a position outside the strip, such as the -1 of an empty selection, and for a key
// the model does not know.
ScanResultItem* ScanController::itemAt(int32_t position) const {
    if (position < 0 || position >= strip().getItemCount()) return nullptr;
    return model().findItem(strip().getItem(position)->key);
}

bool ScanController::isInWindow(int32_t position) const {
    const int64_t first = strip().getFirstVisibleItem();
    const int64_t visibleEnd = strip().getVisibleItemCount();
    return first - lookAhead.behind <= position && position < visibleEnd + lookAhead.ahead;
}

// Waits for Recovered because ScanResult::itemChanged hands the work file to the image caches at
// that point; before it they would have no file under this key.
void ScanController::requestThumbnailIfIdle(ScanResultItem* item) {
    if (item->getRecoveryState() == RecoveryState::Recovered && item->getThumbnailState() == ImageState::Idle) {
        item->requestThumbnail();
    }
}

bool ScanController::isFinishing() const { return !completed && base.isScanFinishing(); }

int32_t ScanController::getProgressPercent() const {
    if (isFinishing()) {
        // While finishing, progress counts finds instead of scan position: with 200 listed and 50
        // still recovering it is 150 * 100 / 200 = 75. An empty list gives 0 and avoids the
        // division.
        const size_t listed = model().getItemCount();
        const size_t left = model().countRecovering();
        return listed == 0 ? 0 : static_cast<int32_t>((listed - left) * 100 / listed);
    }
    // After the end: where the scan stopped (the page shows 100 only for a
    // scan that ran to its end).
    if (base.hasScanThread() || completed) return static_cast<int32_t>(base.getScanProgress() * 100.0f);
    return 0;
}

void ScanController::pauseScan() {
    base.pauseScan();
    host.refreshNavigation();
}

void ScanController::resumeScan() {
    // A stall nothing has changed since: the thread would stop at once again.
    if (!canResume()) return;
    // A later stall is told again.
    pauseMessage = 0;
    base.resumeScan();
    host.refreshNavigation();
}

// A pause without a reason code can be lifted at once; a stall can be lifted if a work file could
// be taken now. The places are shared with the scan thread, hence the lock.
bool ScanController::canResume() const {
    if (!isPaused()) return false;
    if (base.getScanPauseReason() == 0) return true;
    WorkDirectories& places = base.getWorkDirectories();
    std::lock_guard<CriticalSection> guard(places.getLock());
    return places.canTakeWorkFileNow();
}

bool ScanController::isPaused() const {
    return base.hasScanThread() && base.isScanPaused();
}

int32_t ScanController::getPauseReason() const {
    return base.getScanPauseReason();
}

void ScanController::confirmCancel() {
    if (isFinishing()) {
        base.cancelScan();
        base.resumeScan();
        host.refreshNavigation();
        return;
    }
    // Remembered before pausing, so that a scan paused before the question stays paused when the
    // answer is No.
    const bool wasPaused = base.isScanPaused();
    base.pauseScan();
    host.refreshNavigation();
    const int32_t answer =
        host.showMessage(host.translate("Scan.MessageConfirmCancel"), host.translate("Scan.CaptionConfirmCancel"),
                         PageHost::messageYes | PageHost::messageNo | PageHost::messageNoIsDefault | 1);
    if (answer == PageHost::messageYes) {
        // Looked up again after the box, as the thread may have ended meanwhile. base.resumeScan
        // is called directly, since the controller's own resumeScan refuses a stall that still
        // lasts.
        if (base.getScanThread()) {
            base.cancelScan();
            // The thread waits while any pause flag is set; it must run to its end.
            base.resumeScan();
        }
    } else if (!wasPaused) {
        base.resumeScan();
    }
    host.refreshNavigation();
}

// Handles the end of the scan once and tells a stall once. pauseMessage holds the reason last
// handled and goes back to 0 in resumeScan; resumable holds the last answer of canResume, so
// during a stall the navigation is refreshed when that answer changes rather than on each call.
void ScanController::checkScanState() {
    if (completed) return;
    if (!base.hasScanThread()) {
        model().deliverImages();
        completed = true;
        host.refreshNavigation();
        if (base.isScanRefusedForWorkFolders()) {
            host.refreshPageData();
            Translation::Variables variables;
            variables.assign("Needed", std::to_string(WorkDirectories::minimumFreeBytes >> 20) + " MB");
            host.showMessage(host.translateWith("Scan.MessageWorkOnScannedMedium", variables),
                             host.translate("Scan.CaptionWorkOnScannedMedium"), PageHost::messageOk | 1);
        }
    } else {
        const int32_t reason = base.getScanPauseReason();
        if (reason != 0 && pauseMessage == 0) {
            // Set before the box opens: if the box lets events through, a nested call finds the
            // reason known and does not open a second one.
            pauseMessage = reason;
            // Counted for reason 1, where it picks the text: one folder gives PausedOutOfSpace,
            // two or more give PausedOutOfSpaceAll.
            fullPlaces = reason == 1 ? base.getWorkFolders().size() : 0;
            resumable = canResume();
            host.refreshNavigation();
            // The page reads "paused" before the box opens over it.
            host.refreshPageData();
            Translation::Variables variables;
            variables.assign("Folder", reason == 3 ? unusableWorkPlacesText() : base.getWorkFoldersText());
            if (reason == 3) variables.assign("Settings", base.getConfigurationLocation());
            variables.assign("Needed", std::to_string(WorkDirectories::minimumFreeBytes >> 20) + " MB");
            // Full: every place tried is named, and said to be full.
            const char* word = reason == 3       ? "PausedNoWorkPlace"
                               : reason != 1     ? "PausedAccess"
                               : fullPlaces > 1 ? "PausedOutOfSpaceAll"
                                                : "PausedOutOfSpace";
            std::u16string text = host.translateWith(std::string("Scan.Message") + word, variables);
            // A place a file keeps from being a folder is not among those
            // tried, yet taking the file away helps as much as freeing room:
            // named too, with why.
            const std::string wrong = reason == 3 ? std::string() : unusableWorkPlacesText(true);
            if (!wrong.empty()) {
                Translation::Variables unusable;
                unusable.assign("Folder", wrong);
                unusable.assign("Settings", base.getConfigurationLocation());
                text += u"\n\n" + host.translateWith("Scan.MessageUnusableWorkPlaces", unusable);
            }
            // The box told last, again before the scan could make a single
            // work file: nothing new to tell.
            const uint64_t made = base.getWorkDirectories().getMadeFileCount();
            if (text != shownText || made != shownAtMadeFiles) {
                shownText = text;
                shownAtMadeFiles = made;
                host.showMessage(text, host.translate(std::string("Scan.Caption") + word), PageHost::messageOk | 1);
            }
        } else if (reason != 0 && canResume() != resumable) {
            // Room made, or a place freed: Resume can help now (or no longer).
            resumable = !resumable;
            host.refreshNavigation();
        }
    }
    host.refreshPageData();
}

// Gives one line of UTF-8 text for each place with something wrong, joined by newlines, or an
// empty string if there is none. With blockedOnly it keeps just the places where a file stands in
// the way.
std::string ScanController::unusableWorkPlacesText(bool blockedOnly) {
    using Place = WorkDirectories::Place;
    WorkDirectories& places = base.getWorkDirectories();
    // The scan thread, paused, may take it again on Resume.
    std::lock_guard<CriticalSection> guard(places.getLock());
    std::u16string text;
    for (size_t position = 0; position < places.size(); ++position) {
        const WorkDirectory& entry = places.at(position);
        const Place place = places.placeOf(entry);
        // The scanned medium is marked on the entries before the scan starts.
        const char* why = place == Place::onScannedMedium ? "Scan.WorkPlaceOnScannedMedium"
                          : place == Place::othersFolder  ? "Scan.WorkPlaceOthersFolder"
                          : place == Place::notAFolder    ? "Scan.WorkPlaceNotAFolder"
                          : place == Place::noFolder      ? "Scan.WorkPlaceNoFolder"
                                                          : nullptr;
        if (why == nullptr) continue;
        if (blockedOnly && place != Place::notAFolder) continue;
        Translation::Variables variables;
        variables.assign("Folder", entry.path);
        if (place == Place::notAFolder) {
            const std::string file = WorkDirectories::blockingFile(entry.path);
            // An entry /a/b/c blocked by a file /a/b names both paths; if the entry itself is the
            // file, one path says enough and the first wording stays.
            if (!file.empty() && file != entry.path) {
                why = "Scan.WorkPlaceBelowAFile";
                variables.assign("File", file);
            }
        }
        if (!text.empty()) text += u"\n";
        text += host.translateWith(why, variables);
    }
    return Utils::toUTF8(text);
}

// Moves the window of wanted thumbnails to where the strip now stands: requests what is in it and
// cancels what has left it. Both ends are cut to the strip, so with first visible item 3 and 5
// kept behind, start is 0 rather than -2.
void ScanController::showVisibleThumbnails(WXUtils::ThumbnailStrip*) {
    const int32_t count = strip().getItemCount();
    const int32_t first = strip().getFirstVisibleItem();
    const int64_t visibleEnd = strip().getVisibleItemCount();
    const int32_t end = int32_t(std::min<int64_t>(visibleEnd + lookAhead.ahead, count));
    const int32_t start = std::max(first - lookAhead.behind, 0);

    // What is in view first, then what lies ahead, then what lies behind.
    auto show = [this](int32_t position) {
        WXUtils::WXThumbnailsItem* entry = strip().getItem(position);
        ScanResultItem* item = model().findItem(entry->key);
        if (item == nullptr) return;
        requestThumbnailIfIdle(item);
        entry->setBitmap(item->getThumbnailBitmap());
    };
    for (int32_t position = first; position < end; ++position) show(position);
    for (int32_t position = start; position < std::min(first, count); ++position) show(position);

    // windowStart and windowEnd still hold the window as it was before this call. Moving from
    // 0..60 to 15..75 cancels those of 0 to 14 that are still Generating; the overlap stays
    // requested.
    for (int32_t position = windowStart; position < std::min(windowEnd, count); ++position) {
        if (position >= start && position < end) continue;
        ScanResultItem* item = itemAt(position);
        if (item != nullptr && item->getThumbnailState() == ImageState::Generating) item->cancelThumbnail();
    }
    windowStart = start;
    windowEnd = end;
}

// An empty key means that no preview is awaited. Clearing it also makes handlePreviewChanged
// ignore a late answer for the earlier selection.
void ScanController::dropPendingPreview() {
    if (pendingPreviewKey.empty()) return;
    ScanResultItem* pending = model().findItem(pendingPreviewKey);
    if (pending != nullptr && pending->getPreviewState() == ImageState::Generating) pending->cancelPreview();
    pendingPreviewKey.clear();
}

void ScanController::showItem(ScanResultItem* item) {
    if (item == shownItem) return;
    shownItem = item;
    ui.showMetaInfo(item);
}

// A recovered item with an Idle preview has it requested. One still recovering is remembered by
// key, and handleItemChanged asks for its preview once it is Recovered; until then the bitmap it
// has now is shown.
void ScanController::handleSelectionChanged(WXUtils::ThumbnailStrip*, int32_t position) {
    dropPendingPreview();
    ScanResultItem* item = itemAt(position);
    selectedItem = item;
    if (item == nullptr) {
        if (shownItem != nullptr) showItem(nullptr);
        return;
    }
    showItem(item);
    if (item->getRecoveryState() == RecoveryState::Recovered && item->getPreviewState() == ImageState::Idle) {
        // The page keeps its current preview until the image arrives.
        pendingPreviewKey = item->getKey();
        // The key is in place before the request, because handlePreviewChanged drops answers for
        // other keys and would lose one that came during this call.
        item->requestPreview();
        return;
    }
    if (item->getRecoveryState() == RecoveryState::Recovering) pendingPreviewKey = item->getKey();
    ui.setPreview(item->getPreviewBitmap());
}

void ScanController::handleCheckChanged(WXUtils::ThumbnailStrip*, int32_t position) {
    ScanResultItem* item = itemAt(position);
    if (item != nullptr) item->setSelected(strip().getItem(position)->isChecked());
}

void ScanController::handleHoverChanged(WXUtils::ThumbnailStrip*, int32_t position) {
    ScanResultItem* item = itemAt(position);
    showItem(item != nullptr ? item : selectedItem);
}

bool ScanController::validateLabelEdit(WXUtils::ThumbnailStrip*, int32_t position, const wxString& label) {
    ScanResultItem* item = itemAt(position);
    return item != nullptr && item->canRename(label.utf8_string());
}

void ScanController::handleLabelEdited(WXUtils::ThumbnailStrip*, int32_t position) {
    ScanResultItem* item = itemAt(position);
    if (item != nullptr) item->rename(strip().getItem(position)->getLabel().utf8_string());
}

// Links both ways: the view entry leads from item to strip, the key from strip to item. New finds
// go to the end, so the positions of earlier entries stay as they are.
void ScanController::handleItemAdded(ScanResultItem* item) {
    WXUtils::WXThumbnailsItem* entry =
        strip().insertItem(strip().getItemCount(), wxString::FromUTF8(item->getOutputName()));
    item->setViewEntry(entry);
    entry->key = item->getKey();
    entry->setBitmap(item->getThumbnailBitmap());
}

void ScanController::handleItemChanged(ScanResultItem* item) {
    if (WXUtils::WXThumbnailsItem* entry = entryOf(item)) {
        const int32_t position = entry->getIndex();
        if (isInWindow(position) && item->getThumbnailState() == ImageState::Idle &&
            item->getRecoveryState() == RecoveryState::Recovered) {
            item->requestThumbnail();
            // The window must cover every request it made, or the next scroll
            // would leave this one pending outside it.
            if (windowStart >= windowEnd) {
                // An empty window is replaced, as stretching 0..0 to position 40 would take in 0
                // to 39 as well. Otherwise it grows: 10..20 with position 25 becomes 10..26.
                windowStart = position;
                windowEnd = position + 1;
            } else {
                windowStart = std::min(windowStart, position);
                windowEnd = std::max(windowEnd, position + 1);
            }
        }
        entry->setBitmap(item->getThumbnailBitmap());
        // A damaged find's name took its partial form at completion.
        const wxString name = wxString::FromUTF8(item->getOutputName());
        if (entry->getLabel() != name) entry->setLabel(name);
    }
    if (item == shownItem && item->isDamaged()) ui.showMetaInfo(item);
    if (item->getKey() == pendingPreviewKey && item->getRecoveryState() == RecoveryState::Recovered) {
        // Selected while still recovering, the item can have its preview requested from now on.
        // The pending key stays set, so handlePreviewChanged takes the image when it comes.
        if (item->getPreviewState() == ImageState::Idle) item->requestPreview();
        ui.setPreview(item->getPreviewBitmap());
    }
    // Kept as the last step, since the item may be freed by it and must not be touched afterwards.
    if (item->getRecoveryState() == RecoveryState::Canceled) {
        // Removing notifies handleItemRemoved, which takes the entry away.
        item->deleteWorkFile();
    }
}

void ScanController::handleThumbnailChanged(ScanResultItem* item) {
    if (WXUtils::WXThumbnailsItem* entry = entryOf(item)) entry->setBitmap(item->getThumbnailBitmap());
}

void ScanController::handlePreviewChanged(ScanResultItem* item) {
    if (item->getKey() != pendingPreviewKey) return;
    ui.setPreview(item->getPreviewBitmap());
    // A find still being written that turns out unshowable (its states change
    // before it completes) must still get its final preview at completion.
    if (item->getRecoveryState() != RecoveryState::Recovering) pendingPreviewKey.clear();
}

void ScanController::handleItemRemoved(ScanResultItem* item) {
    if (item->getKey() == pendingPreviewKey) pendingPreviewKey.clear();
    if (WXUtils::WXThumbnailsItem* entry = entryOf(item)) {
        item->setViewEntry(nullptr);
        // Removing the selected entry reports the selection -1.
        strip().removeItem(entry->getIndex());
    }
    // The item is about to be freed: keep no pointer to it.
    if (selectedItem == item) selectedItem = nullptr;
    // selectedItem is settled first: if the removed item was merely hovered, the details of the
    // selected one return, and if it was the selected one, showItem gets null instead of the
    // removed item.
    if (shownItem == item) showItem(selectedItem);
}

}  // namespace KXApp
