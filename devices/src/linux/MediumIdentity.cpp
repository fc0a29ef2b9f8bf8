#include "devices/MediumIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "LoopBacking.h"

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
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return identity;
    std::error_code error;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "dev" / "block" /
                                     (std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))),
                                 error);
    if (error) return identity;
    // Opening is what makes a reader look for a changed medium (and count
    // it). A virtual device (loop, mapped) has no medium to change, and an
    // open of one being detached over a file whose reads hang would wait
    // with it: it is not opened.
    if (dir.string().find("/devices/virtual/") == std::string::npos) {
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return identity;
        ::close(fd);
    }
    // A partition's medium is its disk's.
    if (fs::exists(dir / "partition", error)) dir = dir.parent_path();
    const std::string sequence = firstLine(dir / "diskseq");
    if (!sequence.empty()) identity.sequence = std::strtoull(sequence.c_str(), nullptr, 10);
    const std::string backing = firstLine(dir / "loop" / "backing_file");
    if (!backing.empty()) {
        // A file removed while attached keeps its name with this mark.
        const std::string deleted = " (deleted)";
        identity.backingFile = backing.ends_with(deleted) ? backing.substr(0, backing.size() - deleted.size()) : backing;
        // The file the loop device holds, also when it was renamed or removed
        // since.
        if (const auto file = Linux::loopBackingFile("/dev/" + dir.filename().string(), backing)) {
            identity.backingDevice = file->first;
            identity.backingInode = file->second;
        }
    }
    return identity;
}

}  // namespace Devices
