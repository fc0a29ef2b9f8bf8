/*
 * Carries an ATA command in a 10-byte CDB with operation code 0xCC, leaving the data and the
 * returned answer to the carrier helpers.
 */
#include "devop/SCSICommandATAPassThroughCC.h"

#include "ATACarrier.h"

namespace DevOp {

SCSICommandATAPassThroughCC::SCSICommandATAPassThroughCC(ATACommand& command)
    : SCSICommand(0xCC, command.getDirection(), cdb10), m_command(command) {}

void SCSICommandATAPassThroughCC::prepare() {
    const auto& in = m_command.getInputRegisters();
    auto& cdb = getCDB();
    cdb[0] = 0xCC;
    cdb[1] = 0;
    // Register indices 0 to 6 land in bytes 2 to 8, so this loop copies no higher index.
    for (int i = 0; i < 7; ++i) cdb[2 + i] = in[i];  // features .. command
    cdb[9] = 0;
    prepareCarrierData(*this, m_command);
}

void SCSICommandATAPassThroughCC::onSuccess() { readBackCarrier(*this, m_command, Log::llWarning); }

void SCSICommandATAPassThroughCC::onFailure() { releaseCarrierData(*this); }

}  // namespace DevOp
