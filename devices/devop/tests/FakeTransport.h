/*
 * Lets tests run the command layer without an operating system device. FakeTransport implements
 * CommandTransport by recording a call in the shared FakeDevice and answering from its preset
 * values or handlers. Settings and records live in the device and not in the transport, so they
 * outlive the manager that owns the transport. The inline helpers below build the IDENTIFY data
 * and sense bytes that handlers put into their answers.
 */
#pragma once
// A scripted device behind the command transport. The test keeps the shared
// FakeDevice, configures how the device answers and reads back what was sent.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devop/CommandTransport.h"

// Handlers and settings are looked up at the moment of each call, so a test may replace them
// between commands. There is no locking: the test and the code under test are expected to share
// one thread.
struct FakeDevice {
    using WinError = Platform::WinError;

    // Configuration.
    std::map<DevOp::EOpenMode, WinError> openErrors;  // missing: the open succeeds
    bool isVolume = false;
    WinError mediaError = 0;
    uint32_t mediaType = DevOp::kFileDeviceDisk;
    WinError descriptorError = 0;
    DevOp::StorageDescriptor descriptor;
    // An empty handler makes the transport answer NotSupported, so a test sets just the routes its
    // device understands.
    std::function<WinError(DevOp::ScsiPassThroughRequest&)> onScsi;
    std::function<WinError(DevOp::AtaPassThroughRequest&, bool buffered)> onAta;
    std::function<WinError(DevOp::ESmartRequest, uint8_t*)> onSmart;

    // What happened.
    std::vector<DevOp::EOpenMode> opens;
    int closes = 0;
    // Tracks the handle's state: it decides what getHandle reports and whether a close is counted.
    bool open = false;
    std::vector<std::vector<uint8_t>> cdbs;  // every SCSI CDB sent
    int scsiCalls = 0;
    int ataDirectCalls = 0;
    int ataBufferedCalls = 0;
    int smartCalls = 0;
    int queries = 0;

    int commandCalls() const { return scsiCalls + ataDirectCalls + ataBufferedCalls + smartCalls; }
    // Closes are not included, so cleaning up does not change this number.
    int allCalls() const { return commandCalls() + int(opens.size()) + queries; }
};

class FakeTransport : public DevOp::CommandTransport {
public:
    explicit FakeTransport(std::shared_ptr<FakeDevice> device) : m_device(std::move(device)) {}

    Platform::WinError open(const std::string&, DevOp::EOpenMode mode) override {
        // The mode is recorded before the outcome is known, so failed attempts appear in the list
        // too, in the order they were made.
        m_device->opens.push_back(mode);
        const auto it = m_device->openErrors.find(mode);
        // An entry with error 0 counts as success, the same as a missing entry.
        if (it != m_device->openErrors.end() && it->second) return it->second;
        m_device->open = true;
        return 0;
    }
    // Leaves no trace in opens, which lets a test tell an adopted handle from an opened one. The
    // handle passed in is not kept.
    void adopt(DevOp::DeviceHandle) override { m_device->open = true; }
    void close() override {
        // Closing again, or closing what was never opened, is not counted, so closes is the number
        // of handles really released.
        if (m_device->open) ++m_device->closes;
        m_device->open = false;
    }
    DevOp::DeviceHandle getHandle() const override { return m_device->open ? 42 : DevOp::kInvalidHandle; }

    Platform::WinError queryIsVolume() override {
        ++m_device->queries;
        // The answer is in the result code itself: 0 means a volume, an error means it is not one.
        return m_device->isVolume ? 0 : Platform::Error::InvalidFunction;
    }
    Platform::WinError queryMediaDeviceType(uint32_t& type) override {
        ++m_device->queries;
        // The type is filled in even when an error is returned, so a caller has to check the
        // result first.
        type = m_device->mediaType;
        return m_device->mediaError;
    }
    Platform::WinError queryStorageDescriptor(DevOp::StorageDescriptor& descriptor) override {
        ++m_device->queries;
        descriptor = m_device->descriptor;
        return m_device->descriptorError;
    }
    Platform::WinError sendScsi(DevOp::ScsiPassThroughRequest& request) override {
        ++m_device->scsiCalls;
        // Stored before the handler runs, so refused and failed CDBs are listed as well. The copy
        // is cdbLength bytes long, which makes length part of any comparison.
        m_device->cdbs.emplace_back(request.cdb, request.cdb + request.cdbLength);
        return m_device->onScsi ? m_device->onScsi(request) : Platform::Error::NotSupported;
    }
    Platform::WinError sendAta(DevOp::AtaPassThroughRequest& request, bool buffered) override {
        // Both branches name an int member, so the conditional yields the counter itself and the
        // increment reaches it.
        ++(buffered ? m_device->ataBufferedCalls : m_device->ataDirectCalls);
        return m_device->onAta ? m_device->onAta(request, buffered) : Platform::Error::NotSupported;
    }
    Platform::WinError sendSmart(DevOp::ESmartRequest request, uint8_t* data) override {
        ++m_device->smartCalls;
        return m_device->onSmart ? m_device->onSmart(request, data) : Platform::Error::NotSupported;
    }

private:
    std::shared_ptr<FakeDevice> m_device;
};

// 512 bytes of IDENTIFY data with the given texts (stored byte-swapped, blank
// padded) and a non-zero word 2.
inline std::vector<uint8_t> makeIdentify(const std::string& model, const std::string& serial,
                                         const std::string& firmware) {
    std::vector<uint8_t> data(512, 0);
    // Words are little-endian: bytes 4 and 5 give word 2 the value 0xC837.
    data[4] = 0x37;
    data[5] = 0xC8;
    // The field size must be even, because characters are swapped in pairs. Longer text is cut off
    // by resize. "FW1" in 8 bytes is padded with five blanks and stored as "WF", " 1" and two
    // pairs of blanks.
    auto put = [&](size_t offset, size_t bytes, const std::string& text) {
        std::string padded = text;
        padded.resize(bytes, ' ');
        for (size_t i = 0; i < bytes; i += 2) {
            data[offset + i] = uint8_t(padded[i + 1]);
            data[offset + i + 1] = uint8_t(padded[i]);
        }
    };
    // Byte offsets are twice the IDENTIFY word numbers: the serial starts at word 10, the firmware
    // at word 23 and the model at word 27.
    put(20, 20, serial);
    put(46, 8, firmware);
    put(54, 40, model);
    return data;
}

// Sense of a SAT answer: descriptor format, ATA Status Return with the status.
inline void putATAReturnSense(DevOp::ScsiPassThroughRequest& request, uint8_t status,
                              uint8_t error = 0, uint8_t senseKey = 0) {
    // Byte 7 announces 14 further bytes, which is one descriptor of type 0x09 with its own length
    // of 12. Error is at offset 11, the count 0x01 at 13, the device at 20 and the status at 21,
    // 22 bytes in total.
    const uint8_t sense[] = {0x72, senseKey, 0x00, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, error,
                             0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, status};
    std::memcpy(request.sense, sense, sizeof sense);
    request.senseLength = sizeof sense;
    // With sense key 0 the SCSI status stays good although sense is present, so a reader must not
    // depend on a check condition to find the registers.
    request.scsiStatus = senseKey ? 0x02 : 0x00;
}

// Sense of a refused CDB: fixed format, ILLEGAL REQUEST, INVALID FIELD IN CDB.
inline void putIllegalRequestSense(DevOp::ScsiPassThroughRequest& request) {
    // The key, 5, is in byte 2 and the code 0x24 in byte 12. Byte 7 adds 10 bytes to the first 8,
    // which gives the 18 sent.
    const uint8_t sense[] = {0x70, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                             0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(request.sense, sense, sizeof sense);
    request.senseLength = sizeof sense;
    request.scsiStatus = 0x02;
}
