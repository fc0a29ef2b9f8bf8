#pragma once
// One scratch location for work files: a volume and the folder on it under
// which the hidden work folder is made. A plain value record.
#include <cstdint>
#include <string>

struct WorkDirectory {
    // The volume's mount point without a trailing "/" ("" stands for "/"); the key.
    std::string volume;
    // The folder under which the work folder is made (UTF-8, "/" separators).
    std::string path;
    bool enabled = true;
    // 1 for the temp folder's volume, 2 for every other fixed volume; lower first.
    int32_t priority = 2;
};
