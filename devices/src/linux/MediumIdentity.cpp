#include "devices/MediumIdentity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Devices {

namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool mayBeSameMedium(const MediumIdentity& a, const MediumIdentity& b) {
    return !a.isKnown() || !b.isKnown() || a == b;
}

MediumIdentity readMediumIdentity(const std::string& node, const std::string& sysfsRoot) {
    MediumIdentity identity;
    // Opening is what makes a reader look for a changed medium (and count it).
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return identity;
    struct stat info {};
    const bool block = ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
    ::close(fd);
    if (!block) return identity;
    std::error_code error;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" /
                                     (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))),
                                 error);
    if (error) return identity;
    // A partition's medium is its disk's.
    if (fs::exists(dir / "partition", error)) dir = dir.parent_path();
    const std::string sequence = firstLine(dir / "diskseq");
    if (!sequence.empty()) identity.sequence = std::strtoull(sequence.c_str(), nullptr, 10);
    std::string backing = firstLine(dir / "loop" / "backing_file");
    if (!backing.empty()) {
        // A file removed while attached keeps its name with this mark.
        const std::string deleted = " (deleted)";
        if (backing.ends_with(deleted)) backing.resize(backing.size() - deleted.size());
        identity.backingFile = backing;
        // The file the loop device holds, also when it was renamed or removed
        // since; by its name when the device does not answer.
        loop_info64 loop {};
        const int disk = ::open(("/dev/" + dir.filename().string()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool answered = disk >= 0 && ::ioctl(disk, LOOP_GET_STATUS64, &loop) == 0;
        if (disk >= 0) ::close(disk);
        struct stat file {};
        if (answered) {
            identity.backingDevice = loop.lo_device;
            identity.backingInode = loop.lo_inode;
        } else if (::stat(backing.c_str(), &file) == 0) {
            identity.backingDevice = static_cast<uint64_t>(file.st_dev);
            identity.backingInode = static_cast<uint64_t>(file.st_ino);
        }
    }
    return identity;
}

}  // namespace Devices
