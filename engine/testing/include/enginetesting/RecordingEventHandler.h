#pragma once
// A KX::EventHandler that records every call (thread-safe: the read-ahead thread
// and the pass thread call at once) and answers as configured. For accepted finds
// it hands out RecordingFileWriter objects and takes them back (owning them) in
// the completion calls, as an application does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventHandler.h"
#include "engine/RecoverableFileImpl.h"
#include "framework/CriticalSection.h"

namespace EngineTesting {

class RecordingFileWriter;

class RecordingEventHandler : public KX::EventHandler {
public:
    struct BlockEvent {
        uint64_t firstBlock;
        uint32_t blockCount;
    };
    // An area asked again at the pass's end, and how far the medium had been
    // read then (the end of the farthest blocks-read report).
    struct Retried {
        uint64_t firstBlock, blockCount, leftFirst, leftCount;
        uint64_t readUpTo;
    };
    struct Progress {
        uint64_t position, total, currentRate, averageRate;
    };
    // One find as the handler saw it.
    struct Find {
        bool contentFind;
        std::string name;
        std::string fileSystemName;
        std::string path;
        bool deleted;
        uint64_t size;  // as offered; once it ended, as it ended (checked again)
        uint32_t fileType;
        bool accepted;  // a writer was handed out
        int outcome;    // 0 pending, 1 completed, 2 canceled
        // The writer handed out, when it is a RecordingFileWriter; owned by the
        // engine until the job comes back, then by this handler.
        const RecordingFileWriter* writer;
        // As the find said when it ended: not saved whole, its unreadable
        // blocks, why it is cut short, and whether a cancel ended it.
        bool partial = false;
        uint64_t defectCount = 0;
        KX::RecoverableFileImpl::Cut cut = KX::RecoverableFileImpl::Cut::none;
        bool scanCanceled = false;
    };

    RecordingEventHandler();
    ~RecordingEventHandler() override;

    // Answers (all true by default). The writer factory decides per find: null
    // skips it. The default factory gives every find a new writer.
    void setProgressAnswer(bool answer);
    void setDefectAnswer(bool answer);
    void setBlocksReadAnswer(bool answer);
    void setRecoverableAnswer(bool answer);
    // The answer of both completion calls (the engine ignores it).
    void setCompletionAnswer(bool answer);
    void setWriterFactory(std::function<KX::FileWriter*(const KX::RecoverableFile&)> factory);
    // Extra work inside the read-ahead callbacks (to block or cancel from there).
    void setOnBlocksRead(std::function<void(uint64_t, uint32_t)> hook);

    bool handleProgress(uint64_t position, uint64_t total, uint64_t currentRate,
                        uint64_t averageRate) override;
    bool handleDefect(uint64_t firstBlock, uint32_t blockCount) override;
    bool handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) override;
    void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst, uint64_t leftCount,
                                     uint64_t elapsedMs) override;
    bool handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) override;
    bool handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    bool handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) override;

    std::vector<BlockEvent> getDefects() const;
    std::vector<BlockEvent> getBlocksRead() const;
    std::vector<Retried> getRetried() const;
    std::vector<Progress> getProgress() const;
    std::vector<Find> getFinds() const;
    // Writers handed out whose job has not come back.
    size_t getOutstandingWriterCount() const;

private:
    Find* findByWriter(KX::FileWriter* writer);

    mutable CriticalSection m_lock;
    bool m_progressAnswer = true;
    bool m_defectAnswer = true;
    bool m_blocksReadAnswer = true;
    bool m_recoverableAnswer = true;
    bool m_completionAnswer = true;
    std::function<KX::FileWriter*(const KX::RecoverableFile&)> m_factory;
    std::function<void(uint64_t, uint32_t)> m_onBlocksRead;
    std::vector<BlockEvent> m_defects;
    std::vector<BlockEvent> m_blocksRead;
    std::vector<Retried> m_retried;
    std::vector<Progress> m_progress;
    std::vector<Find> m_finds;
    // Writers the handler owns again after the completion calls.
    std::vector<std::unique_ptr<KX::FileWriter>> m_returned;
};

}  // namespace EngineTesting
