#pragma once
// Decoded SCSI sense data as a pass-through returns it: fixed and descriptor
// formats, and the ATA Status Return descriptor through which an ATA command
// carried in a SCSI CDB gives back its registers.
//
// A value type, copied into the command after each send. Damaged data never
// throws: the decoder logs at error level and keeps what it read so far; data
// too short for its header is left "not decoded" and described as a hex dump.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LogEntry;

namespace DevOp {

class SCSISense {
public:
    // Layout of the returned ATA registers (as ATACommand keeps them).
    using ATARegisters = std::array<uint8_t, 14>;

    // An empty, decoded sense.
    SCSISense() = default;
    // Stores the status; with bytes and a non-zero length copies them and decodes.
    SCSISense(uint8_t scsiStatus, const uint8_t* bytes, size_t length);

    // Codes, flags, lengths and ATA registers to zero; the decoded flag becomes
    // false; the data bytes stay.
    void reset();

    // "Empty sense data", "<response> ASC n ASQ n SK <key> Data: <hex>" or
    // "Not decoded: <hex>".
    std::string getDescription() const;
    void describe(LogEntry& entry) const;

    bool isEmpty() const { return m_data.empty(); }
    const std::vector<uint8_t>& getData() const { return m_data; }
    uint32_t getSCSIStatus() const { return m_scsiStatus; }
    uint32_t getResponseCode() const { return m_responseCode; }
    uint32_t getSenseKey() const { return m_senseKey; }
    uint8_t getASC() const { return m_asc; }
    uint8_t getASCQ() const { return m_ascq; }
    bool isDeferred() const { return m_deferred; }
    bool isDecoded() const { return m_decoded; }
    bool isValid() const { return m_valid; }
    bool isFilemark() const { return m_filemark; }
    bool isEndOfMedium() const { return m_endOfMedium; }
    bool isIncorrectLength() const { return m_incorrectLength; }
    uint32_t getAdditionalLength() const { return m_additionalLength; }
    bool isSKSV() const { return m_sksv; }
    const std::array<uint8_t, 3>& getSenseKeySpecific() const { return m_senseKeySpecific; }
    const std::vector<uint8_t>& getAdditionalBytes() const { return m_additionalBytes; }
    const ATARegisters& getATARegisters() const { return m_ataRegisters; }
    // True when an ATA Status Return descriptor of the right length was read;
    // only then do the ATA registers mean anything.
    bool hasATARegisters() const { return m_hasATARegisters; }
    // RECOVERED ERROR with "ATA pass-through information available" (00/1D): the
    // answer to a request for the registers, not an error.
    bool isATAInformationAvailable() const;

private:
    void decode();
    void decodeFixed();
    void decodeDescriptor();

    std::vector<uint8_t> m_data;
    uint32_t m_scsiStatus = 0;
    uint32_t m_responseCode = 0;
    uint32_t m_senseKey = 0;
    uint8_t m_asc = 0;
    uint8_t m_ascq = 0;
    bool m_deferred = false;
    bool m_decoded = true;
    bool m_valid = false;
    bool m_filemark = false;
    bool m_endOfMedium = false;
    bool m_incorrectLength = false;
    uint32_t m_additionalLength = 0;
    bool m_sksv = false;
    std::array<uint8_t, 3> m_senseKeySpecific{};
    std::vector<uint8_t> m_additionalBytes;
    ATARegisters m_ataRegisters{};
    bool m_hasATARegisters = false;
};

// Bytes as two lower-case hex digits each, separated by one blank.
std::string hexDump(const uint8_t* bytes, size_t length);

}  // namespace DevOp
