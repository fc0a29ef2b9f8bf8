#pragma once
// The volume name of an ISO 9660 file system, from its volume descriptors.
#include <cstddef>
#include <functional>
#include <string>

namespace DiscRec {

// Reads the 2048-byte block `lba` into `block`; false when it cannot be read.
using BlockReader = std::function<bool(int64_t lba, unsigned char* block)>;

// The volume identifier of the primary volume descriptor found from block
// `sessionStart` + 16 on, trailing blanks removed; empty when the medium holds
// no ISO 9660 file system or a descriptor cannot be read.
std::string readIsoVolumeName(const BlockReader& read, int64_t sessionStart);

}  // namespace DiscRec
