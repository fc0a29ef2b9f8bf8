#include "LoopBacking.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "AnswerLimit.h"
#include "ReadApart.h"

namespace Devices::Linux {

namespace {

using FileId = std::pair<uint64_t, uint64_t>;

// The files found so far, by node and the disk sequence number of its
// attachment (a new one for every attach): the file behind an attachment
// stays the same. Never destroyed: an answer may come after the program's
// statics are gone.
struct Known {
    std::mutex lock;
    std::map<std::string, LoopFile> files;
};

Known& known() {
    static Known* state = new Known;
    return *state;
}

// The node's folder in sysfs.
std::string sysfsFolder(const std::string& node) {
    const size_t slash = node.rfind('/');
    return "/sys/class/block/" + node.substr(slash == std::string::npos ? 0 : slash + 1);
}

// A loop device bound to no file: sysfs keeps its loop folder only while
// one is bound.
bool isUnbound(const std::string& node) {
    const std::string folder = sysfsFolder(node);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && ::stat((folder + "/loop").c_str(), &st) != 0 && errno == ENOENT;
}

// "node sequence" of the node's attachment now; empty where sysfs keeps none.
std::string attachmentOf(const std::string& node) {
    std::ifstream in(sysfsFolder(node) + "/diskseq");
    std::string sequence;
    if (!(in >> sequence) || sequence.empty()) return {};
    return node + " " + sequence;
}

// The file at `path`, without a request of its own to a FUSE server's file.
std::optional<LoopFile> fileAtPath(const std::string& path) {
    const int file = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat st {};
    std::optional<LoopFile> id;
    if (file >= 0 && ::fstat(file, &st) == 0) {
        id = LoopFile{FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}, std::nullopt};
        if (S_ISBLK(st.st_mode)) id->blockDevice = uint64_t(st.st_rdev);
    }
    if (file >= 0) ::close(file);
    return id;
}

// The file the loop status of `node` names, asked in a child of its own.
// (Its rdev is that of a block device node, none of a file's.)
std::optional<LoopFile> fileOfStatus(const std::string& node) {
    const std::optional<std::string> answer = readApart([node] {
        const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        loop_info64 info {};
        std::string numbers;
        if (fd >= 0 && ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0)
            numbers = std::to_string(info.lo_device) + " " + std::to_string(info.lo_inode) + " " +
                      std::to_string(info.lo_rdevice);
        if (fd >= 0) ::close(fd);
        return numbers;
    });
    unsigned long long device = 0, inode = 0, rdevice = 0;
    if (!answer || std::sscanf(answer->c_str(), "%llu %llu %llu", &device, &inode, &rdevice) != 3) return std::nullopt;
    LoopFile file{FileId{uint64_t(device), uint64_t(inode)}, std::nullopt};
    // The kernel's encoding of device numbers (huge_encode_dev) is makedev's.
    if (rdevice != 0) file.blockDevice = uint64_t(rdevice);
    return file;
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> loopBackingFile(const std::string& node, const std::string& backingFile) {
    const std::optional<LoopFile> found = loopBacking(node, backingFile);
    if (!found) return std::nullopt;
    return found->file;
}

std::optional<LoopFile> loopBacking(const std::string& node, const std::string& backingFile) {
    static const std::string kDeleted = " (deleted)";
    const bool named = !backingFile.empty() && !backingFile.ends_with(kDeleted);
    // Most of a machine's loop devices hold nothing: none is asked.
    if (backingFile.empty() && isUnbound(node)) return std::nullopt;
    const std::string attachment = attachmentOf(node);
    if (!attachment.empty()) {
        std::lock_guard guard(known().lock);
        if (const auto found = known().files.find(attachment); found != known().files.end()) return found->second;
    }
    auto status = std::make_shared<std::optional<LoopFile>>();
    // The status answers at once or waits for the detach: however busy the
    // device is with other programs' reads, one limit is all it is waited for.
    const SlowProbeBudget noSlowWaits(std::chrono::milliseconds(0));
    // Waited for under a name of its own: a read of the medium that waits
    // (a card that stopped answering) does not keep its file from being told.
    const std::string asked = "the loop status of " + node;
    const bool answered = runWithTimeLimit(asked, [node, path = backingFile, named, attachment, status] {
        if (named) *status = fileAtPath(path);
        if (!*status) *status = fileOfStatus(node);
        // Kept also when it came too late for this call: the next one of
        // this attachment waits no more.
        if (*status && !attachment.empty()) {
            std::lock_guard guard(known().lock);
            known().files[attachment] = **status;
        }
    });
    if (!answered) return std::nullopt;
    return *status;
}

}  // namespace Devices::Linux
