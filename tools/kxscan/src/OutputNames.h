#pragma once
// How kxscan names what it writes into the output folder: a name from the medium
// made harmless, the numbered variant of a taken name, and the name a find has
// while it is written (its partial form is Files::partialFileName).
#include <cstddef>
#include <string>

namespace KxScan {

// Bytes a find's name must leave free below the folder's longest name for what
// is added to it while it is written and kept: the temporary suffix, or
// ".partial" with a "~N" of up to five digits.
constexpr size_t kAddedNameBytes = 14;

// "name~N.ext" for "name.ext" (a leading dot does not start an extension), its
// stem shortened as Files::fitFileName does so that it is at most `limit` bytes.
std::string numberedName(const std::string& name, unsigned n, size_t limit = std::string::npos);
// `name` of a file whose folders `folders` (cleaned components, each followed by
// '_') were not made, at most `limit` bytes: the file's own name is kept (its
// stem shortened when it leaves the folders less than a quarter), the folders
// cut at their end and marked with "…_" when they do not fit.
std::string flattenedName(const std::string& folders, const std::string& name, size_t limit);
// The name a find is written under until it is whole.
std::string temporaryName(const std::string& name);

}  // namespace KxScan
