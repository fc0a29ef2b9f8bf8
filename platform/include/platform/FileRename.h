#pragma once
// Renaming a file without ever replacing another one.
#include <string>

namespace Platform {

// Renames `from` to `to` within one file system. Fails, leaving both names as
// they were, when `to` exists (AlreadyExists), when the two lie on different
// file systems, or when the file system cannot rename without replacing; the
// platform last error says why. A plain rename would silently replace `to`.
bool renameNoReplace(const std::string& from, const std::string& to);

}  // namespace Platform
