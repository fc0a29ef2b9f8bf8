#pragma once
// A command channel to one drive. Construction opens the device node and finds
// out how the drive can be reached; the result of that open is kept and, when it
// failed, returned for every later command without touching the device.
//
//     DevOp::DeviceOperationManager manager(path);
//     DevOp::ATACommandIdentifyDevice identify;
//     if (manager.execute(identify) == resOK && !identify.isError()) ...
//
// execute() reports only whether the request reached the drive; whether the drive
// accepted it is read from the command (returned ATA status, sense data).
// Made per use by one thread; not copyable. The destructor closes the handle.
#include <cstdint>
#include <memory>
#include <string>

#include "devop/CommandTransport.h"
#include "devop/DeviceOperationManagerImpl.h"
#include "framework/ResultCode.h"

namespace DevOp {

class IOCTLOperation;

class DeviceOperationManager {
public:
    // Opens `path` through the system's transport.
    explicit DeviceOperationManager(const std::string& path);
    // Opens `path` through the given transport (tests script a device with it).
    DeviceOperationManager(const std::string& path, std::unique_ptr<CommandTransport> transport);
    // Adopts an open handle; the caller keeps owning it.
    DeviceOperationManager(const std::string& path, DeviceHandle handle, bool isExclusive,
                           bool hasWriteAccess, bool hasReadAccess, bool hasCommandAccess,
                           std::unique_ptr<CommandTransport> transport = nullptr);
    DeviceOperationManager(const DeviceOperationManager&) = delete;
    DeviceOperationManager& operator=(const DeviceOperationManager&) = delete;
    ~DeviceOperationManager();

    // The result of the open; never changes.
    ResultCode getPersistentResult() const { return m_persistentResult; }

    // prepare(), the send, then onSuccess() or onFailure().
    ResultCode execute(IOCTLOperation& operation);
    // One SMART request on the open device (the persistent result after a failed open).
    ResultCode sendSMART(ESmartRequest request, uint8_t* data);

    DeviceHandle getHandle() const;
    EDeviceType getDeviceType() const;
    bool isExclusive() const;
    bool hasWriteAccess() const;
    bool hasReadAccess() const;
    bool hasCommandAccess() const;
    bool isSMARTCapable() const;
    // Null after a failed open.
    const char* getPath() const;
    // The back end, null after a failed open.
    DeviceOperationManagerImpl* getImpl() { return m_impl.get(); }

private:
    std::unique_ptr<DeviceOperationManagerImpl> m_impl;
    ResultCode m_persistentResult = resOK;
};

}  // namespace DevOp
