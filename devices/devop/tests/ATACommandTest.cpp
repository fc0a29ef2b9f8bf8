/*
 * Checks the register, buffer and status handling that ATA commands share, without any device.
 * Small commands from the test helpers stand for the 28-bit and 48-bit cases. The tests set values
 * through the public setters, then compare the raw input registers; answers from a drive are
 * imitated by writing the returned registers directly.
 */
#include "devop/ATACommand.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testsupport/LogCapture.h"
#include "TestCommands.h"
#include "devop/ATACommandIdentifyDevice.h"

using DevOp::ATACommand;

namespace {

TEST(ATACommand, IdentifyDefaults) {
    DevOp::ATACommandIdentifyDevice identify;
    EXPECT_EQ(identify.getCommandCode(), 0xECu);
    EXPECT_EQ(identify.getInputRegisters()[ATACommand::regCommand], 0xEC);
    EXPECT_EQ(identify.getSectorCount(), 1);
    EXPECT_EQ(identify.getBufferSectors(), 1);
    EXPECT_EQ(identify.getTransferLength(), 512u);
    EXPECT_EQ(identify.getDirection(), DevOp::ddIn);
    EXPECT_TRUE(identify.requiresReady());
    EXPECT_FALSE(identify.is48Bit());
    EXPECT_EQ(identify.getTimeout(), 10u);
    EXPECT_EQ(identify.getKind(), DevOp::Operation::kindATA);
    EXPECT_EQ(identify.getDescription(), "IDENTIFY DEVICE (MS 0)");
    // Fresh buffers read as zeros and are page aligned.
    ASSERT_NE(identify.getBuffer(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(identify.getBuffer()) % 4096, 0u);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(identify.getBuffer()[i], 0) << i;
}

struct LBACase {
    bool is48Bit;
    uint64_t address;
    bool accepted;
    const char* warning;
};

// Tries the highest address that fits and the first that does not, for both address widths. A
// refused address must leave every input register as it was and log a warning.
TEST(ATACommand, SetLBALimits) {
    const LBACase cases[] = {
        {false, (1ull << 28) - 1, true, nullptr},
        {false, 1ull << 28, false, "Attempt to set LBA to 268435456 - Doesn't fit in 28 bits"},
        {true, (1ull << 48) - 1, true, nullptr},
        {true, 1ull << 48, false, "Attempt to set LBA to 281474976710656 - Doesn't fit in 48 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        LogCapture log;
        std::unique_ptr<ATACommand> cmd;
        if (c.is48Bit)
            cmd = std::make_unique<ReadDMAExt>(1, 1);
        else
            cmd = std::make_unique<ReadSectors>(1);
        // In 28-bit mode the device register shares its low four bits with the address, so flags
        // in the high bits show whether setLBA() overwrites more than its part.
        cmd->setDeviceFlags(0xE0);
        ASSERT_TRUE(cmd->setLBA(0x0123456));
        const auto before = cmd->getInputRegisters();

        EXPECT_EQ(cmd->setLBA(c.address), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(cmd->getLBA(), c.address);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(cmd->getInputRegisters(), before);
            EXPECT_TRUE(log.contains(Log::llWarning, c.warning));
        }
        // The device register's flags survive.
        EXPECT_EQ(cmd->getDeviceFlags(), 0xE0);
    }
}

// In 28-bit mode address bits 24 to 27 sit in the low half of the device register; in 48-bit mode
// they move to the expanded registers and that half stays 0. For 0x123456789ABC the low registers
// take BC, 9A and 78, the expanded ones 56, 34 and 12.
TEST(ATACommand, LBARegistersFor28And48Bit) {
    ReadSectors r28(1);
    ASSERT_TRUE(r28.setLBA(0x0ABCDEF));
    const auto& in28 = r28.getInputRegisters();
    EXPECT_EQ(in28[ATACommand::regLBALow], 0xEF);
    EXPECT_EQ(in28[ATACommand::regLBAMid], 0xCD);
    EXPECT_EQ(in28[ATACommand::regLBAHigh], 0xAB);
    EXPECT_EQ(in28[ATACommand::regDevice] & 0x0F, 0x00);
    ASSERT_TRUE(r28.setLBA((1ull << 28) - 1));
    EXPECT_EQ(r28.getInputRegisters()[ATACommand::regDevice] & 0x0F, 0x0F);

    ReadDMAExt r48(1, 1);
    ASSERT_TRUE(r48.setLBA(0x123456789ABCull));
    const auto& in48 = r48.getInputRegisters();
    EXPECT_EQ(in48[ATACommand::regLBALow], 0xBC);
    EXPECT_EQ(in48[ATACommand::regLBA31_24], 0x56);
    EXPECT_EQ(in48[ATACommand::regLBA39_32], 0x34);
    EXPECT_EQ(in48[ATACommand::regLBA47_40], 0x12);
    EXPECT_EQ(in48[ATACommand::regDevice] & 0x0F, 0);

    // Copying the input registers to the returned side checks that getReturnedLBA() puts the bytes
    // together in the same order as setLBA() splits them.
    r48.getReturnedRegisters() = in48;
    EXPECT_EQ(r48.getReturnedLBA(), 0x123456789ABCull);
}

TEST(ATACommand, SectorCount) {
    ReadDMAExt r48(0x0102, 1);
    EXPECT_EQ(r48.getInputRegisters()[ATACommand::regSectorCount], 0x02);
    EXPECT_EQ(r48.getInputRegisters()[ATACommand::regSectorCountExp], 0x01);
    EXPECT_EQ(r48.getSectorCount(), 0x0102);

    ReadSectors r28(1);
    // A 28-bit command has an 8-bit count, so 0x0102 is cut to 0x02 and the expanded register
    // stays 0.
    r28.setSectorCount(0x0102);
    EXPECT_EQ(r28.getSectorCount(), 0x02);
    EXPECT_EQ(r28.getInputRegisters()[ATACommand::regSectorCountExp], 0);
}

TEST(ATACommand, MasterSlaveSetsAndClearsDeviceBit) {
    ReadSectors cmd(1);
    cmd.setDeviceFlags(0x40);
    // Device 2 sets bit 0x10, turning 0x40 into 0x50; device 1 must clear it again without
    // touching the other flags.
    cmd.setMasterSlave(2);
    EXPECT_EQ(cmd.getInputRegisters()[ATACommand::regDevice], 0x50);
    cmd.setMasterSlave(1);
    EXPECT_EQ(cmd.getInputRegisters()[ATACommand::regDevice], 0x40);
    EXPECT_EQ(cmd.getMasterSlave(), 1);
    EXPECT_EQ(cmd.getDescription(), "READ SECTORS (MS 1)");
}

TEST(ATACommand, BufferResizeKeepsDataAndZeroesGrowth) {
    ReadSectors cmd(8);
    // Fills the sectors with a pattern that restarts every 256 bytes. Byte 512 holds 1 here, so
    // stale data would show when the buffer grows again below.
    for (uint32_t i = 0; i < 8 * 512; ++i) cmd.getBuffer()[i] = uint8_t(i * 7 + 1);

    cmd.setBufferSectors(1);
    ASSERT_EQ(cmd.getTransferLength(), 512u);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(cmd.getBuffer()[i], uint8_t(i * 7 + 1)) << i;

    // Growing after shrinking must not bring back old contents: the second and third sectors read
    // as zeros although they held the pattern before.
    cmd.setBufferSectors(3);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(cmd.getBuffer()[i], uint8_t(i * 7 + 1)) << i;
    for (uint32_t i = 512; i < 3 * 512; ++i) ASSERT_EQ(cmd.getBuffer()[i], 0) << i;

    cmd.setBufferSectors(0);
    EXPECT_EQ(cmd.getBuffer(), nullptr);
    EXPECT_EQ(cmd.getTransferLength(), 0u);
}

// The error register counts only while status bit 0 is set: 0x50 hides the 0x04, 0x51 reveals it.
// Status 0x71 adds bit 5, the device fault.
TEST(ATACommand, ErrorReadsOnlyWithERR) {
    ReadSectors cmd(1);
    auto& ret = cmd.getReturnedRegisters();
    ret[ATACommand::regError] = 0x04;
    ret[ATACommand::regStatus] = 0x50;
    EXPECT_FALSE(cmd.isError());
    EXPECT_EQ(cmd.getError(), 0);
    ret[ATACommand::regStatus] = 0x51;
    EXPECT_TRUE(cmd.isError());
    EXPECT_EQ(cmd.getError(), 0x04);
    EXPECT_FALSE(cmd.isDeviceFault());
    ret[ATACommand::regStatus] = 0x71;
    EXPECT_TRUE(cmd.isDeviceFault());
}

}  // namespace
