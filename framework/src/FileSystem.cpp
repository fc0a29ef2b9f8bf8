/*
 * Offers helpers for paths, file names and folders on top of the platform layer. The splitting
 * functions look for '/' alone, so a path that may hold backslashes has to go through
 * normalizePath() first. Names are shortened by bytes but cut between characters:
 * partialFileName() builds on fitFileNameWithSuffix(), and that on fitFileName() and
 * characterBoundary(). Free space comes from the platform unless setFreeSpaceSource() has
 * installed a replacement, which is the one piece of state kept here.
 */
#include "framework/FileSystem.h"

#include <cstdio>
#include <deque>

#include "framework/DirectoryIterator.h"
#include "framework/Utf.h"
#include "platform/CrtRandom.h"
#include "platform/FolderHandle.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"
#include "platform/PosixFileSystem.h"

namespace Files {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "Missing" errors; any other failed query counts as "something is there".
bool isMissing(Platform::WinError error) {
    return error == Platform::Error::FileNotFound || error == Platform::Error::PathNotFound;
}

}  // namespace

// Turns each run of separators into one '/', so "a\\b//c/" becomes "a/b/c/". A trailing separator
// is kept, and "." and ".." are not resolved.
void normalizePath(std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (isSeparator(c)) {
            if (out.empty() || out.back() != '/') out += '/';
        } else {
            out += c;
        }
    }
    path = std::move(out);
}

// The result has no trailing slash and is empty for a path without one: "a/b/c" gives "a/b", "c"
// gives "".
std::string getDirectory(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string getFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string getExtension(const std::string& path) {
    // The folder part is removed first, or the dot in "v1.2/readme" would count as the start of an
    // extension.
    const std::string name = getFileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string getBaseName(const std::string& path) {
    const std::string name = getFileName(path);
    const auto dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar", while getExtension() gives "gz".
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool isFile(const std::string& path) {
    Platform::FileAttributes attributes;
    // A path whose attributes cannot be read, for instance for lack of access, counts as present.
    // isDirectory() does the same, so both can be true for one path and callers must still expect
    // opening it to fail.
    if (!Platform::getFileAttributes(path, attributes)) return !isMissing(Platform::getLastError());
    return !attributes.isDirectory;
}

bool isDirectory(const std::string& path) {
    Platform::FileAttributes attributes;
    if (!Platform::getFileAttributes(path, attributes)) return !isMissing(Platform::getLastError());
    return attributes.isDirectory;
}

// A missing path, a folder and an empty file all give 0.
uint64_t getFileSize(const std::string& path) {
    Platform::FileAttributes attributes;
    if (!Platform::getFileAttributes(path, attributes) || attributes.isDirectory) return 0;
    return attributes.size;
}

bool createDirectory(const std::string& path) { return Platform::makeDirectory(path); }

// Walked from folder to folder, so that another user's link in a shared folder
// never has a folder made behind it.
bool createDirectories(const std::string& path) {
    std::string normal = path;
    normalizePath(normal);
    return Platform::makeFolders(normal);
}

bool removeDirectory(const std::string& path) { return Platform::removeDirectory(path); }

bool deleteFile(const std::string& path) { return Platform::deleteFile(path); }

// Largest cut at or below `bytes` that splits no UTF-8 character. Continuation bytes have the form
// 10xxxxxx, so it steps back over them: in "aé", which takes three bytes, a cut at 2 moves to 1.
size_t characterBoundary(const std::string& text, size_t bytes) {
    if (bytes >= text.size()) return text.size();
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

std::string cleanNameComponent(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are left alone, so UTF-8 characters survive. Replacing one byte by
        // one keeps the length.
        if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    // These names are empty or refer to a folder; the prefix makes ordinary names of them, such as
    // "_..".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

// Shortens the stem and keeps the extension. With a limit of 10, "abcdefghij.txt" keeps 10 - 4 = 6
// bytes of the stem and becomes "abcdef.txt".
std::string fitFileName(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t dot = name.rfind('.');
    // A leading dot starts no extension, and one that takes half the limit or more is cut like the
    // rest of the name. This also keeps the subtraction below from wrapping around.
    if (dot == 0 || (dot != std::string::npos && name.size() - dot >= limit / 2)) dot = std::string::npos;
    const size_t stemEnd = dot == std::string::npos ? name.size() : dot;
    const size_t kept = characterBoundary(name, limit - (name.size() - stemEnd));
    return name.substr(0, kept) + name.substr(stemEnd);
}

// Puts the suffix before the extension, so "report.pdf" with ".partial" becomes
// "report.partial.pdf". Room for the suffix is taken off the limit first; the suffix itself is not
// shortened.
std::string fitFileNameWithSuffix(const std::string& name, const std::string& suffix, size_t limit) {
    std::string fitted = fitFileName(name, limit > suffix.size() ? limit - suffix.size() : 0);
    size_t dot = fitted.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = fitted.size();
    return fitted.insert(dot, suffix);
}

std::string partialFileName(const std::string& name, size_t limit) {
    return fitFileNameWithSuffix(name, ".partial", limit);
}

bool isValidFileName(const std::string& name) {
    // The leading dot rules out "." and ".." along with hidden names.
    if (name.empty() || name[0] == '.') return false;
    // Counted in UTF-16 units, as the length limit is. A name that is not valid
    // UTF-8 would be cut by the conversion and so is refused whole.
    const std::u16string wide = Utils::fromUTF8(name);
    // At most 259 units pass.
    if (wide.size() >= 260 || Utils::toUTF8(wide) != name) return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32) return false;
        switch (c) {
            case '*': case ',': case '/': case ':': case ';': case '?': case '\\':
                return false;
            default:
                break;
        }
    }
    return true;
}

std::string getVolumePath(const std::string& path) {
    std::string volume = Platform::volumePathOf(path);
    // An empty result stays empty, so it cannot be mistaken for the root.
    if (!volume.empty() && volume.back() != '/') volume += '/';
    return volume;
}

namespace {
FreeSpaceSource* freeSpaceReplacement = nullptr;
}  // namespace

bool getFreeBytes(const std::string& path, uint64_t& bytes) {
    if (freeSpaceReplacement) return freeSpaceReplacement->getFreeBytes(path, bytes);
    return Platform::freeBytesOf(path, bytes);
}

// Null restores the platform's figures. The previous source is returned so that a caller can put
// it back; ownership does not change hands.
FreeSpaceSource* setFreeSpaceSource(FreeSpaceSource* replacement) {
    FreeSpaceSource* previous = freeSpaceReplacement;
    freeSpaceReplacement = replacement;
    return previous;
}

// Creates an empty file in the temporary folder and returns its path; the caller has to delete it.
// The first '%' is replaced by digits: with r1 = 12 and r2 = 345, "log%.txt" becomes
// "log34512.txt". The result is empty if the pattern has no '%', if creation fails for a reason
// other than a taken name, or if all attempts are used up.
std::string makeTempFileName(const std::string& pattern) {
    const auto percent = pattern.find('%');
    if (percent == std::string::npos) return {};
    std::string folder = Platform::tempFolder();
    normalizePath(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string prefix = folder + pattern.substr(0, percent);
    const std::string suffix = pattern.substr(percent + 1);
    // Taking the name with an exclusive create leaves no gap between the
    // check and the use. Only a taken name is worth another try.
    constexpr int kAttempts = 10000;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int r1 = Platform::crtRand();
        const int r2 = Platform::crtRand();
        char number[32];
        std::snprintf(number, sizeof number, "%i%i", r2, r1);
        const std::string candidate = prefix + number + suffix;
        const int fd = Platform::createNewFile(candidate);
        if (fd >= 0) {
            Platform::closeFile(fd);
            return candidate;
        }
        if (Platform::getLastError() != Platform::Error::AlreadyExists) return {};
    }
    return {};
}

// Appends paths relative to `folder` and does not clear `files` first. The queue makes it go level
// by level, without recursion, so deep trees do not use up the stack.
void listFilesRecursive(const std::string& folder, std::vector<std::string>& files) {
    std::string root = folder;
    normalizePath(root);
    // A trailing separator would make the relative paths lose a character.
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    // Length of the prefix to remove, with its slash: for "/a/b" it is 5, which turns
    // "/a/b/c/d.txt" into "c/d.txt". The root already ends in its slash, so there it is 1.
    const size_t cut = root == "/" ? 1 : root.size() + 1;
    std::deque<std::string> queue{root};
    while (!queue.empty()) {
        const std::string current = std::move(queue.front());
        queue.pop_front();
        for (DirectoryIterator it(current); it.isValid(); it.next()) {
            const std::string& name = it.getName();
            if (name == "." || name == "..") continue;
            // Names read from disk stay as they are: a backslash is an ordinary
            // character in a Linux file name.
            std::string full = it.getPath();
            if (it.isDirectory()) {
                // Never through a link: a link to a parent would loop forever.
                if (!it.isReparsePoint()) queue.push_back(std::move(full));
            } else {
                files.push_back(full.substr(std::min(cut, full.size())));
            }
        }
    }
}

}  // namespace Files
