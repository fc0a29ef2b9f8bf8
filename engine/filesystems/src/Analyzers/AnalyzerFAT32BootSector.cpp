#include "filesystems/Analyzers/AnalyzerFAT32BootSector.h"

#include <array>

#include "BootSectorRules.h"
#include "filesystems/ComponentFAT32BootSector.h"

namespace FileSystems {

std::unique_ptr<Component> AnalyzerFAT32BootSector::analyze(const uint8_t* data, uint64_t sector,
                                                            Utils::DataView& view) {
    if (!data || !hasBootSignature(data) || std::memcmp(data + BootSector::fat32TypeText, "FAT32", 5) != 0)
        return nullptr;
    if (!bootParametersValid(data, 65536, 8192) || !geometryValid(data, 32)) return nullptr;
    auto bootSector = std::make_unique<ComponentFAT32BootSector>(sector, data);
    if (const uint32_t backup = bootSector->getBackupBootSector()) {
        // The backup's position counts the boot sector's own sectors, which
        // need not be 512 bytes long.
        // The view may reuse the memory of `data` for the next read.
        std::array<uint8_t, sectorBytes> original;
        std::memcpy(original.data(), data, sectorBytes);
        const uint64_t backupSector = sector + bootSector->toSectors512(backup);
        const uint8_t* copy = readSector(view, backupSector);
        if (copy && std::memcmp(copy, original.data(), sectorBytes) == 0)
            bootSector->addChild(std::make_unique<ComponentFAT32BootSector>(backupSector, copy, true));
    }
    return bootSector;
}

}  // namespace FileSystems
