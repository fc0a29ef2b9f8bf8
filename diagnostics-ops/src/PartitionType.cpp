/*
 * Brings the type byte of a volume's entry in the DOS partition table in line with a wanted file
 * system type. setForVolume finds the partition's number, start and disk through sysfs, reads the
 * disk's first sector, checks that the entry is the right one, and rewrites the sector only when
 * the type families differ. A volume to which this does not apply is left alone and reported as
 * resOK, so errors come only from opening, allocating, reading or writing.
 */
#include "diagnosticsops/PartitionType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "diagnosticsops/DeviceReread.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"
#include "platform/DirectDevice.h"
#include "platform/LastError.h"

namespace PartitionType {

namespace {

// MBR: 16-byte entries from byte 446; type at +4, first LBA (little endian)
// at +8; signature 0x55 0xAA at byte 510.
constexpr size_t kEntries = 446;
constexpr size_t kEntrySize = 16;
constexpr size_t kTypeAt = 4;
constexpr size_t kStartAt = 8;
constexpr uint8_t kGptProtective = 0xEE;

int family(uint8_t type) {
    switch (type) {
    case 0x01: return 12;
    case 0x04: case 0x06: case 0x0E: return 16;
    case 0x0B: case 0x0C: return 32;
    case 0x07: return 7;
    // An unlisted type becomes a family of its own: 0x83 gives -131, which cannot meet the
    // positive numbers above.
    default: return -type;
    }
}

bool readNumber(const std::filesystem::path& path, uint64_t& value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

// Memory from aligned_alloc has to go back through free, not delete.
struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

bool sameFileSystem(uint8_t current, uint8_t wanted) { return family(current) == family(wanted); }

ResultCode setForVolume(const std::string& volumeNode, uint8_t type) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string name = fs::path(volumeNode).filename().string();
    // Resolving the class link leads to the partition's directory inside its disk's, so the
    // parent's name is the disk: .../sdb/sdb1 gives /dev/sdb below.
    const fs::path volume = fs::canonical(fs::path("/sys/class/block") / name, ec);
    uint64_t number = 0, start = 0;
    if (ec || !readNumber(volume / "partition", number) || !readNumber(volume / "start", start)) {
        KX_LOG(Log::llDebug) << "Partition type: " << volumeNode << " is no partition";
        return resOK;
    }
    // The table in the first sector has four slots; logical partitions are numbered from 5 and
    // live elsewhere.
    if (number < 1 || number > 4) {
        KX_LOG(Log::llWarning) << "Partition type: " << volumeNode << " is not a primary partition; left as it is";
        return resOK;
    }
    const std::string disk = "/dev/" + volume.parent_path().filename().string();
    Platform::DirectDevice device;
    Platform::WinError error = device.open(disk, true, false);
    if (error != 0) {
        KX_LOG(Log::llWarning) << "Partition type: cannot open " << disk << ": " << error;
        return Utils::mapOSError(error);
    }
    const uint32_t sector = std::max<uint32_t>(512, device.getAlignment());
    // aligned_alloc wants a size that is a multiple of the alignment, so 512 is rounded up to
    // 4096.
    std::unique_ptr<uint8_t, Free> buffer(static_cast<uint8_t*>(std::aligned_alloc(4096, (sector + 4095) / 4096 * 4096)));
    if (!buffer) return resInternalError;
    uint8_t* mbr = buffer.get();
    uint32_t done = 0;
    // The full sector is read because it is written back whole, which keeps the boot code and the
    // other entries.
    if (device.readAt(mbr, sector, 0, done) != Platform::TransferEnd::Complete) {
        error = Platform::getLastError();
        KX_LOG(Log::llWarning) << "Partition type: cannot read the table of " << disk << ": " << error;
        return error != 0 ? Utils::mapOSError(error) : resIncompleteIO;
    }
    if (mbr[510] != 0x55 || mbr[511] != 0xAA || mbr[kEntries + kTypeAt] == kGptProtective) {
        KX_LOG(Log::llDebug) << "Partition type: " << disk << " has no DOS partition table";
        return resOK;
    }
    uint8_t* entry = mbr + kEntries + (number - 1) * kEntrySize;
    // Built from the highest byte down: 00 08 00 00 gives 2048. With 4096-byte sectors an entry of
    // 256 is scaled by 8 and matches a sysfs start of 2048.
    uint64_t firstLba = 0;
    for (int i = 3; i >= 0; --i) firstLba = firstLba << 8 | entry[kStartAt + i];
    // sysfs counts 512-byte units, the table the disk's sectors.
    if (firstLba * (sector / 512) != start) {
        KX_LOG(Log::llWarning) << "Partition type: entry " << number << " of " << disk << " does not start where "
                               << volumeNode << " does; left as it is";
        return resOK;
    }
    const uint8_t old = entry[kTypeAt];
    // Types of one family count as equal, so 0x0C stays when 0x0B is wanted and the disk is not
    // written.
    if (sameFileSystem(old, type)) return resOK;
    entry[kTypeAt] = type;
    if (device.writeAt(mbr, sector, 0, done) != Platform::TransferEnd::Complete || !device.flush()) {
        error = Platform::getLastError();
        KX_LOG(Log::llWarning) << "Partition type: cannot write the table of " << disk << ": " << error;
        // A transfer can fall short with no system error set; that must not come back as success.
        return error != 0 ? Utils::mapOSError(error) : resIncompleteIO;
    }
    device.close();
    // Buffered readers of the disk see the new table.
    rereadDevice(disk, false);
    char change[16];
    std::snprintf(change, sizeof change, "0x%02X to 0x%02X", old, type);
    KX_LOG(Log::llInfo) << "Partition type of " << volumeNode << " set from " << change;
    return resOK;
}

}  // namespace PartitionType
