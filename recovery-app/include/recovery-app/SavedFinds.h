#pragma once
// Where the finds this scan's save runs saved are now: for each folder they
// were saved in, how many went there and which of them are still there as
// regular files. Each folder is opened through a folder handle and its names
// are looked up through it, so a link or another user's folder now standing
// at its path is never taken for it, and a link at a file's name is no file.
#include <cstdint>
#include <string>
#include <vector>

namespace KXApp {

class ScanResult;

struct SavedFile {
    std::string path;
    uint64_t size = 0;
};

struct SavedFolder {
    enum class State {
        here,     // the folder is there (it may hold fewer finds than were saved in it)
        gone,     // moved or deleted
        notOurs,  // a link, another user's folder or no folder stands at its path
    };
    std::string path;
    State state = State::here;
    uint32_t saved = 0;            // finds saved in it
    std::vector<SavedFile> files;  // those still there, in the order given
    uint32_t missing() const { return saved - uint32_t(files.size()); }
};

struct SavedFinds {
    // In the order of each folder's first find.
    std::vector<SavedFolder> folders;
    uint32_t saved() const;
    uint32_t stillThere() const;
    uint32_t missing() const { return saved() - stillThere(); }
};

// Looks up each saved path (a folder and a single name in it) now; a path
// given twice counts once.
SavedFinds locateSavedFinds(const std::vector<std::string>& savedPaths);
// The same over the finds of `results` whose last save succeeded.
SavedFinds locateSavedFinds(ScanResult& results);

}  // namespace KXApp
