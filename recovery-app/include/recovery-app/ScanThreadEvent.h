#pragma once
// What the scan thread tells the UI thread about each find, in the order of the
// engine's calls: a recoverable event (kind 0 content find, kind 1 file-system
// find) when its work file is made, then exactly one of completed (kind 3) or
// canceled (kind 2), matched by the work-file path.
//
// The scan thread makes each event; after the push the UI thread owns it.
#include <cstdint>
#include <memory>
#include <string>

#include "fileinf/FileInfo.h"
#include "framework/File.h"

namespace KXApp {

class ScanThreadEvent {
public:
    enum Kind : int32_t {
        kindRecoverableContent = 0,
        kindRecoverableFileSystem = 1,
        kindCanceled = 2,
        kindCompleted = 3,
    };

    explicit ScanThreadEvent(int32_t kind) : m_kind(kind) {}
    virtual ~ScanThreadEvent() = default;
    ScanThreadEvent(const ScanThreadEvent&) = delete;
    ScanThreadEvent& operator=(const ScanThreadEvent&) = delete;

    int32_t getKind() const { return m_kind; }

private:
    int32_t m_kind;
};

// A new find whose work file exists (pre-sized, being written).
class ScanThreadEventFileRecoverable : public ScanThreadEvent {
public:
    // `fileName` is the directory entry's name; empty for content finds.
    ScanThreadEventFileRecoverable(int32_t kind, std::string fileName, uint64_t size, std::string workFilePath)
        : ScanThreadEvent(kind), m_fileName(std::move(fileName)), m_size(size),
          m_workFilePath(std::move(workFilePath)) {}

    const std::string& getFileName() const { return m_fileName; }
    uint64_t getSize() const { return m_size; }
    const std::string& getWorkFilePath() const { return m_workFilePath; }

private:
    std::string m_fileName;
    uint64_t m_size;
    std::string m_workFilePath;
};

class ScanThreadEventFileRecoverableContent : public ScanThreadEventFileRecoverable {
public:
    ScanThreadEventFileRecoverableContent(std::string fileName, uint64_t size, std::string workFilePath,
                                          uint32_t fileType)
        : ScanThreadEventFileRecoverable(kindRecoverableContent, std::move(fileName), size,
                                         std::move(workFilePath)),
          m_fileType(fileType) {}

    // The engine's content type (a FileType id).
    uint32_t getFileType() const { return m_fileType; }

private:
    uint32_t m_fileType;
};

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
    std::string m_folderPath;
    bool m_deleted;
};

// The engine gave the find up; its work file is already deleted.
class ScanThreadEventFileRecoveryCanceled : public ScanThreadEvent {
public:
    explicit ScanThreadEventFileRecoveryCanceled(std::string workFilePath)
        : ScanThreadEvent(kindCanceled), m_workFilePath(std::move(workFilePath)) {}

    const std::string& getWorkFilePath() const { return m_workFilePath; }

private:
    std::string m_workFilePath;
};

// The find was written completely and identified. The event owns the open work
// file and its information until a consumer takes them; destroying the event
// with the file still in it deletes the work file from disk.
class ScanThreadEventFileRecoveryCompleted : public ScanThreadEvent {
public:
    ScanThreadEventFileRecoveryCompleted(std::unique_ptr<Files::File> file, std::unique_ptr<FileInfo> fileInfo,
                                         std::string workFilePath);
    ~ScanThreadEventFileRecoveryCompleted() override;

    const std::string& getWorkFilePath() const { return m_workFilePath; }
    const Files::File* getFile() const { return m_file.get(); }
    const FileInfo* getFileInfo() const { return m_fileInfo.get(); }
    std::unique_ptr<Files::File> takeFile() { return std::move(m_file); }
    std::unique_ptr<FileInfo> takeFileInfo() { return std::move(m_fileInfo); }

private:
    std::unique_ptr<Files::File> m_file;
    std::unique_ptr<FileInfo> m_fileInfo;
    std::string m_workFilePath;
};

}  // namespace KXApp
