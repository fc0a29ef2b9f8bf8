/*
 * Lets the user pick the source to search, a device or an image file, and judges where an image
 * may be written. The selection lives in the controller as a name; selectedSource looks it up anew
 * on each call, so a source that has vanished shows up as null. Image files are checked on disk
 * again whenever a choice or button state depends on them.
 */
#include "recovery-ui/DeviceChoice.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Source.h"
#include "recovery-app/KXBaseController.h"

namespace KXUI {

std::vector<std::string> DeviceChoice::rows() const {
    std::vector<std::string> names;
    // A source without a name still gets a row, an empty one, so that row numbers match the
    // indexes of the device list.
    for (const KX::Source* source : m_controller.getDeviceList())
        names.push_back(source->getName() != nullptr ? source->getName() : "");
    return names;
}

ImageFileState checkImageFile(const std::string& path) {
    struct stat info {};
    // Gone covers every failure of stat, including a folder that may not be entered, not just a
    // missing file.
    if (::stat(path.c_str(), &info) != 0) return ImageFileState::Gone;
    // Only regular files can count as empty, because a block device reports size 0 as well.
    if (S_ISREG(info.st_mode) && info.st_size == 0) return ImageFileState::Empty;
    return ImageFileState::Usable;
}

bool DeviceChoice::chooseRow(int row, ImageFileState* imageState) {
    const auto& list = m_controller.getDeviceList();
    if (row < 0 || size_t(row) >= list.size() || list[size_t(row)]->getName() == nullptr) return false;
    const KX::Source& source = *list[size_t(row)];
    if (source.getKind() == KX::Source::kindImage) {
        // The file is checked before the selection is set, so a refused row leaves the earlier
        // choice in place. `imageState` is written for image rows only.
        const ImageFileState state = checkImageFile(source.getName());
        if (imageState != nullptr) *imageState = state;
        if (state != ImageFileState::Usable) return false;
    }
    m_controller.setSelectedDevice(source.getName());
    return true;
}

bool DeviceChoice::isNextEnabled() const {
    const KX::Source* source = selectedSource();
    if (source == nullptr) return false;
    return source->getKind() != KX::Source::kindImage || source->getName() == nullptr ||
           checkImageFile(source->getName()) == ImageFileState::Usable;
}

bool DeviceChoice::isSelectedImageGone() const {
    const KX::Source* source = selectedSource();
    return source != nullptr && source->getKind() == KX::Source::kindImage && source->getName() != nullptr &&
           checkImageFile(source->getName()) == ImageFileState::Gone;
}

int DeviceChoice::selectedRow() const {
    const std::string selected = m_controller.getSelectedDevice();
    const std::vector<std::string> names = rows();
    for (size_t row = 0; row < names.size(); ++row)
        if (names[row] == selected) return int(row);
    return -1;
}

const KX::Source* DeviceChoice::selectedSource() const {
    return m_controller.findDevice(m_controller.getSelectedDevice());
}

bool DeviceChoice::canSaveImage() const {
    const KX::Source* source = selectedSource();
    return source != nullptr && source->getKind() != KX::Source::kindImage && source->isReady();
}

bool DeviceChoice::openImage(const std::string& path, ImageFileState* imageState) {
    const ImageFileState state = checkImageFile(path);
    if (imageState != nullptr) *imageState = state;
    if (state != ImageFileState::Usable) return false;
    // The controller must have opened the image before its path becomes the selection, since the
    // selection is looked up among its sources.
    if (m_controller.openImageFile(path) == nullptr) return false;
    m_controller.setSelectedDevice(path);
    return true;
}

ImageTarget DeviceChoice::checkImageTarget(const std::string& path) const {
    const KX::Source* source = selectedSource();
    if (source == nullptr) return ImageTarget::SourceGone;
    if (isSystemPath(path)) return ImageTarget::SystemPath;
    if (source->containsPath(path.c_str())) return ImageTarget::OnSource;
    return ImageTarget::Accepted;
}

bool isSystemPath(const std::string& path) {
    namespace fs = std::filesystem;
    struct stat info {};
    // stat follows links, so a link that leads to a device node is caught here, wherever it lies.
    if (::stat(path.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode))) return true;
    std::error_code error;
    fs::path folder = fs::path(path).parent_path();
    // Resolving the folder removes links and ".." parts: "/home/../dev/x" becomes "/dev/x".
    // weakly_canonical also accepts folders that do not exist yet.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
    const fs::path full = (error ? fs::absolute(fs::path(path), error) : resolved / fs::path(path).filename());
    for (const char* root : {"/dev", "/proc", "/sys"}) {
        auto part = full.begin();
        const fs::path prefix(root);
        auto rootPart = prefix.begin();
        while (rootPart != prefix.end() && part != full.end() && *rootPart == *part) ++rootPart, ++part;
        // The comparison goes by whole path parts, so "/dev/x" matches "/dev" but "/device/x" does
        // not.
        if (rootPart == prefix.end()) return true;
    }
    return false;
}

// Builds a wxWidgets filter of description and pattern pairs split by "|". The description lists
// lower case only, while "img" adds the patterns *.img;*.IMG;*.Img.
std::string imageFileWildcard(const std::string& imageFiles, const std::string& allFiles) {
    static const char* const extensions[] = {"img", "dd", "raw", "bin", "iso", "vfat"};
    std::string shown, patterns;
    for (const char* extension : extensions) {
        const std::string lower = extension;
        std::string upper = lower;
        // The cast matters because toupper is undefined for negative char values.
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        shown += (shown.empty() ? "*." : ";*.") + lower;
        // The dialog's patterns tell letter case apart: each case its own.
        patterns += (patterns.empty() ? "*." : ";*.") + lower + ";*." + upper;
        // For a single letter the capitalized form would equal the upper-case one and be listed
        // twice.
        if (lower.size() > 1) patterns += ";*." + upper.substr(0, 1) + lower.substr(1);
    }
    return imageFiles + " (" + shown + ")|" + patterns + "|" + allFiles + " (*)|*";
}

}  // namespace KXUI
