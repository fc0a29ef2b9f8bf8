#include "framework/PartialFile.h"

#include <filesystem>
#include <system_error>

namespace Files {

namespace fs = std::filesystem;

std::string partialFilePath(const std::string& path) {
    const fs::path original(path);
    const std::string stem = original.stem().string();
    const std::string extension = original.extension().string();
    std::error_code error;
    for (int number = 1;; ++number) {
        const std::string name =
            stem + ".partial" + (number > 1 ? "~" + std::to_string(number) : std::string()) + extension;
        const fs::path candidate = original.parent_path() / name;
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate.string();
    }
}

std::string renameToPartial(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return path;
    const std::string partial = partialFilePath(path);
    // link + unlink never replaces a file that appeared meanwhile.
    fs::create_hard_link(path, partial, error);
    if (error) return path;
    fs::remove(path, error);
    return partial;
}

}  // namespace Files
