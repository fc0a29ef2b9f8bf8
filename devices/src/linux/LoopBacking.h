#pragma once
// The file behind a loop device, found without waiting for the device: an
// open of its node waits in the kernel, where no signal ends it, while the
// device is being detached over a file whose reads hang, and would hold the
// calling thread, and the program at its exit, as long. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Devices::Linux {

// The (device, inode) of the file behind the loop device at `node`, whose
// sysfs loop/backing_file reads `backingFile`. That path names the file as it
// is now, wherever it was moved since it was attached; only a file deleted
// since, or out of this process's reach by that path, is asked of the device,
// in a child process of its own and only so long. Nothing for a device bound
// to no file, or when neither answers in time.
std::optional<std::pair<uint64_t, uint64_t>> loopBackingFile(const std::string& node, const std::string& backingFile);

// What a loop device is bound to: its file, and where that file is a block
// device node (a loop over a partition's node), the device it names.
struct LoopFile {
    std::pair<uint64_t, uint64_t> file;  // (device, inode)
    std::optional<uint64_t> blockDevice;  // makedev, of a block device node
};
// As loopBackingFile, with the block device a node names.
std::optional<LoopFile> loopBacking(const std::string& node, const std::string& backingFile);

}  // namespace Devices::Linux
