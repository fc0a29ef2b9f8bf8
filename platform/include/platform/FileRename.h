#pragma once
// Renaming and naming files without ever replacing another one.
#include <string>

namespace Platform {

// Renames `from` to `to` within one file system. Fails, leaving both names as
// they were, when `to` exists (AlreadyExists), when the two lie on different
// file systems, or when the file system cannot rename without replacing; the
// platform last error says why. A plain rename would silently replace `to`.
bool renameNoReplace(const std::string& from, const std::string& to);

// As renameNoReplace, for two names in the folder open as `folderFd`, falling
// back to a link and an unlink where the file system lacks the flag. 0, or
// the errno (EEXIST when `to` is taken).
int renameNoReplaceAt(int folderFd, const std::string& from, const std::string& to);

// A new file without a name in the folder open as `folderFd`, open for
// writing, with the mode the umask gives: it vanishes when closed unless
// named. -1 with errno set, EOPNOTSUPP or EISDIR among others where the file
// system or the system cannot make one.
int createUnnamedFileAt(int folderFd);

// Gives the unnamed file open as `fd` the name `name` in the folder open as
// `folderFd`, never replacing anything. 0, or the errno (EEXIST when taken).
int nameUnnamedFileAt(int fd, int folderFd, const std::string& name);

}  // namespace Platform
