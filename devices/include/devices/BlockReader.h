#pragma once
// Reads whole blocks of a medium. Blocks are numbered from 0 and all have
// getBlockSize() bytes; a request names a first block and a number of blocks.
//
// Results of read():
//   resOK              all count x size bytes are in the buffer
//   resOutOfBounds     the request reaches past the last block; nothing was read
//   resInvalidParameter the request's byte count does not fit 32 bits
//   resIncompleteIO    the medium delivered fewer bytes than asked (never resOK)
//   other codes        the mapped system error
// After a failure the buffer content is undefined and the reader stays usable.
//
// Readers hold no lock: one thread uses one reader at a time. Readers handed out
// by a device belong to the caller, who deletes them (or gives them back to the
// device manager's releaseBlockReader).
#include <cstdint>

#include "framework/ResultCode.h"

namespace Utils {

class BlockReader {
public:
    virtual ~BlockReader() = default;
    virtual uint64_t getBlockCount() const = 0;
    virtual uint32_t getBlockSize() const = 0;
    // The bytes the medium holds: the blocks' bytes, less the missing tail of a
    // last block that is only partly there (an image file cut at any byte),
    // which reads as zeros that are not the medium's.
    virtual uint64_t getByteCount() const { return getBlockCount() * getBlockSize(); }
    // Preferred number of blocks per request; 0 means no preference.
    virtual uint32_t getOptimalBlockCount() const = 0;
    // `buffer` holds count x getBlockSize() bytes.
    virtual ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) = 0;
    // As read(), asking the medium itself: past any cache the system keeps of
    // it and that cache's read-ahead, whose failure over a larger range fails
    // blocks that can be read. Slower: for a retry of a failed request.
    // Readers under no such cache read as read() does.
    virtual ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
        return read(firstBlock, blockCount, buffer);
    }
    // Whether read() itself goes past the system's cache (a device): its
    // speed then comes only with large requests.
    virtual bool readsPastCache() const { return false; }
    // The first run of whole blocks at or after `fromBlock` known to read as
    // zeros without being read (a hole of a sparse image file), as
    // [first, end); false where none is known. May be called beside a read
    // made on another thread.
    virtual bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) {
        (void)fromBlock, (void)first, (void)end;
        return false;
    }
};

}  // namespace Utils
