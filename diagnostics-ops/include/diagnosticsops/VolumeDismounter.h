#pragma once
// Unmounts every mount of a volume's block node before it is opened exclusively
// for writing: with the system call as root, else through "udisksctl unmount"
// (udisks2) as a desktop user would. Never through a shell.
#include <string>
#include <vector>

#include "framework/ResultCode.h"

class VolumeDismounter {
public:
    virtual ~VolumeDismounter() = default;
    // resOK when nothing of the node is mounted any more; else the error of the
    // first mount that could not be unmounted (resSharingViolation while busy).
    virtual ResultCode dismount(const std::string& nodePath);

protected:
    // Mount points of the node, now (read from the mount table).
    virtual std::vector<std::string> findMountPoints(const std::string& nodePath);
    virtual ResultCode unmount(const std::string& nodePath, const std::string& mountPoint);
};
