/*
 * Turns numeric ATA and SCSI codes into names for logs and descriptions, and decodes the
 * byte-swapped text of ATA identify data. The code tables are searched by one shared lookup, while
 * the major version is found by testing bits. Names are returned as pointers to string literals,
 * so they stay valid for the whole run and must not be freed. No state is kept between calls.
 */
#include "devop/DevOpFunctions.h"

#include <cstdio>

#include "framework/LogEntry.h"
#include "framework/TextUtils.h"

namespace DevOp {

namespace {

// A miss returns this very pointer, and getATAMinorVersionName recognises a miss by comparing
// addresses, so lookup must not return a copy or another literal.
constexpr const char* kUnknown = "<UNKNOWN>";

struct NameRow {
    uint32_t code;
    const char* name;
};

// The scan is linear and the first match wins: rows need no order, but a second row with the same
// code would never be found. The table size is deduced, so adding a row needs no other change.
template <size_t N>
const char* lookup(const NameRow (&table)[N], uint32_t code) {
    for (const auto& row : table)
        if (row.code == code) return row.name;
    return kUnknown;
}

constexpr NameRow kATACommands[] = {
    {0x06, "DATA SET MANAGEMENT"},
    {0x08, "DEVICE RESET"},
    {0x20, "READ SECTORS"},
    {0x24, "READ SECTORS EXT"},
    {0x25, "READ DMA EXT"},
    {0x29, "READ MULTIPLE EXT"},
    {0x2F, "READ LOG EXT"},
    {0x30, "WRITE SECTORS"},
    {0x34, "WRITE SECTORS EXT"},
    {0x35, "WRITE DMA EXT"},
    {0x39, "WRITE MULTIPLE EXT"},
    {0x47, "READ LOG DMA EXT"},
    {0x84, "DATA SET MANAGEMENT (INTEL)"},
    {0x90, "EXECUTE DEVICE DIAGNOSTIC"},
    {0x92, "DOWNLOAD MICROCODE"},
    {0x93, "DOWNLOAD MICROCODE DMA"},
    {0xA1, "IDENTIFY PACKET DEVICE"},
    {0xB0, "SMART"},
    {0xC4, "READ MULTIPLE"},
    {0xC5, "WRITE MULTIPLE"},
    {0xC8, "READ DMA"},
    {0xCA, "WRITE DMA"},
    {0xD6, "SMART WRITE LOG"},
    {0xEC, "IDENTIFY DEVICE"},
    {0xF3, "SECURITY ERASE PREPARE"},
    {0xF4, "SECURITY ERASE UNIT"},
};

// Operation codes overlap with ATA command codes, so the tables must stay apart: 0xA1 is ATA PASS
// THROUGH 12 here but IDENTIFY PACKET DEVICE as an ATA command.
constexpr NameRow kSCSIOpcodes[] = {
    {0x03, "REQUEST SENSE"},
    {0x12, "INQUIRY"},
    {0x85, "ATA PASS THROUGH 16"},
    {0xA1, "ATA PASS THROUGH 12"},
    {0xCC, "PSEUDO ATA PASSTHROUGH"},
};

// Keys are the seven-bit response code. A raw first sense byte with its top bit set, such as 0xF0,
// finds no row; it has to be masked to 0x70 first.
constexpr NameRow kResponseCodes[] = {
    {0x70, "CURRENT FIXED"},
    {0x71, "DEFERRED FIXED"},
    {0x72, "CURRENT DESCRIPTOR"},
    {0x73, "DEFERRED DESCRIPTOR"},
    {0x7F, "VENDOR SPECIFIC"},
};

// Keys 0x0C and 0x0F have no row and come out as unknown.
constexpr NameRow kSenseKeys[] = {
    {0x00, "NO SENSE"},
    {0x01, "RECOVERED ERROR"},
    {0x02, "NOT READY"},
    {0x03, "MEDIUM ERROR"},
    {0x04, "HARDWARE ERROR"},
    {0x05, "ILLEGAL REQUEST"},
    {0x06, "UNIT ATTENTION"},
    {0x07, "DATA PROTECT"},
    {0x08, "BLANK CHECK"},
    {0x09, "VENDOR SPECIFIC"},
    {0x0A, "COPY ABORTED"},
    {0x0B, "ABORTED COMMAND"},
    {0x0D, "VOLUME OVERFLOW"},
    {0x0E, "MISCOMPARE"},
};

// Rows for 0x0001 to 0x000C would have no effect, because getATAMinorVersionName answers that
// range before it searches here.
constexpr NameRow kMinorVersions[] = {
    {0x0000, "Minor version is not reported"},
    {0xFFFF, "Minor version is not reported"},
    {0x000D, "ATA/ATAPI-4 X3T13 1153D version 6"},
    {0x000E, "ATA/ATAPI-4 T13 1153D version 13"},
    {0x000F, "ATA/ATAPI-4 X3T13 1153D version 7"},
    {0x0010, "ATA/ATAPI-4 T13 1153D version 18"},
    {0x0011, "ATA/ATAPI-4 T13 1153D version 15"},
    {0x0012, "ATA/ATAPI-4 published, ANSI INCITS 317-1998"},
    {0x0013, "ATA/ATAPI-5 T13 1321D version 3"},
    {0x0014, "ATA/ATAPI-4 T13 1153D version 14"},
    {0x0015, "ATA/ATAPI-5 T13 1321D version 1"},
    {0x0016, "ATA/ATAPI-5 published, ANSI INCITS 340-2000"},
    {0x0017, "ATA/ATAPI-4 T13 1153D version 17"},
    {0x0018, "ATA/ATAPI-6 T13 1410D version 0"},
    {0x0019, "ATA/ATAPI-6 T13 1410D version 3a"},
    {0x001A, "ATA/ATAPI-7 T13 1532D version 1"},
    {0x001B, "ATA/ATAPI-6 T13 1410D version 2"},
    {0x001C, "ATA/ATAPI-6 T13 1410D version 1"},
    {0x001D, "ATA/ATAPI-7 published ANSI INCITS 397-2005"},
    {0x001E, "ATA/ATAPI-7 T13 1532D version 0"},
    {0x0021, "ATA/ATAPI-7 T13 1532D version 4a"},
    {0x0022, "ATA/ATAPI-6 published ANSI INCITS 361-2002"},
    {0x0027, "ATA8-ACS version 3c"},
    {0x0028, "ATA8-ACS version 6"},
    {0x0029, "ATA8-ACS version 4"},
    {0x0031, "ACS-2 revision 2"},
    {0x0033, "ATA8-ACS version 3e"},
    {0x0039, "ATA8-ACS version 4c"},
    {0x0042, "ATA8-ACS version 3f"},
    {0x0052, "ATA8-ACS version 3b"},
    {0x0107, "ATA8-ACS version 2d"},
    {0x0110, "ACS-2 revision 3"},
};

}  // namespace

const char* getATACommandName(uint32_t commandCode) { return lookup(kATACommands, commandCode); }
const char* getSCSIOpcodeName(uint32_t operationCode) { return lookup(kSCSIOpcodes, operationCode); }
const char* getSenseResponseCodeName(uint32_t responseCode) {
    return lookup(kResponseCodes, responseCode);
}
const char* getSenseKeyName(uint32_t senseKey) { return lookup(kSenseKeys, senseKey); }

const char* getATAMajorVersionName(uint16_t word) {
    // The code is a bit number, and the rows must run from highest to lowest because a drive sets
    // one bit for each version it supports. For 0x01F0, bits 4 to 8 are set and the first hit, bit
    // 8, gives ATA8-ACS. A word with none of bits 3 to 8 set falls through to Unknown.
    static constexpr NameRow kMajor[] = {
        {8, "ATA8-ACS"},    {7, "ATA/ATAPI-7"}, {6, "ATA/ATAPI-6"},
        {5, "ATA/ATAPI-5"}, {4, "ATA/ATAPI-4"}, {3, "Obsolete"},
    };
    for (const auto& row : kMajor)
        if (word & (1u << row.code)) return row.name;
    return "Unknown";
}

const char* getATAMinorVersionName(uint16_t word) {
    if (word >= 0x0001 && word <= 0x000C) return "Obsolete";
    const char* name = lookup(kMinorVersions, word);
    if (name != kUnknown) return name;
    // Room for four digits and the terminator is enough, as a 16-bit word prints at most ffff.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", word);
    KX_LOG(Log::llDebug) << "No minor version name data for 0x" << hex;
    return "Reserved";
}

void writeATACommandName(LogEntry& entry, uint32_t commandCode) {
    entry << getATACommandName(commandCode);
}
void writeSCSIOpcodeName(LogEntry& entry, uint32_t operationCode) {
    entry << getSCSIOpcodeName(operationCode);
}
void writeSenseResponseCodeName(LogEntry& entry, uint32_t responseCode) {
    entry << getSenseResponseCodeName(responseCode);
}
void writeSenseKeyName(LogEntry& entry, uint32_t senseKey) { entry << getSenseKeyName(senseKey); }

// The caller must supply 2 * wordCount readable bytes; a count of 0 reads nothing.
std::string decodeATAString(const void* words, size_t wordCount) {
    const auto* bytes = static_cast<const uint8_t*>(words);
    std::string text;
    text.reserve(wordCount * 2);
    for (size_t i = 0; i < wordCount; ++i) {
        // ATA strings hold the first character of each pair in the upper byte of a little-endian
        // word, so bytes 42 41 44 43 become 41 42 43 44, "ABCD". Working on bytes keeps this
        // independent of the host's byte order. Zeros become blanks, so the text never contains an
        // embedded terminator.
        for (const uint8_t c : {bytes[2 * i + 1], bytes[2 * i]})
            text.push_back(c ? static_cast<char>(c) : ' ');
    }
    return Utils::trim(text);
}

}  // namespace DevOp
