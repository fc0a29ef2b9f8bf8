#pragma once
// The public handle of the recovery engine: owns one KestrixImpl and forwards
// every operation to it unchanged (see KestrixImpl.h for the contracts).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/KestrixImpl.h"

namespace KX {

class Kestrix {
public:
    // An engine that creates and owns its device manager.
    static std::unique_ptr<Kestrix> create();
    // An engine over a manager the caller keeps owning (it must outlive the engine).
    static std::unique_ptr<Kestrix> create(Devices::DeviceManager& manager);
    // Deletes the engine; it must not be inside recover.
    static void destroy(std::unique_ptr<Kestrix>& engine) { engine.reset(); }

    Kestrix(const Kestrix&) = delete;
    Kestrix& operator=(const Kestrix&) = delete;

    ResultCode setEventHandler(EventHandler* handler) { return m_impl->setEventHandler(handler); }
    EventHandler* getEventHandler() const { return m_impl->getEventHandler(); }
    ResultCode enableFileType(uint32_t type, bool enable) { return m_impl->enableFileType(type, enable); }
    bool isFileTypeEnabled(uint32_t type) const { return m_impl->isFileTypeEnabled(type); }
    ResultCode setCacheMemoryLimit(uint32_t bytes) { return m_impl->setCacheMemoryLimit(bytes); }
    uint32_t getCacheMemoryLimit() const { return m_impl->getCacheMemoryLimit(); }
    ResultCode setCacheThreadOption(int32_t option) { return m_impl->setCacheThreadOption(option); }
    int32_t getCacheThreadOption() const { return m_impl->getCacheThreadOption(); }
    ResultCode setScanArea(uint32_t virtualBlockSize, uint64_t begin, uint64_t end) {
        return m_impl->setScanArea(virtualBlockSize, begin, end);
    }
    ResultCode setSectorRange(uint32_t first, uint32_t last) { return m_impl->setSectorRange(first, last); }
    ResultCode setFileSystemPass(int32_t kind) { return m_impl->setFileSystemPass(kind); }
    ResultCode setContentOverlapping(bool on) { return m_impl->setContentOverlapping(on); }
    ResultCode setDeletedOnly(bool on) { return m_impl->setDeletedOnly(on); }
    ResultCode setLayoutAnalysisMode(int32_t mode) { return m_impl->setLayoutAnalysisMode(mode); }
    ResultCode setVolumeAnalysisMode(int32_t mode) { return m_impl->setVolumeAnalysisMode(mode); }
    uint32_t getFileTypeCount() const { return m_impl->getFileTypeCount(); }
    uint32_t getFileTypeAt(uint32_t index) const { return m_impl->getFileTypeAt(index); }

    ResultCode recover(const Source* source) { return m_impl->recover(source); }
    ResultCode cancel() { return m_impl->cancel(); }
    ResultCode pause() { return m_impl->pause(); }
    ResultCode resume() { return m_impl->resume(); }
    bool isBusy() const { return m_impl->isBusy(); }
    ResultCode analyzeLayout(const char* id, int32_t* certain, int32_t* other) {
        return m_impl->analyzeLayout(id, certain, other);
    }

    ResultCode refreshSources() { return m_impl->refreshSources(); }
    uint32_t getVolumeCount() const { return m_impl->getVolumeCount(); }
    uint32_t getDeviceCount() const { return m_impl->getDeviceCount(); }
    uint32_t getImageCount() const { return m_impl->getImageCount(); }
    const Source* getVolumeAt(uint32_t index) const { return m_impl->getVolumeAt(index); }
    const Source* getDeviceAt(uint32_t index) const { return m_impl->getDeviceAt(index); }
    const Source* getImageAt(uint32_t index) const { return m_impl->getImageAt(index); }
    const Source* findVolume(const char* id) const { return m_impl->findVolume(id); }
    const Source* findDevice(const char* id) const { return m_impl->findDevice(id); }
    const Source* findImage(const char* id) const { return m_impl->findImage(id); }
    ResultCode addImageFile(const std::string& path, uint32_t blockSize, uint64_t start, uint64_t end) {
        return m_impl->addImageFile(path, blockSize, start, end);
    }
    ResultCode addImageFile(const std::u16string& path, uint32_t blockSize, uint64_t start, uint64_t end) {
        return m_impl->addImageFile(path, blockSize, start, end);
    }
    ResultCode addImageFile(const std::string& path) { return m_impl->addImageFile(path); }
    ResultCode removeImageFile(const std::string& path) { return m_impl->removeImageFile(path); }
    ResultCode removeImageFile(const std::u16string& path) { return m_impl->removeImageFile(path); }

    KestrixImpl& getImpl() { return *m_impl; }

private:
    explicit Kestrix(std::unique_ptr<KestrixImpl> impl) : m_impl(std::move(impl)) {}

    std::unique_ptr<KestrixImpl> m_impl;
};

// Names for logs and the user interface (no engine needed).
// 0 "Image" .. 6 "Other", "<Unknown>" otherwise.
const char* getFileCategoryName(uint32_t category);
// 0 "Unknown", 1 "FAT12", 2 "FAT16", 3 "FAT32", 4 "exFAT", 5 "NTFS", "<Unknown>" otherwise.
const char* getFileSystemTypeName(uint32_t type);
const char* getFileTypeName(uint32_t fileType);
// From the file-type table; empty text and category 6 "Other" for an id past the table.
const char* getFileTypeDescription(uint32_t fileType);
const char* getFileTypeExtension(uint32_t fileType);
uint32_t getFileTypeCategory(uint32_t fileType);

}  // namespace KX
