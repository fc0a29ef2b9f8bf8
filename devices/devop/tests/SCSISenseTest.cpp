/*
 * Feeds raw sense bytes to SCSISense and checks the fields, ATA registers, description and log
 * entries that result. Codes 0x70 and 0x71 are the fixed format, 0x72 and 0x73 the descriptor
 * format, the odd ones being deferred errors. A table drives the main test, and single tests cover
 * flags, sense-key-specific bytes, reset and the ATA information check. Damaged additional data is
 * logged while the header fields are still decoded; input too short for its header, or with
 * another response code, stays undecoded.
 */
#include "devop/SCSISense.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/LogCapture.h"

using DevOp::SCSISense;

namespace {

using Bytes = std::vector<uint8_t>;

// These 18 bytes are the least that the fixed format accepts: the table's FixedShort case drops
// one and is refused.
const Bytes kIllegalRequestSense = {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                                    0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte 7 counts the bytes that follow the 8-byte header: 0x0E is 14, one whole ATA descriptor with
// its type and length bytes.
const Bytes kDescriptorHeader = {0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E};
// Byte 3 is the error register, byte 5 the count, byte 12 the device and byte 13 the status. They
// end up in registers 0, 1, 5 and 6 of the decoded set.
const Bytes kATAReturn = {0x09, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50};
// Bit 0 of byte 2 says that the expanded registers count too: A4, A6, A8 and AA at bytes 4, 6, 8
// and 10 end up in registers 8 to 11.
const Bytes kATAReturnExtended = {0x09, 0x0C, 0x01, 0x00, 0xA4, 0x01, 0xA6,
                                  0x00, 0xA8, 0x00, 0xAA, 0x00, 0x40, 0x50};

struct SenseCase {
    const char* name;
    Bytes bytes;
    bool decoded;
    // Given without the top bit of byte 0, so 0xF1 is expected as 0x71; 0 when nothing was
    // decoded.
    uint32_t responseCode;
    uint32_t senseKey;
    uint8_t asc;
    uint8_t ascq;
    bool hasATA;
    // Compared as a whole, so a register that a case does not name must be 0.
    SCSISense::ATARegisters ata;
    const char* descriptionStart;  // the description begins with this
    const char* errorLog;          // an error entry containing this, or null for none
};

class SenseDecoding : public ::testing::TestWithParam<SenseCase> {};

TEST_P(SenseDecoding, DecodesFieldsRegistersAndDescription) {
    const SenseCase& c = GetParam();
    // Must exist before the sense object, or entries logged during its construction would be
    // missed.
    LogCapture log;
    const SCSISense sense(0x02, c.bytes.data(), c.bytes.size());

    EXPECT_EQ(sense.isDecoded(), c.decoded);
    EXPECT_EQ(sense.getResponseCode(), c.responseCode);
    EXPECT_EQ(sense.getSenseKey(), c.senseKey);
    EXPECT_EQ(sense.getASC(), c.asc);
    EXPECT_EQ(sense.getASCQ(), c.ascq);
    EXPECT_EQ(sense.hasATARegisters(), c.hasATA);
    EXPECT_EQ(sense.getATARegisters(), c.ata);
    EXPECT_EQ(sense.getSCSIStatus(), 0x02u);
    // A search backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(sense.getDescription().rfind(c.descriptionStart, 0), 0u) << sense.getDescription();
    if (c.errorLog)
        EXPECT_TRUE(log.contains(Log::llError, c.errorLog));
    else
        EXPECT_FALSE(log.contains(Log::llError, ""));
}

SCSISense::ATARegisters regs(std::initializer_list<std::pair<int, uint8_t>> values) {
    SCSISense::ATARegisters r{};
    for (const auto& [index, value] : values) r[index] = value;
    return r;
}

// Lengths in the log texts follow from the bytes. In the short deferred case, byte 7 is 0x20, so 8
// + 32 = 40 bytes are expected and 18 given. Where a descriptor runs past the data, 14 bytes less
// the 8 of the header and the 2 of type and length leave 4 of the 12 announced. When byte 7
// promises more than was provided (32 against 14), the ATA descriptor is not used even though it
// is complete. A skipped descriptor takes its length plus 2 bytes, so length 10 moves on by 12.
const SenseCase kSenseCases[] = {
    {"FixedIllegalRequest", kIllegalRequestSense, true, 0x70, 5, 0x24, 0, false, {},
     "CURRENT FIXED ASC 36 ASQ 0 SK ILLEGAL REQUEST Data: 70 00 05 00 00 00 00 0a 00 00 00 00 24 "
     "00 00 00 00 00",
     nullptr},
    {"FixedShort", Bytes(kIllegalRequestSense.begin(), kIllegalRequestSense.end() - 1), false, 0, 0,
     0, 0, false, {}, "Not decoded: 70 00 05 00 00 00 00 0a 00 00 00 00 24 00 00 00 00",
     "Fixed sense data too short: 17 bytes"},
    {"FixedDeferredShorterThanAdditionalLength",
     {0xF1, 0, 0x03, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0x11, 0x02, 0, 0, 0, 0}, true, 0x71, 3, 0x11, 2,
     false, {}, "DEFERRED FIXED ASC 17 ASQ 2 SK MEDIUM ERROR", "expected 40, provided 18"},
    {"DescriptorATAReturn", concat(kDescriptorHeader, kATAReturn), true, 0x72, 0, 0, 0, true,
     regs({{1, 0x01}, {5, 0x40}, {6, 0x50}}), "CURRENT DESCRIPTOR ASC 0 ASQ 0 SK NO SENSE", nullptr},
    {"DescriptorATAReturnExtended", concat(kDescriptorHeader, kATAReturnExtended), true, 0x72, 0, 0,
     0, true,
     regs({{1, 0x01}, {5, 0x40}, {6, 0x50}, {8, 0xA4}, {9, 0xA6}, {10, 0xA8}, {11, 0xAA}}),
     "CURRENT DESCRIPTOR", nullptr},
    {"DescriptorATAPassThroughInformation",
     concat({0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E}, kATAReturn), true, 0x72, 1, 0, 0x1D, true,
     regs({{1, 0x01}, {5, 0x40}, {6, 0x50}}), "CURRENT DESCRIPTOR ASC 0 ASQ 29 SK RECOVERED ERROR",
     nullptr},
    // A type 9 of the wrong length is skipped; the descriptor after it is still read.
    {"DescriptorATAReturnBadLengthThenNext",
     concat({0x73, 0x0B, 0x00, 0x00, 0, 0, 0, 0x1A},
            concat({0x09, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kATAReturn)),
     true, 0x73, 0x0B, 0, 0, true, regs({{1, 0x01}, {5, 0x40}, {6, 0x50}}),
     "DEFERRED DESCRIPTOR ASC 0 ASQ 0 SK ABORTED COMMAND", "Unexpected length 10 of ATA return sense data"},
    {"DescriptorShort", {0x72, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, 0, 0, 0, 0, false, {},
     "Not decoded: 72 00 00 00 00 00 00", "Fixed sense data too short: 7 bytes"},
    {"DescriptorAdditionalLengthBeyondData", concat({0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0x20}, kATAReturn),
     true, 0x72, 5, 0x20, 0, false, {}, "CURRENT DESCRIPTOR ASC 32 ASQ 0 SK ILLEGAL REQUEST",
     "Additional sense data too short:32 expected, 14 provided"},
    {"DescriptorRunsPastData",
     {0x72, 0x00, 0x00, 0x00, 0, 0, 0, 0x06, 0x09, 0x0C, 0x00, 0x00, 0x00, 0x00}, true, 0x72, 0, 0,
     0, false, {}, "CURRENT DESCRIPTOR", "Sense data at 8 indicates 12 expected bytes, only 4 available"},
    {"DescriptorUnhandledType", concat({0x72, 0x00, 0x00, 0x00, 0, 0, 0, 0x10},
                                       concat({0x0A, 0x00}, kATAReturn)),
     true, 0x72, 0, 0, 0, true, regs({{1, 0x01}, {5, 0x40}, {6, 0x50}}), "CURRENT DESCRIPTOR",
     "Unhandled sense data descriptor type 10"},
    {"UnknownResponseCode", {0x05, 0x00, 0x06}, false, 0, 0, 0, 0, false, {}, "Not decoded: 05 00 06",
     nullptr},
    {"VendorSpecificIsNotDecoded", {0x7F, 0x00}, false, 0, 0, 0, 0, false, {}, "Not decoded: 7f 00",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, SenseDecoding, ::testing::ValuesIn(kSenseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SenseDecoding, FixedFlagsSenseKeySpecificAndAdditionalBytes) {
    // 0xF0 is the valid bit plus code 0x70. 0xE4 splits into filemark 0x80, end of medium 0x40,
    // incorrect length 0x20 and key 4. Byte 15, 0x81, is the SKSV bit plus 0x01, and the bit is
    // stripped from the result. Byte 7 announces 12 bytes, which reach to byte 19, so AB CD from
    // byte 18 on are the additional ones.
    const Bytes bytes = {0xF0, 0x00, 0xE4, 0, 0, 0, 0, 0x0C, 0, 0, 0, 0,
                         0x44, 0x00, 0x00, 0x81, 0x02, 0x03, 0xAB, 0xCD};
    const SCSISense sense(0, bytes.data(), bytes.size());
    EXPECT_TRUE(sense.isValid());
    EXPECT_TRUE(sense.isFilemark());
    EXPECT_TRUE(sense.isEndOfMedium());
    EXPECT_TRUE(sense.isIncorrectLength());
    EXPECT_EQ(sense.getSenseKey(), 4u);
    EXPECT_TRUE(sense.isSKSV());
    EXPECT_EQ(sense.getSenseKeySpecific(), (std::array<uint8_t, 3>{0x01, 0x02, 0x03}));
    EXPECT_EQ(sense.getAdditionalBytes(), (Bytes{0xAB, 0xCD}));
    EXPECT_FALSE(sense.isDeferred());
}

TEST(SenseDecoding, DescriptorSenseKeySpecific) {
    // The type 2 descriptor at byte 8 has its specific bytes from byte 12: 0xC0 is the SKSV bit
    // plus 0x40, so 0x40 remains.
    const Bytes bytes = {0x73, 0x05, 0x24, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0xC0, 0x00, 0x04, 0};
    const SCSISense sense(0, bytes.data(), bytes.size());
    EXPECT_TRUE(sense.isDeferred());
    EXPECT_TRUE(sense.isSKSV());
    EXPECT_EQ(sense.getSenseKeySpecific(), (std::array<uint8_t, 3>{0x40, 0x00, 0x04}));
}

TEST(SenseDecoding, EmptyAndReset) {
    const SCSISense empty;
    EXPECT_TRUE(empty.isEmpty());
    // Having no sense data counts as decoded; only bytes that could not be read do not.
    EXPECT_TRUE(empty.isDecoded());
    EXPECT_EQ(empty.getDescription(), "Empty sense data");

    const Bytes bytes = concat(kDescriptorHeader, kATAReturn);
    SCSISense sense(2, bytes.data(), bytes.size());
    // Clears the decoded fields and the SCSI status but keeps the raw bytes, so the description
    // falls back to the "Not decoded" dump.
    sense.reset();
    EXPECT_FALSE(sense.isDecoded());
    EXPECT_FALSE(sense.hasATARegisters());
    EXPECT_EQ(sense.getATARegisters(), SCSISense::ATARegisters{});
    EXPECT_EQ(sense.getSCSIStatus(), 0u);
    EXPECT_EQ(sense.getData(), bytes);
    EXPECT_EQ(sense.getDescription().rfind("Not decoded: 72 00", 0), 0u);
}

TEST(SenseDecoding, ATAInformationAvailableOnlyForRecoveredWith001D) {
    struct Row {
        uint8_t key, asc, ascq;
        bool expected;
    } rows[] = {{1, 0x00, 0x1D, true}, {1, 0x00, 0x00, false}, {0, 0x00, 0x1D, false},
                {0x0B, 0x00, 0x1D, false}};
    for (const auto& row : rows) {
        // The bare 8-byte header is enough: the answer depends on key, ASC and ASCQ, and no ATA
        // descriptor has to be there.
        const Bytes bytes = {0x72, row.key, row.asc, row.ascq, 0, 0, 0, 0};
        EXPECT_EQ(SCSISense(0, bytes.data(), bytes.size()).isATAInformationAvailable(), row.expected)
            << int(row.key) << "/" << int(row.ascq);
    }
}

}  // namespace
