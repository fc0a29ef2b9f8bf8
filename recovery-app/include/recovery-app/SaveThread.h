#pragma once
// The worker of a save run. The UI thread pushes (source, destination) pairs;
// the thread takes them first in, first out and saves each: a move when both
// paths lie on one volume, otherwise a copy. It reports every pair through its
// event ring: started, then completed or failed with a ResultCode.
//
// Nothing here ever replaces an existing destination, leaves a partial one
// behind after a failure, or deletes the source before its copy is complete.
// A copy gets the destination's name only once it is whole and on the medium,
// so not even a crash or a power cut leaves part of one under that name.
// A destination's folder must be a folder of the caller's own: a link planted
// at its name is not followed, and the file is made through the folder's
// descriptor.
//
// The object starts its thread itself; its destructor stops and reaps it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Thread.h"
#include "recovery-app/EventRingQueue.h"
#include "recovery-app/SaveFailure.h"
#include "recovery-app/SaveThreadEvents.h"

namespace Files {
class File;
}

namespace KXApp {

class SaveThread : public Threads::Thread {
public:
    // `pretendSaveErrors` is the owner's test switch (fixed at start-up, so a
    // copy is as good as a reference and cannot dangle). Starts the thread.
    explicit SaveThread(bool pretendSaveErrors);
    // Requests the stop and, while the thread finishes the file it is saving,
    // drops its events unseen (so a thread waiting on a full ring goes on);
    // then reaps it. Events left in the ring and pairs not yet taken are
    // dropped: their sources stay where they are. Blocks the calling thread
    // until the running file is done.
    ~SaveThread() override;

    // UI thread: appends one pair. Paths are UTF-8; the source is the item's
    // key and comes back unchanged in the events.
    void push(const std::string& source, const std::string& destination);
    // A failure that lies with the destination's folder, not with the file
    // (no room, no access, the folder gone): after one the thread takes no
    // further pair until resume, so one answer of the user serves them all.
    static bool isFolderFailure(ResultCode result);
    // UI thread: the thread takes pairs again after a folder failure.
    void resume();
    // UI thread: every pair not taken yet is saved into `folder` instead,
    // under the file name of its destination. The pair in hand is not.
    void redirect(const std::string& folder);
    // UI thread: the oldest event, or null when none came within the time-out
    // (ms; 0 polls). The caller owns the event.
    std::unique_ptr<SaveThreadEvent> popEvent(int32_t timeoutMs);

    // The rest runs on the save thread (public for tests).

    // Saves one pair and pushes its events.
    void saveFile(const std::string& source, const std::string& destination);
    // Copies `source` into a new file `destination` and deletes the source once
    // the copy is complete. The fake switches make the copy fail as asked.
    // resDirectoryNotFound (the destination's folder is missing),
    // resAccessDenied (the folder is a link or not ours), resAlreadyExists
    // (destination exists, left untouched), resNotFound (source missing or a
    // folder), the mapped error of a source that cannot
    // be opened, resAccessDenied (destination cannot be created),
    // resOutOfSpace (no room for the destination), resIOError or the mapped
    // read error (the source could not be read whole), resNotImplemented
    // (fake other error). On every failure the source is kept and no
    // destination is left behind. `why`, where given, is set to what the
    // copy met where that is more than the result says (resIncompleteIO:
    // read back, it differs; resIOError: it could not be read back, or
    // putting it on the drive or closing it failed).
    ResultCode copyFile(const std::string& source, const std::string& destination, bool fakeAccessDenied,
                        bool fakeOutOfSpace, bool fakeOther, SaveFailure* why = nullptr);
    // Tests: called on the save thread once a copy's data is all written,
    // before the file gets its name. Set before the first push.
    void setBeforeNaming(std::function<void(const std::string& destination)> hook) {
        m_beforeNaming = std::move(hook);
    }
    // Renames `source` to `destination` when both lie on one file system and
    // the destination does not exist. False (nothing changed) otherwise.
    bool moveFile(const std::string& source, const std::string& destination);

protected:
    int32_t run() override;

private:
    // The largest piece handed to one copyStream call.
    static constexpr uint64_t pieceSize = uint64_t(1) << 30;

    bool takePair(std::pair<std::string, std::string>& pair);
    ResultCode copyContent(Files::File& input, Files::File& output, uint64_t size, bool fakeOther);

    const bool m_pretendSaveErrors;
    EventRingQueue<SaveThreadEvent> m_events;
    CriticalSection m_pairLock;
    std::deque<std::pair<std::string, std::string>> m_pairs;
    bool m_held = false;  // under the pair lock
    std::function<void(const std::string&)> m_beforeNaming;
};

}  // namespace KXApp
