#pragma once
// A run of FAT directory sectors found by content (type 11): ValidCount sectors
// of entries followed by ZeroCount all-zero sectors.
#include <array>
#include <cstdint>
#include <vector>

#include "filesystems/Component.h"

namespace FileSystems {

using RawDirectoryEntry = std::array<uint8_t, 32>;

class ComponentFATDirectory final : public Component {
public:
    struct Fields {
        uint32_t ValidCount = 0;
        uint32_t ZeroCount = 0;
        bool ContainsStart = false;  // the first sector starts a directory
        bool Root = false;           // ... a root directory
        uint32_t SelfReference = 0;  // cluster named by ".", 0 when none
        uint32_t HighCluster = 0;    // highest first cluster named by an entry
        uint32_t HighClusterSize = 0;  // size of the file naming it, 0 for a directory
    };

    // Takes over the non-empty entries of the valid sectors, in disk order.
    ComponentFATDirectory(uint64_t sector, const Fields& fields, std::vector<RawDirectoryEntry> entries);

    const Fields& getFields() const { return m_fields; }
    const std::vector<RawDirectoryEntry>& getEntries() const { return m_entries; }

    // "DIR " + range + ": ValidCount .. ZeroCount .. ContainsStart .. Root ..
    // SelfReference .. HighCluster .."
    void dump(std::ostream& out) const override;

private:
    Fields m_fields;
    std::vector<RawDirectoryEntry> m_entries;
};

}  // namespace FileSystems
