/*
 * Maps a file system type to a display name: 3 gives "FAT32", a negative value or 6 "<Unknown>".
 */
#include "filesystems/FileSystemType.h"

#include <iterator>

namespace FileSystems {

const char* getFileSystemTypeName(FileSystemType type) {
    static const char* const names[] = {"Unknown", "FAT12", "FAT16", "FAT32", "exFAT", "NTFS"};
    return type >= 0 && size_t(type) < std::size(names) ? names[type] : "<Unknown>";
}

}  // namespace FileSystems
