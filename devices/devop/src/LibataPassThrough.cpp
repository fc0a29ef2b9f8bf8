#include "LibataPassThrough.h"

#include <cstring>

#include "devop/SCSISense.h"

namespace DevOp {

namespace {

constexpr uint8_t kScsiStatusGood = 0x00;
constexpr uint8_t kSenseKeyIllegalRequest = 0x05;
constexpr uint8_t kAscInvalidOpcode = 0x20;
constexpr uint8_t kAscInvalidFieldInCdb = 0x24;

// Registers from the ATA Status Return descriptor, or from the fixed-format
// fields libata writes (information bytes 3-6: error, status, device, count;
// bytes 9-11: LBA low, mid, high).
bool readRegisters(const uint8_t* sense, size_t length, AtaPassThroughRequest& ata) {
    if (length == 0) return false;
    const SCSISense decoded(0, sense, length);
    if (decoded.hasATARegisters()) {
        const auto& r = decoded.getATARegisters();
        std::memset(ata.currentTaskFile, 0, 8);
        std::memset(ata.previousTaskFile, 0, 8);
        std::memcpy(ata.currentTaskFile, r.data(), 7);
        std::memcpy(ata.previousTaskFile, r.data() + 7, 7);
        return true;
    }
    const uint8_t responseCode = sense[0] & 0x7F;
    if ((responseCode == 0x70 || responseCode == 0x71) && length >= 18) {
        std::memset(ata.previousTaskFile, 0, 8);
        uint8_t* current = ata.currentTaskFile;
        current[0] = sense[3];   // error
        current[1] = sense[6];   // sector count 7:0
        current[2] = sense[9];   // LBA low
        current[3] = sense[10];  // LBA mid
        current[4] = sense[11];  // LBA high
        current[5] = sense[5];   // device
        current[6] = sense[4];   // status
        current[7] = 0;
        return true;
    }
    return false;
}

}  // namespace

bool isUnderAtaPort(const char* sysfsPath) {
    // .../ata3/host2/target2:0:0/... : a component "ata" + port number.
    for (const char* p = std::strstr(sysfsPath, "/ata"); p; p = std::strstr(p + 1, "/ata")) {
        const char* q = p + 4;
        if (*q < '0' || *q > '9') continue;
        while (*q >= '0' && *q <= '9') ++q;
        if (*q == '/') return true;
    }
    return false;
}

void buildLibataPassThrough(const AtaPassThroughRequest& ata, ScsiPassThroughRequest& scsi) {
    const bool dataIn = ata.ataFlags & AtaPassThroughRequest::flagDataIn;
    const bool dataOut = ata.ataFlags & AtaPassThroughRequest::flagDataOut;
    const bool hasData = (dataIn || dataOut) && ata.dataTransferLength;
    const uint8_t* cur = ata.currentTaskFile;
    const uint8_t* prev = ata.previousTaskFile;

    uint8_t protocol = cur[6] == 0x08 ? 9 : 3;  // device reset / non-data
    if (hasData) protocol = (ata.ataFlags & AtaPassThroughRequest::flagUseDMA) ? 6 : dataIn ? 4 : 5;
    uint8_t* cdb = scsi.cdb;
    cdb[0] = 0x85;
    cdb[1] = uint8_t(protocol << 1 | ((ata.ataFlags & AtaPassThroughRequest::flag48Bit) ? 1 : 0));
    cdb[2] = 0x20;  // CK_COND
    // BYT_BLOK, length in the sector count field, T_DIR for data in.
    if (hasData) cdb[2] |= uint8_t(0x04 | 0x02 | (dataIn ? 0x08 : 0));
    cdb[3] = prev[0];
    cdb[4] = cur[0];
    cdb[5] = prev[1];
    cdb[6] = cur[1];
    cdb[7] = prev[2];
    cdb[8] = cur[2];
    cdb[9] = prev[3];
    cdb[10] = cur[3];
    cdb[11] = prev[4];
    cdb[12] = cur[4];
    cdb[13] = cur[5];
    cdb[14] = cur[6];
    cdb[15] = 0;
    scsi.cdbLength = 16;
    scsi.timeoutSeconds = ata.timeoutSeconds;
    scsi.direction = !hasData ? ScsiPassThroughRequest::directionUnspecified
                     : dataIn ? ScsiPassThroughRequest::directionIn
                              : ScsiPassThroughRequest::directionOut;
    scsi.dataTransferLength = hasData ? ata.dataTransferLength : 0;
}

Platform::WinError readLibataAnswer(const ScsiPassThroughRequest& scsi, AtaPassThroughRequest& ata) {
    const size_t length = scsi.senseLength < sizeof scsi.sense ? scsi.senseLength : sizeof scsi.sense;
    const uint8_t responseCode = length ? scsi.sense[0] & 0x7F : 0;
    const bool descriptor = responseCode >= 0x72;
    const size_t keyAt = descriptor ? 1 : 2;
    const size_t ascAt = descriptor ? 2 : 12;
    const uint8_t senseKey = length > keyAt ? scsi.sense[keyAt] & 0x0F : 0;
    const uint8_t asc = length > ascAt ? scsi.sense[ascAt] : 0;
    // libata refuses a CDB it cannot map with ILLEGAL REQUEST and an invalid
    // opcode or CDB field: the request, not the drive, was at fault. A drive's
    // own error may also come back as ILLEGAL REQUEST (21/04 for a failed
    // command with DRDY set); that is an answer, with the drive's registers.
    if (senseKey == kSenseKeyIllegalRequest && (asc == kAscInvalidOpcode || asc == kAscInvalidFieldInCdb))
        return Platform::Error::InvalidParameter;
    if (!readRegisters(scsi.sense, length, ata)) {
        std::memset(ata.currentTaskFile, 0, 8);
        std::memset(ata.previousTaskFile, 0, 8);
        const bool good = scsi.scsiStatus == kScsiStatusGood;
        ata.currentTaskFile[6] = good ? 0x50 : 0x51;
        ata.currentTaskFile[0] = good ? 0x00 : 0x04;
    }
    return Platform::Error::Success;
}

}  // namespace DevOp
