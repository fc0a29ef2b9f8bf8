/*
 * Lists the drives a backend reports and runs a checked write of an image on one of them. Manager
 * asks the backend for drive ids and owns one Device for each; a Device reads its drive's
 * description once, when it is built, and passes later questions about the medium to the backend
 * by id. A write goes through the free space check, a check of the source files, the backend's
 * write and a second check of the source files, and the first step that fails decides the result.
 * Until rescanDevices has run, a Manager has no devices to find.
 */
#include "discrec/Recorder.h"

#include "discrec/Backend.h"
#include "discrec/RecordingEvent.h"
#include "discrec/ResultImage.h"
#include "devices/linux/SysfsDeviceSystem.h"
#include "framework/LogEntry.h"

namespace DiscRec {

namespace {

// Where the drive's disc is mounted, from the devices layer's mount table.
std::vector<std::string> mountPointsOf(const std::string& node) {
    std::vector<std::string> paths;
    // The mount table is read anew on each call, and a node mounted in several places gives
    // several paths, in table order.
    for (const Devices::Linux::MountEntry& entry : Devices::Linux::SysfsDeviceSystem().listMountPoints())
        if (entry.volumeName == node) paths.push_back(entry.mountPoint);
    return paths;
}

}  // namespace

bool isRecordingSupported() {
    const bool supported = getBackend().isAvailable();
    KX_LOG(Log::llDebug) << "isRecordingSupported returning " << (supported ? "true" : "false");
    return supported;
}

// A drive that cannot be opened does not throw: the object stays with its id alone, without names,
// profiles or mount paths, and remains in the Manager's list.
Device::Device(Backend& backend, std::string id) : m_backend(backend), m_id(std::move(id)) {
    KX_LOG(Log::llDebug) << "init " << m_id;
    DriveDescription description;
    if (!m_backend.describeDrive(m_id, description)) {
        KX_LOG(Log::llError) << m_id << ": the drive cannot be opened";
        return;
    }
    m_vendorId = description.vendorId;
    m_productId = description.productId;
    m_productRevision = description.productRevision;
    m_volumeName = description.volumeName;
    m_profiles = description.profiles;
    // One writable profile is enough; later ones that are not writable cannot clear the flag.
    for (int32_t profile : m_profiles) m_canWrite = m_canWrite || isWritableProfile(profile);
    // Only an id that begins with /dev/ is looked up among the mounts; an id such as
    // "stdio:/tmp/a.iso" keeps an empty path list.
    if (m_id.rfind("/dev/", 0) == 0) m_volumePaths = mountPointsOf(m_id);
    KX_LOG(Log::llDebug) << m_id << ": init done, " << m_profiles.size() << " profiles, canWrite "
                         << m_canWrite;
}

// An index past the end gives an empty string, so a caller can count up until it gets one.
std::string Device::getVolumePath(uint32_t index) const {
    return index < m_volumePaths.size() ? m_volumePaths[index] : std::string();
}

MediaLoadState Device::getMediaLoadState() {
    const MediaLoadState state = m_backend.getMediaLoadState(m_id);
    // The backend is asked on each call, but only a change is logged, so that polling does not
    // fill the log with the same state.
    if (state != m_lastLoggedState) {
        KX_LOG(Log::llDebug) << m_id << ": media " << getMediaLoadStateName(state);
        m_lastLoggedState = state;
    }
    return state;
}

MediaType Device::getMediaType() { return m_backend.getMediaType(m_id); }

int64_t Device::getFreeSectorCount() { return m_backend.getFreeSectorCount(m_id); }

ResultCode Device::ejectMedia() { return m_backend.ejectMedia(m_id); }

ResultCode Device::closeTray() { return m_backend.closeTray(m_id); }

ResultCode Device::write(const ResultImage& image, RecordingEventHandler* handler) {
    // The library writes an oversized image until the medium ends: a write-once
    // disc would be spoilt, so the exact size is checked first.
    const int64_t freeBlocks = getFreeSectorCount();
    KX_LOG(Log::llDebug) << "Starting write: image blocks " << image.getTotalBlocks()
                         << " Media free blocks " << freeBlocks;
    // Compared as signed 64-bit values, so a negative free count refuses the image instead of
    // turning into a huge unsigned number. An exact fit passes: 500 blocks go onto 500 free ones,
    // 501 do not.
    if (static_cast<int64_t>(image.getTotalBlocks()) > freeBlocks) {
        KX_LOG(Log::llError) << "Image of " << image.getTotalBlocks() << " blocks does not fit into "
                             << freeBlocks << " free blocks of " << m_id;
        return resOutOfSpace;
    }
    std::string path;
    // Checked before the backend is called, so a source that has changed by now costs no disc.
    ResultCode result = image.verifySources(path);
    if (result != resOK) {
        KX_LOG(Log::llError) << "Source file " << path << " changed before the write: " << result;
        return result;
    }
    // A stop requested during the checks ends here, with nothing sent to the drive. A null handler
    // means that nobody can ask for a stop here.
    if (handler != nullptr && handler->isStopRequested()) return resCancelled;
    result = m_backend.write(m_id, image, handler);
    if (result == resCancelled) {
        KX_LOG(Log::llWarning) << "Write to " << m_id << " stopped on request";
        return result;
    }
    if (result != resOK) {
        KX_LOG(Log::llError) << "Write failed: " << result;
        return result;
    }
    // A file that changed while it was read leaves a wrong copy on the disc.
    result = image.verifySources(path);
    // The backend has reported success by now, so this failure concerns a disc that is already
    // written.
    if (result != resOK) {
        KX_LOG(Log::llError) << "Source file " << path << " changed during the write: " << result;
        return result;
    }
    KX_LOG(Log::llDebug) << "Write completed";
    return resOK;
}

Manager::Manager(Backend& backend) : m_backend(backend) {}

Manager::Manager() : Manager(getBackend()) {}

void Manager::rescanDevices() {
    KX_LOG(Log::llDebug) << "rescanDevices";
    // Destroys the old devices, so pointers from findDevice or getDevice must not be kept across a
    // rescan, even for a drive that is still there.
    m_devices.clear();
    const std::vector<std::string> addresses = m_backend.listDrives();
    KX_LOG(Log::llDebug) << "DiscMaster.Count = " << addresses.size();
    for (const std::string& address : addresses) {
        KX_LOG(Log::llDebug) << "DiscMaster device found: " << address;
        m_devices.push_back(std::make_unique<Device>(m_backend, address));
    }
}

// The pointer still belongs to the Manager; null means that the last rescan did not list this id.
Device* Manager::findDevice(const std::string& id) const {
    for (const auto& device : m_devices)
        if (device->getId() == id) return device.get();
    KX_LOG(Log::llDebug) << "Didn't find device " << id;
    return nullptr;
}

Device* Manager::getDevice(uint32_t index) const {
    return index < m_devices.size() ? m_devices[index].get() : nullptr;
}

}  // namespace DiscRec
