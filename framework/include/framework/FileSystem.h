#pragma once
// Path text and file-system helpers.
//
// Paths are native UTF-8 byte strings with "/" as separator; normalizePath
// also turns "\" (from texts written for other systems) into "/".
// Nothing here throws except on allocation failure, and nothing logs: failures
// show as false, 0 or an empty text, with the platform last error
// (Platform::getLastError) telling why where a system call failed.
// No state: any thread may call these.
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace Files {

// Every "/" and "\" becomes "/", and each run of separators shrinks to one
// (also at the start); all other bytes stay.
void normalizePath(std::string& path);

// The text before the last "/"; empty when there is none.
std::string getDirectory(const std::string& path);
// The text after the last "/"; the whole path when there is none.
std::string getFileName(const std::string& path);
// The text after the last "." of the file name (the last path component), so
// a point in a folder name is never taken; empty when the name has no ".".
std::string getExtension(const std::string& path);
// The file name cut before its last "."; the whole name when it has none.
std::string getBaseName(const std::string& path);

// True when the path exists and is not a folder. A failed query counts as
// "exists" unless the path or a folder on it is missing.
bool isFile(const std::string& path);
// True when the path exists and is a folder; failed queries as for isFile.
bool isDirectory(const std::string& path);
// Size of an existing non-folder; 0 otherwise.
uint64_t getFileSize(const std::string& path);

// Creates this one folder.
bool createDirectory(const std::string& path);
// Creates every missing folder of the path, outermost first. A file standing
// where a folder should be makes it fail at that step, and since every folder
// before it already existed, nothing is created then.
bool createDirectories(const std::string& path);
// Removes an empty folder.
bool removeDirectory(const std::string& path);
bool deleteFile(const std::string& path);

// A name usable for one file or folder: not empty, not starting with ".",
// shorter than 260 UTF-16 units, no control character, none of the seven
// characters * , / : ; ? and backslash, and valid UTF-8 (a name the system's text conversion would cut is refused).
bool isValidFileName(const std::string& name);

// One path component as a medium gave it, made harmless: '/', NUL and other
// control characters (newline, ESC, DEL) become '_'; ".", ".." and the empty
// name get a leading '_'.
std::string cleanNameComponent(std::string name);

// Bytes in a name a folder takes on the usual file systems.
constexpr size_t kMaxNameBytes = 255;
// The longest start of `text` of at most `bytes` bytes that ends on a character
// boundary: a cut never leaves half of a UTF-8 sequence.
size_t characterBoundary(const std::string& text, size_t bytes);
// `name` cut to at most `limit` bytes: its stem is shortened at a character
// boundary and its extension kept (an extension of half the limit or more is
// cut as part of the stem). A leading dot does not start an extension.
std::string fitFileName(const std::string& name, size_t limit);
// `name` with `suffix` before its extension ("photo.jpg" and " (1)" give
// "photo (1).jpg"), its stem shortened as fitFileName does so that the whole is
// at most `limit` bytes.
std::string fitFileNameWithSuffix(const std::string& name, const std::string& suffix,
                                  size_t limit = std::string::npos);
// The name of a find kept although it is not whole: "photo.partial.jpg" for
// "photo.jpg", at most `limit` bytes as fitFileNameWithSuffix makes it.
std::string partialFileName(const std::string& name, size_t limit = std::string::npos);

// The mount point of the volume that holds the path, ending in "/" ("/" for the
// root file system). For a path that does not exist yet, the volume of its
// nearest existing folder. Two paths lie on one volume when these are equal.
// Empty when nothing of the path exists.
std::string getVolumePath(const std::string& path);

// Bytes the caller may still write on the volume holding `path` (space kept
// for the system excluded). False (platform last error set) when it cannot be
// read; `bytes` is then untouched.
bool getFreeBytes(const std::string& path, uint64_t& bytes);

// Where getFreeBytes takes its answers from, so tests can report any amount.
class FreeSpaceSource {
public:
    virtual ~FreeSpaceSource() = default;
    virtual bool getFreeBytes(const std::string& path, uint64_t& bytes) = 0;
};
// Replaces the source (null restores the system's); returns the previous
// replacement. The caller keeps ownership and keeps it alive while installed.
// Not thread-safe: tests install it before any thread asks.
FreeSpaceSource* setFreeSpaceSource(FreeSpaceSource* replacement);

// A new, empty file in the temporary folder named after `pattern` with its
// first "%" replaced by a random number, e.g. "kx%.tmp". The file is created
// exclusively (never an existing one), so the name is ours; the caller deletes
// it. Empty when the pattern has no "%" or no file could be created.
std::string makeTempFileName(const std::string& pattern);

// Appends to `files` the path, relative to `folder`, of every file below it,
// breadth-first in the system's listing order. Folders are not listed.
// Symbolic links to folders are not followed (no loops); a trailing separator
// on `folder` is allowed.
void listFilesRecursive(const std::string& folder, std::vector<std::string>& files);

}  // namespace Files
