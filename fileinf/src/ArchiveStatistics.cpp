/*
 * Copies archive totals into a FileInfo, leaving zero values unset, except the directory count
 * when alwaysDirectoryCount asks for it; the encrypted flag is always set.
 */
#include "fileinf/ArchiveStatistics.h"

#include "fileinf/FileInfo.h"

namespace FileInf {

void ArchiveStatistics::fillInfo(FileInfo& info, bool alwaysDirectoryCount) const {
    if (compressedTotal) info.setCompressedSize(compressedTotal);
    if (uncompressedTotal) info.setUncompressedSize(uncompressedTotal);
    if (fileCount) info.setFileCount(fileCount);
    if (directoryCount || alwaysDirectoryCount) info.setDirectoryCount(directoryCount);
    info.setEncrypted(encrypted);
}

}  // namespace FileInf
