#include "devices/PartitionPresence.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "AnswerLimit.h"
#include "ReadApart.h"
#include "framework/LogEntry.h"

namespace Devices {

namespace {

namespace fs = std::filesystem;

bool readNumber(const fs::path& path, unsigned long long& value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

struct FreeProbe {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// The sysfs folder of a partition node with its start and size; false for a
// node that is no partition (`dir` is still the folder of any block node,
// empty when sysfs has none).
bool readPartition(const std::string& node, const std::string& sysfsRoot, fs::path& dir, unsigned long long& start,
                   unsigned long long& size) {
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
    std::error_code error;
    dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" /
                            (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))),
                        error);
    return !error && fs::exists(dir / "partition", error) && readNumber(dir / "start", start) &&
           readNumber(dir / "size", size);
}

// Whether the kernel lists partitions of the disk whose sysfs folder is `dir`.
bool kernelListsPartitions(const fs::path& dir) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (fs::exists(it->path() / "partition", error)) return true;
    return false;
}

uint32_t readLittle32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

// blkid's superblock probe of `path`: 0 found, 1 nothing there, below 0
// unreadable or ambiguous.
static int probeSuperblocks(const std::string& path, std::string& type, std::string& uuid) {
    std::unique_ptr<std::remove_pointer_t<blkid_probe>, FreeProbe> probe(blkid_new_probe_from_filename(path.c_str()));
    if (!probe) return -1;
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
    blkid_probe_enable_partitions(probe.get(), 0);
    const int found = blkid_do_safeprobe(probe.get());
    const char* value = nullptr;
    if (found == 0 && blkid_probe_lookup_value(probe.get(), "TYPE", &value, nullptr) == 0 && value) type = value;
    if (found == 0 && blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) == 0 && value) uuid = value;
    return found;
}

bool looksLikePartitionTable(const uint8_t* data, size_t bytes, uint64_t diskSectors) {
    static const char gpt[] = "EFI PART";
    for (const size_t sector : {size_t(512), size_t(4096)})
        if (bytes >= sector + 8 && std::memcmp(data + sector, gpt, 8) == 0) return true;
    if (bytes < 512 || data[510] != 0x55 || data[511] != 0xAA) return false;
    int used = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* entry = data + 446 + 16 * i;
        if (entry[0] != 0 && entry[0] != 0x80) return false;
        if (entry[4] == 0) continue;
        const uint64_t start = readLittle32(entry + 8);
        const uint64_t size = readLittle32(entry + 12);
        if (start == 0 || size == 0 || (diskSectors != 0 && start >= diskSectors)) return false;
        ++used;
    }
    return used != 0;
}

bool isPartitionInDiskTable(const std::string& node, const std::string& sysfsRoot) {
    fs::path dir;
    unsigned long long start = 0, size = 0;
    if (!readPartition(node, sysfsRoot, dir, start, size)) return true;
    const std::string disk = "/dev/" + dir.parent_path().filename().string();
    std::unique_ptr<std::remove_pointer_t<blkid_probe>, FreeProbe> probe(blkid_new_probe_from_filename(disk.c_str()));
    if (!probe) {
        KX_LOG(Log::llWarning) << "Partition table of " << disk << " could not be read";
        return true;
    }
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    // Null when the disk holds no partition table now.
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    const int count = list ? blkid_partlist_numof_partitions(list) : 0;
    for (int i = 0; i < count; ++i) {
        blkid_partition partition = blkid_partlist_get_partition(list, i);
        // Both in 512-byte sectors.
        if (partition && static_cast<unsigned long long>(blkid_partition_get_start(partition)) == start &&
            static_cast<unsigned long long>(blkid_partition_get_size(partition)) == size)
            return true;
    }
    KX_LOG(Log::llWarning) << node << " is no longer in the partition table of " << disk;
    return false;
}

VolumePlace readVolumePlace(const std::string& node, const std::string& sysfsRoot) {
    VolumePlace place;
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return place;
    fs::path dir;
    unsigned long long start = 0, size = 0;
    const bool partition = readPartition(node, sysfsRoot, dir, start, size);
    if (partition) {
        place.start = start;
        place.size = size;
    }
    // On a thread of its own, as every probe of a medium, and read in a child
    // process (see ReadApart.h): a card that stopped answering leaves its file
    // system unknown instead of holding the caller, or the program's exit.
    struct Probed {
        int found = -1;  // 0 found, 1 nothing there, below 0 unreadable or ambiguous
        std::string type, uuid;
        bool tableKnown = false, holdsTable = false;
    };
    auto probed = std::make_shared<Probed>();
    const bool answered = Linux::runWithTimeLimit(node, [node, partition, probed] {
        const std::optional<std::string> answer = Linux::readApart([&node, partition] {
            Probed here;
            if (!partition) {
                // A whole disk's first sectors as they are now, past the page cache.
                const int fd = ::open(node.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
                void* buffer = nullptr;
                constexpr size_t kBytes = 8192;
                if (fd >= 0 && ::posix_memalign(&buffer, 4096, kBytes) == 0) {
                    uint64_t bytes = 0;
                    if (::pread(fd, buffer, kBytes, 0) == static_cast<ssize_t>(kBytes) &&
                        ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
                        here.tableKnown = true;
                        here.holdsTable =
                            looksLikePartitionTable(static_cast<const uint8_t*>(buffer), kBytes, bytes / 512);
                    }
                }
                std::free(buffer);
                if (fd >= 0) ::close(fd);
            }
            here.found = probeSuperblocks(node, here.type, here.uuid);
            // One line of numbers, then the type and the UUID, each ended by a NUL.
            return std::to_string(here.found) + " " + std::to_string(here.tableKnown) + " " +
                   std::to_string(here.holdsTable) + "\n" + here.type + '\0' + here.uuid + '\0';
        });
        if (!answer) return;  // unknown, as a probe that could not read
        std::istringstream in(*answer);
        int tableKnown = 0, holdsTable = 0;
        if (!(in >> probed->found >> tableKnown >> holdsTable) || in.get() != '\n') {
            probed->found = -1;
            return;
        }
        probed->tableKnown = tableKnown != 0;
        probed->holdsTable = holdsTable != 0;
        std::getline(in, probed->type, '\0');
        std::getline(in, probed->uuid, '\0');
    });
    if (!answered) return place;
    if (probed->tableKnown) {
        place.tableKnown = true;
        place.holdsTable = probed->holdsTable || (!dir.empty() && kernelListsPartitions(dir));
    }
    if (probed->found < 0) return place;
    place.fileSystemKnown = true;
    place.fileSystemType = probed->type;
    place.fileSystemUuid = probed->uuid;
    return place;
}

bool maybeSameVolume(const VolumePlace& recorded, const VolumePlace& now, bool compareFileSystem) {
    if (recorded.isKnown() && now.isKnown() && (recorded.start != now.start || recorded.size != now.size))
        return false;
    // A table on a card whose whole was the volume (put there outside, or by
    // a restore of this very run) makes the volume a part of the card: a
    // write over the whole would take the table away.
    if (recorded.tableKnown && now.tableKnown && !recorded.holdsTable && now.holdsTable) return false;
    if (!compareFileSystem) return true;
    if (!recorded.fileSystemKnown || !now.fileSystemKnown) return true;
    return recorded.fileSystemType == now.fileSystemType && recorded.fileSystemUuid == now.fileSystemUuid;
}

}  // namespace Devices
