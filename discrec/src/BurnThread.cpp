/*
 * Burns a list of files to a blank disc on a thread of its own: run() finds the recorder, gathers
 * the files into an image, writes it and keeps the outcome in m_result. The recorder is given this
 * object as its event handler, so progress is queued here under one lock until popEvent() takes
 * it, and a stop request is read back under another.
 */
#include "discrec/BurnThread.h"

#include <memory>
#include <mutex>

#include "discrec/FileSystem.h"
#include "discrec/Recorder.h"
#include "discrec/ResultImage.h"
#include "framework/LogEntry.h"

namespace {

std::string nameOnDisc(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

BurnThread::BurnThread(std::deque<PendingFile>* files, std::string recorderId)
    : m_files(files), m_recorderId(std::move(recorderId)) {
    setName("BurnThread");
}

BurnThread::~BurnThread() {
    // The thread uses this object's members and the file list, which is not owned here, so it has
    // to end before they go.
    requestStop();
    wait();
}

void BurnThread::requestStop() {
    std::lock_guard guard(m_stopLock);
    m_stopRequested = true;
}

bool BurnThread::isStopRequested() {
    std::lock_guard guard(m_stopLock);
    return m_stopRequested;
}

bool BurnThread::popEvent(DiscRec::RecordingEvent& event) {
    std::lock_guard guard(m_eventLock);
    if (m_events.empty()) return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

void BurnThread::onRecordingProgress(const DiscRec::RecordingEvent& event) {
    std::lock_guard guard(m_eventLock);
    m_recordingBegan = true;
    m_events.push_back(event);
}

int32_t BurnThread::run() {
    m_result = burn();
    KX_LOG(Log::llDebug) << "BurnThread: ended with " << m_result;
    return 0;
}

ResultCode BurnThread::burn() {
    DiscRec::Manager manager;
    manager.rescanDevices();
    DiscRec::Device* recorder = manager.findDevice(m_recorderId);
    if (!recorder) return resNotFound;
    if (recorder->getMediaLoadState() != DiscRec::LoadedBlank) {
        recorder->ejectMedia();
        return resNotEmpty;
    }

    ResultCode result = resOK;
    {
        DiscRec::FileSystem image;
        result = image.chooseImageDefaults(*recorder);
        uint32_t added = 0;
        for (PendingFile& file : *m_files) {
            if (result != resOK) break;
            file.burnt = false;
            const ResultCode code = image.addFile(file.path, nameOnDisc(file.path));
            if (code == resOK) {
                // Means only that the file is in the image; whether the disc was written shows in
                // the result.
                file.burnt = true;
                ++added;
            } else if (code != resOutOfSpace) {
                // A file that does not fit is passed over, as a smaller one later may; any other
                // failure ends the burn.
                result = code;
                break;
            }
            if (isStopRequested()) {
                result = resCancelled;
                break;
            }
        }
        // Nothing fitted, or the list was empty: there is no image to write.
        if (result == resOK && added == 0) result = resOutOfSpace;
        if (result == resOK) {
            std::unique_ptr<DiscRec::ResultImage> resultImage;
            result = image.createResultImage(resultImage);
            // Without an image the medium stays in the recorder.
            if (result != resOK) return result;
            result = recorder->write(*resultImage, this);
        }
    }
    recorder->ejectMedia();
    return result;
}
