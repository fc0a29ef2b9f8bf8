#pragma once
// kxscan's listener: counts what the engine reports and hands every accepted find
// a writer of the chosen sink (a new numbered file in the output folder, a CRC-32
// with the size, or nothing). A find that is not saved whole is named on stderr.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BlockCoverage.h"
#include "Options.h"
#include "engine/EventHandler.h"

namespace KxScan {

class SinkWriter;

class ScanHandler : public KX::EventHandler {
public:
    ScanHandler(Sink sink, std::string outDir);

    bool handleProgress(uint64_t position, uint64_t total, uint64_t currentRate, uint64_t averageRate) override;
    bool handleDefect(uint64_t firstBlock, uint32_t blockCount) override;
    bool handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) override;
    bool handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) override;
    bool handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    bool handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) override;

    uint64_t offered() const { return m_offered; }
    uint64_t completed() const { return m_completed; }
    uint64_t canceled() const { return m_canceled; }
    // Finds accepted but not saved whole (each was named on stderr).
    uint64_t unsaved() const { return m_unsaved; }
    uint64_t defects() const { return m_defects.load(); }
    uint64_t defectBlocks() const { return m_defectBlocks.load(); }
    // Each block of the medium counts once, however often it was read.
    uint64_t bytesRead(uint32_t blockSize) const { return m_blocksRead.count() * blockSize; }
    uint64_t bytesWritten() const { return m_bytesWritten; }
    // Hash sink: (CRC-32, size) of every completed find, in completion order.
    const std::vector<std::pair<uint32_t, uint64_t>>& hashes() const { return m_hashes; }

private:
    void reportUnsaved(const SinkWriter& sink, uint64_t size);

    Sink m_sink;
    std::string m_outDir;
    uint64_t m_offered = 0;
    uint64_t m_completed = 0;
    uint64_t m_canceled = 0;
    uint64_t m_unsaved = 0;
    uint64_t m_bytesWritten = 0;
    uint32_t m_nextNumber = 1;
    std::atomic<uint64_t> m_defects{0};
    std::atomic<uint64_t> m_defectBlocks{0};
    BlockCoverage m_blocksRead;
    std::vector<std::pair<uint32_t, uint64_t>> m_hashes;
};

}  // namespace KxScan
