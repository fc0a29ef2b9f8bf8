/*
 * Finds the nearest existing folder at or above a given one, or an empty string when there is
 * none.
 */
#include "recovery-ui/ChooserStart.h"

#include <filesystem>
#include <system_error>

namespace KXUI {

std::string chooserStartFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::path path(folder); !path.empty(); path = path.parent_path()) {
        if (fs::is_directory(path, error)) return path.string();
        // The root is its own parent, so the path would never become empty.
        if (path == path.parent_path()) break;
    }
    return std::string();
}

}  // namespace KXUI
