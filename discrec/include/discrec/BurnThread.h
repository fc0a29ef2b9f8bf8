#pragma once
// Writes one disc on a worker thread: finds the recorder again by its id,
// checks for a blank medium, builds an image of the files that fit (each in the
// root folder under the part of its path after the last "/" or "\"), records
// it and ejects the medium.
//
// The owner (the burn controller, UI thread) hands over the file list, starts
// the thread, drains popEvent() while it runs and reads getResult() once
// isRunning() is false. It does not touch the list meanwhile; the thread sets
// each record's burnt flag. The destructor stops and waits for the run.
#include <deque>
#include <string>

#include "discrec/PendingFile.h"
#include "discrec/RecordingEvent.h"
#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Thread.h"

class BurnThread : public Threads::Thread, public DiscRec::RecordingEventHandler {
public:
    // `files` is not owned and must outlive the thread.
    BurnThread(std::deque<PendingFile>* files, std::string recorderId);
    ~BurnThread() override;

    // Asks the run to stop: after the file being added, or, during the write,
    // at once (the medium is left incomplete). Any thread.
    void requestStop();
    bool isStopRequested() override;

    // Takes the oldest queued progress event; false when there is none.
    bool popEvent(DiscRec::RecordingEvent& event);

    // Final once the thread has ended: resOK (written), resNotFound (no such
    // recorder), resNotEmpty (medium not blank), resOutOfSpace (no file fitted),
    // resCancelled (stopped), or the failure of adding a file, of making the
    // image or of the write.
    ResultCode getResult() const { return m_result; }
    // Once the thread has ended: the recording began and did not end well, so
    // the medium holds part of the image (stopped or failed midway).
    bool isDiscIncomplete() const { return m_result != resOK && m_recordingBegan; }

    void onRecordingProgress(const DiscRec::RecordingEvent& event) override;

protected:
    int32_t run() override;

private:
    ResultCode burn();

    CriticalSection m_stopLock;
    CriticalSection m_eventLock;
    std::deque<PendingFile>* m_files;
    std::string m_recorderId;
    bool m_stopRequested = false;
    std::deque<DiscRec::RecordingEvent> m_events;
    bool m_recordingBegan = false;  // under m_eventLock
    ResultCode m_result = resOK;
};
