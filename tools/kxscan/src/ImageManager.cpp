/*
 * Adds images to the system's device manager and wraps each resulting device in an ImageDevice.
 * Lookups by identifier or index see the wrappers alone, which is how the faults reach the
 * engine's readers. A wrapper refers to its system device, so it must be destroyed before that
 * device is removed.
 */
#include "ImageManager.h"

#include <algorithm>
#include <cstring>

#include "devices/BlockWriter.h"
#include "devices/VirtualDevice.h"

namespace KxScan {

ImageManager::ImageManager(ReadFaults faults)
    : m_faults(std::move(faults)), m_system(Devices::DeviceManager::create()) {}

// The wrappers go before the system devices they refer to.
ImageManager::~ImageManager() { m_images.clear(); }

Devices::VirtualDevice* ImageManager::findVirtualDevice(const char* identifier) const {
    if (!identifier) return nullptr;
    for (const auto& image : m_images)
        if (std::strcmp(image->getIdentifier(), identifier) == 0) return image.get();
    return nullptr;
}

Devices::VirtualDevice* ImageManager::getVirtualDevice(uint32_t index) const {
    return index < m_images.size() ? m_images[index].get() : nullptr;
}

ResultCode ImageManager::addVirtualDevice(const char* imagePath, uint64_t startOffset, uint64_t endOffset,
                                          uint32_t blockSize) {
    const ResultCode rc = m_system->addVirtualDevice(imagePath, startOffset, endOffset, blockSize);
    if (rc != resOK) return rc;
    // Relies on the system manager putting a new device at the end of its list.
    Devices::VirtualDevice* added = m_system->getVirtualDevice(m_system->getVirtualDeviceCount() - 1);
    m_images.push_back(std::make_unique<ImageDevice>(this, *added, m_faults));
    return resOK;
}

ResultCode ImageManager::removeVirtualDevice(const char* imagePath) {
    const auto it = std::find_if(m_images.begin(), m_images.end(), [&](const auto& image) {
        return std::strcmp(image->getIdentifier(), imagePath) == 0;
    });
    if (it == m_images.end()) return resNotFound;
    // Copied because erase() destroys the wrapper that supplies the identifier, and the system
    // manager needs it afterwards.
    const std::string identifier = (*it)->getIdentifier();
    m_images.erase(it);
    return m_system->removeVirtualDevice(identifier.c_str());
}

void ImageManager::releaseBlockWriter(Utils::BlockWriter* writer) { delete writer; }

}  // namespace KxScan
