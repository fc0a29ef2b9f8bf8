/*
 * Reads a Phase One raw by its own directory, without a separate parser. The header fixes the byte
 * order, which the u32 helper then applies to each number read, and gives the directory's offset.
 * One pass over the entries collects the picture size and the model, and the camera code serves as
 * a fallback once the pass is over.
 */
#include "FileTypePhaseOneRawTIF.h"

#include <cstring>
#include <string>

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

namespace {

// Bounds the entry loop: a directory of 512 entries takes 8192 bytes.
constexpr uint32_t maxEntries = 512;

// Camera codes of the backs that write no model text.
const char* modelOfCode(uint32_t code) {
    switch (code) {
    case 2060: return "LightPhase";
    case 2682: return "H10";
    case 4128: return "H20";
    case 5488: return "H25";
    // An unknown code, 0 included, leaves brand and model unset.
    default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypePhaseOneRawTIF::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePhaseOneRawTIF>(view, size, info);
}

bool FileTypePhaseOneRawTIF::analyze() {
    // "IIII" then "waR" at 5 (little-endian), or "MMMM" then "Raw" at 4.
    const uint8_t* header = DataView::fetchExact(*this, 12, 0);
    const bool little = header[0] == 0x49;
    if (little ? std::memcmp(header + 5, "waR", 3) != 0 : std::memcmp(header + 4, "Raw", 3) != 0) return false;
    const auto u32 = [little](const uint8_t* p) { return little ? Bytes::le32(p) : Bytes::be32(p); };

    const uint64_t directory = u32(header + 8);
    const uint32_t entries = u32(DataView::fetchExact(*this, 8, directory));
    // Checked before the first field is set, so a refused file leaves the record untouched.
    if (entries > maxEntries) return false;
    m_info->setByteOrder(little ? boLSB : boMSB);
    m_info->setBitsPerPixel(24);
    m_info->setFileType(ftPhaseOneRawTIF);

    uint32_t cameraCode = 0;
    bool hasModel = false;
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries of 16 bytes follow the directory's eight-byte head: entry 2 starts at directory
        // + 40.
        const uint8_t* entry = DataView::fetchExact(*this, 16, directory + 8 + 16ull * i);
        const uint32_t tag = u32(entry);
        const uint32_t size = u32(entry + 8);
        const uint32_t value = u32(entry + 12);
        switch (tag) {
        // Only remembered here, as the model entry may still follow.
        case 265: cameraCode = value; break;
        case 268: m_info->setWidth(value); break;
        case 269: m_info->setHeight(value); break;
        case 769: {
            std::string model;
            // For this tag, value is the offset of the text and size its length. An empty text
            // still counts as a model and rules out the fallback.
            if (size != 0) {
                const char* text = reinterpret_cast<const char*>(DataView::fetchExact(*this, size, value));
                // The text may fill its whole size without a terminating zero, so strnlen stops at
                // whichever comes first.
                model.assign(text, strnlen(text, size));
            }
            m_info->setDeviceBrand("Phase One");
            m_info->setDeviceModel(model);
            hasModel = true;
            break;
        }
        default: break;
        }
    }
    if (!hasModel) {
        if (const char* model = modelOfCode(cameraCode)) {
            m_info->setDeviceBrand("Phase One");
            m_info->setDeviceModel(model);
        }
    }
    return true;
}

}  // namespace FileInf
