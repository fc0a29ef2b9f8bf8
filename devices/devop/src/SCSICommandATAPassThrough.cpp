#include "devop/SCSICommandATAPassThrough.h"

#include "ATACarrier.h"

namespace DevOp {

SCSICommandATAPassThrough::SCSICommandATAPassThrough(ATACommand& command)
    : SCSICommand(0x85, command.getDirection(), cdb16), m_command(command) {}

void SCSICommandATAPassThrough::prepare() {
    setTimeout(m_command.getTimeout());
    const auto& in = m_command.getInputRegisters();
    auto& cdb = getCDB();

    // Byte 2: T_DIR 0x08 (from the device), BYT_BLOK 0x04 (length in blocks),
    // T_LENGTH in the low bits: 2 = the sector count field, 3 = the transport's
    // own length, used when the buffer does not match the count register.
    const uint32_t count = m_command.is48Bit() ? m_command.getSectorCount()
                                               : in[ATACommand::regSectorCount];
    const uint8_t mismatch = m_command.getBufferSectors() != count ? 1 : 0;
    uint8_t protocol = 0;
    uint8_t transfer = 0;
    switch (m_command.getDirection()) {
    case ddNone:
        protocol = m_command.getCommandCode() == 0x08 ? 0x12 : 0x06;  // device reset / non-data
        transfer = 0x04;
        break;
    case ddOut:
        protocol = m_command.usesDMA() ? 0x16 : 0x0A;  // UDMA / PIO data out
        transfer = uint8_t(0x06 + mismatch);
        break;
    case ddIn:
        protocol = m_command.usesDMA() ? 0x14 : 0x08;  // UDMA / PIO data in
        transfer = uint8_t(0x0E + mismatch);
        break;
    }
    if (m_command.is48Bit()) protocol |= 0x01;  // EXTEND

    cdb[0] = 0x85;
    cdb[1] = protocol;
    cdb[2] = transfer;
    cdb[3] = in[ATACommand::regFeaturesExp];
    cdb[4] = in[ATACommand::regFeatures];
    cdb[5] = in[ATACommand::regSectorCountExp];
    cdb[6] = in[ATACommand::regSectorCount];
    cdb[7] = in[ATACommand::regLBA31_24];
    cdb[8] = in[ATACommand::regLBALow];
    cdb[9] = in[ATACommand::regLBA39_32];
    cdb[10] = in[ATACommand::regLBAMid];
    cdb[11] = in[ATACommand::regLBA47_40];
    cdb[12] = in[ATACommand::regLBAHigh];
    cdb[13] = in[ATACommand::regDevice];
    cdb[14] = in[ATACommand::regCommand];
    cdb[15] = 0;

    prepareCarrierData(*this, m_command);
}

void SCSICommandATAPassThrough::onSuccess() { readBackCarrier(*this, m_command, Log::llDebug); }

void SCSICommandATAPassThrough::onFailure() { releaseCarrierData(*this); }

}  // namespace DevOp
