#pragma once
// The one read interface of all scanning and parsing code: a random-access,
// read-only view of block-structured data (a medium, a file, a memory block or
// a window on another view).
//
// Contract for every implementation:
// - The view's size is always getBlockSize() x getBlockCount() bytes.
// - getData lends a pointer into memory the view manages. It stays valid until
//   the next call of any operation on the same view, or the view's destruction.
// - Missing data is reported only by a null pointer; views never throw.
// - Views are not thread-safe: one thread at a time per view.
#include <cstdint>

namespace Utils {

// Thrown by value by DataView::fetchExact (and by handlers' own required
// reads) when a range cannot be supplied. Caught by the parser base, by
// identification and by the content analyzer; never escapes them.
struct DataAccessError {
    uint64_t offset = 0;  // start of the range that was not available
    uint32_t length = 0;  // length requested
};

class DataView {
public:
    virtual ~DataView() = default;

    // Hint: the reader intends to consume about this many bytes from here on.
    // Views may ignore it.
    virtual void setReadAhead(uint64_t bytes) { (void)bytes; }
    virtual uint32_t getBlockSize() const = 0;
    virtual uint64_t getBlockCount() const = 0;
    // The longest length one getData call is guaranteed to serve.
    virtual uint32_t getMaxDataLength() const = 0;
    // The offset rounded down to the access granule, in unsigned 64-bit
    // arithmetic; a window whose begin is not aligned may wrap below zero.
    virtual uint64_t alignOffset(uint64_t offset) const = 0;
    // Pointer to length contiguous bytes at offset, or null when the range
    // cannot be supplied. Callers never ask for 0 bytes.
    virtual const uint8_t* getData(uint64_t offset, uint32_t length) = 0;
    // Unreadable blocks the view has served as zeros so far (a caller compares
    // the count before and after a read); 0 for a view that never does.
    virtual uint64_t getDefectiveBlocksServed() const { return 0; }
    // The first range at or after `offset` known to read as zeros without a
    // read (a hole of a sparse image file), as [first, end) in the view's
    // offsets; false where none is known, which is every view's answer but
    // those over such a medium. A caller may take the range as read.
    virtual bool findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) {
        (void)offset, (void)first, (void)end;
        return false;
    }

    // Block size x block count.
    uint64_t getSize() const { return uint64_t(getBlockSize()) * getBlockCount(); }

    // Exactly view.getData(offset, length); null is the caller's to handle.
    static const uint8_t* fetch(DataView& view, uint32_t length, uint64_t offset);
    // view.getData(offset, length); throws DataAccessError{offset, length}
    // instead of returning null. Never returns null.
    static const uint8_t* fetchExact(DataView& view, uint32_t length, uint64_t offset);
};

}  // namespace Utils
