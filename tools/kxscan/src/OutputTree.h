#pragma once
// The output folder of one kxscan run and the folders under it. Folders named by
// the medium are cleaned and created as needed; a component whose name is taken
// by anything but a folder (a file, a symbolic link) gets "~N" instead, so the
// tree never leaves the output folder and no file's content is lost. Names handed
// out in this run are remembered, so two finds never get one name even before
// either file exists under it.
//
// Used by one thread.
#include <map>
#include <set>
#include <string>

namespace KxScan {

class OutputTree {
public:
    // `root` must be an existing folder.
    explicit OutputTree(std::string root);
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // The open folder for `relative` ("a/b/", "" for the root), owned by the
    // tree and valid until the next call; `shown` is its path for messages.
    // -1 with errno set on failure.
    int folderFor(const std::string& relative, std::string& shown);
    // True when `name` is neither on disk in the folder (also not under its
    // temporary or partial name) nor handed out in this run.
    bool isFree(int folderFd, const std::string& shown, const std::string& name) const;
    // `name`, else its "~N" variants, whichever is free first; reserved.
    std::string reserveFree(int folderFd, const std::string& shown, const std::string& name);
    void reserve(const std::string& shown, const std::string& name);

private:
    int openChild(int parentFd, const std::string& prefix, const std::string& component, std::string& chosen);

    std::string m_root;
    // Relative folder prefix ("a/b/") -> the component chosen for its last part.
    std::map<std::string, std::string> m_chosen;
    std::set<std::string> m_reserved;
    std::string m_openKey;
    int m_openFd = -1;
};

}  // namespace KxScan
