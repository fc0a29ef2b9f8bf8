#pragma once
// A SCSI command: a CDB of up to 32 bytes (the CDB class fixes how many are
// sent), a data buffer and the sense data of the last successful send. The
// command owns its buffer.
#include <array>
#include <cstdint>
#include <string>

#include "devop/Operation.h"
#include "devop/PageBuffer.h"
#include "devop/SCSISense.h"

class LogEntry;

namespace DevOp {

enum ECDBClass : int32_t {
    cdb6 = 0,
    cdb10 = 1,
    cdb12 = 2,
    cdb16 = 3,
    cdb32 = 4,
};

// 6, 10, 12, 16 or 32; 0 for any other value.
uint32_t getCDBClassLength(ECDBClass cdbClass);

class SCSICommand : public IOCTLOperation {
public:
    static constexpr size_t kMaxCDBLength = 32;
    using CDB = std::array<uint8_t, kMaxCDBLength>;

    SCSICommand(uint8_t operationCode, EDataDirection direction, ECDBClass cdbClass);
    ~SCSICommand() override = default;

    // The operation code's name.
    virtual std::string getDescription() const;
    void describe(LogEntry& entry) const;

    // Resizes the buffer, keeping min(old, new) bytes; new bytes are zero; 0
    // releases it. Throws std::bad_alloc.
    void setDataLength(uint32_t length);
    uint32_t getDataLength() const { return m_dataLength; }
    uint8_t* getBuffer() { return m_buffer.data(); }
    const uint8_t* getBuffer() const { return m_buffer.data(); }

    uint32_t getCDBLength() const { return getCDBClassLength(m_cdbClass); }
    ECDBClass getCDBClass() const { return m_cdbClass; }
    // CDB byte 2; a non-zero page sets EVPD (bit 0 of byte 1), 0 clears it.
    void setPageCode(uint8_t page);
    uint8_t getPageCode() const { return m_cdb[2]; }
    void setEVPD(bool on);

    // Bits first..last counted upwards from bit 0 of CDB byte `byteIndex`,
    // packed from bit 0 of the result; bits past the CDB read as 0.
    uint64_t getCDBBits(uint32_t byteIndex, uint32_t firstBit, uint32_t lastBit) const;
    // Big-endian fields; 0 (or no write) when offset + width exceeds the CDB length.
    uint16_t getCDBField16(uint32_t offset) const;
    uint32_t getCDBField32(uint32_t offset) const;
    uint64_t getCDBField64(uint32_t offset) const;
    void setCDBField32(uint32_t offset, uint32_t value);
    void setCDBField64(uint32_t offset, uint64_t value);

    uint32_t getOperationCode() const { return m_operationCode; }
    EDataDirection getDirection() const { return m_direction; }
    uint32_t getTimeout() const { return m_timeout; }
    void setTimeout(uint32_t seconds) { m_timeout = seconds; }
    CDB& getCDB() { return m_cdb; }
    const CDB& getCDB() const { return m_cdb; }
    const SCSISense& getSense() const { return m_sense; }
    void setSense(const SCSISense& sense) { m_sense = sense; }

private:
    uint64_t getCDBFieldBE(uint32_t offset, uint32_t width) const;
    void setCDBFieldBE(uint32_t offset, uint32_t width, uint64_t value);

    CDB m_cdb{};
    SCSISense m_sense;
    uint32_t m_operationCode;
    EDataDirection m_direction;
    ECDBClass m_cdbClass;
    uint32_t m_timeout = 4;
    PageBuffer m_buffer;
    uint32_t m_dataLength = 0;
};

// INQUIRY (0x12), standard data, allocation length 1024.
class SCSICommandInquiry : public SCSICommand {
public:
    SCSICommandInquiry();
};

}  // namespace DevOp
