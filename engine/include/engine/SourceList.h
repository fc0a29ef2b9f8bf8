#pragma once
// The engine's three lists of recoverable sources over a device manager: volumes,
// physical devices and image files, each in the order its devices were first seen.
//
// The lists own their Source objects; a source whose device is still listed keeps
// its object across refreshes, so references the application holds stay valid
// until the device disappears (then the object is deleted at that refresh) or,
// for images, until removeImageFile.
//
// Operations that change the lists answer resBusy while the busy probe says a
// pass runs. All operations belong to the thread that owns the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Source.h"
#include "framework/ResultCode.h"

namespace Devices {
class DeviceManager;
}

namespace KX {

class SourceList {
public:
    // The manager is not owned and must outlive the list. `isBusy` (may be empty)
    // tells whether a pass runs.
    explicit SourceList(Devices::DeviceManager& manager, std::function<bool()> isBusy = {});
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;
    ~SourceList();

    // resBusy during a pass; the manager's refresh error (lists unchanged);
    // else resOK: new devices appended, vanished ones deleted, others kept.
    ResultCode refreshSources();

    uint32_t getVolumeCount() const;
    uint32_t getDeviceCount() const;
    uint32_t getImageCount() const;
    // Null past the end.
    const Source* getVolumeAt(uint32_t index) const;
    const Source* getDeviceAt(uint32_t index) const;
    const Source* getImageAt(uint32_t index) const;
    // Exact, case-sensitive identifier comparison; null when no source has it.
    const Source* findVolume(const char* identifier) const;
    const Source* findDevice(const char* identifier) const;
    const Source* findImage(const char* identifier) const;

    // Opens an image file through the manager; it becomes a source at the next
    // refreshSources. End offset 0 (or equal to the start) means the whole file.
    ResultCode addImageFile(const std::string& path, uint32_t blockSize, uint64_t startOffset,
                            uint64_t endOffset);
    ResultCode addImageFile(const std::u16string& path, uint32_t blockSize, uint64_t startOffset,
                            uint64_t endOffset);
    // Block size 512, the whole file.
    ResultCode addImageFile(const std::string& path);
    // resNotFound when no image source has the path; the manager's error keeps the
    // source; else the source is deleted.
    ResultCode removeImageFile(const std::string& path);
    ResultCode removeImageFile(const std::u16string& path);

    Devices::DeviceManager& getDeviceManager() const { return m_manager; }

private:
    using List = std::vector<std::unique_ptr<Source>>;
    bool busy() const { return m_isBusy && m_isBusy(); }
    static const Source* find(const List& list, const char* identifier);

    Devices::DeviceManager& m_manager;
    std::function<bool()> m_isBusy;
    List m_volumes;
    List m_devices;
    List m_images;
};

}  // namespace KX
