#pragma once
// How an ATA task file travels to a libata drive: a 16-byte ATA PASS-THROUGH
// CDB with CK_COND set, so the drive's registers come back in the sense data.
#include "devop/CommandTransport.h"

namespace DevOp {

// Whether a resolved sysfs device path runs under a libata port (a component
// "ata" + port number), so that the drive takes ATA pass-through.
bool isUnderAtaPort(const char* sysfsPath);

// The CDB, direction, length and time-out of `scsi` for `ata` (the data buffer
// is left to the caller).
void buildLibataPassThrough(const AtaPassThroughRequest& ata, ScsiPassThroughRequest& scsi);

// Reads the answer of a sent pass-through into `ata`'s task files.
// InvalidParameter when libata refused the CDB itself (ILLEGAL REQUEST with an
// invalid opcode or CDB field); else
// Success, with the registers from an ATA Status Return descriptor or from the
// fixed-format fields, and without either: status 0x50 after GOOD, or an
// aborted command (status 0x51, error 0x04) after a check condition.
Platform::WinError readLibataAnswer(const ScsiPassThroughRequest& scsi, AtaPassThroughRequest& ata);

}  // namespace DevOp
