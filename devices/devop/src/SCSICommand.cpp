/*
 * Holds the CDB, data direction and data buffer that SCSI commands share. The constructor puts the
 * operation code in byte 0; derived commands fill the other bytes directly or through the
 * big-endian field helpers, which refuse fields outside the length of the CDB class.
 */
#include "devop/SCSICommand.h"

#include "devop/DevOpFunctions.h"
#include "framework/LogEntry.h"

namespace DevOp {

uint32_t getCDBClassLength(ECDBClass cdbClass) {
    switch (cdbClass) {
    case cdb6: return 6;
    case cdb10: return 10;
    case cdb12: return 12;
    case cdb16: return 16;
    case cdb32: return 32;
    }
    return 0;
}

SCSICommand::SCSICommand(uint8_t operationCode, EDataDirection direction, ECDBClass cdbClass)
    : IOCTLOperation(kindSCSI),
      m_operationCode(operationCode),
      m_direction(direction),
      m_cdbClass(cdbClass) {
    m_cdb[0] = operationCode;
}

std::string SCSICommand::getDescription() const { return getSCSIOpcodeName(m_operationCode); }

void SCSICommand::describe(LogEntry& entry) const { entry << getDescription(); }

// The buffer is resized first, so m_dataLength keeps its old value if the allocation throws.
void SCSICommand::setDataLength(uint32_t length) {
    if (length == m_dataLength) return;
    m_buffer.resize(length);
    m_dataLength = length;
}

// Page 0 clears EVPD, so a caller who wants vital product data page 0 must call setEVPD(true)
// afterwards.
void SCSICommand::setPageCode(uint8_t page) {
    m_cdb[2] = page;
    setEVPD(page != 0);
}

void SCSICommand::setEVPD(bool on) {
    if (on)
        m_cdb[1] |= 0x01;
    else
        m_cdb[1] &= 0xFE;
}

// Bits count from the lowest bit of byteIndex upwards into the following bytes: bit 9 is bit 1 of
// the next byte. The result holds at most 64 bits, and reading stops at the end of the CDB
// storage.
uint64_t SCSICommand::getCDBBits(uint32_t byteIndex, uint32_t firstBit, uint32_t lastBit) const {
    uint64_t value = 0;
    if (lastBit < firstBit) return 0;
    for (uint32_t bit = firstBit, out = 0; bit <= lastBit && out < 64; ++bit, ++out) {
        const uint64_t index = uint64_t(byteIndex) + bit / 8;
        if (index >= kMaxCDBLength) break;
        if ((m_cdb[index] >> (bit % 8)) & 1) value |= uint64_t(1) << out;
    }
    return value;
}

uint64_t SCSICommand::getCDBFieldBE(uint32_t offset, uint32_t width) const {
    if (uint64_t(offset) + width > getCDBLength()) return 0;
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = value << 8 | m_cdb[offset + i];
    return value;
}

// The highest byte goes first: 0x1234 with width 2 stores 0x12, then 0x34. A field past the CDB's
// end is silently not written; in a 10-byte CDB, offset 7 with width 4 would end at 11.
void SCSICommand::setCDBFieldBE(uint32_t offset, uint32_t width, uint64_t value) {
    if (uint64_t(offset) + width > getCDBLength()) return;
    for (uint32_t i = 0; i < width; ++i)
        m_cdb[offset + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

uint16_t SCSICommand::getCDBField16(uint32_t offset) const {
    return uint16_t(getCDBFieldBE(offset, 2));
}
uint32_t SCSICommand::getCDBField32(uint32_t offset) const {
    return uint32_t(getCDBFieldBE(offset, 4));
}
uint64_t SCSICommand::getCDBField64(uint32_t offset) const { return getCDBFieldBE(offset, 8); }
void SCSICommand::setCDBField32(uint32_t offset, uint32_t value) { setCDBFieldBE(offset, 4, value); }
void SCSICommand::setCDBField64(uint32_t offset, uint64_t value) { setCDBFieldBE(offset, 8, value); }

SCSICommandInquiry::SCSICommandInquiry() : SCSICommand(0x12, ddIn, cdb6) {
    getCDB()[3] = 0x04;  // allocation length 1024, big-endian
    getCDB()[4] = 0x00;
    setDataLength(1024);
    setTimeout(4);
}

}  // namespace DevOp
