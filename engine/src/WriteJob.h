#pragma once
// One accepted find on its way from the pass to the writer thread and back:
// the byte ranges to copy (in file order, offsets of the view the pass scanned),
// the find and the application's writer. Engine-internal.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/RecoverableFile.h"

namespace KX {

class FileWriter;

struct WriteRun {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct WriteJob {
    std::vector<WriteRun> runs;
    std::unique_ptr<RecoverableFile> file;
    FileWriter* writer = nullptr;  // the application's; not owned
    bool canceled = false;         // set by the writer thread when data was not all written
    // All data written, but the find is not whole (the pass found so, or the
    // copy met unreadable blocks); the find ends canceled.
    bool partial = false;
};

}  // namespace KX
