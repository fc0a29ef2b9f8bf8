/*
 * Checks how SCSI commands lay out their CDB and data buffer, and how two carrier commands wrap an
 * ATA command in a SCSI one. A carrier is built from the ATA command, and prepare() then fills its
 * CDB and buffer. After that, onSuccess() brings data and registers back into the ATA command,
 * while onFailure() only lets the buffer go. The tests call these steps by hand and plant the
 * sense data themselves, so no device is needed.
 */
#include "devop/SCSICommand.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/LogCapture.h"
#include "TestCommands.h"
#include "devop/ATACommandIdentifyDevice.h"
#include "devop/SCSICommandATAPassThrough.h"
#include "devop/SCSICommandATAPassThroughCC.h"

using namespace DevOp;

namespace {

using Bytes = std::vector<uint8_t>;

// The CDB storage is longer than the command (byte 10 of a 10-byte CDB can be read), so only the
// first getCDBLength() bytes are compared.
Bytes cdbOf(const SCSICommand& cmd) {
    return Bytes(cmd.getCDB().begin(), cmd.getCDB().begin() + cmd.getCDBLength());
}

TEST(SCSICommand, InquiryCDB) {
    SCSICommandInquiry inquiry;
    EXPECT_EQ(cdbOf(inquiry), (Bytes{0x12, 0x00, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(inquiry.getDataLength(), 1024u);
    EXPECT_EQ(inquiry.getTimeout(), 4u);
    EXPECT_EQ(inquiry.getDirection(), ddIn);
    EXPECT_EQ(inquiry.getKind(), Operation::kindSCSI);
    EXPECT_EQ(inquiry.getDescription(), "INQUIRY");
    EXPECT_TRUE(inquiry.getSense().isEmpty());
}

TEST(SCSICommand, CDBClassLengths) {
    // Values outside the classes 0 to 4, here 5 and -1, must give length 0.
    const std::pair<int, uint32_t> cases[] = {{0, 6}, {1, 10}, {2, 12}, {3, 16}, {4, 32}, {5, 0}, {-1, 0}};
    for (const auto& [cls, length] : cases)
        EXPECT_EQ(getCDBClassLength(static_cast<ECDBClass>(cls)), length) << cls;
}

TEST(SCSICommand, PageCodeAndFields) {
    SCSICommand cmd(0x12, ddIn, cdb10);
    // A page code other than 0 also sets bit 0 of byte 1 (EVPD), which asks for a vital product
    // data page instead of the standard inquiry data. Page code 0 clears the bit again.
    cmd.setPageCode(0x80);
    EXPECT_EQ(cmd.getCDB()[1] & 1, 1);
    EXPECT_EQ(cmd.getPageCode(), 0x80);
    cmd.setPageCode(0);
    EXPECT_EQ(cmd.getCDB()[1] & 1, 0);

    // Fields are big-endian: bytes 2 to 5 become 11 22 33 44, so the 16-bit field at byte 3 reads
    // 0x2233.
    cmd.setCDBField32(2, 0x11223344);
    EXPECT_EQ(cmd.getCDBField32(2), 0x11223344u);
    EXPECT_EQ(cmd.getCDBField16(3), 0x2233);
    EXPECT_EQ(cmd.getCDB()[2], 0x11);
    // Fields that would pass the 10-byte CDB read 0 and are not written.
    EXPECT_EQ(cmd.getCDBField64(3), 0u);
    // Eight bytes from byte 4 would end at byte 11. The write is dropped as a whole, not cut
    // short, so byte 4 keeps its 0x33.
    cmd.setCDBField64(4, ~0ull);
    EXPECT_EQ(cmd.getCDB()[4], 0x33);
    EXPECT_EQ(cmd.getCDB()[10], 0);
    // Eight bytes from byte 2 end at byte 9, the last of this CDB, so the field just fits.
    cmd.setCDBField64(2, 0x0102030405060708ull);
    EXPECT_EQ(cmd.getCDBField64(2), 0x0102030405060708ull);

    // Bits 4..11 from byte 2 (0x01, 0x02): the high nibble of byte 2, the low of byte 3.
    EXPECT_EQ(cmd.getCDBBits(2, 4, 11), 0x20u);
    // Unlike the big-endian fields, bits count up from the low end of the first byte: 0x01, 0x02
    // form 0x0201, and shifted right by 4 that gives 0x20.
    EXPECT_EQ(cmd.getCDBBits(0, 0, 7), 0x12u);
    EXPECT_EQ(cmd.getCDBBits(31, 0, 15), 0u);
}

TEST(SCSICommand, DataLengthResizeKeepsBytes) {
    SCSICommand cmd(0x12, ddIn, cdb6);
    cmd.setDataLength(100);
    // Values 1 to 100 are all non-zero, so a byte lost in the resize can't pass for zero fill.
    for (int i = 0; i < 100; ++i) cmd.getBuffer()[i] = uint8_t(i + 1);
    cmd.setDataLength(5000);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(cmd.getBuffer()[i], uint8_t(i + 1));
    for (int i = 100; i < 5000; ++i) ASSERT_EQ(cmd.getBuffer()[i], 0);
    // Length 0 gives the memory up, so getBuffer() is null and not a pointer to an empty buffer.
    cmd.setDataLength(0);
    EXPECT_EQ(cmd.getBuffer(), nullptr);
}

TEST(SATCarrier, IdentifyToDevice0) {
    ATACommandIdentifyDevice identify;
    // Setting 1 here does not show in the CDB: the device register, byte 13 below, stays 0x00.
    identify.setMasterSlave(1);
    SCSICommandATAPassThrough sat(identify);
    sat.prepare();
    EXPECT_EQ(cdbOf(sat), (Bytes{0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0xEC, 0x00}));
    EXPECT_EQ(sat.getTimeout(), 10u);
    EXPECT_EQ(sat.getDataLength(), 512u);
    EXPECT_EQ(sat.getDirection(), ddIn);
}

TEST(SATCarrier, ProtocolAndTransferBytes) {
    struct Case {
        const char* name;
        std::unique_ptr<ATACommand> cmd;
        // Byte 1 holds the protocol shifted left by one, with the 48-bit flag in bit 0: 0x15 is
        // protocol 10 (UDMA data-in) plus the flag, 0x08 is protocol 4 (PIO data-in). In byte 2,
        // 0x08 means from the device, 0x04 means lengths in blocks, and the low two bits tell
        // where the length is found: 2 is the sector count register, 3 the transport's own length,
        // 0 no transfer.
        uint8_t byte1, byte2;
    };
    std::vector<Case> cases;
    cases.push_back({"48-bit DMA read, count matches", std::make_unique<ReadDMAExt>(8, 8), 0x15, 0x0E});
    // The count register says 8 sectors but the buffer takes 16, so the register can't serve as
    // the transfer length and the low bits of byte 2 become 3.
    cases.push_back({"48-bit DMA read, larger buffer", std::make_unique<ReadDMAExt>(8, 16), 0x15, 0x0F});
    cases.push_back({"28-bit PIO read", std::make_unique<ReadSectors>(2), 0x08, 0x0E});
    cases.push_back({"PIO write", std::make_unique<WriteSectors>(1), 0x0A, 0x06});
    cases.push_back({"device reset", std::make_unique<NonData>(0x08), 0x12, 0x04});
    cases.push_back({"other non-data", std::make_unique<NonData>(0xE7), 0x06, 0x04});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCSICommandATAPassThrough sat(*c.cmd);
        sat.prepare();
        EXPECT_EQ(sat.getCDB()[1], c.byte1);
        EXPECT_EQ(sat.getCDB()[2], c.byte2);
        EXPECT_EQ(sat.getDataLength(), c.cmd->getTransferLength());
    }
}

TEST(SATCarrier, ExpandedRegistersAndDataOut) {
    // Count 258 against a one-sector buffer again gives 0x0F in byte 2.
    ReadDMAExt read(0x0102, 1);
    ASSERT_TRUE(read.setLBA(0x0A0B0C0D0E0Full));
    read.getInputRegisters()[ATACommand::regFeatures] = 0x33;
    read.getInputRegisters()[ATACommand::regFeaturesExp] = 0x44;
    read.setDeviceFlags(0x40);
    SCSICommandATAPassThrough sat(read);
    sat.prepare();
    // From byte 3 on, each register's expanded byte comes before its current one: features 44 33,
    // count 01 02, then the LBA as 0C 0F, 0B 0E, 0A 0D. The last six bytes of the LBA are thus
    // paired as bits 24-31 with 0-7, 32-39 with 8-15 and 40-47 with 16-23.
    EXPECT_EQ(cdbOf(sat), (Bytes{0x85, 0x15, 0x0F, 0x44, 0x33, 0x01, 0x02, 0x0C, 0x0F, 0x0B, 0x0E,
                                 0x0A, 0x0D, 0x40, 0x25, 0x00}));

    WriteSectors write(1);
    write.getBuffer()[0] = 0xAA;
    write.getBuffer()[511] = 0x55;
    SCSICommandATAPassThrough out(write);
    // For data out, prepare() must make the ATA command's bytes available in the carrier's buffer;
    // the first and last byte show that the whole sector is covered.
    out.prepare();
    EXPECT_EQ(out.getDirection(), ddOut);
    EXPECT_EQ(out.getBuffer()[0], 0xAA);
    EXPECT_EQ(out.getBuffer()[511], 0x55);
}

TEST(CCCarrier, CarriesCurrentRegistersOnly) {
    ReadDMAExt read(3, 3);
    ASSERT_TRUE(read.setLBA(0x0A0B0C0D0E0Full));
    read.getInputRegisters()[ATACommand::regFeatures] = 0x33;
    SCSICommandATAPassThroughCC cc(read);
    cc.prepare();
    // This CDB has room for one byte per register, so the upper half of the LBA (0A 0B 0C) is
    // dropped and only 0F 0E 0D remain.
    EXPECT_EQ(cdbOf(cc), (Bytes{0xCC, 0x00, 0x33, 0x03, 0x0F, 0x0E, 0x0D, 0x00, 0x25, 0x00}));
    EXPECT_EQ(cc.getTimeout(), 4u);
    EXPECT_EQ(cc.getDataLength(), 3u * 512);
    EXPECT_EQ(cc.getDescription(), "PSEUDO ATA PASSTHROUGH");
}

// The outcome read back into the ATA command after a successful send.
struct ReadBackCase {
    const char* name;
    Bytes sense;
    uint8_t status;  // returned status afterwards
    uint8_t error;   // returned error register afterwards
    bool isError;
    LogLevel level;
    const char* log;  // an entry at `level` containing this; null: no entry at that level
};

class SATReadBack : public ::testing::TestWithParam<ReadBackCase> {};

// The ATA descriptor starts at byte 8, so the error register is byte 11 and the status is byte 21,
// here 0x00 and 0x50.
const Bytes kATAReturnOK = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x50};
const Bytes kATAReturnAborted = {0x72, 0x0B, 0x00, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x04,
                                 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x51};
const Bytes kNoSenseATAError = {0x72, 0x00, 0x00, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x10,
                                0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x51};
const Bytes kFixedIllegalRequest = {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                                    0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kFixedNoSense = {0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST_P(SATReadBack, SetsReturnedRegisters) {
    const ReadBackCase& c = GetParam();
    ATACommandIdentifyDevice identify;
    identify.setMasterSlave(1);
    // Stale registers that must survive when the device says nothing about them.
    identify.getReturnedRegisters()[ATACommand::regStatus] = 0xAA;
    identify.getReturnedRegisters()[ATACommand::regError] = 0x00;

    SCSICommandATAPassThrough sat(identify);
    sat.prepare();
    sat.getBuffer()[0] = 0x40;  // the data the device sent
    sat.getBuffer()[511] = 0xA5;
    sat.setSense(SCSISense(c.sense.empty() ? 0 : 2, c.sense.data(), c.sense.size()));

    // Started after prepare(), so only entries made by onSuccess() are seen.
    LogCapture log;
    sat.onSuccess();
    EXPECT_EQ(identify.getStatus(), c.status);
    EXPECT_EQ(identify.getReturnedRegisters()[ATACommand::regError], c.error);
    EXPECT_EQ(identify.isError(), c.isError);
    // Without an expected text, the empty search matches any entry, so none may exist at that
    // level. The streamed front() is evaluated only on failure, when there is at least one line.
    if (c.log)
        EXPECT_TRUE(log.contains(c.level, c.log)) << c.log;
    else
        EXPECT_FALSE(log.contains(c.level, "")) << log.lines().front().text;
    // Data in reaches the ATA command; the carrier lets go of its buffer.
    EXPECT_EQ(identify.getBuffer()[0], 0x40);
    EXPECT_EQ(identify.getBuffer()[511], 0xA5);
    EXPECT_EQ(sat.getDataLength(), 0u);
    EXPECT_EQ(sat.getBuffer(), nullptr);
}

// The registers begin as status 0xAA and error 0x00. Registers in the sense data replace them,
// whatever the key. Without registers, key 5 turns the status into 0x81, while key 0 or no sense
// leaves 0xAA. The cases whose status has bit 0 set, the ATA error bit, are those that expect
// isError(). The log prints decimal numbers: error 0x10 and status 0x51 appear as 16 and 81.
const ReadBackCase kReadBackCases[] = {
    {"NoSenseKeepsRegisters", {}, 0xAA, 0x00, false, Log::llDebug,
     "Command IDENTIFY DEVICE (MS 1) returned no sense"},
    {"PassThroughInformationIsNotAnError", kATAReturnOK, 0x50, 0x00, false, Log::llWarning, nullptr},
    {"NoSenseKeyWithATAError", kNoSenseATAError, 0x51, 0x10, true, Log::llWarning,
     "Command IDENTIFY DEVICE (MS 1) returned ATA error 16 status 81"},
    {"AbortedWithRegistersKeepsDeviceStatus", kATAReturnAborted, 0x51, 0x04, true, Log::llWarning,
     "returned sense CURRENT DESCRIPTOR ASC 0 ASQ 0 SK ABORTED COMMAND"},
    {"IllegalRequestWithoutRegisters", kFixedIllegalRequest, 0x81, 0x00, true, Log::llWarning,
     "Command IDENTIFY DEVICE (MS 1) returned sense CURRENT FIXED ASC 36 ASQ 0 SK ILLEGAL REQUEST"},
    {"NoSenseKeyWithoutRegistersKeepsThem", kFixedNoSense, 0xAA, 0x00, false, Log::llDebug,
     "returned sense without ATA registers"},
};

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SATReadBack, ::testing::ValuesIn(kReadBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SATReadBack, FailedSendReleasesCarrierBufferOnly) {
    ATACommandIdentifyDevice identify;
    identify.getBuffer()[0] = 0x77;
    SCSICommandATAPassThrough sat(identify);
    sat.prepare();
    // A copy back here would replace the 0x77 with bytes that no device sent.
    sat.onFailure();
    EXPECT_EQ(sat.getDataLength(), 0u);
    EXPECT_EQ(identify.getBuffer()[0], 0x77);
}

// No sense was set, which this carrier reports as a warning; the SAT carrier logs the same
// situation at debug level.
TEST(CCReadBack, NoSenseIsAWarning) {
    ATACommandIdentifyDevice identify;
    SCSICommandATAPassThroughCC cc(identify);
    cc.prepare();
    LogCapture log;
    cc.onSuccess();
    EXPECT_TRUE(log.contains(Log::llWarning, "returned no sense"));
}

}  // namespace
