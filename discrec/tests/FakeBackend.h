#pragma once
// A back end with drives whose medium the test sets: for the states a
// pseudo-drive cannot show (not blank, unsuitable, a failing eject) and for
// counting calls. A drive can also pass its work on to a real address (a
// libburn pseudo-drive), which makes a changer: eject empties it, insert()
// loads the next medium.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discrec/Backend.h"
#include "discrec/LibburnBackend.h"
#include "discrec/RecordingEvent.h"
#include "discrec/ResultImage.h"

namespace DiscTest {

struct FakeDrive {
    DiscRec::DriveDescription description{"FAKE", "RECORDER", "1.0", {0x09, 0x11, 0x1B}, ""};
    DiscRec::MediaLoadState state = DiscRec::NoMedia;
    DiscRec::MediaType type = DiscRec::mtDVDPlusR;
    int64_t freeBlocks = 0;
    int64_t freeBlocksLater = -1;  // when 0 or more: the answer from the second query on
    std::string medium = "";  // a real address that does the work while loaded, or empty
    ResultCode ejectResult = resOK;
    ResultCode writeResult = resOK;
    // The write begins (progress) before it ends with writeResult: a drive
    // that fails midway.
    bool failsMidway = false;
    // The write goes on until the handler asks it to stop (resCancelled), as
    // a long recording; after a minute it ends well by itself.
    bool writesUntilStopped = false;
    int ejects = 0;
    int writes = 0;
};

class FakeBackend : public DiscRec::Backend {
public:
    void addDrive(const std::string& address, FakeDrive drive = {}) {
        std::lock_guard lock(m_mutex);
        m_order.push_back(address);
        m_drives[address] = std::move(drive);
    }
    // Runs `change` on the drive under the lock.
    template <class Change>
    void change(const std::string& address, Change change) {
        std::lock_guard lock(m_mutex);
        change(m_drives[address]);
    }
    FakeDrive drive(const std::string& address) {
        std::lock_guard lock(m_mutex);
        return m_drives[address];
    }
    // Loads a real medium: the drive answers as that address does.
    void insert(const std::string& address, const std::string& medium) {
        change(address, [&](FakeDrive& d) { d.medium = medium; });
    }

    bool isAvailable() override { return true; }
    std::vector<std::string> listDrives() override {
        std::lock_guard lock(m_mutex);
        return m_order;
    }
    bool describeDrive(const std::string& address, DiscRec::DriveDescription& out) override {
        std::lock_guard lock(m_mutex);
        if (!m_drives.count(address)) return false;
        out = m_drives[address].description;
        return true;
    }
    DiscRec::MediaLoadState getMediaLoadState(const std::string& address) override {
        const std::string medium = mediumOf(address);
        if (!medium.empty()) return real().getMediaLoadState(medium);
        std::lock_guard lock(m_mutex);
        return m_drives.count(address) ? m_drives[address].state : DiscRec::Unknown;
    }
    DiscRec::MediaType getMediaType(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        return m_drives[address].type;
    }
    int64_t getFreeSectorCount(const std::string& address) override {
        const std::string medium = mediumOf(address);
        if (!medium.empty()) return real().getFreeSectorCount(medium);
        std::lock_guard lock(m_mutex);
        FakeDrive& d = m_drives[address];
        const int64_t answer = d.freeBlocks;
        if (d.freeBlocksLater >= 0) d.freeBlocks = d.freeBlocksLater;
        return answer;
    }
    ResultCode ejectMedia(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        FakeDrive& d = m_drives[address];
        ++d.ejects;
        if (d.ejectResult == resOK) {
            d.medium.clear();
            d.state = DiscRec::NoMedia;
        }
        return d.ejectResult;
    }
    ResultCode closeTray(const std::string&) override { return resOK; }
    ResultCode write(const std::string& address, const DiscRec::ResultImage& image,
                     DiscRec::RecordingEventHandler* handler) override {
        const std::string medium = mediumOf(address);
        FakeDrive d;
        {
            std::lock_guard lock(m_mutex);
            ++m_drives[address].writes;
            d = m_drives[address];
        }
        if (d.writeResult != resOK && !d.failsMidway) return d.writeResult;
        if (!medium.empty()) return real().write(medium, image, handler);
        struct : DiscRec::RecordingEventHandler {
            void onRecordingProgress(const DiscRec::RecordingEvent&) override {}
        } none;
        if (!handler) handler = &none;
        handler->onRecordingProgress({DiscRec::waInitializing, 0.0f});
        handler->onRecordingProgress({DiscRec::waWriting, 0.5f});
        if (d.writeResult != resOK) return d.writeResult;
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (d.writesUntilStopped && std::chrono::steady_clock::now() < end) {
            if (handler->isStopRequested()) return resCancelled;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        handler->onRecordingProgress({DiscRec::waWriting, 1.0f});
        handler->onRecordingProgress({DiscRec::waCompleted, 1.0f});
        return resOK;
    }

private:
    static DiscRec::Backend& real() { return DiscRec::LibburnBackend::instance(); }
    std::string mediumOf(const std::string& address) {
        std::lock_guard lock(m_mutex);
        return m_drives.count(address) ? m_drives[address].medium : std::string();
    }

    std::mutex m_mutex;
    std::vector<std::string> m_order;
    std::map<std::string, FakeDrive> m_drives;
};

// Installs a back end as the process's one while the object lives.
class BackendInstall {
public:
    explicit BackendInstall(DiscRec::Backend& backend) : m_previous(DiscRec::replaceBackend(&backend)) {}
    ~BackendInstall() { DiscRec::replaceBackend(m_previous); }
    BackendInstall(const BackendInstall&) = delete;
    BackendInstall& operator=(const BackendInstall&) = delete;

private:
    DiscRec::Backend* m_previous;
};

}  // namespace DiscTest
