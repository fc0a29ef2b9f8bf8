#pragma once
// What a fake device reports. One struct serves all three device kinds; fields of
// the other kinds are ignored.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceTypes.h"
#include "framework/ResultCode.h"

namespace Utils {
class BlockReader;
}

namespace EngineTesting {

struct FakeDeviceSetup {
    std::string identifier;
    std::string uniquePath;
    std::string propertyIdentifier;
    bool readAccess = true;
    bool writeAccess = false;
    bool readOnly = true;
    bool ready = true;
    bool writable = false;
    uint32_t blockSize = 512;
    // 0 with data: derived from the data (rounded up).
    uint64_t blockCount = 0;
    uint32_t optimalBlockCount = 0;
    std::vector<std::string> containedPaths;

    // The medium. A reader factory wins over data; with neither the medium is
    // blockCount x blockSize zeros. createReaderResult other than resOK makes
    // createBlockReader fail with it.
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::function<std::unique_ptr<Utils::BlockReader>()> readerFactory;
    ResultCode createReaderResult = resOK;

    // Physical devices.
    Devices::EPhysicalDeviceType physicalType = Devices::pdtRemovableDisk;
    std::string vendor, model, serial, revision, mediaSerial;
    bool devicePresent = true;
    bool mediaPresent = true;
    Devices::EBusType busType = Devices::btUSB;
    std::vector<std::string> logicalIds;

    // Volumes.
    Devices::ELogicalDeviceType logicalType = Devices::ldtRemovableDisk;
    std::vector<std::string> mountPoints;
    std::vector<std::string> physicalIds;
    std::string volumeLabel, volumeSerial;
    bool formatted = true;
    uint64_t freeBlocks = 0, usedBlocks = 0, freeReservedBlocks = 0;

    uint64_t effectiveBlockCount() const;
};

}  // namespace EngineTesting
