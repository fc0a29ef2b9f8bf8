/*
 * Turns raw sense bytes into a sense key, ASC/ASCQ and, where present, the ATA registers a drive
 * returned. The constructor copies the bytes and decode() picks the fixed or descriptor layout
 * from the response code. Problems in the data are logged, not thrown, and m_decoded tells whether
 * the header could be read. The ATA registers come only from an ATA Status Return descriptor, so
 * fixed-format data leaves m_hasATARegisters unset.
 */
#include "devop/SCSISense.h"

#include <cstdio>
#include <sstream>

#include "devop/DevOpFunctions.h"
#include "framework/LogEntry.h"

namespace DevOp {

namespace {
constexpr uint8_t kDescriptorSenseKeySpecific = 2;
constexpr uint8_t kDescriptorATAStatusReturn = 9;
constexpr uint8_t kATAStatusReturnLength = 12;
}  // namespace

std::string hexDump(const uint8_t* bytes, size_t length) {
    std::string text;
    text.reserve(length * 3);
    // Room for two hex digits and the terminating zero of one byte.
    char digits[4];
    for (size_t i = 0; i < length; ++i) {
        if (i) text.push_back(' ');
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

SCSISense::SCSISense(uint8_t scsiStatus, const uint8_t* bytes, size_t length)
    : m_scsiStatus(scsiStatus) {
    // decode() reads the first byte without a check, so it must run only when there is at least
    // one.
    if (bytes && length) {
        m_data.assign(bytes, bytes + length);
        decode();
    }
}

void SCSISense::reset() {
    m_scsiStatus = 0;
    m_responseCode = 0;
    m_senseKey = 0;
    m_asc = 0;
    m_ascq = 0;
    m_deferred = false;
    m_decoded = false;
    m_valid = false;
    m_filemark = false;
    m_endOfMedium = false;
    m_incorrectLength = false;
    m_additionalLength = 0;
    m_sksv = false;
    m_senseKeySpecific = {};
    m_additionalBytes.clear();
    m_ataRegisters = {};
    m_hasATARegisters = false;
}

void SCSISense::decode() {
    m_decoded = true;
    // The top bit is not part of the response code; in fixed format it is the valid flag, so 0xF0
    // selects the same layout as 0x70. The odd codes 0x71 and 0x73 report an error of an earlier
    // command, hence the deferred flag before falling through.
    switch (m_data[0] & 0x7F) {
    case 0x71:
        m_deferred = true;
        [[fallthrough]];
    case 0x70:
        decodeFixed();
        break;
    case 0x73:
        m_deferred = true;
        [[fallthrough]];
    case 0x72:
        decodeDescriptor();
        break;
    default:
        m_decoded = false;
        break;
    }
}

void SCSISense::decodeFixed() {
    const size_t count = m_data.size();
    // The fields read below reach up to byte 17, so anything shorter is rejected whole, even if
    // the sense key itself is there.
    if (count < 18) {
        m_decoded = false;
        KX_LOG(Log::llError) << "Fixed sense data too short: " << count << " bytes";
        return;
    }
    const uint8_t* d = m_data.data();
    m_responseCode = d[0] & 0x7F;
    m_valid = (d[0] & 0x80) != 0;
    m_senseKey = d[2] & 0x0F;
    m_filemark = (d[2] & 0x80) != 0;
    m_endOfMedium = (d[2] & 0x40) != 0;
    m_incorrectLength = (d[2] & 0x20) != 0;
    m_additionalLength = d[7];
    m_asc = d[12];
    m_ascq = d[13];
    m_sksv = (d[15] & 0x80) != 0;
    m_senseKeySpecific = {static_cast<uint8_t>(d[15] & 0x7F), d[16], d[17]};

    // The additional length counts the bytes after byte 7, so the full size is that value plus 8:
    // a value of 10 means 18 bytes. A shortfall is only logged, because the fields above were
    // already within the checked 18 bytes.
    if (m_additionalLength == 0) return;
    if (count < m_additionalLength + 8u)
        KX_LOG(Log::llError) << "Sense data too short, expected " << (m_additionalLength + 8)
                             << ", provided " << count;
    if (count > 18) m_additionalBytes.assign(m_data.begin() + 18, m_data.end());
}

void SCSISense::decodeDescriptor() {
    const size_t count = m_data.size();
    if (count < 8) {
        m_decoded = false;
        KX_LOG(Log::llError) << "Fixed sense data too short: " << count << " bytes";
        return;
    }
    const uint8_t* d = m_data.data();
    m_responseCode = d[0] & 0x7F;
    m_senseKey = d[1] & 0x0F;
    m_asc = d[2];
    m_ascq = d[3];
    m_additionalLength = d[7];

    // Key, ASC and ASCQ stay valid here and m_decoded stays true; only the descriptors are given
    // up.
    if (count < m_additionalLength + 8u) {
        KX_LOG(Log::llError) << "Additional sense data too short:" << m_additionalLength
                             << " expected, " << (count - 8) << " provided";
        return;
    }

    // Descriptors follow the 8-byte header back to back, each with a type byte, a length byte and
    // that many further bytes. The walk ends at the bytes provided, not at the additional length.
    size_t offset = 8;
    while (offset < count) {
        if (offset + 2 > count) break;  // no room for type and length
        const uint8_t type = d[offset];
        const uint8_t length = d[offset + 1];
        // At offset 8 a length of 12 needs 22 bytes in total; with 20 provided, 10 are available
        // after the type and length, and the walk stops before reading past the data.
        if (offset + length + 2 > count) {
            KX_LOG(Log::llError) << "Sense data at " << offset << " indicates "
                                 << static_cast<unsigned>(length) << " expected bytes, only "
                                 << (count - offset - 2) << " available";
            break;
        }
        const uint8_t* desc = d + offset;
        if (type == kDescriptorSenseKeySpecific) {
            // Bytes 4-6 lie inside the descriptor only when its length covers them.
            if (length >= 5) {
                m_sksv = (desc[4] & 0x80) != 0;
                m_senseKeySpecific = {static_cast<uint8_t>(desc[4] & 0x7F), desc[5], desc[6]};
            }
        } else if (type == kDescriptorATAStatusReturn) {
            if (length != kATAStatusReturnLength) {
                KX_LOG(Log::llError) << "Unexpected length " << static_cast<unsigned>(length)
                                     << " of ATA return sense data";
            } else {
                m_ataRegisters[0] = desc[3];   // error
                m_ataRegisters[1] = desc[5];   // sector count 7:0
                m_ataRegisters[2] = desc[7];   // LBA low 7:0
                m_ataRegisters[3] = desc[9];   // LBA mid 7:0
                m_ataRegisters[4] = desc[11];  // LBA high 7:0
                m_ataRegisters[5] = desc[12];  // device
                m_ataRegisters[6] = desc[13];  // status
                // The high-order halves count only when the descriptor is marked as extended;
                // otherwise entries 8 to 11 are left untouched. Entry 7 is not filled in either
                // case.
                if (desc[2] & 0x01) {          // EXTEND
                    m_ataRegisters[8] = desc[4];    // sector count 15:8
                    m_ataRegisters[9] = desc[6];    // LBA 31:24
                    m_ataRegisters[10] = desc[8];   // LBA 39:32
                    m_ataRegisters[11] = desc[10];  // LBA 47:40
                }
                m_hasATARegisters = true;
            }
        } else if (type > kDescriptorATAStatusReturn) {
            KX_LOG(Log::llError) << "Unhandled sense data descriptor type "
                                 << static_cast<unsigned>(type);
        }
        // The step is at least 2, so even a descriptor of length 0 moves the walk on. Unknown
        // types are skipped in the same way.
        offset += length + 2u;
    }
}

// Recovered error with ASC/ASCQ 00/1D is the standard code for ATA pass-through information being
// available. It says nothing about whether a register descriptor was found; m_hasATARegisters
// records that.
bool SCSISense::isATAInformationAvailable() const {
    return m_decoded && m_senseKey == 0x01 && m_asc == 0x00 && m_ascq == 0x1D;
}

std::string SCSISense::getDescription() const {
    const std::string dump = hexDump(m_data.data(), m_data.size());
    if (!m_decoded) return "Not decoded: " + dump;
    if (m_data.empty()) return "Empty sense data";
    std::ostringstream text;
    text << getSenseResponseCodeName(m_responseCode) << " ASC " << unsigned(m_asc) << " ASQ "
         << unsigned(m_ascq) << " SK " << getSenseKeyName(m_senseKey) << " Data: " << dump;
    return text.str();
}

void SCSISense::describe(LogEntry& entry) const { entry << getDescription(); }

}  // namespace DevOp
