/*
 * Creates the engine around its implementation and turns numeric category, file system and file
 * type codes into text for callers.
 */
#include "engine/Kestrix.h"

#include "fileinf/FileTypes.h"
#include "filesystems/FileSystemType.h"

namespace KX {

std::unique_ptr<Kestrix> Kestrix::create() {
    return std::unique_ptr<Kestrix>(new Kestrix(std::make_unique<KestrixImpl>()));
}

// The engine uses the caller's manager without owning it, so the manager must outlive the engine.
std::unique_ptr<Kestrix> Kestrix::create(Devices::DeviceManager& manager) {
    return std::unique_ptr<Kestrix>(new Kestrix(std::make_unique<KestrixImpl>(manager)));
}

const char* getFileCategoryName(uint32_t category) {
    static const char* const names[] = {"Image", "Video", "Audio", "Text", "Document", "Archive", "Other"};
    // Category 6 gives "Other"; 7 is past the table and gives "<Unknown>".
    return category < std::size(names) ? names[category] : "<Unknown>";
}

const char* getFileSystemTypeName(uint32_t type) {
    // Checked before the cast, so only 0 to 5 reach the lookup.
    return type > 5 ? "<Unknown>" : FileSystems::getFileSystemTypeName(FileSystems::FileSystemType(type));
}

const char* getFileTypeName(uint32_t fileType) { return FileInf::getFileTypeName(fileType); }

const char* getFileTypeDescription(uint32_t fileType) {
    if (fileType >= ftCount) return "";
    const char* text = FileInf::getFileTypeEntry(fileType).description;
    // An entry without a description gives an empty string, never null.
    return text ? text : "";
}

const char* getFileTypeExtension(uint32_t fileType) {
    if (fileType >= ftCount) return "";
    const char* text = FileInf::getFileTypeEntry(fileType).extension;
    return text ? text : "";
}

uint32_t getFileTypeCategory(uint32_t fileType) { return FileInf::getFileTypeCategory(fileType); }

}  // namespace KX
