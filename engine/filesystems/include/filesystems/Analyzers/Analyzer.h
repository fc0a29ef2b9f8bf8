#pragma once
// A structure analyzer decides whether one 512-byte sector starts an on-disk
// structure of a partitioned FAT medium and, when it does, describes it as a
// component. Every analyzer is tried on every sector of a medium, so each
// starts with a test of a few bytes before it reads anything further.
//
// Analyzers may keep scratch buffers between calls but carry no result from
// one call to the next. One thread at a time.
#include <cstdint>
#include <memory>

#include "fileinf/DataView.h"
#include "filesystems/Component.h"

namespace FileSystems {

class Analyzer {
public:
    virtual ~Analyzer() = default;

    // `data` holds the 512 bytes of sector `sector` of `view`; further sectors
    // are read through the view (512 bytes at sector x 512), and one it cannot
    // supply ends a scan there. Returns a new component or null.
    virtual std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) = 0;
};

}  // namespace FileSystems
