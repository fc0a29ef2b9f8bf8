#pragma once
// What an archive walk gathers for the file-information record, without
// decompressing anything.
#include <cstdint>

class FileInfo;

namespace FileInf {

struct ArchiveStatistics {
    bool encrypted = false;
    uint64_t compressedTotal = 0;    // sum of the entries' compressed sizes
    uint64_t uncompressedTotal = 0;  // sum of the entries' uncompressed sizes
    uint32_t fileCount = 0;
    uint32_t directoryCount = 0;

    // Sizes and counts only when non-zero (DirectoryCount always when
    // `alwaysDirectoryCount`); Encrypted always.
    void fillInfo(FileInfo& info, bool alwaysDirectoryCount) const;
};

}  // namespace FileInf
