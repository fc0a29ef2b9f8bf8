#pragma once
// The name a file gets when it did not end complete (an image cut short by an
// error or a cancel), so it never looks like a finished one. No state: any
// thread may call these.
#include <string>

namespace Files {

// "dir/name.partial.ext" (before the last dot of the file name), or with ~N
// before the extension when that name is taken.
std::string partialFilePath(const std::string& path);

// Renames the regular file at `path` to its partial name without ever
// replacing a file (link, then unlink). The new path; `path` itself when it is
// no regular file or the rename failed.
std::string renameToPartial(const std::string& path);

}  // namespace Files
