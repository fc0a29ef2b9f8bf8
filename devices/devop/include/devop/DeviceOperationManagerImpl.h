#pragma once
// The back end of a DeviceOperationManager: one open device node, how it can be
// reached (found once, when it is opened) and the routing of commands to it.
// Used by one thread at a time; no locks.
#include <cstdint>
#include <memory>
#include <string>

#include "devop/CommandTransport.h"
#include "framework/ResultCode.h"

namespace DevOp {

class IOCTLOperation;

enum EDeviceType : int32_t {
    dtUnknown = 0,     // nothing answered; the open fails
    dtVolume = 1,      // a volume: no probe is made
    dtATA = 2,
    dtSCSI = 3,
    dtATAOverSCSI = 4,
};

enum EAccessMethod : int32_t {
    amNotProbed = 0,
    amATADirect = 1,
    amATAIndirect = 2,
    amSCSI = 3,
    amATAOverSCSI = 4,
    amOther = 7,  // only SMART answered, or nothing
};

class DeviceOperationManagerImpl {
public:
    // The back end of this system over `transport` (the system's own when null).
    // Throws std::bad_alloc.
    static std::unique_ptr<DeviceOperationManagerImpl> create(
        std::unique_ptr<CommandTransport> transport = nullptr);

    DeviceOperationManagerImpl() = default;
    DeviceOperationManagerImpl(const DeviceOperationManagerImpl&) = delete;
    DeviceOperationManagerImpl& operator=(const DeviceOperationManagerImpl&) = delete;
    virtual ~DeviceOperationManagerImpl() = default;

    virtual ResultCode open(const std::string& path, bool exclusiveFirst) = 0;
    // Uses a handle the caller keeps owning.
    virtual ResultCode setHandle(const std::string& path, DeviceHandle handle, bool isExclusive,
                                 bool hasWriteAccess, bool hasReadAccess, bool hasCommandAccess) = 0;
    virtual ResultCode execute(IOCTLOperation& operation) = 0;
    virtual DeviceHandle getHandle() const = 0;
    virtual bool isSMARTCapable() const = 0;
    virtual const std::string& getPath() const = 0;
    // One SMART request on the open device; `data` holds 512 bytes.
    virtual ResultCode sendSMART(ESmartRequest request, uint8_t* data) = 0;

    bool isExclusive() const { return m_isExclusive; }
    bool hasWriteAccess() const { return m_hasWriteAccess; }
    bool hasReadAccess() const { return m_hasReadAccess; }
    bool hasCommandAccess() const { return m_hasCommandAccess; }
    EDeviceType getDeviceType() const { return m_deviceType; }

protected:
    bool m_isExclusive = false;
    bool m_hasWriteAccess = false;
    bool m_hasReadAccess = false;
    bool m_hasCommandAccess = false;
    EDeviceType m_deviceType = dtUnknown;
};

}  // namespace DevOp
