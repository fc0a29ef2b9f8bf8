/*
 * Renames a regular file to a free ".partial" name. partialFilePath() looks for the name, and
 * renameToPartialOf() repeats look and rename when the name is taken in between.
 */
#include "framework/PartialFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/FileRename.h"

namespace Files {

namespace fs = std::filesystem;

std::string partialFilePath(const std::string& path) {
    const fs::path original(path);
    const std::string stem = original.stem().string();
    const std::string extension = original.extension().string();
    std::error_code error;
    for (int number = 1;; ++number) {
        // "a.zip" gives "a.partial.zip", then "a.partial~2.zip".
        const std::string name =
            stem + ".partial" + (number > 1 ? "~" + std::to_string(number) : std::string()) + extension;
        const fs::path candidate = original.parent_path() / name;
        // Links are not followed, so a dangling link also counts as taken.
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate.string();
    }
}

// `from` and `path` must share a folder: the name is sought beside `path`, but the rename stays in
// the folder of `from`. On failure `from` comes back unchanged and *error is not 0.
std::string renameToPartialOf(const std::string& from, const std::string& path, int* error) {
    int failure = 0;
    std::string result = from;
    std::error_code status;
    const fs::path source(from);
    if (!fs::is_regular_file(fs::symlink_status(source, status))) {
        failure = status ? status.value() : EINVAL;
    } else {
        const fs::path folder = source.has_parent_path() ? source.parent_path() : fs::path(".");
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            failure = errno;
        } else {
            // Starts the loop; any other result ends it, and after 100 taken names it remains as
            // the error.
            failure = EEXIST;
            // A name taken between the look and the rename: the next one.
            for (int tries = 0; tries < 100 && failure == EEXIST; ++tries) {
                const std::string partial = partialFilePath(path);
                failure = Platform::renameNoReplaceAt(folderFd, source.filename().string(),
                                                      fs::path(partial).filename().string());
                if (failure == 0) result = partial;
            }
            ::close(folderFd);
        }
    }
    if (error) *error = failure;
    return result;
}

std::string renameToPartial(const std::string& path, int* error) { return renameToPartialOf(path, path, error); }

}  // namespace Files
