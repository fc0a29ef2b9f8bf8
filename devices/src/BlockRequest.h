#pragma once
// Checks shared by the block readers and writers that transfer count x size bytes
// from a block number.
#include <cstdint>

#include "framework/ResultCode.h"
#include "platform/BlockIO.h"

namespace Utils {

// resOutOfBounds when first + count passes `blockCount` (a request ending on the
// last block is fine), resInvalidParameter when count x size does not fit the
// 32-bit byte count of one request, else resOK with `byteOffset` and `byteCount` set.
ResultCode checkBlockRequest(uint64_t firstBlock, uint32_t count, uint32_t blockSize,
                             uint64_t blockCount, uint64_t& byteOffset, uint32_t& byteCount);

// The result of one whole-request transfer: resIncompleteIO when the medium
// ended first (never resOK), the mapped last error when the system failed.
ResultCode transferResult(Platform::TransferEnd end);

}  // namespace Utils
