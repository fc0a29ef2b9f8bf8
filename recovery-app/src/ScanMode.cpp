/*
 * Turns scan modes and data type categories into fixed names and back, and finds a mode's icon
 * under its name in the OEM settings.
 */
#include "recovery-app/ScanMode.h"

#include "fileinf/FileTypes.h"
#include "framework/Controller.h"
#include "framework/Group.h"
#include "recovery-app/BitmapLoader.h"

namespace KXApp {

namespace {

// The position is the mode's number, so the order must follow the enum: a swapped entry would give
// a mode another's name and icon path.
const char* const kScanModeNames[] = {"ContentNonOverlapping", "ContentOverlapping", "FileSystemUndelete",
                                      "FileSystemNormal", "FileSystemExtended"};
const char* const kCategoryNames[] = {"Image", "Video", "Audio", "Other"};

// Compares exactly, case included, and gives -1 for an unknown name. The None that getName gives
// for -1 is in neither table, so it reads back as -1.
template <size_t Count>
int32_t findName(const char* const (&names)[Count], const std::string& name) {
    for (size_t index = 0; index < Count; ++index)
        if (name == names[index]) return int32_t(index);
    return -1;
}

}  // namespace

const char* ScanMode::getName(int32_t mode) {
    return mode >= 0 && mode <= FileSystemExtended ? kScanModeNames[mode] : "None";
}

int32_t ScanMode::fromName(const std::string& name) { return findName(kScanModeNames, name); }

wxBitmap ScanMode::getIcon(int32_t mode) {
    const Group& oem = Application::Controller::getController()->getOEMRoot();
    const std::string path = std::string("UI/Graphics/ScanModes/") + getName(mode);
    // Without a value at the path the caller gets an invalid bitmap, to be tested with IsOk.
    return oem.hasValue(path) ? loadOEMBitmap(oem.getValue(path)) : wxBitmap();
}

const char* DataTypeCategory::getName(int32_t category) {
    return category >= 0 && category <= Other ? kCategoryNames[category] : "None";
}

int32_t DataTypeCategory::fromName(const std::string& name) { return findName(kCategoryNames, name); }

int32_t DataTypeCategory::fromFileCategory(uint32_t fileCategory) {
    switch (fileCategory) {
    case fcImage: return Image;
    case fcVideo: return Video;
    case fcAudio: return Audio;
    default: return Other;
    }
}

}  // namespace KXApp
