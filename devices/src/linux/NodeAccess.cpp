/*
 * Turns a node's path into access flags or into a block reader or writer, each time through a
 * descriptor the DeviceSystem opens. The probe closes its descriptor before returning; the other
 * two functions pass theirs to the new object and close nothing themselves.
 */
#include "NodeAccess.h"

#include "devices/HandleBlockReader.h"
#include "devices/HandleBlockWriter.h"
#include "framework/ErrorMap.h"

namespace Devices::Linux {

Platform::WinError probeNodeAccess(DeviceSystem& system, const std::string& node, bool optical,
                                   bool readOnly, bool& readAccess, bool& writeAccess) {
    readAccess = false;
    writeAccess = false;
    Platform::FileDescriptor fd = Platform::InvalidDescriptor;
    Platform::WinError error = system.openNode(node, ENodeAccess::Query, optical, fd);
    if (error == Platform::Error::Success) {
        readAccess = true;
        // A read-only medium settles this first, so mayWriteNode is asked only when the medium
        // could be written.
        writeAccess = !readOnly && system.mayWriteNode(node);
    } else {
        // Any failed Query open leads here, whatever its error. If Attributes opens, the result is
        // Success with both flags false; otherwise this second error is the one returned.
        error = system.openNode(node, ENodeAccess::Attributes, optical, fd);
        if (error != Platform::Error::Success) return error;
    }
    Platform::closeDescriptor(fd);
    return Platform::Error::Success;
}

ResultCode openNodeReader(DeviceSystem& system, const std::string& node, bool optical,
                          uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount,
                          Utils::BlockReader*& reader) {
    Platform::FileDescriptor fd = Platform::InvalidDescriptor;
    const Platform::WinError error = system.openNode(node, ENodeAccess::Read, optical, fd);
    // Returns before `reader` is assigned, so after a failure it still holds whatever the caller
    // put there.
    if (error != Platform::Error::Success) return Utils::mapOSError(error);
    reader = new Utils::HandleBlockReader(fd, blockSize, blockCount, optimalBlockCount);
    return resOK;
}

ResultCode openNodeWriter(DeviceSystem& system, const std::string& node, bool optical,
                          uint32_t blockSize, uint64_t blockCount, uint32_t optimalBlockCount,
                          Utils::BlockWriter*& writer) {
    Platform::FileDescriptor fd = Platform::InvalidDescriptor;
    const Platform::WinError error = system.openNode(node, ENodeAccess::Write, optical, fd);
    if (error != Platform::Error::Success) return Utils::mapOSError(error);
    writer = new Utils::HandleBlockWriter(fd, blockSize, blockCount, optimalBlockCount);
    return resOK;
}

}  // namespace Devices::Linux
