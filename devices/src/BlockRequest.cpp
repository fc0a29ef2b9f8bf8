#include "BlockRequest.h"

#include "framework/ErrorMap.h"
#include "platform/LastError.h"

namespace Utils {

ResultCode checkBlockRequest(uint64_t firstBlock, uint32_t count, uint32_t blockSize,
                             uint64_t blockCount, uint64_t& byteOffset, uint32_t& byteCount) {
    // Written as a subtraction so a first block near 2^64 cannot wrap the sum.
    if (firstBlock > blockCount || count > blockCount - firstBlock) return resOutOfBounds;
    const uint64_t bytes = static_cast<uint64_t>(count) * blockSize;
    // A 32-bit product would wrap to a small transfer that then "succeeds".
    if (bytes > UINT32_MAX) return resInvalidParameter;
    // Only a block count no medium can have makes the offset overflow.
    if (__builtin_mul_overflow(firstBlock, static_cast<uint64_t>(blockSize), &byteOffset))
        return resInvalidParameter;
    byteCount = static_cast<uint32_t>(bytes);
    return resOK;
}

ResultCode transferResult(Platform::TransferEnd end) {
    switch (end) {
        case Platform::TransferEnd::Complete: return resOK;
        case Platform::TransferEnd::EndOfFile: return resIncompleteIO;
        case Platform::TransferEnd::Failed: break;
    }
    return mapOSError(Platform::getLastError());
}

}  // namespace Utils
