/*
 * Checks the translation between Windows-style ATA requests and the SCSI commands that libata
 * accepts on Linux. buildLibataPassThrough turns task files and flags into a 16-byte CDB, and
 * readLibataAnswer turns SCSI status and sense back into task files or into an error for a refused
 * request. isUnderAtaPort decides from a sysfs path whether a drive is attached through an ATA
 * port. The tests work on plain structures and strings, so no device is involved.
 */
#include "LibataPassThrough.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace DevOp;
using Bytes = std::vector<uint8_t>;
namespace Error = Platform::Error;

namespace {

// Takes the length from the request, so a CDB of the wrong size fails the comparison along with
// wrong bytes.
Bytes cdbOf(const ScsiPassThroughRequest& scsi) { return Bytes(scsi.cdb, scsi.cdb + scsi.cdbLength); }

TEST(LibataPassThrough, IdentifyAsksForTheRegisters) {
    AtaPassThroughRequest ata;
    ata.ataFlags = AtaPassThroughRequest::flagDrdyRequired | AtaPassThroughRequest::flagDataIn;
    ata.dataTransferLength = 512;
    ata.timeoutSeconds = 10;
    // Count 0x01 and command 0xEC move from positions 1 and 6 of the task file to bytes 6 and 14
    // of the CDB.
    const uint8_t current[8] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00};
    std::memcpy(ata.currentTaskFile, current, 8);
    ScsiPassThroughRequest scsi;
    buildLibataPassThrough(ata, scsi);
    // PIO data in, CK_COND | T_DIR | BYT_BLOK | count field.
    EXPECT_EQ(cdbOf(scsi), (Bytes{0x85, 0x08, 0x2E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0xEC, 0x00}));
    EXPECT_EQ(scsi.direction, ScsiPassThroughRequest::directionIn);
    EXPECT_EQ(scsi.dataTransferLength, 512u);
    EXPECT_EQ(scsi.timeoutSeconds, 10u);
}

TEST(LibataPassThrough, ProtocolsAndExpandedRegisters) {
    AtaPassThroughRequest ata;
    // Byte 1 becomes 0x0D: DMA is protocol 6, shifted left to 0x0C, plus 1 for 48-bit registers.
    // Byte 2 is 0x26, without the direction bit 0x08 because data goes out.
    ata.ataFlags = AtaPassThroughRequest::flagDataOut | AtaPassThroughRequest::flag48Bit |
                   AtaPassThroughRequest::flagUseDMA;
    ata.dataTransferLength = 4096;
    const uint8_t current[8] = {0x11, 0x08, 0x21, 0x22, 0x23, 0x40, 0x35, 0};
    const uint8_t previous[8] = {0x12, 0x00, 0x31, 0x32, 0x33, 0, 0, 0};
    std::memcpy(ata.currentTaskFile, current, 8);
    std::memcpy(ata.previousTaskFile, previous, 8);
    ScsiPassThroughRequest scsi;
    buildLibataPassThrough(ata, scsi);
    // Each expanded register is a pair with the previous value first: features 0x12 0x11, count
    // 0x00 0x08, then the LBA pairs 0x31 0x21, 0x32 0x22 and 0x33 0x23. Device and command are
    // single bytes.
    EXPECT_EQ(cdbOf(scsi), (Bytes{0x85, 0x0D, 0x26, 0x12, 0x11, 0x00, 0x08, 0x31, 0x21, 0x32, 0x22,
                                  0x33, 0x23, 0x40, 0x35, 0x00}));
    EXPECT_EQ(scsi.direction, ScsiPassThroughRequest::directionOut);

    AtaPassThroughRequest reset;
    // 0x08 is DEVICE RESET, which has a protocol of its own: 9 shifted left gives the 0x12
    // expected in byte 1.
    reset.currentTaskFile[6] = 0x08;
    buildLibataPassThrough(reset, scsi);
    EXPECT_EQ(scsi.cdb[1], 0x12);
    EXPECT_EQ(scsi.cdb[2], 0x20);
    // The same scsi object held 4096 bytes outgoing from the build above, so this also shows that
    // a new build replaces the old length and direction.
    EXPECT_EQ(scsi.dataTransferLength, 0u);
    EXPECT_EQ(scsi.direction, ScsiPassThroughRequest::directionUnspecified);
}

// One SCSI answer and what must come of it. Expected task files that are still 0xEE mean that the
// reader left them untouched.
struct AnswerCase {
    const char* name;
    uint8_t scsiStatus;
    Bytes sense;
    Platform::WinError result;
    Bytes current;   // first 7 bytes of the current task file afterwards
    Bytes previous;  // first 7 bytes of the previous task file afterwards
};

// Registers come from the descriptor or from the fixed format fields. In the first entry the pairs
// A1 10, A2 20 and A3 30 split into previous and current LBA bytes. Without registers a status is
// made up: 0x50 for a good answer, 0x51 with error 0x04 for a check condition. A refused request
// gives InvalidParameter and changes nothing.
const AnswerCase kAnswers[] = {
    {"DescriptorWithExtend", 0x02,
     {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01, 0x00, 0x00, 0x08, 0xA1, 0x10, 0xA2,
      0x20, 0xA3, 0x30, 0x40, 0x50},
     Error::Success, {0x00, 0x08, 0x10, 0x20, 0x30, 0x40, 0x50}, {0, 0x00, 0xA1, 0xA2, 0xA3, 0, 0}},
    {"FixedFormatFields", 0x02,
     {0xF0, 0x00, 0x01, 0x04, 0x51, 0xE0, 0x02, 0x0A, 0x00, 0x11, 0x22, 0x33, 0x00, 0x1D, 0, 0, 0, 0},
     Error::Success, {0x04, 0x02, 0x11, 0x22, 0x33, 0xE0, 0x51}, {0, 0, 0, 0, 0, 0, 0}},
    {"IllegalRequestIsARefusedRequest", 0x02,
     {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0},
     Error::InvalidParameter, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
     {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    // A drive error that libata maps to ILLEGAL REQUEST still carries the registers.
    {"DriveErrorAsIllegalRequestIsAnAnswer", 0x02,
     {0x72, 0x05, 0x21, 0x04, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x40, 0x51},
     Error::Success, {0x04, 0x01, 0x00, 0x00, 0x00, 0x40, 0x51}, {0, 0, 0, 0, 0, 0, 0}},
    {"InvalidOpcodeIsARefusedRequest", 0x02, {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0},
     Error::InvalidParameter, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
     {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    {"GoodWithoutSense", 0x00, {}, Error::Success, {0, 0, 0, 0, 0, 0, 0x50}, {0, 0, 0, 0, 0, 0, 0}},
    {"CheckConditionWithoutRegisters", 0x02, {0x72, 0x0B, 0x00, 0x00, 0, 0, 0, 0}, Error::Success,
     {0x04, 0, 0, 0, 0, 0, 0x51}, {0, 0, 0, 0, 0, 0, 0}},
};

class LibataAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(LibataAnswer, FillsTheTaskFiles) {
    const AnswerCase& c = GetParam();
    ScsiPassThroughRequest scsi;
    scsi.scsiStatus = c.scsiStatus;
    // Skipped for empty sense, since the vector's data pointer may then be null and memcpy
    // requires a valid one even for zero bytes.
    if (!c.sense.empty()) std::memcpy(scsi.sense, c.sense.data(), c.sense.size());
    scsi.senseLength = uint32_t(c.sense.size());
    AtaPassThroughRequest ata;
    // The filler 0xEE differs from the registers expected in the answered cases, so a byte that
    // was not written shows up.
    std::memset(ata.currentTaskFile, 0xEE, 8);
    std::memset(ata.previousTaskFile, 0xEE, 8);

    EXPECT_EQ(readLibataAnswer(scsi, ata), c.result);
    // The eighth byte is reserved and holds no register, so it is left out of the comparison.
    EXPECT_EQ(Bytes(ata.currentTaskFile, ata.currentTaskFile + 7), c.current);
    EXPECT_EQ(Bytes(ata.previousTaskFile, ata.previousTaskFile + 7), c.previous);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the table's names have no blanks.
INSTANTIATE_TEST_SUITE_P(Table, LibataAnswer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibataPassThrough, OnlyDrivesUnderAnAtaPortTakeIt) {
    // The path must have a whole component made of "ata" and a number, with one digit or more.
    // "data1" merely ends that way, and "ata_piix" has no number after the prefix.
    const std::pair<const char*, bool> cases[] = {
        {"/sys/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda", true},
        {"/sys/devices/platform/soc/ata12/host0/target0:0:0/0:0:0:0/block/sdb", true},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc",
         false},
        {"/sys/devices/virtual/block/data1/x", false},  // "ata1/" inside another name
        {"/sys/devices/platform/ata_piix/host0/block/sdd", false},
        {"/sys/devices/virtual/block/loop0", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(isUnderAtaPort(path), expected) << path;
}

}  // namespace
