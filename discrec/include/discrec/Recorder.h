#pragma once
// Recorders and the recorder manager.
//
// A Manager is a view of the machine's recorders: rescanDevices() asks the back
// end for its drives and makes one Device per drive, whose description (texts,
// profiles, canWrite) is read once then; media queries go to the drive at
// every call. Managers are independent (the application keeps one, the burn
// controller and the burn thread make their own); they share the back end.
//
// Device pointers stay valid until the next rescan of their manager or its
// destruction: callers keep ids (the drive address), not pointers. A manager
// and its devices belong to one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discrec/MediaState.h"
#include "framework/ResultCode.h"

namespace DiscRec {

class Backend;
class RecordingEventHandler;
class ResultImage;

// Whether disc recording can be offered: false when the recording library
// cannot be started.
bool isRecordingSupported();

class Device {
public:
    // Reads the drive's description through `backend` (kept, not owned).
    Device(Backend& backend, std::string id);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The drive's address, its unique id.
    const std::string& getId() const { return m_id; }
    const std::string& getProductId() const { return m_productId; }
    const std::string& getVendorId() const { return m_vendorId; }
    const std::string& getProductRevision() const { return m_productRevision; }
    // Volume name of the disc in the drive at the rescan; empty without a
    // disc or when it holds no ISO 9660 file system.
    const std::string& getVolumeName() const { return m_volumeName; }
    // Where the drive's medium is mounted (read at the rescan).
    uint32_t getVolumePathCount() const { return static_cast<uint32_t>(m_volumePaths.size()); }
    // Empty text for an index outside the list.
    std::string getVolumePath(uint32_t index) const;
    const std::vector<int32_t>& getSupportedProfiles() const { return m_profiles; }
    // At least one supported profile is a recordable one.
    bool canWrite() const { return m_canWrite; }

    // Asked of the drive now. A state that stays the same is logged once.
    MediaLoadState getMediaLoadState();
    MediaType getMediaType();
    int64_t getFreeSectorCount();
    ResultCode ejectMedia();
    ResultCode closeTray();

    // Records `image` on the blank medium and closes the medium. Refused with
    // resOutOfSpace, before anything is written, when the image is larger than
    // the free blocks; a recording that fails, or a source file that changed or
    // went away since it was added, gives a failure code, never resOK. A stop
    // asked through `handler` gives resCancelled: before the recording, with
    // nothing written; during it, with the medium left incomplete.
    ResultCode write(const ResultImage& image, RecordingEventHandler* handler);

private:
    Backend& m_backend;
    std::string m_id;
    std::string m_productId;
    std::string m_vendorId;
    std::string m_productRevision;
    std::string m_volumeName;
    std::vector<std::string> m_volumePaths;
    std::vector<int32_t> m_profiles;
    bool m_canWrite = false;
    int32_t m_lastLoggedState = -1;
};

class Manager {
public:
    // A manager with no recorders until the first rescan; `backend` is kept.
    explicit Manager(Backend& backend);
    // Over the process's back end (getBackend()).
    Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Rebuilds the recorder list; every Device pointer handed out before dies.
    void rescanDevices();
    // Null (and a debug line) when no recorder has the id.
    Device* findDevice(const std::string& id) const;
    uint32_t getDeviceCount() const { return static_cast<uint32_t>(m_devices.size()); }
    // Null for an index outside the list.
    Device* getDevice(uint32_t index) const;

private:
    Backend& m_backend;
    std::vector<std::unique_ptr<Device>> m_devices;
};

}  // namespace DiscRec
