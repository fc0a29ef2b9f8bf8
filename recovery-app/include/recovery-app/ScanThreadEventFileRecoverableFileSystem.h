/*
 * Adds to the recoverable event what a file system knows of a find: the file system's name, the
 * folders above it and whether it was deleted. The constructor fixes the kind to
 * kindRecoverableFileSystem, which marks the event as this subclass.
 */
#pragma once
#include <cstdint>
#include <string>

#include "recovery-app/ScanThreadEventFileRecoverable.h"

namespace KXApp {

class ScanThreadEventFileRecoverableFileSystem : public ScanThreadEventFileRecoverable {
public:
    // `folderPath`: the ancestor folders, each followed by "/".
    ScanThreadEventFileRecoverableFileSystem(std::string fileName, uint64_t size, std::string workFilePath,
                                             std::string fileSystemName, std::string folderPath, bool deleted)
        : ScanThreadEventFileRecoverable(kindRecoverableFileSystem, std::move(fileName), size,
                                         std::move(workFilePath)),
          m_fileSystemName(std::move(fileSystemName)), m_folderPath(std::move(folderPath)), m_deleted(deleted) {}

    const std::string& getFileSystemName() const { return m_fileSystemName; }
    const std::string& getFolderPath() const { return m_folderPath; }
    bool isDeleted() const { return m_deleted; }

private:
    std::string m_fileSystemName;
    // Folders a and b give "a/b/", so the file name can be appended without a separator.
    std::string m_folderPath;
    bool m_deleted;
};

}  // namespace KXApp
