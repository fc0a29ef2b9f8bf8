#pragma once
// Where a file dialog opens. Any thread.
#include <string>

namespace Files {

// `stored` (the folder used last) while it is an existing folder, else `home`.
std::string dialogStartFolder(const std::string& stored, const std::string& home);

}  // namespace Files
