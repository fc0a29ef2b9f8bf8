/*
 * Turns a parsed FAT12, FAT16 or FAT32 boot sector into a file system record and prints such
 * records as text. fromBootSector() fills the fields common to the three types, then either the
 * fat1x or the fat32 part, and appends the record to the caller's list. The type field decides
 * which part is valid, so the getters and dump() test it before reading either one.
 */
#include "filesystems/FileSystemInfo.h"

#include <iomanip>
#include <sstream>

#include "filesystems/ComponentFAT1XBootSector.h"
#include "filesystems/ComponentFAT32BootSector.h"
#include "framework/Log.h"

namespace FileSystems {

// Returns 0 for a type that is not FAT, as the two getters below do, so callers need no type check
// first.
uint32_t FileSystemInfo::getNumberOfFATs() const {
    if (type == fstFAT12 || type == fstFAT16) return fat1x.NumberOfFATs;
    return type == fstFAT32 ? fat32.NumberOfFATs : 0;
}

uint64_t FileSystemInfo::getLengthOfFAT() const {
    if (type == fstFAT12 || type == fstFAT16) return fat1x.LengthOfFAT;
    return type == fstFAT32 ? fat32.LengthOfFAT : 0;
}

uint64_t FileSystemInfo::getOffsetOfFirstFAT() const {
    if (type == fstFAT12 || type == fstFAT16) return fat1x.OffsetOfFirstFAT;
    return type == fstFAT32 ? fat32.OffsetOfFirstFAT : 0;
}

// Returns the end sector of the appended record, or 0 with results unchanged when the component is
// of another kind.
uint64_t FileSystemInfo::fromBootSector(const Component& bootSector, std::vector<FileSystemInfo>& results,
                                        uint64_t volumeStart) {
    const int32_t kind = bootSector.getType();
    if (kind != ctFAT12BootSector && kind != ctFAT16BootSector && kind != ctFAT32BootSector) {
        KX_LOG(Log::llError) << "Unhandled component type " << kind;
        return 0;
    }
    // The casts here and below are unchecked and rely on the kind test above.
    const auto& boot = static_cast<const ComponentFATBootSector&>(bootSector);
    const uint64_t bps = boot.getBytesPerSector();
    FileSystemInfo info;
    // The component kind is stored unconverted, so the ct and fst constants for each FAT type must
    // have equal values.
    info.type = kind;
    info.firstSector = volumeStart;
    // Exclusive end: a start of 2048 and a length of 1000 give 3048, the first sector after the
    // volume.
    info.endSector = volumeStart + boot.getVolumeSectors512();
    info.Score = 1.0f;
    info.BlockSize = boot.getClusterSize();
    info.BlockCount = boot.getClusterCount();
    // Offsets come in the boot sector's own sector size; the record counts
    // 512-byte sectors and bytes.
    info.RelativeDataSector = boot.getDataSectors512();
    const uint64_t fatBytes = bps * boot.getFatSectors();
    // Bytes from the volume start, not the disk start: 32 reserved sectors of 512 bytes give
    // 16384.
    const uint64_t firstFAT = bps * boot.getReservedSectors();
    if (kind == ctFAT32BootSector) {
        info.fat32.NumberOfFATs = boot.getFatCount();
        info.fat32.LengthOfFAT = fatBytes;
        info.fat32.OffsetOfFirstFAT = firstFAT;
        info.fat32.RootDirectoryCluster = static_cast<const ComponentFAT32BootSector&>(boot).getRootCluster();
        info.fat32.ActiveFAT = static_cast<const ComponentFAT32BootSector&>(boot).getActiveFAT();
    } else {
        const auto& fat1x = static_cast<const ComponentFAT1XBootSector&>(boot);
        info.fat1x.NumberOfFATs = boot.getFatCount();
        info.fat1x.LengthOfFAT = uint32_t(fatBytes);
        info.fat1x.OffsetOfFirstFAT = uint32_t(firstFAT);
        info.fat1x.OffsetOfRootDirectory = uint32_t(bps * fat1x.getRootOffset());
        info.fat1x.LengthOfRootDirectory = uint32_t(bps * fat1x.getRootDirectorySectors());
    }
    results.push_back(std::move(info));
    // Read from the list because info has been moved from.
    return results.back().endSector;
}

void FileSystemInfo::dump(std::ostream& out) const {
    // Formatting in a local stream keeps std::fixed and the precision from sticking to the
    // caller's stream.
    std::ostringstream line;
    line << getFileSystemTypeName(type) << " Sectors [" << firstSector << " - " << endSector << "]"
         << " Score " << std::fixed << std::setprecision(3) << Score << " RelativeDataSector "
         << RelativeDataSector << " BlockSize " << BlockSize << " BlockCount " << BlockCount << " SR " << SR;
    if (type == fstFAT12 || type == fstFAT16) {
        line << " NumberOfFATs " << fat1x.NumberOfFATs << " LengthOfFAT " << fat1x.LengthOfFAT
             << " OffsetOfFirstFAT " << fat1x.OffsetOfFirstFAT << " OffsetOfRootDirectory "
             << fat1x.OffsetOfRootDirectory << " LengthOfRootDirectory " << fat1x.LengthOfRootDirectory;
    } else if (type == fstFAT32) {
        line << " NumberOfFATs " << fat32.NumberOfFATs << " LengthOfFAT " << fat32.LengthOfFAT
             << " OffsetOfFirstFAT " << fat32.OffsetOfFirstFAT << " RootDirectoryCluster "
             << fat32.RootDirectoryCluster;
        // A negative ActiveFAT is left out of the text.
        if (fat32.ActiveFAT >= 0) line << " ActiveFAT " << fat32.ActiveFAT;
    }
    out << line.str();
}

std::string FileSystemInfo::toString() const {
    std::ostringstream out;
    dump(out);
    return out.str();
}

}  // namespace FileSystems
