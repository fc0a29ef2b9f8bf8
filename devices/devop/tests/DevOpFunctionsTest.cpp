/*
 * Checks the lookups from numeric codes to readable names and the decoding of ATA identify
 * strings. Each table test mixes known codes with reserved or unlisted ones, so both the names and
 * the fallback texts are fixed. The log is captured where a lookup is expected to report a missing
 * entry.
 */
#include "devop/DevOpFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/LogCapture.h"

using namespace DevOp;

namespace {

// The lookups share one signature, so a single table can cover several of them through a function
// pointer.
struct NameCase {
    const char* (*lookup)(uint32_t);
    uint32_t code;
    const char* name;
};

TEST(NameTables, KnownCodesAndUnknown) {
    const NameCase cases[] = {
        {getATACommandName, 0x06, "DATA SET MANAGEMENT"},
        {getATACommandName, 0x25, "READ DMA EXT"},
        {getATACommandName, 0x84, "DATA SET MANAGEMENT (INTEL)"},
        {getATACommandName, 0xB0, "SMART"},
        {getATACommandName, 0xEC, "IDENTIFY DEVICE"},
        {getATACommandName, 0xF4, "SECURITY ERASE UNIT"},
        {getATACommandName, 0xED, "<UNKNOWN>"},
        {getSCSIOpcodeName, 0x03, "REQUEST SENSE"},
        {getSCSIOpcodeName, 0x12, "INQUIRY"},
        {getSCSIOpcodeName, 0x85, "ATA PASS THROUGH 16"},
        {getSCSIOpcodeName, 0xA1, "ATA PASS THROUGH 12"},
        {getSCSIOpcodeName, 0xCC, "PSEUDO ATA PASSTHROUGH"},
        {getSCSIOpcodeName, 0x28, "<UNKNOWN>"},
        {getSenseResponseCodeName, 0x70, "CURRENT FIXED"},
        {getSenseResponseCodeName, 0x73, "DEFERRED DESCRIPTOR"},
        {getSenseResponseCodeName, 0x7F, "VENDOR SPECIFIC"},
        {getSenseResponseCodeName, 0x74, "<UNKNOWN>"},
        {getSenseKeyName, 0x00, "NO SENSE"},
        {getSenseKeyName, 0x09, "VENDOR SPECIFIC"},
        {getSenseKeyName, 0x0B, "ABORTED COMMAND"},
        {getSenseKeyName, 0x0C, "<UNKNOWN>"},
        {getSenseKeyName, 0x0E, "MISCOMPARE"},
        {getSenseKeyName, 0x0F, "<UNKNOWN>"},
        {getSenseKeyName, 0x10, "<UNKNOWN>"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.lookup(c.code), c.name) << std::hex << c.code;
}

// Each bit of the word stands for a supported version, and the highest known one decides: 0x01F0
// has bits 4 to 8 set and gives the name for bit 8. Bit 9 alone, 0x0200, is not known and gives
// "Unknown".
TEST(NameTables, MajorVersionTakesHighestKnownBit) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x01F0, "ATA8-ACS"}, {0x00F0, "ATA/ATAPI-7"}, {0x0070, "ATA/ATAPI-6"},
        {0x0020, "ATA/ATAPI-5"}, {0x0010, "ATA/ATAPI-4"}, {0x0008, "Obsolete"},
        {0x0006, "Unknown"}, {0x0200, "Unknown"}, {0x0000, "Unknown"},
    };
    for (const auto& [word, name] : cases) EXPECT_STREQ(getATAMajorVersionName(word), name) << word;
}

TEST(NameTables, MinorVersion) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0000, "Minor version is not reported"},
        {0xFFFF, "Minor version is not reported"},
        {0x0001, "Obsolete"},
        {0x000C, "Obsolete"},
        {0x000D, "ATA/ATAPI-4 X3T13 1153D version 6"},
        {0x001D, "ATA/ATAPI-7 published ANSI INCITS 397-2005"},
        {0x0052, "ATA8-ACS version 3b"},
        {0x0110, "ACS-2 revision 3"},
    };
    // None of the listed codes may log anything, including the two that mean no version is
    // reported, so the entry counted below comes from 0x0053 alone.
    LogCapture log;
    for (const auto& [word, name] : cases) EXPECT_STREQ(getATAMinorVersionName(word), name) << word;
    EXPECT_TRUE(log.lines().empty());

    EXPECT_STREQ(getATAMinorVersionName(0x0053), "Reserved");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, Log::llDebug);
    EXPECT_EQ(log.lines()[0].text, "No minor version name data for 0x0053");
}

// The length counts 16-bit words, each holding two characters with the second one first. The bytes
// 42 41 00 43 become 41 42 43 00, and the trailing zero is trimmed like a blank, leaving "ABC".
TEST(DecodeATAString, SwapsBytesBlanksZerosAndTrims) {
    const uint8_t letters[] = {0x42, 0x41, 0x00, 0x43};
    EXPECT_EQ(decodeATAString(letters, 2), "ABC");

    // A model field padded with blanks, a tab and a zero byte in the middle.
    const uint8_t padded[] = {' ', ' ', 'Y', 'X', 0, 'Z', '\t', 'W', ' ', ' '};
    // After swapping, the zero lies between Z and W and becomes a blank, while the tab after W is
    // trimmed together with the outer blanks.
    EXPECT_EQ(decodeATAString(padded, 5), "XYZ W");
    EXPECT_EQ(decodeATAString(padded, 0), "");
}

}  // namespace
