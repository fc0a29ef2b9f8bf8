#pragma once
// The workflow of burning files to one or more discs. The owner (the burn
// window) gives the files at construction, calls startBurn() with the chosen
// recorder's id, tick() every 200 ms and cancel() on request. Each tick watches
// the recorder for a blank medium, picks the pending files that fit (first fit,
// in order, the image's own blocks counted), hands them to a BurnThread, turns
// its progress into states and percent, and books what was written. Files that
// did not fit wait for the next medium; with a recorder that writes an image
// file, the next disc goes to a new file the owner names (asked each time).
//
// UI thread only. "CompletedOK" and "Failed" are final. Destroyed during a
// burn, it stops the write (the medium is left incomplete) and waits for its
// thread, without a notification.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "discrec/BurnState.h"
#include "discrec/BurnUI.h"
#include "discrec/MediaState.h"
#include "discrec/PendingFile.h"
#include "framework/ResultCode.h"

class BurnThread;
namespace DiscRec {
class Device;
class Manager;
}  // namespace DiscRec

class BurnController {
public:
    // `ui` must outlive the controller. The sizes of `files` are their byte counts.
    BurnController(BurnUI& ui, std::deque<PendingFile> files);
    ~BurnController();
    BurnController(const BurnController&) = delete;
    BurnController& operator=(const BurnController&) = delete;

    // Starts waiting for a medium in the recorder with that id. resActive when
    // not idle; resInvalidRequestType without files; resNotFound when a file is
    // missing (logged by path) or no recorder has the id. Nothing changes then.
    // An image file recorder ("stdio:PATH") whose file lies on the medium
    // being searched (BurnUI::isOnSearchedMedium) is not asked anything: the
    // file is refused as a further disc's is, and the owner is asked for
    // another one for disc 1; without one the burn fails (resCancelled, the
    // code returned) with nothing written or made. So is an image file that
    // holds bytes already (BurnUI::ImageFileRefusal::taken): it is never
    // written over, and the recorder could take no other disc.
    ResultCode startBurn(const std::string& recorderId);
    // With a burn thread: asks it to stop, after the file being added or, while
    // the disc is written, at once; its end then gives bsFailed with
    // resCancelled. Without: ends at once in bsFailed with resCancelled.
    void cancel();
    // Cancels and returns once the burn has ended, in a final state (notified
    // as any change): for an owner that goes away during a burn. Not from
    // within the controller's own notifications.
    void stop();
    // One step of the workflow.
    void tick();

    BurnState getState() const { return m_state; }
    ResultCode getErrorCode() const { return m_errorCode; }
    // In bsFailed: the disc in the recorder was being written and is not
    // whole (the burn was stopped or the write failed midway); its files are
    // counted as pending.
    bool isDiscIncomplete() const { return m_discIncomplete; }
    uint64_t getTotalSize() const { return m_totalSize; }
    uint64_t getCompletedSize() const { return m_completedSize; }
    uint64_t getPendingSize() const { return m_pendingSize; }
    uint32_t getTotalCount() const { return m_totalCount; }
    uint32_t getCompletedCount() const { return m_completedCount; }
    uint32_t getPendingCount() const { return m_pendingCount; }
    // Discs written: CDs and DVDs in a recorder, and the image files of an
    // image file recorder (counted apart, never as discs).
    uint32_t getConsumedCD() const { return m_consumedCD; }
    uint32_t getConsumedDVD() const { return m_consumedDVD; }
    uint32_t getConsumedImageFiles() const { return m_consumedImageFiles; }
    // The burn writes image files: started on an image file recorder.
    bool writesImageFiles() const { return isImageFileAddress(m_recorderId); }
    // The recorder the burn writes with now ("stdio:PATH" for an image file,
    // after a file was refused or a further disc's file taken); empty before
    // Start.
    const std::string& getRecorderId() const { return m_recorderId; }
    // The controller's own recorder list (for the window's medium display).
    DiscRec::Manager& getManager() { return *m_manager; }
    const std::deque<PendingFile>& getPendingFiles() const { return m_pendingFiles; }

private:
    void setState(BurnState state);
    void waitForMedia();
    void checkMedia();
    void beginBurn();
    void processThreadEvents();
    // The recorder at `address` writes an image file ("stdio:PATH").
    static bool isImageFileAddress(const std::string& address);
    // After a disc written to an image file, or when no file fits into it:
    // asks for the next disc's file and takes it as the recorder, or ends the
    // burn (cancelled).
    void moveToNextImageFile();
    // Asks for disc `disc`'s image file until one is taken as the recorder
    // (waiting for the medium), or ends the burn (cancelled). `refused` was
    // refused for `why` already (empty, none: the first question).
    void askImageFile(uint32_t disc, std::string refused, BurnUI::ImageFileRefusal why);
    bool isNewImageFile(const std::string& path) const;
    // Something other than an empty regular file stands at `path`.
    static bool holdsBytes(const std::string& path);

    static inline const std::string kImageFilePrefix = "stdio:";

    BurnUI& m_ui;
    std::unique_ptr<BurnThread> m_thread;
    uint64_t m_totalSize = 0;
    uint64_t m_completedSize = 0;
    uint64_t m_pendingSize = 0;
    uint32_t m_totalCount = 0;
    uint32_t m_completedCount = 0;
    uint32_t m_pendingCount = 0;
    uint32_t m_consumedCD = 0;
    uint32_t m_consumedDVD = 0;
    uint32_t m_consumedImageFiles = 0;
    std::deque<PendingFile> m_pendingFiles;
    std::deque<PendingFile> m_discFiles;
    DiscRec::MediaType m_mediaType = DiscRec::mtUnsupported;
    BurnState m_state = bsIdle;
    ResultCode m_errorCode = resOK;
    std::unique_ptr<DiscRec::Manager> m_manager;
    DiscRec::Device* m_recorder = nullptr;
    std::string m_recorderId;
    bool m_ticking = false;
    bool m_discIncomplete = false;
    // The loaded medium was found too small and reported; cleared when it goes.
    bool m_tooSmallReported = false;
    // The image files this burn's discs were written to.
    std::vector<std::string> m_usedImageFiles;
};
