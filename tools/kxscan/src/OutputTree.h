#pragma once
// The output folder of one kxscan run and the folders under it. Folders named by
// the medium are cleaned, shortened to the folder's longest name and created as
// needed; a component whose name is taken by anything but a folder (a file, a
// symbolic link) gets "~N" instead, so the tree never leaves the output folder
// and no file's content is lost. Names handed out in this run are remembered,
// so two finds never get one name even before either file exists under it.
//
// A folder is made only above kMaxDepth levels and while the caller's allowance
// holds its space; the rest of a path is then flattened into the file's name.
// Memory is linear in the folders made and the names handed out, and a folder
// costs the components that differ from the last one opened.
//
// Used by one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace KxScan {

class OutputTree {
public:
    static constexpr size_t kMaxDepth = 64;

    // `rootFd` is the open output folder (duplicated), `root` its path for
    // messages. -1 with errno set from isOpen() when it cannot be duplicated.
    OutputTree(int rootFd, std::string root);
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    bool isOpen() const { return !m_open.empty(); }
    // The longest name the output folder takes, in bytes.
    size_t nameMax() const { return m_nameMax; }
    // Bytes of disk the folders made in this run take (each at least a block).
    uint64_t folderBytes() const { return m_folderBytes; }

    // Opens (making as needed) the folder for `relative` ("a/b/", "" for the
    // root) and makes it the current one; new folders are made while their
    // space stays within `allowance` bytes. The open folder, owned by the tree
    // and valid until the next call; `shown` is its path for messages and
    // `flattened` the components not made as folders, cleaned and each followed
    // by '_', for the start of the file's name. -1 with errno set on failure.
    int folderFor(const std::string& relative, uint64_t allowance, std::string& shown, std::string& flattened);
    // The current folder's descriptor, kept open while anyone holds it.
    std::shared_ptr<const int> current() const { return m_open.back().fd; }
    // True when `name` is neither on disk in the current folder (also not under
    // its temporary or partial name) nor handed out there in this run.
    bool isFree(const std::string& name) const;
    // `name`, else its "~N" variants (shortened to `limit` bytes), whichever is
    // not yet handed out in the current folder in this run; reserved. A name
    // taken on disk is met when the file is named (and gets a "~N" then).
    std::string reserveFree(const std::string& name, size_t limit);
    void reserve(const std::string& name);
    // The numbers N of the names "<prefix>N..." on disk in the current folder
    // (N at least `digits` digits, followed by '.', '~' or the name's end),
    // whatever follows them: another run's finds of any type, partial or not.
    std::unordered_set<uint32_t> numbersOnDisk(const std::string& prefix, size_t digits) const;

private:
    struct Folder {
        size_t parent;
        std::string name;  // on disk
        std::unordered_map<std::string, size_t> children;  // by the medium's component
        std::unordered_set<std::string> reserved;
    };
    struct OpenFolder {
        size_t folder;
        std::shared_ptr<const int> fd;
    };

    // Makes (or takes an existing folder) and opens the child for the medium's
    // `component` of the last open folder; appends it to the open chain. False
    // with errno set; EDQUOT when `allowance` does not hold a new folder.
    bool openNew(const std::string& component, uint64_t allowance);
    bool openKnown(size_t folder);
    void closeFrom(size_t depth);

    std::string m_root;
    size_t m_nameMax = 255;
    uint64_t m_blockBytes = 4096;
    uint64_t m_folderBytes = 0;
    std::vector<Folder> m_folders;  // [0]: the output folder
    std::vector<OpenFolder> m_open;  // the chain from the output folder to the current one
};

}  // namespace KxScan
