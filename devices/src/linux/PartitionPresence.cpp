#include "devices/PartitionPresence.h"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "AnswerLimit.h"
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
// node that is no partition.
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

}  // namespace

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
    if (readPartition(node, sysfsRoot, dir, start, size)) {
        place.start = start;
        place.size = size;
    }
    // On a thread of its own, as every probe of a medium: a card that stopped
    // answering leaves its file system unknown instead of holding the caller.
    struct Probed {
        int found = -1;  // 0 found, 1 nothing there, below 0 unreadable or ambiguous
        std::string type, uuid;
    };
    auto probed = std::make_shared<Probed>();
    const bool answered = Linux::runWithTimeLimit(node, [node, probed] {
        std::unique_ptr<std::remove_pointer_t<blkid_probe>, FreeProbe> probe(
            blkid_new_probe_from_filename(node.c_str()));
        if (!probe) return;
        blkid_probe_enable_superblocks(probe.get(), 1);
        blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
        blkid_probe_enable_partitions(probe.get(), 0);
        probed->found = blkid_do_safeprobe(probe.get());
        const char* value = nullptr;
        if (probed->found == 0 && blkid_probe_lookup_value(probe.get(), "TYPE", &value, nullptr) == 0 && value)
            probed->type = value;
        if (probed->found == 0 && blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) == 0 && value)
            probed->uuid = value;
    });
    if (!answered || probed->found < 0) return place;
    place.fileSystemKnown = true;
    place.fileSystemType = probed->type;
    place.fileSystemUuid = probed->uuid;
    return place;
}

bool maybeSameVolume(const VolumePlace& recorded, const VolumePlace& now, bool compareFileSystem) {
    if (recorded.isKnown() && now.isKnown() && (recorded.start != now.start || recorded.size != now.size))
        return false;
    if (!compareFileSystem || !recorded.fileSystemKnown || !now.fileSystemKnown) return true;
    return recorded.fileSystemType == now.fileSystemType && recorded.fileSystemUuid == now.fileSystemUuid;
}

}  // namespace Devices
