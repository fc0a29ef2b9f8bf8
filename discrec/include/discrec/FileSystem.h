#pragma once
// A disc image being built: ISO 9660 with Rock Ridge and Joliet. Files are not
// copied: the image keeps their paths and reads them while it is written, so
// every added file must stay in place, unchanged, until the write has ended.
//
// Use for one disc: chooseImageDefaults(recorder), addFile() per file (one that
// does not fit is refused with resOutOfSpace and the caller goes on), then
// createResultImage() and Device::write(). One thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/ResultCode.h"

namespace DiscRec {

class Device;
class ResultImage;

class FileSystem {
public:
    // The space test counts what the image adds to the file data: a fixed part
    // (volume descriptors, path tables, the root folders) and blocks per folder
    // and per file for their records. Both are above what the image really
    // takes, so a set that passes always fits; the exact size is checked again
    // before writing.
    static constexpr uint32_t kBaseBlocks = 40;
    static constexpr uint32_t kFolderBlocks = 2;
    static constexpr uint32_t kFileBlocks = 1;

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Takes the free blocks of the recorder's loaded medium as the image's room.
    // resNotEmpty once something was added.
    ResultCode chooseImageDefaults(Device& recorder);
    // The same with a number of free blocks given.
    ResultCode setMediaBlocks(int64_t freeBlocks);

    // Adds the regular file `sourcePath` as `imagePath` ("/" or "\" between
    // folders; the last piece is the name), creating missing folders. Results:
    // resInvalidParameter for an empty path, an empty piece or a piece that
    // names a file; resNotFound / resAccessDenied when the source cannot be
    // opened; resAlreadyExists when the name is taken; resOutOfSpace (nothing
    // added) when it does not fit into what is left.
    ResultCode addFile(const std::string& sourcePath, const std::string& imagePath);

    // Room left by the space test, in 2048-byte blocks; 0 when none.
    uint32_t getFreeMediaBlocks() const;
    // Blocks the space test counts for the image so far.
    uint64_t getUsedBlocks() const { return m_usedBlocks; }
    uint32_t getItemCount() const { return m_itemCount; }

    // Makes the image to write; its size is exact. The file system stays usable
    // only for destruction afterwards.
    ResultCode createResultImage(std::unique_ptr<ResultImage>& result);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int64_t m_mediaBlocks = 0;
    uint64_t m_usedBlocks = kBaseBlocks;
    uint32_t m_itemCount = 0;
};

}  // namespace DiscRec
