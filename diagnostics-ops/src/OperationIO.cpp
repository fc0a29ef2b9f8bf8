#include "diagnosticsops/OperationIO.h"

#include <cstring>
#include <new>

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
                                   uint32_t* readable) {
    uint32_t before = count;
    ResultCode result = transfer(false, count, device, firstBlock);
    if (result != resOK) {
        before = 0;
        if (count > 1 && result != resInvalidParameter)
            result = locateUnreadable(count, device, firstBlock, result, before);
    }
    if (readable) *readable = before;
    return result;
}

ResultCode OperationIO::locateUnreadable(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock,
                                         ResultCode whole, uint32_t& readable) {
    // A card in a reader (and the page cache's read-ahead) fails a whole
    // request around one bad sector: only the blocks that fail alone count.
    const uint32_t blockSize = getBlockSize();
    uint8_t* const buffer = m_buffer.get();
    ResultCode first = resOK;
    uint32_t runStart = count;
    uint32_t runEnd = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t done = 0;
        const Platform::TransferEnd end =
            device.readAt(buffer + static_cast<size_t>(i) * blockSize, blockSize, (firstBlock + i) * blockSize, done);
        if (end == Platform::TransferEnd::Complete) {
            // The run of unreadable blocks ends at the first block read after it.
            if (runStart != count) {
                runEnd = i;
                break;
            }
            continue;
        }
        if (runStart == count) {
            runStart = i;
            first = end == Platform::TransferEnd::EndOfFile ? resIncompleteIO
                                                             : Utils::mapOSError(Platform::getLastError());
        }
    }
    noteFallback(device);
    readable = runStart;
    if (runStart == count) {
        KX_LOG(Log::llWarning) << "Read " << firstBlock << "+" << count << " failed whole (" << whole
                               << "); every block read alone";
        m_failedBlockCount.store(0);
        return resOK;
    }
    noteFailedBlocks(firstBlock + runStart, runEnd - runStart);
    KX_LOG(Log::llWarning) << "Read " << firstBlock << "+" << count << ": blocks " << firstBlock + runStart << " to "
                           << firstBlock + runEnd - 1 << " cannot be read: " << first;
    return first;
}

ResultCode OperationIO::writeBlocks(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock) {
    return transfer(true, count, device, firstBlock);
}

void OperationIO::noteFailedBlocks(uint64_t firstBlock, uint32_t count) {
    // The block before the count, which readers take first.
    m_failedBlock.store(firstBlock);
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
