#pragma once
// One file to burn.
#include <cstdint>
#include <string>

struct PendingFile {
    std::string path;   // full path of the file on a local disk
    uint64_t size = 0;  // bytes
    // Set by the burn thread: true when the file went into the disc image.
    bool burnt = false;
};
