#pragma once
// Writes whole blocks of a medium; the counterpart of Utils::BlockReader with the
// same numbering and results (resIncompleteIO when the medium took fewer bytes).
// A writer is not a reader: the two interfaces are unrelated.
//
// Writers hold no lock: one thread uses one writer at a time. Writers handed out
// by a device belong to the caller.
#include <cstdint>

#include "framework/ResultCode.h"

namespace Utils {

class BlockWriter {
public:
    virtual ~BlockWriter() = default;
    virtual uint64_t getBlockCount() const = 0;
    virtual uint32_t getBlockSize() const = 0;
    virtual uint32_t getOptimalBlockCount() const = 0;
    // `buffer` holds count x getBlockSize() bytes.
    virtual ResultCode write(uint64_t firstBlock, uint32_t blockCount, const void* buffer) = 0;
};

}  // namespace Utils
