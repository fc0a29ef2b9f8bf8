/*
 * Finds out which saved files are still on disk, grouped by folder. The overload for scan results
 * gathers the paths of items saved with resOK and hands them to the overload for paths, which
 * first sorts them into folders and then looks into each. The two counts set the paths given
 * against the files found.
 */
#include "recovery-app/SavedFinds.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "framework/FileSystem.h"
#include "platform/FolderHandle.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"

namespace KXApp {

uint32_t SavedFinds::saved() const {
    uint32_t count = 0;
    for (const SavedFolder& folder : folders) count += folder.saved;
    return count;
}

uint32_t SavedFinds::stillThere() const {
    uint32_t count = 0;
    for (const SavedFolder& folder : folders) count += uint32_t(folder.files.size());
    return count;
}

SavedFinds locateSavedFinds(const std::vector<std::string>& savedPaths) {
    SavedFinds finds;
    // Runs parallel to finds.folders: the same index means the same folder, so both must grow
    // together.
    std::vector<std::vector<std::string>> names;
    std::set<std::string> seen;
    for (const std::string& path : savedPaths) {
        // Empty and repeated paths are dropped, so a file listed twice counts once.
        if (path.empty() || !seen.insert(path).second) continue;
        const std::string folder = Files::getDirectory(path);
        auto at = std::find_if(finds.folders.begin(), finds.folders.end(),
                               [&](const SavedFolder& entry) { return entry.path == folder; });
        if (at == finds.folders.end()) {
            finds.folders.push_back(SavedFolder{folder, SavedFolder::State::here, 0, {}});
            names.emplace_back();
            // push_back may move the elements, so the iterator is taken anew.
            at = finds.folders.end() - 1;
        }
        ++at->saved;
        names[size_t(at - finds.folders.begin())].push_back(Files::getFileName(path));
    }
    for (size_t index = 0; index < finds.folders.size(); ++index) {
        SavedFolder& folder = finds.folders[index];
        Platform::FolderHandle handle;
        // A folder that does not open keeps its saved count but lists no files, so it adds to
        // saved() and not to stillThere().
        if (!handle.open(folder.path, false)) {
            folder.state = Platform::getLastError() == Platform::Error::AccessDenied &&
                                   handle.refusal() != Platform::FolderHandle::Refusal::none
                               ? SavedFolder::State::notOurs
                               : SavedFolder::State::gone;
            continue;
        }
        for (const std::string& name : names[index]) {
            // Looked up through the open handle, so the answer is about the folder just opened
            // even if its path changes meanwhile. Links are not followed, and a link or directory
            // of that name is left out.
            struct stat info {};
            if (name.empty() || name == "." || name == ".." ||
                ::fstatat(handle.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                continue;
            folder.files.push_back(SavedFile{folder.path + "/" + name, uint64_t(info.st_size)});
        }
    }
    return finds;
}

SavedFinds locateSavedFinds(ScanResult& results) {
    std::vector<std::string> saved;
    for (size_t index = 0; index < results.getItemCount(); ++index) {
        const ScanResultItem* item = results.getItem(index);
        // Relies on a saved item's work path naming the saved file, no longer the place it came
        // from.
        if (item != nullptr && item->getSaveResult() == resOK) saved.push_back(item->getWorkFilePath());
    }
    return locateSavedFinds(saved);
}

}  // namespace KXApp
