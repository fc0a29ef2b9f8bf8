#pragma once
// The handle through which the engine shows a find to the application. It owns
// its record. The engine creates one per find and deletes it right after the last
// callback about that find; the application must not keep the reference.
#include <cstdint>
#include <memory>

#include "engine/RecoverableFileImpl.h"

namespace KX {

class RecoverableFile {
public:
    explicit RecoverableFile(RecoverableFileImpl record);
    RecoverableFile(const RecoverableFile&) = delete;
    RecoverableFile& operator=(const RecoverableFile&) = delete;
    ~RecoverableFile();

    bool isContentFind() const { return m_record->isContentFind(); }
    bool isFileSystemFind() const { return m_record->isFileSystemFind(); }
    // Texts are valid while the handle lives.
    const char* getName() const { return m_record->getName(); }
    const char* getFileSystemName() const { return m_record->getFileSystemName(); }
    const char* getPath() const { return m_record->getPath(); }
    bool isDeleted() const { return m_record->isDeleted(); }
    uint64_t getSize() const { return m_record->getSize(); }
    uint32_t getFileType() const { return m_record->getFileType(); }

    // See RecoverableFileImpl; a partial find ends in handleFileRecoveryCanceled.
    bool isPartial() const { return m_record->isPartial(); }
    uint64_t getDefectCount() const { return m_record->getDefectCount(); }
    RecoverableFileImpl::Cut getCut() const { return m_record->getCut(); }
    RecoverableFileImpl::ChainBreak getChainBreak() const { return m_record->getChainBreak(); }
    const RecoverableFileImpl::CopiesApart& getCopiesApart() const { return m_record->getCopiesApart(); }
    const RecoverableFileImpl::Overlap& getOverlap() const { return m_record->getOverlap(); }
    bool isScanCanceled() const { return m_record->isScanCanceled(); }
    bool isJudgedByContent() const { return m_record->isJudgedByContent(); }
    // The engine's: before the find's end is reported.
    void markPartial(uint64_t defects) { m_record->markPartial(defects); }
    void markCut(RecoverableFileImpl::Cut cut) { m_record->markCut(cut); }
    void rejudge(RecoverableFileImpl::Cut cut) { m_record->rejudge(cut); }
    void resize(uint64_t size) { m_record->resize(size); }
    void markScanCanceled() { m_record->markScanCanceled(); }

    const RecoverableFileImpl& getRecord() const { return *m_record; }

private:
    std::unique_ptr<RecoverableFileImpl> m_record;
};

}  // namespace KX
