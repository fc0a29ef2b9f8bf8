#pragma once
// Names of ATA and SCSI codes for log text, and the IDENTIFY text decoder.
// Every function is free of state and may be called from any thread. Codes
// outside a table give "<UNKNOWN>".
#include <cstddef>
#include <cstdint>
#include <string>

class LogEntry;

namespace DevOp {

const char* getATACommandName(uint32_t commandCode);
const char* getSCSIOpcodeName(uint32_t operationCode);
const char* getSenseResponseCodeName(uint32_t responseCode);
const char* getSenseKeyName(uint32_t senseKey);

// IDENTIFY word 80: the highest of bits 8..3 that is set, else "Unknown".
const char* getATAMajorVersionName(uint16_t word);
// IDENTIFY word 81; a value without a name logs at debug level and gives "Reserved".
const char* getATAMinorVersionName(uint16_t word);

// The same names, written into a log entry.
void writeATACommandName(LogEntry& entry, uint32_t commandCode);
void writeSCSIOpcodeName(LogEntry& entry, uint32_t operationCode);
void writeSenseResponseCodeName(LogEntry& entry, uint32_t responseCode);
void writeSenseKeyName(LogEntry& entry, uint32_t senseKey);

// An IDENTIFY text field of `wordCount` 16-bit words starting at `words` (raw
// bytes as the drive sent them: each word holds its two characters swapped).
// Zero bytes become blanks; blanks and tabs are trimmed at both ends.
std::string decodeATAString(const void* words, size_t wordCount);

}  // namespace DevOp
