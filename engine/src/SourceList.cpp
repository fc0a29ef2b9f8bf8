/*
 * Keeps three lists of sources, for volumes, physical devices and images, in step with the device
 * manager. refreshSources() refreshes the manager and then merges each list, so a source whose
 * device is still there keeps its address and callers may hold on to it. Calls that change
 * something are refused with resBusy while busy() is true. Lookups read the lists alone, so they
 * show the state of the last successful refresh, less any image removed since.
 */
#include "engine/SourceList.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/VirtualDevice.h"
#include "framework/Utf.h"

namespace KX {

namespace {

// Appends a source for every listed device not yet in `list`, then deletes the
// sources whose device is no longer listed; the rest keep object and place.
template <class DeviceT, class CountFn, class GetFn>
void mergeList(const SourceList* owner, std::vector<std::unique_ptr<Source>>& list,
               CountFn count, GetFn get) {
    // With sources A and B and devices B and C, C is appended, giving A, B, C, and then A is
    // removed. The result is B, C, with B still the same object.
    std::unordered_set<std::string> listed;
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        const DeviceT* device = get(i);
        // A device without an identifier could not be found again, so it gets no source. This also
        // means that names in the list are never null, which the comparisons below need.
        if (!device || !device->getIdentifier()) continue;
        std::string id = device->getIdentifier();
        // A repeated identifier is skipped, so a list holds one source for each.
        if (!listed.insert(id).second) continue;
        const bool known = std::any_of(list.begin(), list.end(), [&](const auto& source) {
            return id == source->getName();
        });
        if (!known) list.push_back(std::make_unique<Source>(owner, device));
    }
    // remove_if moves the owning pointers, not the sources, so survivors keep their addresses.
    // Pointers to erased sources become invalid.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& source) { return !listed.count(source->getName()); }),
               list.end());
}

}  // namespace

SourceList::SourceList(Devices::DeviceManager& manager, std::function<bool()> isBusy)
    : m_manager(manager), m_isBusy(std::move(isBusy)) {}

SourceList::~SourceList() = default;

ResultCode SourceList::refreshSources() {
    if (busy()) return resBusy;
    const ResultCode rc = m_manager.refresh();
    // A failed refresh leaves all three lists as they were.
    if (rc != resOK) return rc;
    // The lists are merged separately, so an identifier has to be unique only within its own list.
    mergeList<Devices::LogicalDevice>(
        this, m_volumes, [&] { return m_manager.getLogicalDeviceCount(); },
        [&](uint32_t i) { return m_manager.getLogicalDevice(i); });
    mergeList<Devices::PhysicalDevice>(
        this, m_devices, [&] { return m_manager.getPhysicalDeviceCount(); },
        [&](uint32_t i) { return m_manager.getPhysicalDevice(i); });
    mergeList<Devices::VirtualDevice>(
        this, m_images, [&] { return m_manager.getVirtualDeviceCount(); },
        [&](uint32_t i) { return m_manager.getVirtualDevice(i); });
    return resOK;
}

uint32_t SourceList::getVolumeCount() const { return static_cast<uint32_t>(m_volumes.size()); }
uint32_t SourceList::getDeviceCount() const { return static_cast<uint32_t>(m_devices.size()); }
uint32_t SourceList::getImageCount() const { return static_cast<uint32_t>(m_images.size()); }

const Source* SourceList::getVolumeAt(uint32_t index) const {
    // An index past the end gives null, so a caller whose count is out of date after a refresh
    // does not read outside the list.
    return index < m_volumes.size() ? m_volumes[index].get() : nullptr;
}

const Source* SourceList::getDeviceAt(uint32_t index) const {
    return index < m_devices.size() ? m_devices[index].get() : nullptr;
}

const Source* SourceList::getImageAt(uint32_t index) const {
    return index < m_images.size() ? m_images[index].get() : nullptr;
}

// A linear search by exact, case-sensitive comparison; a null identifier finds nothing.
const Source* SourceList::find(const List& list, const char* identifier) {
    if (!identifier) return nullptr;
    for (const auto& source : list)
        if (std::strcmp(source->getName(), identifier) == 0) return source.get();
    return nullptr;
}

const Source* SourceList::findVolume(const char* identifier) const {
    return find(m_volumes, identifier);
}

const Source* SourceList::findDevice(const char* identifier) const {
    return find(m_devices, identifier);
}

const Source* SourceList::findImage(const char* identifier) const {
    return find(m_images, identifier);
}

ResultCode SourceList::addImageFile(const std::string& path, uint32_t blockSize,
                                    uint64_t startOffset, uint64_t endOffset) {
    if (busy()) return resBusy;
    // The manager takes the offsets before the block size, unlike this method. Only the manager is
    // told here: the new image gets its source at the next refreshSources().
    return m_manager.addVirtualDevice(path.c_str(), startOffset, endOffset, blockSize);
}

ResultCode SourceList::addImageFile(const std::u16string& path, uint32_t blockSize,
                                    uint64_t startOffset, uint64_t endOffset) {
    return addImageFile(Utils::toUTF8(path), blockSize, startOffset, endOffset);
}

ResultCode SourceList::addImageFile(const std::string& path) {
    // Uses 512-byte blocks and passes zero for both offsets.
    return addImageFile(path, 512, 0, 0);
}

ResultCode SourceList::removeImageFile(const std::string& path) {
    if (busy()) return resBusy;
    // The path must equal the image's identifier exactly, and an image added since the last
    // refresh is not found yet.
    const auto it = std::find_if(m_images.begin(), m_images.end(), [&](const auto& source) {
        return path == source->getName();
    });
    if (it == m_images.end()) return resNotFound;
    // The manager goes first, so if it refuses, the source stays in the list.
    const ResultCode rc = m_manager.removeVirtualDevice(path.c_str());
    if (rc != resOK) return rc;
    // Destroys the source, so pointers to it from getImageAt() or findImage() must not be used
    // afterwards.
    m_images.erase(it);
    return resOK;
}

ResultCode SourceList::removeImageFile(const std::u16string& path) {
    return removeImageFile(Utils::toUTF8(path));
}

}  // namespace KX
