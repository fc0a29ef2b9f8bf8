#pragma once
// An image file, or a byte range [start, end) of a file, as a read-only device
// with 512-block optimal requests. The file is opened read-only once, at
// construction, and stays open for the device's life; a file that cannot be
// opened gives a device that is not ready (and stays so). Values never change
// after construction.
//
// Readers handed out read through the device's own file object and share its
// position, so only one is used at a time. They keep that object alive: a reader
// still held when the device is removed goes on reading the file safely.
// Created and deleted only by the device manager.
#include <cstdint>
#include <memory>
#include <string>

#include "devices/VirtualDevice.h"
#include "framework/File.h"

namespace Devices::Linux {

class VirtualDeviceImpl : public VirtualDevice {
public:
    // `imagePath` is normalised here. An end equal to the start, or 0, means the
    // end of the file; a range that reaches past the end of a shorter file, or a
    // file that cannot be opened, leaves the device with what the file has (0
    // blocks when its size is unknown). `blockSize` must not be 0.
    VirtualDeviceImpl(DeviceManager* manager, const std::string& imagePath, uint64_t startOffset,
                      uint64_t endOffset, uint32_t blockSize);

    DeviceManager* getManager() const override { return m_manager; }
    EDeviceClass getDeviceClass() const override { return dcVirtual; }
    const char* getIdentifier() const override { return m_imagePath.c_str(); }
    const char* getUniquePath() const override { return m_imagePath.c_str(); }
    const char* getPropertyIdentifier() const override { return m_imagePath.c_str(); }
    bool hasReadAccess() const override { return true; }
    bool hasWriteAccess() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isReady() const override { return m_ready; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getOptimalBlockCount() const override { return kOptimalBlockCount; }
    void refresh() override {}
    // resNotReady when the file is not open.
    ResultCode createBlockReader(Utils::BlockReader*& reader) override;
    // Always resAccessDenied: image devices are never written.
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override;
    bool isWritable() const override { return false; }
    // True for the image file itself: its path (normalised, letter case
    // ignored) or any other name of the same file; and for a path inside the
    // image's own volume mounted through a loop device or FUSE.
    bool containsPath(const char* path) const override;

    const char* getImagePath() const override { return m_imagePath.c_str(); }
    uint64_t getStartOffset() const override { return m_startOffset; }
    uint64_t getEndOffset() const override { return m_endOffset; }

    static constexpr uint32_t kOptimalBlockCount = 512;

private:
    DeviceManager* m_manager;
    bool m_ready = false;
    uint32_t m_blockSize;
    uint64_t m_blockCount = 0;
    std::shared_ptr<Files::File> m_file;
    std::string m_imagePath;
    uint64_t m_startOffset;
    uint64_t m_endOffset;
};

}  // namespace Devices::Linux
