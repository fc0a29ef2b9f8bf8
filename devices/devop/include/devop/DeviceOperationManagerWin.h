#pragma once
// The back end of this system. It opens the node, finds out once by a sequence
// of probes how the drive answers (ATA pass-through direct or buffered, ATA
// carried in SAT CDBs, SMART only, or plain SCSI), and routes every later
// command to that path. Every OS call goes through its CommandTransport.
//
// Not thread-safe; the object closes a handle it opened when destroyed.
#include <cstdint>
#include <memory>
#include <string>

#include "devop/DeviceOperationManagerImpl.h"

namespace DevOp {

class ATACommand;
class SCSICommand;

class DeviceOperationManagerWin : public DeviceOperationManagerImpl {
public:
    explicit DeviceOperationManagerWin(std::unique_ptr<CommandTransport> transport);
    ~DeviceOperationManagerWin() override;

    ResultCode open(const std::string& path, bool exclusiveFirst) override;
    ResultCode setHandle(const std::string& path, DeviceHandle handle, bool isExclusive,
                         bool hasWriteAccess, bool hasReadAccess, bool hasCommandAccess) override;
    ResultCode execute(IOCTLOperation& operation) override;
    DeviceHandle getHandle() const override;
    bool isSMARTCapable() const override { return m_smartCapable; }
    const std::string& getPath() const override { return m_path; }
    ResultCode sendSMART(ESmartRequest request, uint8_t* data) override;

    bool isOpen() const;
    EAccessMethod getAccessMethod() const { return m_accessMethod; }
    int32_t getDeviceNumber() const { return m_deviceNumber; }
    int32_t getATAPassThroughVariant() const { return m_ataVariant; }
    Platform::WinError getLastOSError() const { return m_lastOSError; }
    // Routes ATA commands of an ATA-over-SCSI device through the 0xCC CDB.
    void setPseudoATACarriage(bool on) { m_pseudoATACarriage = on; }

    bool openWithRetries(const std::string& path, bool exclusiveFirst);
    bool determineDeviceType();
    bool probe();
    bool probeATADirect();
    bool probeATAIndirect();
    bool probeATAOverSCSI();
    bool probeSMARTIdentify();
    bool probeSMARTStatus();
    bool probeSCSI();
    bool probePseudoATAOverSCSI();

    // Both 512-byte IDENTIFY blocks have the same model, serial number and
    // firmware revision.
    static bool identifiesSameDevice(const uint8_t* identifyA, const uint8_t* identifyB);
    bool determineDeviceNumber(const uint8_t* identify0, const uint8_t* identify1);

    ResultCode executeATA(ATACommand& command);
    ResultCode executeATAOverSCSI(ATACommand& command);
    ResultCode executeATAOverSCSICC(ATACommand& command);
    ResultCode sendSCSIPassThroughDirect(SCSICommand& command);
    ResultCode sendATAPassThroughDirect(ATACommand& command);
    ResultCode sendATAPassThrough(ATACommand& command);

private:
    ResultCode sendATA(ATACommand& command, bool buffered);
    // An ATA carrier's prepare, its send, then its onSuccess or onFailure.
    ResultCode sendCarrier(SCSICommand& carrier);
    bool sendSMARTLogged(ESmartRequest request, const char* name, uint8_t* data, bool quietNotSupported);

    std::unique_ptr<CommandTransport> m_transport;
    bool m_ownsHandle = false;
    bool m_smartCapable = false;
    bool m_pseudoATACarriage = false;
    Platform::WinError m_lastOSError = 0;
    std::string m_path;
    int32_t m_deviceNumber = -1;
    int32_t m_ataVariant = -1;
    EAccessMethod m_accessMethod = amNotProbed;
};

}  // namespace DevOp
