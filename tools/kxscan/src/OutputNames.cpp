/*
 * Builds the names finds get on disk: numbered and flattened ones within the caller's byte limit,
 * temporary ones by a suffix.
 */
#include "OutputNames.h"

#include "framework/FileSystem.h"

namespace KxScan {

std::string numberedName(const std::string& name, unsigned n, size_t limit) {
    return Files::fitFileNameWithSuffix(name, "~" + std::to_string(n), limit);
}

std::string flattenedName(const std::string& folders, const std::string& name, size_t limit) {
    std::string own = Files::fitFileName(name, limit);
    if (folders.size() + own.size() <= limit) return folders + own;
    // With a limit of 241, a name of 200 bytes leaves 41, under the quarter of 60: it shrinks to
    // 181, and the folders get 60 with the mark's four.
    if (limit - own.size() < limit / 4) own = Files::fitFileName(own, limit - limit / 4);
    static const std::string cut = "\u2026_";
    const size_t room = limit - own.size();
    return folders.substr(0, Files::characterBoundary(folders, room > cut.size() ? room - cut.size() : 0)) + cut + own;
}

std::string temporaryName(const std::string& name) { return name + ".kxscan-part"; }

}  // namespace KxScan
