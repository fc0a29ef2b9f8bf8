/*
 * Keeps configured setups apart from the device objects built from them. Plugging and unplugging
 * edit only the setups; a successful refresh turns these into new physical and logical devices,
 * and lookups see only the devices. Virtual devices follow another path: addVirtualDevice builds
 * them at once and refresh leaves them alone. Readers made by createFakeReader share one live
 * counter with the manager, and releaseBlockReader deletes them, which brings the counter down
 * again.
 */
#include "enginetesting/FakeDeviceManager.h"

#include <algorithm>

#include "devices/BlockReader.h"
#include "devices/BlockWriter.h"
#include "enginetesting/FakeLogicalDevice.h"
#include "enginetesting/FakePhysicalDevice.h"
#include "enginetesting/FakeVirtualDevice.h"
#include "enginetesting/MemoryBlockReader.h"

namespace EngineTesting {

namespace {

// Counts the readers alive, so a test sees that each one was given back.
class CountedReader : public Utils::BlockReader {
public:
    // The counter is shared rather than referenced, so a reader that outlives the manager can
    // still count itself down.
    CountedReader(std::unique_ptr<Utils::BlockReader> inner, std::shared_ptr<std::atomic<int>> live)
        : m_inner(std::move(inner)), m_live(std::move(live)) {
        ++*m_live;
    }
    ~CountedReader() override { --*m_live; }
    uint64_t getBlockCount() const override { return m_inner->getBlockCount(); }
    uint32_t getBlockSize() const override { return m_inner->getBlockSize(); }
    uint32_t getOptimalBlockCount() const override { return m_inner->getOptimalBlockCount(); }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override {
        return m_inner->read(firstBlock, blockCount, buffer);
    }
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override {
        return m_inner->readUncached(firstBlock, blockCount, buffer);
    }
    bool readsPastCache() const override { return m_inner->readsPastCache(); }

private:
    std::unique_ptr<Utils::BlockReader> m_inner;
    std::shared_ptr<std::atomic<int>> m_live;
};

// Compares the whole identifier in a linear scan. The pointer returned stays owned by the list and
// dies when its entry is erased or the list is cleared.
template <class T>
T* findIn(const std::vector<std::unique_ptr<T>>& list, const char* identifier) {
    if (!identifier) return nullptr;
    for (const auto& device : list)
        if (device->setup().identifier == identifier) return device.get();
    return nullptr;
}

template <class T>
T* at(const std::vector<std::unique_ptr<T>>& list, uint32_t index) {
    return index < list.size() ? list[index].get() : nullptr;
}

}  // namespace

// A set blockCount wins over the data. Otherwise the bytes are rounded up to whole blocks: 1025
// bytes at 512 give (1025 + 511) / 512 = 3. The blockSize test prevents a division by zero.
uint64_t FakeDeviceSetup::effectiveBlockCount() const {
    if (blockCount != 0 || !data || blockSize == 0) return blockCount;
    return (data->size() + blockSize - 1) / blockSize;
}

// The caller gets an owning raw pointer, to be given back through releaseBlockReader. On a failure
// result reader is null and the counter untouched. A configured createReaderResult is answered
// before the ready check, so it shows even for a device that is not ready.
ResultCode createFakeReader(const FakeDeviceSetup& setup, std::shared_ptr<std::atomic<int>> live,
                            Utils::BlockReader*& reader) {
    reader = nullptr;
    if (setup.createReaderResult != resOK) return setup.createReaderResult;
    if (!setup.ready) return resNotReady;
    std::unique_ptr<Utils::BlockReader> inner;
    if (setup.readerFactory)
        inner = setup.readerFactory();
    else if (setup.data)
        inner = std::make_unique<MemoryBlockReader>(setup.data, setup.blockSize, setup.optimalBlockCount);
    else
        inner = std::make_unique<MemoryBlockReader>(
            std::vector<uint8_t>(setup.effectiveBlockCount() * setup.blockSize), setup.blockSize,
            setup.optimalBlockCount);
    reader = new CountedReader(std::move(inner), std::move(live));
    return resOK;
}

FakeDeviceManager::FakeDeviceManager() : m_liveReaders(std::make_shared<std::atomic<int>>(0)) {}

FakeDeviceManager::~FakeDeviceManager() = default;

// Plugging the same identifier again replaces its setup; the device list changes at the next
// successful refresh.
void FakeDeviceManager::plugPhysical(FakeDeviceSetup setup) {
    m_pluggedPhysical[setup.identifier] = std::move(setup);
}

void FakeDeviceManager::plugLogical(FakeDeviceSetup setup) {
    m_pluggedLogical[setup.identifier] = std::move(setup);
}

// Devices already built from this identifier stay listed until a refresh succeeds.
void FakeDeviceManager::unplug(const std::string& identifier) {
    m_pluggedPhysical.erase(identifier);
    m_pluggedLogical.erase(identifier);
}

void FakeDeviceManager::setRefreshResult(ResultCode result) { m_refreshResult = result; }

void FakeDeviceManager::setImageSetup(const std::string& path, FakeDeviceSetup setup) {
    m_imageSpecs[path] = std::move(setup);
}

void FakeDeviceManager::setRemoveResult(ResultCode result) { m_removeResult = result; }

// A configured failure returns before anything is touched: the old devices stay and the count does
// not rise. After a success, physical and logical device pointers fetched earlier dangle.
ResultCode FakeDeviceManager::refresh() {
    if (m_refreshResult != resOK) return m_refreshResult;
    ++m_refreshCount;
    // New objects every time, as the real manager makes them.
    m_physical.clear();
    m_logical.clear();
    for (const auto& [id, setup] : m_pluggedPhysical)
        m_physical.push_back(std::make_unique<FakePhysicalDevice>(this, setup, m_liveReaders));
    for (const auto& [id, setup] : m_pluggedLogical)
        m_logical.push_back(std::make_unique<FakeLogicalDevice>(this, setup, m_liveReaders));
    return resOK;
}

uint32_t FakeDeviceManager::getPhysicalDeviceCount() const {
    return static_cast<uint32_t>(m_physical.size());
}

Devices::PhysicalDevice* FakeDeviceManager::findPhysicalDevice(const char* identifier) const {
    return findIn(m_physical, identifier);
}

Devices::PhysicalDevice* FakeDeviceManager::getPhysicalDevice(uint32_t index) const {
    return at(m_physical, index);
}

uint32_t FakeDeviceManager::getLogicalDeviceCount() const {
    return static_cast<uint32_t>(m_logical.size());
}

Devices::LogicalDevice* FakeDeviceManager::findLogicalDevice(const char* identifier) const {
    return findIn(m_logical, identifier);
}

Devices::LogicalDevice* FakeDeviceManager::getLogicalDevice(uint32_t index) const {
    return at(m_logical, index);
}

uint32_t FakeDeviceManager::getVirtualDeviceCount() const {
    return static_cast<uint32_t>(m_virtual.size());
}

Devices::VirtualDevice* FakeDeviceManager::findVirtualDevice(const char* identifier) const {
    return findIn(m_virtual, identifier);
}

Devices::VirtualDevice* FakeDeviceManager::getVirtualDevice(uint32_t index) const {
    return at(m_virtual, index);
}

// An endOffset of 0 passes with any start, while start 4096 with end 512 is refused. A path
// already listed is refused too, so identifiers stay unique in m_virtual.
ResultCode FakeDeviceManager::addVirtualDevice(const char* imagePath, uint64_t startOffset,
                                               uint64_t endOffset, uint32_t blockSize) {
    if (!imagePath || blockSize == 0 || (endOffset != 0 && endOffset < startOffset))
        return resInvalidParameter;
    if (findIn(m_virtual, imagePath)) return resInvalidParameter;
    FakeDeviceSetup setup;
    const auto it = m_imageSpecs.find(imagePath);
    if (it != m_imageSpecs.end()) {
        setup = it->second;
    } else {
        // A path without a setup is still added, but createFakeReader answers resNotReady for this
        // one.
        setup.ready = false;
    }
    // The arguments override the stored setup, so lookup by path works and the block size is the
    // caller's. The setup is a copy: a later setImageSetup does not reach this device.
    setup.identifier = imagePath;
    setup.uniquePath = imagePath;
    setup.blockSize = blockSize;
    m_virtual.push_back(
        std::make_unique<FakeVirtualDevice>(this, setup, m_liveReaders, startOffset, endOffset));
    return resOK;
}

// The configured result comes first and leaves the list as it is. A null path matches nothing and
// ends in resNotFound.
ResultCode FakeDeviceManager::removeVirtualDevice(const char* imagePath) {
    if (m_removeResult != resOK) return m_removeResult;
    const auto it = std::find_if(m_virtual.begin(), m_virtual.end(), [&](const auto& device) {
        return imagePath && device->setup().identifier == imagePath;
    });
    if (it == m_virtual.end()) return resNotFound;
    m_virtual.erase(it);
    return resOK;
}

void FakeDeviceManager::releaseBlockReader(Utils::BlockReader* reader) { delete reader; }

void FakeDeviceManager::releaseBlockWriter(Utils::BlockWriter* writer) { delete writer; }

}  // namespace EngineTesting
