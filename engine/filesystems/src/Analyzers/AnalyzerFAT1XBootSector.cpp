/*
 * Recognises a FAT12 or FAT16 boot sector by its signature and type text, and builds the matching
 * component once its parameters and geometry hold at that entry width.
 */
#include "filesystems/Analyzers/AnalyzerFAT1XBootSector.h"

#include "BootSectorRules.h"
#include "filesystems/ComponentFAT1XBootSector.h"

namespace FileSystems {

std::unique_ptr<Component> AnalyzerFAT1XBootSector::analyze(const uint8_t* data, uint64_t sector, Utils::DataView&) {
    if (!data || !hasBootSignature(data) || std::memcmp(data + BootSector::fat1xTypeText, "FAT", 3) != 0)
        return nullptr;
    // The blanks count in the match, so a text that merely begins with FAT12 falls through to
    // null.
    if (std::memcmp(data + BootSector::fat1xTypeText, "FAT12   ", 8) == 0) {
        if (!bootParametersValid(data, 65536, 128) || !geometryValid(data, 12)) return nullptr;
        return std::make_unique<ComponentFAT12BootSector>(sector, data);
    }
    if (std::memcmp(data + BootSector::fat1xTypeText, "FAT16   ", 8) == 0) {
        if (!bootParametersValid(data, 65536, 128) || !geometryValid(data, 16)) return nullptr;
        return std::make_unique<ComponentFAT16BootSector>(sector, data);
    }
    return nullptr;
}

}  // namespace FileSystems
