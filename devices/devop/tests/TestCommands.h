#pragma once
// Small concrete ATA commands for tests.
#include "devop/ATACommand.h"

// READ DMA EXT (0x25) of `sectors` sectors into a buffer of `bufferSectors`.
class ReadDMAExt : public DevOp::ATACommand {
public:
    ReadDMAExt(uint16_t sectors, uint16_t bufferSectors) {
        setCommandCode(0x25);
        set48Bit(true);
        setDMA(true);
        setBufferSectors(bufferSectors);
        setSectorCount(sectors);
    }
    bool transfersData() const override { return true; }
};

// READ SECTORS (0x20), 28-bit PIO.
class ReadSectors : public DevOp::ATACommand {
public:
    explicit ReadSectors(uint16_t sectors) {
        setCommandCode(0x20);
        setBufferSectors(sectors);
        setSectorCount(sectors);
    }
    bool transfersData() const override { return true; }
};

// WRITE SECTORS (0x30), 28-bit PIO data out.
class WriteSectors : public DevOp::ATACommand {
public:
    explicit WriteSectors(uint16_t sectors) {
        setCommandCode(0x30);
        setDirection(DevOp::ddOut);
        setBufferSectors(sectors);
        setSectorCount(sectors);
    }
    bool transfersData() const override { return true; }
};

// A non-data command (DEVICE RESET 0x08 or any other code).
class NonData : public DevOp::ATACommand {
public:
    explicit NonData(uint8_t code) {
        setCommandCode(code);
        setDirection(DevOp::ddNone);
    }
    bool transfersData() const override { return false; }
};
