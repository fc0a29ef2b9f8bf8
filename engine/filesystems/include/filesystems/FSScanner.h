#pragma once
// The base of file-system scanners: a view of one volume's window that is
// shown that volume's sectors in ascending order, asks for the next sector it
// wants, and at the end assembles the volume's directory tree.
//
// Sector numbers are relative to the volume's first sector and count 512-byte
// units. The window and the volume are not owned. One thread at a time.
#include <cstdint>
#include <functional>

#include "filesystems/DataViewDelegate.h"
#include "filesystems/FileSystemInfo.h"
#include "framework/ResultCode.h"

namespace FileSystems {

class VolumeImpl;

struct VolumeScanSettings {
    uint64_t scanDataArea = 1;     // every cluster of the data area may start a directory
    uint64_t scanDirectoryRanges = 0;  // only the layout's SR ranges; wins over the flag above
    // Where the medium ends, in bytes from its start: a sector reaching past
    // it is not read (the view pads it with zeros).
    uint64_t mediumBytes = ~uint64_t(0);
    // Whether the `length` bytes at a byte of the medium start a file of a
    // known type (its signature and header there); unset, no such look is
    // made, and nothing is borne out by one.
    std::function<bool(uint64_t position, uint64_t length)> startsKnownType = nullptr;
};

class FSScanner : public Utils::DataViewDelegate {
public:
    FSScanner(Utils::DataView* window, const VolumeScanSettings& settings, const FileSystemInfo& fileSystem)
        : DataViewDelegate(window), m_settings(settings), m_fileSystem(fileSystem) {}

    virtual ResultCode prepare() = 0;
    virtual void visitSector(uint64_t sector) = 0;
    virtual void scanDirectories() = 0;

    uint64_t getNextSector() const { return m_nextSector; }
    void setVolume(VolumeImpl* volume) { m_volume = volume; }
    const FileSystemInfo& getFileSystem() const { return m_fileSystem; }

protected:
    uint64_t m_nextSector = 0;
    VolumeImpl* m_volume = nullptr;
    VolumeScanSettings m_settings;
    FileSystemInfo m_fileSystem;
};

}  // namespace FileSystems
