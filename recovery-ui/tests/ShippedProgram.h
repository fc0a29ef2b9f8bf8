#pragma once
// The recovery program as built: its executable, definition and texts in the
// build folder, and copies of them into a test's folder.
#include <filesystem>
#include <string>

namespace ShippedProgram {

inline std::filesystem::path folder() {
    return std::filesystem::path(KX_BUILD_DIR) / "apps" / "KX5";
}

// KX5.OEM and lng/ (and, with `executable`, the program itself) into `target`.
inline void copyTo(const std::filesystem::path& target, bool executable) {
    namespace fs = std::filesystem;
    fs::create_directories(target / "lng");
    fs::copy_file(folder() / "KX5.OEM", target / "KX5.OEM", fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(folder() / "lng"))
        fs::copy_file(entry.path(), target / "lng" / entry.path().filename(), fs::copy_options::overwrite_existing);
    if (executable) fs::copy_file(folder() / "KX5", target / "KX5", fs::copy_options::overwrite_existing);
}

}  // namespace ShippedProgram
