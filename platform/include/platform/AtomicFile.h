#pragma once
// Whole-file replacement that never leaves a half-written file behind: the
// bytes go to a hidden temporary file in the same folder, are flushed to disk,
// and the temporary file is then renamed over the target. A crash or a full
// disk leaves either the old file or the new one. Failures set the platform
// last error (Windows numbers) and remove the temporary file.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace Platform {

// Writes `size` bytes as the file at `path`. With `replace` an existing file is
// replaced (keeping its permission bits); without it an existing file makes the
// call fail with AlreadyExists and stays untouched. A link at `path` is never
// written through: it counts as an existing file, and is replaced itself. `mode` gives the permission
// bits of a new file. The folder must exist.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, bool replace, mode_t mode);

// Renames `from` over `to` (both on one volume), replacing `to` atomically.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace Platform
