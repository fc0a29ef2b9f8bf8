#pragma once
// An ATA command: the task file to send (28-bit or 48-bit), the task file the
// device returned, the transfer settings and a data buffer of whole 512-byte
// sectors. The command owns its buffer; the pass-through senders read and write
// the registers and the buffer directly.
//
// Executing a command reports only whether the request reached the device;
// whether the drive accepted it is read from the returned status (isError).
#include <array>
#include <cstdint>
#include <string>

#include "devop/Operation.h"
#include "devop/PageBuffer.h"

class LogEntry;

namespace DevOp {

class ATACommand : public IOCTLOperation {
public:
    // Register bytes in the order of both task files: 0-6 the current registers,
    // 7-13 the expanded (previous) ones.
    using Registers = std::array<uint8_t, 14>;
    enum RegisterIndex : int {
        regFeatures = 0,  // returned: error
        regSectorCount = 1,
        regLBALow = 2,
        regLBAMid = 3,
        regLBAHigh = 4,
        regDevice = 5,
        regCommand = 6,  // returned: status
        regFeaturesExp = 7,
        regSectorCountExp = 8,
        regLBA31_24 = 9,
        regLBA39_32 = 10,
        regLBA47_40 = 11,
        regDeviceExp = 12,
        regCommandExp = 13,
    };
    static constexpr int regError = regFeatures;
    static constexpr int regStatus = regCommand;

    static constexpr uint8_t kStatusERR = 0x01;
    static constexpr uint8_t kStatusDF = 0x20;
    static constexpr uint8_t kDeviceSelect = 0x10;
    static constexpr uint32_t kSectorSize = 512;

    // IDENTIFY DEVICE (0xEC), data in, requires ready, 28-bit, 10 s, no buffer.
    ATACommand();
    ~ATACommand() override = default;

    virtual bool transfersData() const = 0;
    // The command's name + " (MS " + master/slave + ")".
    virtual std::string getDescription() const;
    void describe(LogEntry& entry) const;

    // False (with a warning, nothing changed) when the address does not fit the
    // 28-bit or 48-bit task file.
    bool setLBA(uint64_t address);
    uint64_t getLBA() const;
    uint64_t getReturnedLBA() const;
    void setSectorCount(uint16_t count);
    uint16_t getSectorCount() const;
    uint16_t getReturnedSectorCount() const;

    uint8_t getStatus() const { return m_returned[regStatus]; }
    bool isError() const { return (getStatus() & kStatusERR) != 0; }
    bool isDeviceFault() const { return (getStatus() & kStatusDF) != 0; }
    // The returned error register when ERR is set, else 0.
    uint8_t getError() const { return isError() ? m_returned[regError] : 0; }

    // Resizes the buffer to n sectors, keeping the first min(old, new) sectors;
    // new sectors read as zeros; 0 releases it. Throws std::bad_alloc.
    void setBufferSectors(uint16_t sectors);
    uint16_t getBufferSectors() const { return m_bufferSectors; }
    uint32_t getTransferLength() const { return uint32_t(m_bufferSectors) * kSectorSize; }
    uint32_t getSectorSize() const { return kSectorSize; }
    uint8_t* getBuffer() { return m_buffer.data(); }
    const uint8_t* getBuffer() const { return m_buffer.data(); }

    // 1 device 0 (the master), 2 device 1; sets the device-select bit for 2.
    void setMasterSlave(int32_t masterSlave);
    int32_t getMasterSlave() const { return m_masterSlave; }
    // Bits 7-5 of the device register.
    void setDeviceFlags(uint8_t flags);
    uint8_t getDeviceFlags() const { return m_input[regDevice] & 0xE0; }

    uint32_t getCommandCode() const { return m_commandCode; }
    const char* getCommandName() const;
    bool is48Bit() const { return m_48Bit; }
    bool requiresReady() const { return m_requiresReady; }
    bool usesDMA() const { return m_dma; }
    EDataDirection getDirection() const { return m_direction; }
    uint32_t getTimeout() const { return m_timeout; }

    Registers& getInputRegisters() { return m_input; }
    const Registers& getInputRegisters() const { return m_input; }
    Registers& getReturnedRegisters() { return m_returned; }
    const Registers& getReturnedRegisters() const { return m_returned; }

protected:
    // For the constructors of concrete commands.
    void setCommandCode(uint8_t code);
    void setDirection(EDataDirection direction) { m_direction = direction; }
    void set48Bit(bool on) { m_48Bit = on; }
    void setDMA(bool on) { m_dma = on; }
    void setRequiresReady(bool on) { m_requiresReady = on; }
    void setTimeout(uint32_t seconds) { m_timeout = seconds; }

private:
    Registers m_input{};
    Registers m_returned{};
    uint32_t m_commandCode = 0xEC;
    bool m_requiresReady = true;
    EDataDirection m_direction = ddIn;
    bool m_48Bit = false;
    bool m_dma = false;
    uint32_t m_timeout = 10;
    PageBuffer m_buffer;
    uint16_t m_bufferSectors = 0;
    int32_t m_masterSlave = 0;
};

}  // namespace DevOp
