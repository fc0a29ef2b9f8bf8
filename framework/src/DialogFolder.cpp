/*
 * Falls back to the home folder when the stored one is gone.
 */
#include "framework/DialogFolder.h"

#include <filesystem>
#include <system_error>

namespace Files {

std::string dialogStartFolder(const std::string& stored, const std::string& home) {
    // With an error_code, a failed check yields false instead of throwing.
    std::error_code error;
    if (!stored.empty() && std::filesystem::is_directory(stored, error)) return stored;
    return home;
}

}  // namespace Files
