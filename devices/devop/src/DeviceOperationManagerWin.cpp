/*
 * Opens or adopts a device handle, finds out by trial which kind of pass-through request the
 * device answers, and then sends SCSI, ATA and SMART commands through a CommandTransport. Both
 * open() and setHandle() lead to determineDeviceType(), which either recognises a volume or hands
 * over to probe(). The device type found there steers execute(): an ATA command goes out as a
 * plain ATA request or wrapped in a SCSI carrier. The senders near the end turn a command into a
 * transport request, copy the answer back into the command, and map platform errors to result
 * codes while keeping the raw error in m_lastOSError. A handle therefore has to be opened or
 * adopted before commands are executed.
 */
#include "devop/DeviceOperationManagerWin.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "devop/ATACommand.h"
#include "devop/ATACommandIdentifyDevice.h"
#include "devop/DevOpFunctions.h"
#include "devop/SCSICommand.h"
#include "devop/SCSICommandATAPassThrough.h"
#include "devop/SCSICommandATAPassThroughCC.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"

namespace DevOp {

namespace {

using Platform::WinError;

// The open attempts, most capable first. Without exclusive-first the node is
// opened read-only before read-write: commands need no write access, and
// closing a block device that was open for writing makes udev re-read its
// partition table.
struct OpenAttempt {
    // Used only as text in the log lines of openWithRetries().
    const char* tag;
    EOpenMode mode;
    bool exclusiveFirstOnly;
    // What the manager records about the handle if this attempt succeeds. The transport is not
    // given these flags, it sees only the mode, so the two must be kept in step by hand.
    bool exclusive, write, read, command;
};

// With exclusiveFirst all three rows are tried in order; without it the first is skipped and
// ReadOnly comes first. Command access is recorded for each row, even for the read-only one, which
// records neither read nor write access.
constexpr OpenAttempt kOpenAttempts[] = {
    {"RW 0 ", EOpenMode::ExclusiveReadWrite, true, true, true, true, true},
    {"R RWD ", EOpenMode::ReadOnly, false, false, false, true, true},
    {"RW RWD ", EOpenMode::ReadWrite, false, false, true, true, true},
};

// The unsigned parameter matters: a register byte streamed as a character type would print as a
// character, not a number. No zeros are added, so 0x50 gives "50" and 0x04 gives "4".
std::string hexNoPad(unsigned value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// IDENTIFY word 2 (specific configuration) is zero when nothing came back.
bool hasIdentifyData(const ATACommand& identify) {
    // Word 2 occupies bytes 4 and 5. A command without a buffer counts as having no data.
    const uint8_t* data = identify.getBuffer();
    return data && (data[4] | data[5]) != 0;
}

// A character that is not a hex digit counts as 0, so malformed input gives a wrong character but
// no error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The descriptor's serial is hexadecimal with the two bytes of each 16-bit word
// swapped: "3231" spells "12".
std::string decodeHexSerial(const std::string& hex) {
    std::string serial;
    // Each pass takes four hex digits, which make two characters, and reads the second pair first.
    // For "32313433" the pairs are read as 31, 32, 33, 34, giving "1234". A tail of fewer than
    // four digits is dropped, which also keeps every index inside the string.
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        for (const size_t at : {i + 2, i}) {
            // The shift binds tighter than the OR: '3' and '1' become 3 << 4 | 1 = 0x31, the
            // character '1'.
            const char c = char(hexDigit(hex[at]) << 4 | hexDigit(hex[at + 1]));
            if (c == 0) continue;
            // Only leading blanks go. Once a character has been stored, later blanks are kept, and
            // the caller trims the end.
            if (c == ' ' && serial.empty()) continue;
            serial.push_back(c);
        }
    }
    return serial;
}

// 0 when `text` names D0 only, 1 when it names D1 only, else -1.
int pick(const std::string& text, const std::string& d0, const std::string& d1) {
    // The second test rejects a text that equals both names, since such a match says nothing about
    // which device is meant.
    if (text == d0 && text != d1) return 0;
    if (text == d1 && text != d0) return 1;
    return -1;
}

}  // namespace

std::unique_ptr<DeviceOperationManagerImpl> DeviceOperationManagerImpl::create(
    std::unique_ptr<CommandTransport> transport) {
    // A caller may inject its own transport; a null pointer selects the system one.
    if (!transport) transport = createSystemTransport();
    return std::make_unique<DeviceOperationManagerWin>(std::move(transport));
}

DeviceOperationManagerWin::DeviceOperationManagerWin(std::unique_ptr<CommandTransport> transport)
    : m_transport(std::move(transport)) {}

DeviceOperationManagerWin::~DeviceOperationManagerWin() {
    // Only a handle that open() obtained is closed here. One passed to setHandle() stays the
    // caller's responsibility, because m_ownsHandle is false for it.
    if (m_ownsHandle) m_transport->close();
    m_ownsHandle = false;
}

DeviceHandle DeviceOperationManagerWin::getHandle() const { return m_transport->getHandle(); }

// The transport's handle is the only record of being open, so there is no separate flag that could
// get out of step with it.
bool DeviceOperationManagerWin::isOpen() const { return getHandle() != kInvalidHandle; }

// ---- Opening -------------------------------------------------------------

ResultCode DeviceOperationManagerWin::open(const std::string& path, bool exclusiveFirst) {
    KX_LOG(Log::llDebug) << "open, " << static_cast<const void*>(this) << ", " << path;
    // Checked before any member changes, so a refused call leaves the path, access flags and
    // device type of the current handle intact.
    if (isOpen()) {
        KX_LOG(Log::llError) << "Already have a handle when attempting to open " << path;
        return resBusy;
    }
    // Set before probing because the probes log it, and determineDeviceNumber() may search it for
    // the device number.
    m_path = path;
    if (!openWithRetries(path, exclusiveFirst)) {
        KX_LOG(Log::llDebug) << "Failed to open " << path << ": " << m_lastOSError;
        return Utils::mapOSError(m_lastOSError);
    }
    if (!determineDeviceType()) {
        KX_LOG(Log::llWarning) << "Failed to determine device type for " << path << ": "
                               << m_lastOSError;
        // Ownership is taken only further down, so the destructor would not close this handle. It
        // has to be closed here.
        m_transport->close();
        return Utils::mapOSError(m_lastOSError);
    }
    m_ownsHandle = true;
    // A successful open can still leave an error behind, from a refused open mode or from a probe
    // that failed before another one worked. Clearing it keeps that leftover from looking like a
    // current error.
    m_lastOSError = 0;
    KX_LOG(Log::llDebug) << "Opened " << path << " DeviceType " << int(m_deviceType);
    return resOK;
}

// Stops at the first mode the transport accepts. On success the access flags describe that mode;
// when all modes fail they are all false and m_lastOSError holds the error of the last attempt,
// not the first.
bool DeviceOperationManagerWin::openWithRetries(const std::string& path, bool exclusiveFirst) {
    m_lastOSError = 0;
    for (const auto& attempt : kOpenAttempts) {
        if (attempt.exclusiveFirstOnly && !exclusiveFirst) continue;
        // The flags are written before the result is known. That is harmless because the next
        // attempt overwrites them and the code after the loop resets them.
        m_isExclusive = attempt.exclusive;
        m_hasWriteAccess = attempt.write;
        m_hasReadAccess = attempt.read;
        m_hasCommandAccess = attempt.command;
        const WinError error = m_transport->open(path, attempt.mode);
        if (error == Platform::Error::Success) {
            KX_LOG(Log::llDebug) << "OK: CF " << attempt.tag << path;
            return true;
        }
        m_lastOSError = error;
        KX_LOG(Log::llDebug) << "Failed: CF " << attempt.tag << path << ": " << error;
    }
    m_isExclusive = m_hasWriteAccess = m_hasReadAccess = m_hasCommandAccess = false;
    return false;
}

// Works like open() but with a handle the caller already has. The access flags are stored as
// passed, with no check against the handle, so the caller must describe it correctly.
ResultCode DeviceOperationManagerWin::setHandle(const std::string& path, DeviceHandle handle,
                                                bool isExclusive, bool hasWriteAccess,
                                                bool hasReadAccess, bool hasCommandAccess) {
    KX_LOG(Log::llDebug) << "setHandle, " << static_cast<const void*>(this) << ", " << path;
    if (isOpen()) {
        KX_LOG(Log::llError) << "Already have a handle when attempting to set handle for " << path;
        return resBusy;
    }
    m_path = path;
    // The transport needs the handle before determineDeviceType() runs, because the queries and
    // probes go through it.
    m_transport->adopt(handle);
    m_isExclusive = isExclusive;
    m_hasWriteAccess = hasWriteAccess;
    m_hasReadAccess = hasReadAccess;
    m_hasCommandAccess = hasCommandAccess;
    // The caller keeps ownership, so the destructor must leave this handle open.
    m_ownsHandle = false;
    if (!determineDeviceType()) {
        KX_LOG(Log::llDebug) << "Could not determine device type in setHandle for " << path;
        m_transport->close();  // forgets the adopted handle without closing it
        return Utils::mapOSError(m_lastOSError);
    }
    KX_LOG(Log::llDebug) << "setHandle for " << path << " succeeded, DeviceType "
                         << int(m_deviceType);
    return resOK;
}

bool DeviceOperationManagerWin::determineDeviceType() {
    // A volume is settled here and never probed, so m_accessMethod is not assigned on this path.
    // An error from this query only means "not a volume" and is not stored.
    if (m_transport->queryIsVolume() == Platform::Error::Success) {
        KX_LOG(Log::llDebug) << "DeviceType Volume";
        m_deviceType = dtVolume;
        return true;
    }
    m_lastOSError = 0;
    uint32_t deviceType = 0;
    const WinError error = m_transport->queryMediaDeviceType(deviceType);
    if (error == Platform::Error::Success) {
        // A media type that is known and is neither of the two disk kinds ends the search before
        // any probe command is sent.
        if (deviceType != kFileDeviceDisk && deviceType != kFileDeviceDiskFileSystem) {
            KX_LOG(Log::llWarning) << "Unhandled DeviceType " << deviceType;
            return false;
        }
    } else {
        // Failing to learn the media type is not fatal: the error is noted and probing goes ahead,
        // since the probes can still identify the device.
        m_lastOSError = error;
        KX_LOG(Log::llWarning) << "IOCTL_STORAGE_GET_MEDIA_TYPES_EX failed: " << error;
    }
    return probe();
}

// ---- Probing -------------------------------------------------------------

bool DeviceOperationManagerWin::probe() {
    KX_LOG(Log::llDebug) << "=======================";
    KX_LOG(Log::llDebug) << "==== Starting probe of " << m_path;
    // The order decides the result, because the first probe that succeeds sets the type and the
    // later ones are not sent. Plain ATA is tried before ATA wrapped in SCSI, then the SMART
    // requests, and plain SCSI comes last.
    if (probeATADirect()) {
        m_deviceType = dtATA;
        m_accessMethod = amATADirect;
    } else if (probeATAIndirect()) {
        m_deviceType = dtATA;
        m_accessMethod = amATAIndirect;
    } else if (probeATAOverSCSI()) {
        // This type makes execute() wrap ATA commands in a SCSI carrier. By now probeATAOverSCSI()
        // has also dealt with the question of device 0 or device 1.
        m_deviceType = dtATAOverSCSI;
        m_accessMethod = amATAOverSCSI;
    } else if (probeSMARTIdentify() || probeSMARTStatus()) {
        // Reached when IDENTIFY failed on the pass-through routes but one of the SMART requests
        // was accepted. The device still counts as ATA, with amOther and m_smartCapable marking
        // the difference.
        m_deviceType = dtATA;
        m_accessMethod = amOther;
        m_smartCapable = true;
    } else if (probeSCSI()) {
        // INQUIRY is tested last because an ATA drive behind a SCSI translation layer answers it
        // too. Tested earlier, it would classify such drives as plain SCSI.
        m_deviceType = dtSCSI;
        m_accessMethod = amSCSI;
    } else {
        m_deviceType = dtUnknown;
        m_accessMethod = amOther;
    }
    KX_LOG(Log::llDebug) << "==== Completed probe of " << m_path << " - Device type "
                         << int(m_deviceType) << " Access method " << int(m_accessMethod);
    KX_LOG(Log::llDebug) << "=======================";
    // An unknown type is reported as failure, which makes open() close the handle and setHandle()
    // let go of it.
    return m_deviceType != dtUnknown;
}

namespace {
// Sends one IDENTIFY DEVICE through the given sender and logs the outcome, so both ATA routes
// share the same steps. Only the result code counts here; the returned data is not examined,
// unlike in the probes over SCSI.
template <class Send>
bool probeIdentify(const char* name, const std::string& path, Send send) {
    ATACommandIdentifyDevice identify;
    const std::string description = identify.getDescription();
    KX_LOG(Log::llDebug) << "Probe: " << name << " " << description << " on " << path;
    const ResultCode result = send(identify);
    if (result == resOK) {
        KX_LOG(Log::llDebug) << "Probe OK: " << name << " " << description << " on " << path
                             << " succeeded";
        return true;
    }
    KX_LOG(Log::llDebug) << "Probe Fail: " << name << " " << description << " on " << path
                         << " failed: " << result;
    return false;
}
}  // namespace

// Calls the sender itself and not executeATA(), so probing does not touch m_ataVariant. The choice
// between the direct and the buffered request is made later, by executed commands.
bool DeviceOperationManagerWin::probeATADirect() {
    return probeIdentify("ATA direct", m_path,
                         [this](ATACommand& c) { return sendATAPassThroughDirect(c); });
}

bool DeviceOperationManagerWin::probeATAIndirect() {
    return probeIdentify("ATA indirect", m_path,
                         [this](ATACommand& c) { return sendATAPassThrough(c); });
}

bool DeviceOperationManagerWin::probeATAOverSCSI() {
    // IDENTIFY to device 0 and to device 1: a bridge may ignore the device bit,
    // answer for one device only, or front two different drives.
    ATACommandIdentifyDevice identify[2];
    // An entry becomes true only if the command succeeded and also brought data back.
    bool answered[2] = {false, false};
    for (int device = 0; device < 2; ++device) {
        ATACommandIdentifyDevice& cmd = identify[device];
        // The command counts devices from 1: device 0 is 1 and device 1 is 2, while 0 means
        // undefined. Setting it here keeps executeATAOverSCSI() from filling in a preset number or
        // refusing the command.
        cmd.setMasterSlave(device + 1);
        const char* which = device == 0 ? " (master)" : " (slave)";
        const std::string description = cmd.getDescription();
        KX_LOG(Log::llDebug) << "Probe: ATA over SCSI " << description << " on " << m_path << which;
        const ResultCode result = executeATAOverSCSI(cmd);
        if (result != resOK) {
            KX_LOG(Log::llDebug) << "Probe Fail: ATA over SCSI " << description << " on " << m_path
                                 << which << " failed: " << result;
        } else if (!hasIdentifyData(cmd)) {
            // Success without data counts as no answer, because the decision below compares the
            // contents of the two buffers.
            KX_LOG(Log::llDebug) << "Probe NoData: ATA over SCSI " << description << " on "
                                 << m_path << which << " succeeded, but no data returned";
        } else {
            KX_LOG(Log::llDebug) << "Probe OK: ATA over SCSI " << description << " on " << m_path
                                 << which << " succeeded";
            answered[device] = true;
        }
    }
    if (!answered[0] && !answered[1]) return false;
    // Only device 1 answered, so later commands that name no device go to it.
    if (!answered[0]) {
        m_deviceNumber = 1;
        return true;
    }
    // Two equal answers mean that the same drive replied twice, as with a bridge that ignores the
    // device bit. Device 0 then serves as well as device 1.
    if (!answered[1] || identifiesSameDevice(identify[0].getBuffer(), identify[1].getBuffer())) {
        m_deviceNumber = 0;
        return true;
    }
    // Two different drives answered, so the one behind this path has to be found from other
    // evidence. If that fails, this probe fails as a whole and probe() moves on to the SMART
    // requests.
    return determineDeviceNumber(identify[0].getBuffer(), identify[1].getBuffer());
}

// Tries IDENTIFY through the other carrier, SCSICommandATAPassThroughCC. A single command is
// enough because executeATAOverSCSICC() does not ask for a device number. As in
// probeATAOverSCSI(), success without data counts as failure.
bool DeviceOperationManagerWin::probePseudoATAOverSCSI() {
    ATACommandIdentifyDevice identify;
    const std::string description = identify.getDescription();
    KX_LOG(Log::llDebug) << "Probe: Pseudo ATA over SCSI " << description << " on " << m_path;
    const ResultCode result = executeATAOverSCSICC(identify);
    if (result != resOK) {
        KX_LOG(Log::llDebug) << "Probe Fail: Pseudo ATA over SCSI " << description << " on "
                             << m_path << " failed: " << result;
        return false;
    }
    if (!hasIdentifyData(identify)) {
        KX_LOG(Log::llDebug) << "Probe NoData: Pseudo ATA over SCSI " << description << " on "
                             << m_path << " succeeded, but no data returned";
        return false;
    }
    KX_LOG(Log::llDebug) << "Probe OK: Pseudo ATA over SCSI " << description << " on " << m_path
                         << " succeeded";
    return true;
}

// Sends one SMART request and reports plain success or failure. Unlike sendSMART() it leaves
// m_lastOSError alone, so errors from these requests show up only in the log.
bool DeviceOperationManagerWin::sendSMARTLogged(ESmartRequest request, const char* name,
                                                uint8_t* data, bool quietNotSupported) {
    const std::string text = std::string("DIOCTL SMART_SEND_DRIVE_COMMAND ") + name + " on " + m_path;
    KX_LOG(Log::llDebug) << text;
    const WinError error = m_transport->sendSmart(request, data);
    if (error == Platform::Error::Success) {
        KX_LOG(Log::llDebug) << text << " : OK";
        return true;
    }
    // Only NotSupported is lowered to debug level, and only if the caller asked for it. Other
    // errors are logged as errors either way.
    const LogLevel level =
        quietNotSupported && error == Platform::Error::NotSupported ? Log::llDebug : Log::llError;
    KX_LOG(level) << text << " : " << error << " (" << Utils::getOSErrorText(error) << ")";
    return false;
}

bool DeviceOperationManagerWin::probeSMARTIdentify() {
    uint8_t data[512] = {};
    // The result is deliberately not used: IDENTIFY is tried whether or not the device accepted
    // the enable request.
    sendSMARTLogged(ESmartRequest::EnableOperations, "ENABLE_SMART", data, false);
    KX_LOG(Log::llDebug) << "Probe: SMART IDENTIFY on " << m_path;
    // IDENTIFY starts from a zeroed buffer, whatever the enable request left in it.
    std::memset(data, 0, sizeof data);
    const WinError error = m_transport->sendSmart(ESmartRequest::Identify, data);
    if (error == Platform::Error::Success) {
        KX_LOG(Log::llDebug) << "Probe OK: SMART IDENTIFY on " << m_path << " succeeded";
        return true;
    }
    KX_LOG(Log::llDebug) << "Probe Fail: SMART IDENTIFY on " << m_path << " failed: " << error;
    return false;
}

bool DeviceOperationManagerWin::probeSMARTStatus() {
    uint8_t data[512] = {};
    // An accepted enable request is proof enough, so the status request is sent only after a
    // refusal. NotSupported is kept quiet because it is an ordinary answer while probing.
    if (sendSMARTLogged(ESmartRequest::EnableOperations, "ENABLE_SMART", data, true)) return true;
    std::memset(data, 0, sizeof data);
    return sendSMARTLogged(ESmartRequest::ReturnStatus, "RETURN_SMART_STATUS", data, true);
}

bool DeviceOperationManagerWin::probeSCSI() {
    SCSICommandInquiry inquiry;
    const std::string description = inquiry.getDescription();
    KX_LOG(Log::llDebug) << "Probe: SCSI " << description << " on " << m_path;
    // Passing means that the transport carried the command; the sense data stored in the inquiry
    // is not looked at here.
    const ResultCode result = sendSCSIPassThroughDirect(inquiry);
    if (result == resOK) {
        KX_LOG(Log::llDebug) << "Probe OK: SCSI " << description << " on " << m_path << " succeeded";
        return true;
    }
    KX_LOG(Log::llDebug) << "Probe Fail: SCSI " << description << " on " << m_path
                         << " failed: " << result;
    return false;
}

// ---- Device number -------------------------------------------------------

bool DeviceOperationManagerWin::identifiesSameDevice(const uint8_t* a, const uint8_t* b) {
    // Compares, in this order, the model (40 bytes from 54), the serial number (20 bytes from 20)
    // and the firmware revision (8 bytes from 46). All three must match, so two drives of the same
    // model still differ by serial number. Both buffers must be non-null and hold at least 94
    // bytes.
    return std::memcmp(a + 54, b + 54, 40) == 0 && std::memcmp(a + 20, b + 20, 20) == 0 &&
           std::memcmp(a + 46, b + 46, 8) == 0;
}

// Compares what the system's storage descriptor says about this path with the two IDENTIFY
// answers. Model, firmware revision and serial number are tried in that order, then the path
// itself. A field is used only if it differs between the drives and the descriptor supplies a
// value.
bool DeviceOperationManagerWin::determineDeviceNumber(const uint8_t* identify0,
                                                      const uint8_t* identify1) {
    StorageDescriptor descriptor;
    KX_LOG(Log::llDebug) << "Attempting IOCTL_STORAGE_QUERY_PROPERTY on " << m_path;
    const WinError error = m_transport->queryStorageDescriptor(descriptor);
    // These stay empty if the query fails. The three comparisons are then skipped and only the
    // path can decide.
    std::string product, vendor, serial, revision;
    if (error == Platform::Error::Success) {
        KX_LOG(Log::llDebug) << "Completed IOCTL_STORAGE_QUERY_PROPERTY on " << m_path;
        product = Utils::trim(descriptor.product);
        vendor = Utils::trim(descriptor.vendor);
        // Decoded and trimmed so that it can be compared with the serial number text taken from
        // IDENTIFY.
        serial = Utils::trim(decodeHexSerial(descriptor.serial));
        revision = Utils::trim(descriptor.revision);
        KX_LOG(Log::llDebug) << "IOCTL_STORAGE_QUERY_PROPERTY on " << m_path << " success: Model '"
                             << product << "' Vendor '" << vendor << "' Serial '" << serial
                             << "' Revision '" << revision << "'";
    } else {
        m_lastOSError = error;
        KX_LOG(Log::llWarning) << "IOCTL_STORAGE_QUERY_PROPERTY on " << m_path
                               << " failed: " << error;
    }

    // Offsets are in bytes but lengths are in 16-bit words: 20 words are the 40 model bytes that
    // identifiesSameDevice() compares. The same goes for 10 words of serial number and 4 of
    // firmware revision.
    const std::string model[2] = {decodeATAString(identify0 + 54, 20),
                                  decodeATAString(identify1 + 54, 20)};
    const std::string serialNo[2] = {decodeATAString(identify0 + 20, 10),
                                      decodeATAString(identify1 + 20, 10)};
    const std::string firmware[2] = {decodeATAString(identify0 + 46, 4),
                                     decodeATAString(identify1 + 46, 4)};

    auto decide = [this](int number) {
        m_deviceNumber = number;
        return "Using DeviceNumber " + std::to_string(number) + " for " + m_path;
    };

    if (model[0] != model[1] && (!product.empty() || !vendor.empty())) {
        // The descriptor may split the model name between vendor and product. With vendor "ABC"
        // and product "123" the candidates are "123", "ABC 123" and "ABC123"; a drive whose model
        // is "ABC 123" matches the second. A candidate must match one model exactly.
        for (const std::string& candidate : {product, vendor + " " + product, vendor + product}) {
            const int number = pick(candidate, model[0], model[1]);
            if (number >= 0) {
                KX_LOG(Log::llDebug) << decide(number) << " - based on Models '" << candidate << "' - '" << model[0]
                               << "' - '" << model[1] << "'";
                return true;
            }
        }
    }
    // Reached when the models are equal, the descriptor names no model, or no candidate matched.
    if (firmware[0] != firmware[1] && !revision.empty()) {
        const int number = pick(revision, firmware[0], firmware[1]);
        if (number >= 0) {
            KX_LOG(Log::llDebug) << decide(number) << " - based on Revision '" << revision << "' - '" << firmware[0]
                           << "' - '" << firmware[1] << "'";
            return true;
        }
    }
    if (serialNo[0] != serialNo[1] && !serial.empty()) {
        const int number = pick(serial, serialNo[0], serialNo[1]);
        if (number >= 0) {
            KX_LOG(Log::llDebug) << decide(number) << " - based on Serial '" << serial << "' - '" << serialNo[0] << "' - '"
                           << serialNo[1] << "'";
            return true;
        }
    }
    const auto amp = m_path.rfind('&');
    if (amp != std::string::npos) {
        // Looks at the four characters from the last '&' on. In a path containing "&1#{" the digit
        // after the '&' stands for device 1. If fewer than four characters remain, substr()
        // returns a shorter text, which matches neither pattern.
        const std::string tail = m_path.substr(amp, 4);
        if (tail == "&0#{" || tail == "&1#{") {
            KX_LOG(Log::llDebug) << decide(tail[1] - '0') << " - based on Path";
            return true;
        }
    }
    // With no evidence left the method fails and does not fall back on a default, since a wrong
    // number would send commands to the other drive.
    KX_LOG(Log::llError) << "Could not determine device number for " << m_path;
    return false;
}

// ---- Executing -----------------------------------------------------------

ResultCode DeviceOperationManagerWin::execute(IOCTLOperation& operation) {
    // The kind selects the branch and the cast confirms it. An operation whose class does not fit
    // its kind drops out of the switch and ends as resNotImplemented.
    switch (operation.getKind()) {
    case Operation::kindSCSI:
        if (auto* scsi = dynamic_cast<SCSICommand*>(&operation))
            return sendSCSIPassThroughDirect(*scsi);
        break;
    case Operation::kindATA:
        if (auto* ata = dynamic_cast<ATACommand*>(&operation)) {
            // Only this type uses a carrier, and m_pseudoATACarriage picks which one. For all
            // other types, volumes included, ATA commands go to executeATA().
            if (m_deviceType == dtATAOverSCSI)
                return m_pseudoATACarriage ? executeATAOverSCSICC(*ata) : executeATAOverSCSI(*ata);
            return executeATA(*ata);
        }
        break;
    }
    return resNotImplemented;
}

ResultCode DeviceOperationManagerWin::executeATA(ATACommand& command) {
    ResultCode result;
    // -1 means undecided, 0 the direct request and 1 the buffered one. The first command decides
    // for those that follow: if the direct request comes back as resInvalidParameter, the same
    // command is sent again buffered and the variant becomes 1.
    if (m_ataVariant == -1) {
        result = sendATAPassThroughDirect(command);
        if (result == resInvalidParameter || result == resInvalidRequestType) {
            result = sendATAPassThrough(command);
            m_ataVariant = 1;
        } else {
            // Any other result settles on the direct request, even a failure, because only the two
            // codes above are taken as a refusal of the request form.
            m_ataVariant = 0;
        }
    } else if (m_ataVariant == 0) {
        result = sendATAPassThroughDirect(command);
    } else {
        result = sendATAPassThrough(command);
    }
    KX_LOG(Log::llDebug) << "ATA " << command.getDescription() << " on " << m_path << " returned "
                         << int(result) << " Status 0x" << hexNoPad(command.getStatus())
                         << " Error 0x" << hexNoPad(command.getError());
    return result;
}

ResultCode DeviceOperationManagerWin::executeATAOverSCSI(ATACommand& command) {
    // The preset number only fills a gap; a command that already names its device keeps it. The
    // value is written into the command itself, so it is still set if the command is sent again.
    if (m_deviceNumber != -1 && command.getMasterSlave() == 0) {
        KX_LOG(Log::llDebug) << "Using preset DN " << m_deviceNumber << " for "
                             << command.getDescription();
        command.setMasterSlave(m_deviceNumber == 0 ? 1 : 2);
    }
    // Still undefined means that no device number was preset. The command is refused and not sent
    // to a guessed drive.
    if (command.getMasterSlave() == 0) {
        KX_LOG(Log::llDebug) << "MS undefined for " << command.getDescription();
        return resInvalidConfiguration;
    }
    // Built only after the device is settled, because the carrier takes its contents from the
    // command.
    SCSICommandATAPassThrough carrier(command);
    const ResultCode result = sendCarrier(carrier);
    KX_LOG(Log::llDebug) << "ATA over SCSI " << command.getDescription() << " on " << m_path
                         << " returned " << result;
    return result;
}

ResultCode DeviceOperationManagerWin::executeATAOverSCSICC(ATACommand& command) {
    SCSICommandATAPassThroughCC carrier(command);
    const ResultCode result = sendCarrier(carrier);
    KX_LOG(Log::llDebug) << "ATA over SCSI CC " << command.getDescription() << " on " << m_path
                         << " returned " << result;
    return result;
}

ResultCode DeviceOperationManagerWin::sendCarrier(SCSICommand& carrier) {
    // Must come before sending, since the sender reads the CDB, length and buffer from the
    // carrier. Afterwards exactly one of onSuccess() and onFailure() is called.
    carrier.prepare();
    const ResultCode result = sendSCSIPassThroughDirect(carrier);
    if (result == resOK)
        carrier.onSuccess();
    else
        carrier.onFailure();
    return result;
}

// ---- Senders -------------------------------------------------------------

ResultCode DeviceOperationManagerWin::sendSCSIPassThroughDirect(SCSICommand& command) {
    const std::string description = command.getDescription();
    ScsiPassThroughRequest request;
    const uint32_t cdbLength = command.getCDBLength();
    // This check also protects the copy below, which would otherwise write past request.cdb. An
    // empty CDB is refused as well.
    if (cdbLength == 0 || cdbLength > sizeof request.cdb) {
        // A 32-byte CDB has no room in the pass-through request.
        KX_LOG(Log::llWarning) << "CDB of " << cdbLength << " bytes cannot be sent for "
                               << description;
        return resNotSupported;
    }
    std::memcpy(request.cdb, command.getCDB().data(), cdbLength);
    request.cdbLength = uint8_t(cdbLength);
    // Anything other than in or out is passed on as unspecified.
    request.direction = command.getDirection() == ddOut  ? ScsiPassThroughRequest::directionOut
                     : command.getDirection() == ddIn ? ScsiPassThroughRequest::directionIn
                                                      : ScsiPassThroughRequest::directionUnspecified;
    request.dataTransferLength = command.getDataLength();
    request.timeoutSeconds = command.getTimeout();
    // The request points at the command's own buffer, so this method has no step that copies data
    // back.
    request.dataBuffer = command.getBuffer();

    KX_LOG(Log::llDebug) << "Attempting IOCTL_SCSI_PASS_THROUGH_DIRECT on " << m_path << " for "
                         << description;
    const WinError error = m_transport->sendScsi(request);
    if (error != Platform::Error::Success) {
        KX_LOG(Log::llDebug) << "Failed IOCTL_SCSI_PASS_THROUGH_DIRECT on " << m_path << " for "
                             << description;
        m_lastOSError = error;
        KX_LOG(Log::llWarning) << "ioctl SCSI_PTD failed for " << description << ": " << error
                               << " (" << Utils::getOSErrorText(error) << ")";
        return Utils::mapOSError(error);
    }
    KX_LOG(Log::llDebug) << "Completed IOCTL_SCSI_PASS_THROUGH_DIRECT on " << m_path << " for "
                         << description;
    // The reported length is capped at the array size, so SCSISense never reads beyond
    // request.sense.
    const size_t senseLength = std::min<size_t>(request.senseLength, sizeof request.sense);
    // A resOK from this method means that the request was carried out by the transport. The
    // device's own verdict is in the sense stored here, so callers who need it must look there.
    command.setSense(SCSISense(request.scsiStatus, request.sense, senseLength));
    KX_LOG(Log::llDebug) << "SCSI " << description << " on " << m_path << " returned " << 0
                         << " Sense " << command.getSense().getDescription();
    return resOK;
}

ResultCode DeviceOperationManagerWin::sendATAPassThroughDirect(ATACommand& command) {
    return sendATA(command, false);
}

ResultCode DeviceOperationManagerWin::sendATAPassThrough(ATACommand& command) {
    return sendATA(command, true);
}

// Serves both ATA senders; they differ only in the buffered flag handed to the transport and in
// the log text.
ResultCode DeviceOperationManagerWin::sendATA(ATACommand& command, bool buffered) {
    AtaPassThroughRequest request;
    if (command.requiresReady()) request.ataFlags |= AtaPassThroughRequest::flagDrdyRequired;
    if (command.getDirection() == ddOut) request.ataFlags |= AtaPassThroughRequest::flagDataOut;
    if (command.getDirection() == ddIn) request.ataFlags |= AtaPassThroughRequest::flagDataIn;
    if (command.is48Bit()) request.ataFlags |= AtaPassThroughRequest::flag48Bit;
    if (command.usesDMA()) request.ataFlags |= AtaPassThroughRequest::flagUseDMA;
    request.dataTransferLength = command.getTransferLength();
    request.timeoutSeconds = command.getTimeout();
    request.dataBuffer = command.getBuffer();
    const auto& in = command.getInputRegisters();
    // Registers 0 to 6 are the current values, and those from 7 on the previous ones used by
    // 48-bit commands. Only six previous values are copied because slot 6 holds the command code,
    // which has no previous value.
    if (command.is48Bit()) std::copy(in.begin() + 7, in.begin() + 13, request.previousTaskFile);
    std::copy(in.begin(), in.begin() + 7, request.currentTaskFile);

    const WinError error = m_transport->sendAta(request, buffered);
    if (error != Platform::Error::Success) {
        m_lastOSError = error;
        KX_LOG(Log::llWarning) << (buffered ? "ioctl ATA_PT failed for " : "ioctl ATA_PTD failed for ")
                               << command.getDescription() << ": " << error << " ("
                               << Utils::getOSErrorText(error) << ")";
        return Utils::mapOSError(error);
    }
    auto& returned = command.getReturnedRegisters();
    // The answer uses the same layout: seven current registers, then seven previous ones from
    // index 7. This runs only after success, so after an error the returned registers keep their
    // earlier contents.
    std::copy(request.currentTaskFile, request.currentTaskFile + 7, returned.begin());
    std::copy(request.previousTaskFile, request.previousTaskFile + 7, returned.begin() + 7);
    return resOK;
}

// Gives callers a mapped result code and records the raw error in m_lastOSError. It logs nothing
// itself.
ResultCode DeviceOperationManagerWin::sendSMART(ESmartRequest request, uint8_t* data) {
    const WinError error = m_transport->sendSmart(request, data);
    if (error == Platform::Error::Success) return resOK;
    m_lastOSError = error;
    return Utils::mapOSError(error);
}

}  // namespace DevOp
