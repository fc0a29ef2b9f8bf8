#pragma once
// The workflow of the device page, without a window: the listed sources, the
// selected one ("SelectedDevice", kept by the base controller), opening an
// image file and checking where a device image may be written. UI thread only.
#include <string>
#include <vector>

namespace KXApp {
class KXBaseController;
}
namespace KX {
class Source;
}

namespace KXUI {

// Why a device image target is refused.
enum class ImageTarget {
    Accepted,
    // The selected source is gone (a rescan removed it).
    SourceGone,
    // The file would lie on the device being imaged.
    OnSource,
    // A block or character device, or a path under /dev, /proc or /sys.
    SystemPath,
};

// Why an image file cannot be searched.
enum class ImageFileState {
    Usable,
    // Moved or deleted since it was chosen.
    Gone,
    // 0 bytes: nothing to search.
    Empty,
};

// The state of the image file at `path` now.
ImageFileState checkImageFile(const std::string& path);

class DeviceChoice {
public:
    explicit DeviceChoice(KXApp::KXBaseController& controller) : m_controller(controller) {}

    // The names of the controller's device list: row i shows source i.
    std::vector<std::string> rows() const;
    // The source of that row becomes the selected one; false for no such row
    // and for an image file that is gone or empty (`imageState`, when given,
    // says which; nothing is selected then).
    bool chooseRow(int row, ImageFileState* imageState = nullptr);
    // The row of "SelectedDevice"; -1 when the list does not show it.
    int selectedRow() const;
    // The selected source, listed or not; null when none has that name.
    const KX::Source* selectedSource() const;
    // A source is selected; an image file is still there and not empty.
    bool isNextEnabled() const;
    // The selected source is an image file that was moved or deleted since
    // it was opened (the source still reads the old file).
    bool isSelectedImageGone() const;
    // A device image can be made of the selection: a ready disk or volume.
    bool canSaveImage() const;
    // Adds the file as a source and selects it; false (nothing selected) when
    // it is empty or gone (`imageState`, when given, says which; Usable for a
    // file that could not be opened).
    bool openImage(const std::string& path, ImageFileState* imageState = nullptr);
    // Whether `path` may receive an image of the selected source.
    ImageTarget checkImageTarget(const std::string& path) const;

private:
    KXApp::KXBaseController& m_controller;
};

// The dialogs' filter: the usual raw-image extensions in any letter case,
// then every file, under the two given labels.
std::string imageFileWildcard(const std::string& imageFiles, const std::string& allFiles);

// True for block and character devices and for paths under /dev, /proc and
// /sys (after resolving the folder's links).
bool isSystemPath(const std::string& path);

}  // namespace KXUI
