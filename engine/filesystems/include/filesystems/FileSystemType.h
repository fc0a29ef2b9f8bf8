#pragma once
// The kind of a file system, as the reconstruction and the engine name it.
#include <cstdint>

namespace FileSystems {

using FileSystemType = int32_t;

inline constexpr FileSystemType fstUnknown = 0;
inline constexpr FileSystemType fstFAT12 = 1;
inline constexpr FileSystemType fstFAT16 = 2;
inline constexpr FileSystemType fstFAT32 = 3;
inline constexpr FileSystemType fstExFAT = 4;
inline constexpr FileSystemType fstNTFS = 5;

// "Unknown", "FAT12", "FAT16", "FAT32", "exFAT", "NTFS"; "<Unknown>" otherwise.
const char* getFileSystemTypeName(FileSystemType type);

}  // namespace FileSystems
