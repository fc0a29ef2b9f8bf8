// Where a drive's identity comes from: the system's record, or IDENTIFY data
// when the drive answers SMART or the ATA command.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeDeviceSystem.h"
#include "testsupport/LogCapture.h"
#include "devices/PhysicalDevice.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "devop/CommandTransport.h"

namespace {

namespace L = Devices::Linux;
using DevicesTest::FakeDeviceSystem;
using Platform::WinError;

// 512 bytes of IDENTIFY data holding the texts (byte-swapped, blank padded).
std::vector<uint8_t> identifyData(const std::string& model, const std::string& serial, const std::string& firmware) {
    std::vector<uint8_t> data(512, 0);
    data[4] = 0x37;  // word 2: the drive sent something
    data[5] = 0xC8;
    // ATA strings hold two characters per 16-bit word with the first in the high byte, so each
    // pair goes in swapped: "SER-ATA" at word 10 puts 'E' in byte 20 and 'S' in byte 21. The
    // resize pads short texts with blanks, cuts long ones, and keeps the length even so that
    // text[i + 1] exists.
    const auto put = [&](size_t word, size_t words, std::string text) {
        text.resize(words * 2, ' ');
        for (size_t i = 0; i < text.size(); i += 2) {
            data[word * 2 + i] = static_cast<uint8_t>(text[i + 1]);
            data[word * 2 + i + 1] = static_cast<uint8_t>(text[i]);
        }
    };
    // The fields must not overlap: the serial fills words 10 to 19 (20 characters), the firmware
    // 23 to 26 (8) and the model 27 to 46 (40).
    put(10, 10, serial);
    put(23, 4, firmware);
    put(27, 20, model);
    return data;
}

// A drive that answers ATA IDENTIFY through pass-through, and SMART when asked to.
class ScriptedDrive : public DevOp::CommandTransport {
public:
    // The test's case table fills this by position, so the order of the members matters. An empty
    // {} makes a drive that refuses SMART, ATA and SCSI alike. Where an answers flag for ATA or
    // SMART is set, its identify vector must hold 512 bytes, because the replies copy that many.
    struct Script {
        bool answersAta = false;
        bool answersSmart = false;
        std::vector<uint8_t> ataIdentify;
        std::vector<uint8_t> smartIdentify;
        bool answersInquiry = false;  // a plain SCSI device, such as a card reader
    };
    explicit ScriptedDrive(const Script& script) : m_script(script) {}

    WinError open(const std::string&, DevOp::EOpenMode) override {
        m_open = true;
        return 0;
    }
    void adopt(DevOp::DeviceHandle) override { m_open = true; }
    void close() override { m_open = false; }
    // The handle only has to differ from kInvalidHandle while the transport is open; nothing here
    // uses its value.
    DevOp::DeviceHandle getHandle() const override { return m_open ? 7 : DevOp::kInvalidHandle; }
    WinError queryIsVolume() override { return Platform::Error::InvalidFunction; }
    WinError queryMediaDeviceType(uint32_t& type) override {
        type = DevOp::kFileDeviceDisk;
        return 0;
    }
    WinError queryStorageDescriptor(DevOp::StorageDescriptor&) override { return Platform::Error::NotSupported; }
    WinError sendScsi(DevOp::ScsiPassThroughRequest& request) override {
        // Only INQUIRY (operation code 0x12) is answered, and with zeros, so the reply brings no
        // vendor or model text that could replace the record's.
        if (!m_script.answersInquiry || request.cdb[0] != 0x12) return Platform::Error::NotSupported;
        if (request.dataBuffer != nullptr) std::memset(request.dataBuffer, 0, request.dataTransferLength);
        request.scsiStatus = 0;
        return 0;
    }
    WinError sendAta(DevOp::AtaPassThroughRequest& request, bool) override {
        // Slot 6 of the task file carries the command on the way in, here 0xEC for IDENTIFY
        // DEVICE, and the status on the way out, which is why it is overwritten below.
        if (!m_script.answersAta || request.currentTaskFile[6] != 0xEC || request.dataBuffer == nullptr)
            return Platform::Error::NotSupported;
        std::memcpy(request.dataBuffer, m_script.ataIdentify.data(), 512);
        request.currentTaskFile[6] = 0x50;  // ready, no error
        return 0;
    }
    WinError sendSmart(DevOp::ESmartRequest request, uint8_t* data) override {
        if (!m_script.answersSmart) return Platform::Error::NotSupported;
        // Other SMART requests, such as enabling it, succeed without touching the buffer; only
        // Identify delivers data.
        if (request == DevOp::ESmartRequest::Identify) std::memcpy(data, m_script.smartIdentify.data(), 512);
        return 0;
    }

private:
    Script m_script;
    bool m_open = false;
};

// Each case gives the system's record the same identity and varies what the drive answers. The
// SMART and ATA data name different models, so the first SMART case also proves that SMART wins
// when both answer. Identity from IDENTIFY data comes with an empty vendor and trimmed texts ("
// SER42" becomes "SER42"), while the record's texts keep their trailing blanks.
TEST(PhysicalIdentityTest, IdentifyDataReplacesTheRecordsIdentity) {
    struct Case {
        const char* name;
        bool channel;
        ScriptedDrive::Script script;
        const char* vendor;
        const char* model;
        const char* serial;
        const char* revision;
        std::vector<std::pair<LogLevel, const char*>> logged;  // entries the path leaves in the log
    } cases[] = {
        {"no command channel", false, {}, "Generic ", "Card Reader     ", "0000000000001234", "1.00", {}},
        {"SMART IDENTIFY", true,
         {true, true, identifyData("ATA Disk One", "SER-ATA", "A1"), identifyData("Smart Disk", "  SER42", "FW01")},
         "", "Smart Disk", "SER42", "FW01",
         {{Log::llDebug, "SMART IDENTIFY on /dev/sdk succeeded, DeviceType is pdtFixedDisk"}}},
        {"SMART refused, ATA IDENTIFY", true, {true, false, identifyData("ATA Disk One", "SER-ATA", "A1"), {}},
         "", "ATA Disk One", "SER-ATA", "A1",
         {{Log::llError, "/dev/sdk DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART: "},
          {Log::llDebug, "SMART IDENTIFY on /dev/sdk failed: "}}},
        {"a card reader refusing SMART and IDENTIFY", true, {false, false, {}, {}, true}, "Generic ",
         "Card Reader     ", "0000000000001234", "1.00",
         {{Log::llError, "/dev/sdk DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART: "},
          {Log::llDebug, "SMART IDENTIFY on /dev/sdk failed: "},
          {Log::llWarning, "Could not send IDENTIFY to /dev/sdk: "}}},
        {"the drive answers nothing", true, {}, "Generic ", "Card Reader     ", "0000000000001234", "1.00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceSystem::State state;
        L::DeviceInfo info;
        info.InterfaceClass = L::icDisk;
        info.InstanceID = "/devices/usb1/host3/block/sdk";
        info.DiskDIPaths = {"/dev/sdk"};
        info.Vendor = "Generic ";
        info.Model = "Card Reader     ";
        info.Serial = "0000000000001234";
        info.Revision = "1.00";
        info.SizeSectors = 64;
        state.devices[L::icDisk] = {info};
        if (c.channel) {
            // The factory holds its own copy of the script, so it does not depend on the loop's
            // case, and each call makes a fresh, closed drive.
            const ScriptedDrive::Script script = c.script;
            state.commandTransport = [script] { return std::make_unique<ScriptedDrive>(script); };
        }
        // The capture has to exist before the refresh, which is when the drive is asked and the
        // messages are logged.
        LogCapture log;
        L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
        manager.refresh();
        const Devices::PhysicalDevice* drive = manager.findPhysicalDevice("PD:/devices/usb1/host3/block/sdk");
        ASSERT_NE(nullptr, drive);
        EXPECT_STREQ(c.vendor, drive->getHardwareVendor());
        EXPECT_STREQ(c.model, drive->getHardwareModel());
        EXPECT_STREQ(c.serial, drive->getHardwareSerial()) << "a plain-text serial is not hex-decoded";
        EXPECT_STREQ(c.revision, drive->getHardwareRevision());
        // Only the listed entries are looked for: further messages do not fail a case, and an
        // empty list checks nothing. The failure texts stop at the colon, which leaves the error's
        // wording open.
        for (const auto& [level, text] : c.logged) EXPECT_TRUE(log.contains(level, text)) << text;
    }
}

TEST(PhysicalIdentityTest, HexEncodedSerialsAreDecodedOnlyWhenMarkedSo) {
    for (const bool hex : {false, true}) {
        FakeDeviceSystem::State state;
        L::DeviceInfo info;
        info.InterfaceClass = L::icDisk;
        info.InstanceID = "sdm";
        info.DiskDIPaths = {"/dev/sdm"};
        info.Serial = "32314433";
        info.SerialIsHex = hex;
        state.devices[L::icDisk] = {info};
        L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
        manager.refresh();
        // Decoding takes two steps: the hex pairs 32 31 44 33 are the characters "21D3", and
        // swapping each pair of characters gives "123D". Unmarked, the same digits are a plain
        // serial and stay as they are.
        EXPECT_STREQ(hex ? "123D" : "32314433", manager.findPhysicalDevice("PD:sdm")->getHardwareSerial());
    }
}

}  // namespace
