#pragma once
// The holder of one OEM definition: owns the root Group and reads or writes a
// whole definition file.
//
// File layout (every integer and length big-endian):
//   "ZROEMB0"  7 bytes, opening marker
//   group record (the root)
//   "ZROEME0"  7 bytes, closing marker; bytes after it are not read
//
// Group record: "ZRGB", u16 name length + stored name, u16 value count + value
// records, "ZRGM", u16 group count + group records, "ZRGE".
// Value record: "VB", u8 type (EVariantType 0-7), u16 name length + stored
// name, payload, "VE". Payloads: 0 bool as one byte 0/1; 1 int32; 2 int64;
// 3 float and 4 double as IEEE bits; 5 u16 length + bytes; 6 u16 count, each
// item u16 length + bytes, then the selected index as u16; 7 u32 size + bytes.
// A stored name is the name, or "name|text" when the text is not empty; it and
// every text end at their first zero byte. Records with an empty name are read
// and dropped.
//
// Reading never throws and never logs: damaged input (short data, a wrong
// marker, a type above 7, a boolean byte above 1, nesting deeper than
// Group::kMaxDepth) makes read() return false. No locks; one thread.
#include <memory>

#include "framework/Group.h"

namespace Utils {
class SequentialInStream;
class SequentialOutStream;
}  // namespace Utils

class OEMBlockStore {
public:
    // Starts with an empty root (no name, text, children or values).
    OEMBlockStore();
    OEMBlockStore(const OEMBlockStore&) = delete;
    OEMBlockStore& operator=(const OEMBlockStore&) = delete;

    // Replaces the tree by the definition in the stream. True when a complete
    // definition was read; on false the root is an empty group (the previous
    // tree is gone either way). References into the old tree become invalid.
    // The stream is read ahead in large pieces, so it may be left past the
    // closing marker.
    bool read(Utils::SequentialInStream& in);
    // True when the markers and the whole tree were written completely.
    bool write(Utils::SequentialOutStream& out) const;

    // Valid until the next read or the holder's destruction.
    const Group& getRoot() const { return *m_root; }
    Group& getRoot() { return *m_root; }

private:
    std::unique_ptr<Group> m_root;
};
