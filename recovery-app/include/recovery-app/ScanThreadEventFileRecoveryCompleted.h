#pragma once
#include <memory>
#include <string>

#include "fileinf/FileInfo.h"
#include "framework/File.h"
#include "recovery-app/ScanThreadEvent.h"

namespace KXApp {

// The find was written completely and identified; a damaged one holds zeros
// where blocks could not be read, or is cut short, and is kept all the same.
// The event owns the open work file and its information until a consumer
// takes them; destroying the event with the file still in it deletes the work
// file from disk. The scan thread makes it without information; identify()
// adds it before the UI thread sees it.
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
    // Identifies the work file (FileInf::identifyStream) when the event holds
    // the file and no information yet.
    void identify();
    // Not whole; `unreadableBlocks` of the medium hold zeros in it, and
    // `reason` is why it is not whole as the engine knows it (damageReasonOf).
    void markDamaged(uint64_t unreadableBlocks, std::string reason = {}) {
        m_damaged = true;
        m_unreadableBlocks = unreadableBlocks;
        m_damageReason = std::move(reason);
    }
    bool isDamaged() const { return m_damaged; }
    // The find's size as the engine ended it (0: as offered); smaller where
    // its content, checked again once blocks read at a later try, ends sooner.
    void setFindSize(uint64_t size) { m_findSize = size; }
    uint64_t getFindSize() const { return m_findSize; }
    uint64_t getUnreadableBlocks() const { return m_unreadableBlocks; }
    const std::string& getDamageReason() const { return m_damageReason; }

private:
    std::unique_ptr<Files::File> m_file;
    std::unique_ptr<FileInfo> m_fileInfo;
    std::string m_workFilePath;
    bool m_damaged = false;
    uint64_t m_findSize = 0;
    uint64_t m_unreadableBlocks = 0;
    std::string m_damageReason;
};

}  // namespace KXApp
