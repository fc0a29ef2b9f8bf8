/*
 * Packs addresses, counts and device bits into the input registers of an ATA command and unpacks
 * the same fields from the input or returned ones. The 48-bit flag decides for both sets whether
 * the upper address bits sit in the expanded registers or in the low four bits of the device
 * register, so it must be settled before an address or count is set or read. The sector count
 * register and the buffer size are set separately; neither follows from the other.
 */
#include "devop/ATACommand.h"

#include "devop/DevOpFunctions.h"
#include "framework/LogEntry.h"

namespace DevOp {

ATACommand::ATACommand() : IOCTLOperation(kindATA) { m_input[regCommand] = 0xEC; }

std::string ATACommand::getDescription() const {
    return std::string(getCommandName()) + " (MS " + std::to_string(m_masterSlave) + ")";
}

void ATACommand::describe(LogEntry& entry) const { entry << getDescription(); }

// The range check precedes the register writes, so a refused address leaves the registers as they
// were. In 28-bit mode 0x1234567 puts 1 in the low device bits, 0x23 in high, 0x45 in mid and 0x67
// in low.
bool ATACommand::setLBA(uint64_t address) {
    if (m_48Bit) {
        if (address >> 48) {
            KX_LOG(Log::llWarning) << "Attempt to set LBA to " << address
                                   << " - Doesn't fit in 48 bits";
            return false;
        }
        m_input[regLBA31_24] = uint8_t(address >> 24);
        m_input[regLBA39_32] = uint8_t(address >> 32);
        m_input[regLBA47_40] = uint8_t(address >> 40);
    } else {
        if (address >> 28) {
            KX_LOG(Log::llWarning) << "Attempt to set LBA to " << address
                                   << " - Doesn't fit in 28 bits";
            return false;
        }
        m_input[regDevice] = uint8_t((m_input[regDevice] & 0xF0) | ((address >> 24) & 0x0F));
    }
    m_input[regLBALow] = uint8_t(address);
    m_input[regLBAMid] = uint8_t(address >> 8);
    m_input[regLBAHigh] = uint8_t(address >> 16);
    return true;
}

namespace {
uint64_t lbaOf(const ATACommand::Registers& r, bool is48Bit) {
    uint64_t lba = uint64_t(r[ATACommand::regLBALow]) | uint64_t(r[ATACommand::regLBAMid]) << 8 |
                   uint64_t(r[ATACommand::regLBAHigh]) << 16;
    if (is48Bit)
        lba |= uint64_t(r[ATACommand::regLBA31_24]) << 24 |
               uint64_t(r[ATACommand::regLBA39_32]) << 32 |
               uint64_t(r[ATACommand::regLBA47_40]) << 40;
    else
        lba |= uint64_t(r[ATACommand::regDevice] & 0x0F) << 24;
    return lba;
}

uint16_t countOf(const ATACommand::Registers& r, bool is48Bit) {
    return is48Bit ? uint16_t(r[ATACommand::regSectorCountExp] << 8 | r[ATACommand::regSectorCount])
                   : r[ATACommand::regSectorCount];
}
}  // namespace

uint64_t ATACommand::getLBA() const { return lbaOf(m_input, m_48Bit); }
uint64_t ATACommand::getReturnedLBA() const { return lbaOf(m_returned, m_48Bit); }

// Without the 48-bit flag the upper byte is dropped: 256 is stored as 0 and reads back as 0.
void ATACommand::setSectorCount(uint16_t count) {
    m_input[regSectorCount] = uint8_t(count);
    if (m_48Bit) m_input[regSectorCountExp] = uint8_t(count >> 8);
}

uint16_t ATACommand::getSectorCount() const { return countOf(m_input, m_48Bit); }
uint16_t ATACommand::getReturnedSectorCount() const { return countOf(m_returned, m_48Bit); }

void ATACommand::setBufferSectors(uint16_t sectors) {
    if (sectors == m_bufferSectors) return;
    m_buffer.resize(size_t(sectors) * kSectorSize);
    // Stored only after the resize, which may throw, so the count keeps matching the buffer.
    m_bufferSectors = sectors;
}

void ATACommand::setMasterSlave(int32_t masterSlave) {
    m_masterSlave = masterSlave;
    // Cleared first so that a change from 2 to another value deselects again; values other than 2
    // leave the bit clear.
    m_input[regDevice] &= uint8_t(~kDeviceSelect);
    if (masterSlave == 2) m_input[regDevice] |= kDeviceSelect;
}

void ATACommand::setDeviceFlags(uint8_t flags) {
    // The low five bits survive, among them address bits 24 to 27 of a 28-bit command.
    m_input[regDevice] = uint8_t((flags & 0xE0) | (m_input[regDevice] & 0x1F));
}

const char* ATACommand::getCommandName() const { return getATACommandName(m_commandCode); }

void ATACommand::setCommandCode(uint8_t code) {
    m_commandCode = code;
    m_input[regCommand] = code;
}

}  // namespace DevOp
