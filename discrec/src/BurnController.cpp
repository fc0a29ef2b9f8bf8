/*
 * Spreads a list of files over as many discs or image files as they need, as a state machine that
 * the UI thread advances through tick(). A tick either polls the recorder for a blank medium or
 * drains the burn thread's events and, once it has ended, its result. Files chosen for the current
 * disc move from m_pendingFiles to m_discFiles and come back if the disc fails or they were left
 * out. After a good disc the cycle restarts until nothing is pending; an image file, which cannot
 * be changed like a disc, is replaced by asking the owner for a new path.
 */
#include "discrec/BurnController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "discrec/BurnThread.h"
#include "discrec/Backend.h"
#include "discrec/BurnUI.h"
#include "discrec/FileSystem.h"
#include "discrec/Recorder.h"
#include "framework/LogEntry.h"

// The table is indexed by the enum value, so a new state needs its name at the same position and
// bsFailed must stay the last one.
const char* getBurnStateName(int32_t state) {
    static const char* const names[] = {"Idle",          "WaitingForMedia",   "CheckingMedia",
                                        "BuildingImage", "InitializingWrite", "Writing",
                                        "FinalizingWrite", "CompletedOK",     "Failed"};
    return state >= 0 && state <= bsFailed ? names[state] : "<Unknown>";
}

// The pending size and count also cover files moved to m_discFiles: they drop only when a disc is
// finished, so putting files back after a failure needs no correction.
BurnController::BurnController(BurnUI& ui, std::deque<PendingFile> files)
    : m_ui(ui), m_pendingFiles(std::move(files)), m_manager(std::make_unique<DiscRec::Manager>()) {
    for (PendingFile& file : m_pendingFiles) {
        file.burnt = false;
        m_totalSize += file.size;
    }
    m_pendingSize = m_totalSize;
    m_totalCount = m_pendingCount = static_cast<uint32_t>(m_pendingFiles.size());
}

// Defined here, where BurnThread is a complete type, as unique_ptr needs to delete it. Destroying
// a running thread object stops it and waits.
BurnController::~BurnController() = default;

// The state is stored before the owner is told, so the callback reads the new one. Setting the
// current state again is silent, which lets repeated progress events call this freely.
void BurnController::setState(BurnState state) {
    if (state == m_state) return;
    KX_LOG(Log::llDebug) << "Change state " << m_state << "->" << state;
    m_state = state;
    m_ui.onStateChanged(state);
}

// Refusals before the first state change leave the controller idle, so the call can be repeated
// with another recorder. Otherwise the first tick runs at once and its error code, if any, is
// returned.
ResultCode BurnController::startBurn(const std::string& recorderId) {
    if (m_state != bsIdle) return resActive;
    if (m_pendingFiles.empty()) return resInvalidRequestType;
    // A file that is missing now would fail a disc half-way; refuse at once.
    for (const PendingFile& file : m_pendingFiles) {
        // stat() follows links, so a link to a regular file passes while a folder or a dangling
        // link is refused.
        struct stat info {};
        if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            KX_LOG(Log::llError) << "File to burn is missing: " << file.path;
            return resNotFound;
        }
    }
    // An image file on the medium being searched is refused before the
    // recorder is asked anything, as a further disc's file is, and another
    // file is asked for.
    if (isImageFileAddress(recorderId)) {
        const std::string path = recorderId.substr(kImageFilePrefix.size());
        if (m_ui.isOnSearchedMedium(path)) {
            KX_LOG(Log::llWarning) << "Not writing disc 1 to " << path << ": it lies on the medium being searched";
            // Cleared before the question, because askImageFile() sets the code when the owner
            // gives no path; the tick after it then does nothing, as the state is bsFailed.
            m_errorCode = resOK;
            askImageFile(1, path, BurnUI::ImageFileRefusal::onSearchedMedium);
            tick();
            return m_errorCode;
        }
        // A file holding bytes is never written over, and the recorder would
        // wait for a blank disc that cannot come.
        if (holdsBytes(path)) {
            KX_LOG(Log::llWarning) << "Not writing disc 1 to " << path << ": a file with bytes is there";
            m_errorCode = resOK;
            askImageFile(1, path, BurnUI::ImageFileRefusal::taken);
            tick();
            return m_errorCode;
        }
    }
    m_manager->rescanDevices();
    m_recorder = m_manager->findDevice(recorderId);
    if (!m_recorder) return resNotFound;
    m_recorderId = recorderId;
    m_errorCode = resOK;
    setState(bsWaitingForMedia);
    tick();
    return m_errorCode;
}

// With a thread running this only asks: the state changes in a later tick, when the thread has
// ended and its result is read. Without one the burn fails at once.
void BurnController::cancel() {
    if (m_thread) {
        m_thread->requestStop();
        return;
    }
    m_errorCode = resCancelled;
    setState(bsFailed);
}

void BurnController::stop() {
    // Inside a tick the nested tick() below would do nothing and the loop could not end.
    if (m_ticking) return;
    // One pass may not be enough: a thread that finished its disc before noticing the request
    // returns resOK, and files left over lead back to waiting. The next pass then cancels without
    // a thread.
    while (m_state != bsIdle && m_state != bsCompletedOK && m_state != bsFailed) {
        cancel();
        if (!m_thread) continue;
        // The thread stops the write at the request: a short wait.
        m_thread->wait();
        tick();
    }
}

void BurnController::tick() {
    if (m_ticking) return;
    if (m_state == bsIdle || m_state == bsCompletedOK || m_state == bsFailed) return;
    // Callbacks made from here may run a modal loop that ticks again. beginBurn() announces
    // bsBuildingImage before m_thread is set, so without this guard a nested tick would use a null
    // thread.
    m_ticking = true;
    switch (m_state) {
    case bsWaitingForMedia: waitForMedia(); break;
    case bsCheckingMedia: checkMedia(); break;
    default: processThreadEvents(); break;
    }
    m_ticking = false;
}

void BurnController::waitForMedia() {
    const DiscRec::MediaLoadState media = m_recorder->getMediaLoadState();
    // Every other state, even a damaged medium, goes on to checkMedia(), which decides what to do
    // with it. An empty drive means the next medium is a new one, so it may be reported as too
    // small again.
    if (media == DiscRec::NoMedia || media == DiscRec::Unknown) {
        m_tooSmallReported = false;
        return;
    }
    KX_LOG(Log::llDebug) << "WFM: Current state " << media;
    setState(bsCheckingMedia);
}

void BurnController::checkMedia() {
    const DiscRec::MediaLoadState media = m_recorder->getMediaLoadState();
    switch (media) {
    case DiscRec::NoMedia:
    case DiscRec::Unknown:
        m_tooSmallReported = false;
        setState(bsWaitingForMedia);
        break;
    // Still spinning up: the state is kept and the next tick asks again.
    case DiscRec::BecomingReady: break;
    case DiscRec::LoadedBlank: beginBurn(); break;
    default:
        // An image file that is not blank (written meanwhile) never becomes
        // so: another file is asked for this disc.
        if (isImageFileAddress(m_recorderId)) {
            KX_LOG(Log::llWarning) << "The image file of " << m_recorderId << " is not blank: " << media;
            // The disc number is one more than the discs finished: after two image files this asks
            // for disc 3.
            askImageFile(m_consumedCD + m_consumedDVD + m_consumedImageFiles + 1,
                         m_recorderId.substr(kImageFilePrefix.size()), BurnUI::ImageFileRefusal::taken);
            break;
        }
        KX_LOG(Log::llDebug) << "CM: Current state " << media;
        m_tooSmallReported = false;
        // The result is not needed: a medium that stays in the drive is found by the next ticks
        // and ejected again.
        m_recorder->ejectMedia();
        setState(bsWaitingForMedia);
        break;
    }
}

// Picks files in list order, taking whichever still fits. With 1000 free blocks the room is 960: a
// file of 1,000,000 bytes needs 490 and leaves 470, a second one is skipped, and one of 900,000
// bytes needs 441 and is taken.
void BurnController::beginBurn() {
    m_mediaType = m_recorder->getMediaType();
    // The image's own blocks are counted as the image builder counts them, so
    // every file picked here is also taken by the burn thread.
    int64_t room = m_recorder->getFreeSectorCount() - DiscRec::FileSystem::kBaseBlocks;
    uint64_t smallest = 0;
    // A separate flag, because 0 is a valid file size and cannot mark "none yet".
    bool smallestSet = false;
    for (size_t i = 0; i < m_pendingFiles.size();) {
        const PendingFile& file = m_pendingFiles[i];
        if (!smallestSet || file.size < smallest) {
            smallest = file.size;
            smallestSet = true;
        }
        // Rounded up to whole blocks, plus the block for the file's record: 0 bytes need 1, 1 byte
        // needs 2, 2049 bytes need 3. The sum is signed since the room is negative on a medium
        // with fewer free blocks than the image itself takes.
        const int64_t needed =
            static_cast<int64_t>((file.size + 2047) / 2048) + DiscRec::FileSystem::kFileBlocks;
        if (needed <= room) {
            room -= needed;
            // Copied before the erase, which invalidates the reference. The index stays, as the
            // next file has moved into this place.
            m_discFiles.push_back(file);
            m_pendingFiles.erase(m_pendingFiles.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (!m_discFiles.empty()) {
        setState(bsBuildingImage);
        // The thread works on m_discFiles itself, so the list must not change until the thread has
        // ended.
        m_thread = std::make_unique<BurnThread>(&m_discFiles, m_recorderId);
        if (!m_thread->start()) {
            // Without this reset cancel() would ask a thread that never ran to stop. The files
            // return to the front in their old order.
            m_thread.reset();
            m_pendingFiles.insert(m_pendingFiles.begin(), m_discFiles.begin(), m_discFiles.end());
            m_discFiles.clear();
            m_errorCode = resInternalError;
            setState(bsFailed);
        }
        return;
    }
    if (m_pendingFiles.empty()) {
        m_errorCode = resOK;
        setState(bsCompletedOK);
        return;
    }
    // An image file never gets more room: another file is asked for.
    if (isImageFileAddress(m_recorderId)) {
        KX_LOG(Log::llWarning) << "No file left fits into " << m_recorderId;
        moveToNextImageFile();
        return;
    }
    // The state stays bsCheckingMedia: once the tray is open the next tick sees no medium, goes
    // back to waiting and clears the report flag.
    m_recorder->ejectMedia();
    // A tray that does not open shows the same medium at every tick: report once.
    if (m_tooSmallReported) return;
    m_tooSmallReported = true;
    m_ui.onMediaTooSmall(smallest);
    KX_LOG(Log::llWarning) << "Medium too small: " << m_pendingFiles.size() << " PendingFiles";
    for (const PendingFile& file : m_pendingFiles)
        KX_LOG(Log::llWarning) << "  PendingFile: " << file.path << " (" << file.size << ")";
}

void BurnController::processThreadEvents() {
    DiscRec::RecordingEvent event;
    while (m_thread->popEvent(event)) {
        switch (event.action) {
        case DiscRec::waValidating:
        case DiscRec::waFormatting:
        case DiscRec::waInitializing:
        case DiscRec::waCalibrating: setState(bsInitializingWrite); break;
        case DiscRec::waWriting: {
            setState(bsWriting);
            float percent = event.fraction * 100.0f;
            // Written as a negation so that NaN also becomes 0; converting NaN to an integer is
            // undefined. A fraction of 0.257 is reported as 25.
            if (!(percent >= 0.0f)) percent = 0.0f;
            if (percent > 100.0f) percent = 100.0f;
            m_ui.onWriteProgress(static_cast<int32_t>(percent));
            break;
        }
        case DiscRec::waFinalizing:
        case DiscRec::waCompleted: setState(bsFinalizingWrite); break;
        default: break;
        }
    }
    if (m_thread->isRunning()) return;
    // Moved to a local so that m_thread is null before any callback below: a cancel() from there
    // does not address an ended thread. The object lives until the return, as its result is still
    // read.
    const std::unique_ptr<BurnThread> thread = std::move(m_thread);
    const ResultCode result = thread->getResult();
    if (result == resOutOfSpace) {
        // The medium had less room than it showed when the files were picked:
        // the thread ejected it, and the files wait for the next one.
        m_mediaType = DiscRec::mtUnsupported;
        m_pendingFiles.insert(m_pendingFiles.begin(), m_discFiles.begin(), m_discFiles.end());
        m_discFiles.clear();
        // front() exists, because a thread is started only with at least one file and those files
        // were just put back.
        uint64_t smallest = m_pendingFiles.front().size;
        for (const PendingFile& file : m_pendingFiles) smallest = std::min(smallest, file.size);
        KX_LOG(Log::llWarning) << "Medium too small: no file was added";
        m_tooSmallReported = true;
        m_ui.onMediaTooSmall(smallest);
        setState(bsWaitingForMedia);
        return;
    }
    if (result != resOK) {
        m_errorCode = result;
        m_discIncomplete = thread->isDiscIncomplete();
        if (m_discIncomplete) KX_LOG(Log::llWarning) << "The disc in " << m_recorderId << " is incomplete: " << result;
        m_mediaType = DiscRec::mtUnsupported;
        // The whole disc counts as lost: even files flagged burnt go back, since the flag only
        // says that they went into the image.
        m_pendingFiles.insert(m_pendingFiles.begin(), m_discFiles.begin(), m_discFiles.end());
        m_discFiles.clear();
        setState(bsFailed);
        return;
    }
    size_t putBack = 0;
    for (const PendingFile& file : m_discFiles) {
        if (file.burnt) {
            m_completedSize += file.size;
            m_pendingSize -= file.size;
            ++m_completedCount;
            --m_pendingCount;
        } else {
            PendingFile again = file;
            again.burnt = false;
            // putBack keeps the order: if b and c were left out and x is pending, the list becomes
            // b, c, x.
            m_pendingFiles.insert(m_pendingFiles.begin() + static_cast<std::ptrdiff_t>(putBack++), again);
        }
    }
    // Uses the type read before the write, as the thread ejects the medium afterwards. Whatever is
    // not a CD, an unsupported type included, counts as a DVD.
    if (isImageFileAddress(m_recorderId))
        ++m_consumedImageFiles;
    else if (m_mediaType == DiscRec::mtCDR || m_mediaType == DiscRec::mtCDRW)
        ++m_consumedCD;
    else
        ++m_consumedDVD;
    m_discFiles.clear();
    m_mediaType = DiscRec::mtUnsupported;
    m_tooSmallReported = false;
    if (m_pendingFiles.empty()) {
        setState(bsCompletedOK);
        return;
    }
    // An image file stays "blank": the next disc would be written over this one.
    if (isImageFileAddress(m_recorderId)) {
        moveToNextImageFile();
        return;
    }
    setState(bsWaitingForMedia);
}

bool BurnController::isImageFileAddress(const std::string& address) {
    // An address shorter than the prefix compares unequal, without an exception.
    return address.compare(0, kImageFilePrefix.size(), kImageFilePrefix) == 0;
}

// Serves both a file just written and one too small for anything left. Only the first has raised a
// counter, so the second asks for the same disc number again.
void BurnController::moveToNextImageFile() {
    m_usedImageFiles.push_back(m_recorderId.substr(kImageFilePrefix.size()));
    askImageFile(m_consumedCD + m_consumedDVD + m_consumedImageFiles + 1, std::string(),
                 BurnUI::ImageFileRefusal::none);
}

// Asks until a path is acceptable, handing the refused one back with the reason. The limit keeps
// an owner that repeats a bad answer from looping forever; running out counts as a cancel.
void BurnController::askImageFile(uint32_t disc, std::string refused, BurnUI::ImageFileRefusal why) {
    constexpr int kAnswers = 100;
    for (int answer = 0; answer < kAnswers; ++answer) {
        const std::string path = m_ui.askNextImageFile(disc, refused, why);
        if (path.empty()) {
            KX_LOG(Log::llWarning) << "No image file for disc " << disc << ": the burn stops";
            m_errorCode = resCancelled;
            setState(bsFailed);
            return;
        }
        refused = path;
        // Before anything is made there: the image file would be written
        // onto the medium being searched.
        if (m_ui.isOnSearchedMedium(path)) {
            KX_LOG(Log::llWarning) << "Not writing disc " << disc << " to " << path << ": it lies on the medium being searched";
            why = BurnUI::ImageFileRefusal::onSearchedMedium;
            continue;
        }
        if (!isNewImageFile(path)) {
            KX_LOG(Log::llWarning) << "Not writing disc " << disc << " to " << path << ": a file or disc is there";
            why = BurnUI::ImageFileRefusal::taken;
            continue;
        }
        const std::string address = kImageFilePrefix + path;
        DiscRec::getBackend().addPseudoDrive(address);
        // The new drive appears only after a rescan, which also destroys the old Device objects,
        // so m_recorder must be replaced before anything uses it.
        m_manager->rescanDevices();
        m_recorder = m_manager->findDevice(address);
        if (m_recorder == nullptr) {
            KX_LOG(Log::llError) << "No recorder for " << address;
            m_errorCode = resNotFound;
            setState(bsFailed);
            return;
        }
        m_recorderId = address;
        setState(bsWaitingForMedia);
        return;
    }
    m_errorCode = resCancelled;
    setState(bsFailed);
}

// Looser than isNewImageFile(): an existing empty file may serve as disc 1. Folders and devices
// count as holding bytes, and a path that cannot be queried does not.
bool BurnController::holdsBytes(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > 0);
}

bool BurnController::isNewImageFile(const std::string& path) const {
    // Nothing there at all: a file is never written over, this burn's discs
    // included (whatever name leads to them).
    struct stat info {};
    // lstat() also sees a dangling link, which is refused. Only ENOENT proves that nothing is
    // there: with an error such as a denied folder the path is refused too.
    if (path.empty() || ::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    // Catches a path already used in this burn whose file has since been moved or deleted.
    return std::find(m_usedImageFiles.begin(), m_usedImageFiles.end(), path) == m_usedImageFiles.end();
}
