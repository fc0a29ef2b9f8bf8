#pragma once
// What both ATA carriers share: sizing the carrier's buffer for the ATA
// command, and reading the outcome back after a successful send.
#include "devop/ATACommand.h"
#include "devop/SCSICommand.h"
#include "framework/LogEntry.h"

namespace DevOp {

// Data length = the ATA buffer's size; for data out the ATA bytes are copied.
void prepareCarrierData(SCSICommand& carrier, const ATACommand& command);

// Returned registers from the carrier's sense, data in copied to the ATA
// command, the carrier's buffer released. `noSenseLevel` is the level of the
// "returned no sense" entry.
void readBackCarrier(SCSICommand& carrier, ATACommand& command, LogLevel noSenseLevel);

// Releases the carrier's buffer after a failed send.
void releaseCarrierData(SCSICommand& carrier);

}  // namespace DevOp
