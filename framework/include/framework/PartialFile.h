#pragma once
// The name a file gets when it did not end complete (an image cut short by an
// error or a cancel), so it never looks like a finished one. No state: any
// thread may call these.
#include <string>

namespace Files {

// "dir/name.partial.ext" (before the last dot of the file name), or with ~N
// before the extension when that name is taken.
std::string partialFilePath(const std::string& path);

// Renames the regular file at `from` to the partial name of `path` (a name in
// the same folder), never replacing a file: a partial name taken meanwhile is
// passed over for the next. Works on volumes without links or a rename that
// never replaces (FAT, FUSE; see Platform::renameNoReplaceAt). The new path;
// `from` itself when it is no regular file or the rename failed, with the
// errno in `error` (0 otherwise) when given.
std::string renameToPartialOf(const std::string& from, const std::string& path, int* error = nullptr);

// renameToPartialOf(path, path).
std::string renameToPartial(const std::string& path, int* error = nullptr);

}  // namespace Files
