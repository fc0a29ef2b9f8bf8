#pragma once
// libisofs side of the image code, shared by FileSystem.cpp and ResultImage.cpp.
// libisofs's copy of the burn_source struct is used here; libburn's own is seen
// only by the back end.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#define LIBISOFS_WITHOUT_LIBBURN yes
#include <libisofs/libisofs.h>

#include "discrec/ResultImage.h"

namespace DiscRec {

// What an added file was when it was added.
struct SourceStamp {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
};

// Starts libisofs once per process; false when it cannot start.
bool startIsoLibrary();

// Reads the stamp of a regular file; false when it is not one or cannot be read.
bool stampFile(const std::string& path, SourceStamp& stamp);

struct ResultImage::Impl {
    IsoImage* image = nullptr;        // one reference
    burn_source* source = nullptr;    // one reference
    uint64_t sizeBytes = 0;
    std::vector<SourceStamp> sources;
    ~Impl();
};

}  // namespace DiscRec
