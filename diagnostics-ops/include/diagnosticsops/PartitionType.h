#pragma once
// The type byte of a volume's entry in its disk's MBR partition table, so that
// it names the file system a format has just made.
//
// Only primary entries (1-4) of a DOS table are set; a volume that is a whole
// disk, a logical partition, a GPT disk or a disk without the table signature
// is left as it is. The type is changed only when it does not already name the
// same file system (0x0B and 0x0C are both FAT32, for example).
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"

namespace PartitionType {

constexpr uint8_t kFat12 = 0x01;
constexpr uint8_t kFat16 = 0x0E;  // LBA
constexpr uint8_t kFat32 = 0x0C;  // LBA
constexpr uint8_t kNtfs = 0x07;

// Whether `current` already names the file system of `wanted`.
bool sameFileSystem(uint8_t current, uint8_t wanted);

// Sets the entry of the volume at `volumeNode` (a partition's block node) to
// `type`, found through sysfs and checked against the entry's start. resOK
// when set, when nothing needed setting and when the volume has no primary
// MBR entry; the mapped system error when the disk could not be read or
// written.
ResultCode setForVolume(const std::string& volumeNode, uint8_t type);

}  // namespace PartitionType
