#include "filesystems/FileSystemInfo.h"

#include <iomanip>
#include <sstream>

namespace FileSystems {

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

void FileSystemInfo::dump(std::ostream& out) const {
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
    }
    out << line.str();
}

std::string FileSystemInfo::toString() const {
    std::ostringstream out;
    dump(out);
    return out.str();
}

}  // namespace FileSystems
