#include "diagnosticsops/OperationIO.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <new>

#include "devices/UnreadableArea.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"
#include "framework/TranslationVariables.h"
#include "platform/DirectDevice.h"
#include "platform/LastError.h"

namespace {

// Covers the logical block size of every device we open unbuffered.
constexpr size_t kBufferAlignment = 4096;

ResultCode failedTransfer(const char* what, uint64_t offset, uint32_t bytes, Platform::TransferEnd end,
                          uint32_t done) {
    if (end == Platform::TransferEnd::EndOfFile) {
        KX_LOG(Log::llWarning) << what << " " << offset << "," << bytes << ": short transfer of " << done
                               << " bytes";
        return resIncompleteIO;
    }
    const Platform::WinError error = Platform::getLastError();
    KX_LOG(Log::llWarning) << what << " " << offset << "," << bytes << ": " << error;
    return Utils::mapOSError(error);
}

void noteFallback(Platform::DirectDevice& device) {
    if (device.takeFallbackNotice()) {
        KX_LOG(Log::llWarning) << "Unbuffered I/O refused; using buffered I/O with a flush after each write";
    }
}

}  // namespace

void OperationIO::exportProperties(Translation::Variables& variables) {
    Operation::exportProperties(variables);
    Translation::setVariableValue(variables, "OperationBlockCount", getBlockCount());
    const uint32_t failedCount = m_failedBlockCount.load();
    if (failedCount == 0) return;
    const uint64_t failed = m_failedBlock.load();
    Translation::setVariableValue(variables, "OperationFailedBlock", failed);
    Translation::setVariableValue(variables, "OperationFailedBlockCount", failedCount);
    Translation::setVariableValue(variables, "OperationFailedOffset", failed * getBlockSize());
    if (const uint32_t notAsked = m_failedNotAsked.load())
        Translation::setVariableValue(variables, "OperationFailedNotAskedCount", notAsked);
}

void OperationIO::setBlockGeometry(uint64_t count, uint32_t size) {
    m_blockCount.store(count, std::memory_order_relaxed);
    m_blockSize.store(size, std::memory_order_relaxed);
    m_failedBlockCount.store(0);
}

float OperationIO::getBlockFraction(uint64_t blocks) const {
    const uint64_t count = getBlockCount();
    if (count == 0) return 0.0f;
    return static_cast<float>(blocks) / static_cast<float>(count);
}

void OperationIO::resizeBuffer(size_t size) {
    const size_t allocated = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    m_buffer.reset();
    m_bufferSize = 0;
    if (allocated == 0) return;
    auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(kBufferAlignment, allocated));
    if (!bytes) throw std::bad_alloc();
    std::memset(bytes, 0, allocated);
    m_buffer.reset(bytes);
    m_bufferSize = size;
}

ResultCode OperationIO::readBlocks(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock,
                                   uint32_t* readable, Devices::UnreadableArea* run) {
    uint32_t before = count;
    if (run) *run = Devices::UnreadableArea();
    ResultCode result = transfer(false, count, device, firstBlock);
    if (result != resOK) {
        before = 0;
        if (count > 1 && result != resInvalidParameter)
            result = locateUnreadable(count, device, firstBlock, result, before, run);
    }
    if (readable) *readable = before;
    return result;
}

namespace {

// Single-block reads of a chunk into their places in the buffer.
class ChunkProbe : public Devices::BlockProbe {
public:
    ChunkProbe(Platform::DirectDevice& device, uint8_t* buffer, uint64_t firstBlock, uint32_t blockSize,
               std::vector<uint8_t>& have, const Operation& operation)
        : m_device(device), m_buffer(buffer), m_firstBlock(firstBlock), m_blockSize(blockSize), m_have(have),
          m_operation(operation) {}
    ResultCode readBlock(uint64_t index) override { return readBlocks(index, 1); }
    ResultCode readBlocks(uint64_t index, uint32_t count) override {
        uint32_t done = 0;
        const Platform::TransferEnd end =
            m_device.readAt(m_buffer + static_cast<size_t>(index) * m_blockSize, count * m_blockSize,
                            (m_firstBlock + index) * m_blockSize, done);
        if (end == Platform::TransferEnd::Complete) std::fill_n(m_have.begin() + index, count, 1);
        if (end == Platform::TransferEnd::Complete) return resOK;
        return end == Platform::TransferEnd::EndOfFile ? resIncompleteIO : Utils::mapOSError(Platform::getLastError());
    }
    bool stopped() override { return m_operation.isCancelRequested(); }

private:
    Platform::DirectDevice& m_device;
    uint8_t* m_buffer;
    uint64_t m_firstBlock;
    uint32_t m_blockSize;
    std::vector<uint8_t>& m_have;
    const Operation& m_operation;
};

}  // namespace

ResultCode OperationIO::locateUnreadable(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock,
                                         ResultCode whole, uint32_t& readable, Devices::UnreadableArea* found) {
    // A card in a reader (and the page cache's read-ahead) fails a whole
    // request around one bad sector: only the blocks that fail alone count.
    // Block by block up to one that fails; its run is then bounded in a few
    // reads (a hanging run costs a few waits, not one per block), its edges
    // asked again. A cancel ends the search once the read under way returns.
    std::vector<uint8_t> have(count, 0);
    ChunkProbe probe(device, m_buffer.get(), firstBlock, getBlockSize(), have, *this);
    ResultCode first = resOK;
    Devices::UnreadableArea run;
    run.first = run.end = count;
    for (uint32_t i = 0; i < count && run.first == count; ++i) {
        if (have[i]) continue;
        if (probe.stopped()) {
            run.stopped = true;
            break;
        }
        const ResultCode rc = probe.readBlock(i);
        if (rc == resOK) continue;
        Devices::AreaSearchLimits limits;
        limits.limit = count;
        limits.budgetMs = m_areaReadBudgetMs;
        const Devices::UnreadableArea area = Devices::findUnreadableArea(i, rc, limits, probe);
        if (area.stopped) {
            run.stopped = true;
            break;
        }
        if (area.notReadyFrom != UINT64_MAX) {
            // Nothing past the block that stopped answering was asked.
            run = area;
            run.first = i;
            run.end = uint32_t(area.notReadyFrom) + 1;
            first = rc;
        } else if (!area.left.empty()) {
            // The first run of blocks not read: what lies past it waits for
            // the pass to get there.
            run = area;
            run.first = area.left.front().first;
            run.end = area.left.front().end;
            first = rc;
        }
    }
    noteFallback(device);
    uint32_t before = 0;
    while (before < count && have[before]) ++before;
    if (run.stopped) {
        readable = before;
        KX_LOG(Log::llWarning) << "Read " << firstBlock << "+" << count << " failed (" << whole
                               << "); the search for the unreadable blocks was cancelled after " << before
                               << " readable blocks";
        return resCancelled;
    }
    readable = std::min<uint32_t>(before, uint32_t(run.first));
    if (run.first == count) {
        KX_LOG(Log::llWarning) << "Read " << firstBlock << "+" << count << " failed whole (" << whole
                               << "); every block read alone";
        m_failedBlockCount.store(0);
        return resOK;
    }
    // Only the failed reads of a block alone that give it up make it unreadable.
    uint32_t notAsked = 0;
    for (const Devices::BlockRun& part : Devices::blocksNotKnown(run))
        if (part.first < run.end && run.first < part.end)
            notAsked += uint32_t(std::min(part.end, run.end) - std::max(part.first, run.first));
    noteFailedBlocks(firstBlock + run.first, uint32_t(run.end - run.first), notAsked);
    if (found && run.notReadyFrom == UINT64_MAX) {
        // The run alone, in blocks of the device.
        *found = run;
        found->first = firstBlock + run.first;
        found->end = firstBlock + run.end;
        found->left = {{found->first, found->end}};
        found->failures.clear();
        for (const auto& [block, failures] : run.failures)
            if (block >= run.first && block < run.end) found->failures[firstBlock + block] = failures;
    }    KX_LOG(Log::llWarning) << "Read " << firstBlock << "+" << count << ": blocks " << firstBlock + run.first << " to "
                           << firstBlock + run.end - 1 << " not read: " << first << " (" << run.reads << " reads, "
                           << run.failedReads << " failed, " << run.elapsedMs << " ms; " << notAsked
                           << " never asked alone)";
    return first;
}

ResultCode OperationIO::writeBlocks(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock) {
    return transfer(true, count, device, firstBlock);
}

void OperationIO::noteFailedBlocks(uint64_t firstBlock, uint32_t count, uint32_t notAsked) {
    // The block before the counts, which readers take first.
    m_failedBlock.store(firstBlock);
    m_failedNotAsked.store(notAsked);
    m_failedBlockCount.store(count);
}

ResultCode OperationIO::transfer(bool write, uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock) {
    const uint64_t offset = firstBlock * getBlockSize();
    const uint64_t bytes = static_cast<uint64_t>(count) * getBlockSize();
    if (bytes > m_bufferSize) return resInvalidParameter;
    uint32_t done = 0;
    const uint32_t length = static_cast<uint32_t>(bytes);
    const Platform::TransferEnd end = write ? device.writeAt(m_buffer.get(), length, offset, done)
                                            : device.readAt(m_buffer.get(), length, offset, done);
    noteFallback(device);
    if (end != Platform::TransferEnd::Complete) {
        noteFailedBlocks(firstBlock, count);
        return failedTransfer(write ? "Write" : "Read", offset, length, end, done);
    }
    if (write && !device.flush()) {
        noteFailedBlocks(firstBlock, count);
        const Platform::WinError error = Platform::getLastError();
        KX_LOG(Log::llWarning) << "Flush " << offset << "," << bytes << ": " << error;
        return Utils::mapOSError(error);
    }
    return resOK;
}
