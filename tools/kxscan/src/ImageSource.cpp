#include "ImageSource.h"

#include "devices/DeviceManager.h"
#include "devices/VirtualDevice.h"
#include "enginetesting/FakeDeviceManager.h"
#include "enginetesting/FaultInjectingBlockReader.h"

namespace KxScan {

namespace {

// A system reader of the image with the command line's faults in front of it.
class FaultyImageReader : public Utils::BlockReader {
public:
    explicit FaultyImageReader(std::unique_ptr<Utils::BlockReader> inner)
        : m_inner(std::move(inner)), m_faults(*m_inner) {}
    EngineTesting::FaultInjectingBlockReader& faults() { return m_faults; }

    uint64_t getBlockCount() const override { return m_faults.getBlockCount(); }
    uint32_t getBlockSize() const override { return m_faults.getBlockSize(); }
    uint32_t getOptimalBlockCount() const override { return m_faults.getOptimalBlockCount(); }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override {
        return m_faults.read(firstBlock, blockCount, buffer);
    }

private:
    std::unique_ptr<Utils::BlockReader> m_inner;
    EngineTesting::FaultInjectingBlockReader m_faults;
};

}  // namespace

ImageSource::ImageSource() = default;
ImageSource::~ImageSource() = default;

ResultCode ImageSource::open(const Options& options, std::string& error) {
    m_system = Devices::DeviceManager::create();
    ResultCode rc = m_system->addVirtualDevice(options.image.c_str(), 0, 0, options.blockSize);
    m_device = rc == resOK && m_system->getVirtualDeviceCount() == 1 ? m_system->getVirtualDevice(0) : nullptr;
    if (!m_device || !m_device->isReady()) {
        error = "cannot open image '" + options.image + "'";
        return rc != resOK ? rc : resNotReady;
    }
    m_blockSize = m_device->getBlockSize();
    m_blockCount = m_device->getBlockCount();

    EngineTesting::FakeDeviceSetup setup;
    setup.blockSize = m_blockSize;
    setup.blockCount = m_blockCount;
    setup.readerFactory = [this, options]() -> std::unique_ptr<Utils::BlockReader> {
        auto reader = std::make_unique<FaultyImageReader>(createReader());
        for (const auto& [first, end] : options.badRanges) reader->faults().addBadRange(first, end, resIOError);
        if (options.notReadyFrom != UINT64_MAX) reader->faults().setNotReadyFrom(options.notReadyFrom);
        return reader;
    };
    m_fake = std::make_unique<EngineTesting::FakeDeviceManager>();
    m_fake->setImageSetup(options.image, setup);
    return resOK;
}

std::unique_ptr<Utils::BlockReader> ImageSource::createReader() {
    Utils::BlockReader* reader = nullptr;
    if (!m_device || m_device->createBlockReader(reader) != resOK) return nullptr;
    return std::unique_ptr<Utils::BlockReader>(reader);
}

}  // namespace KxScan
