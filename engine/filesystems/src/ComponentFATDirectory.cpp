/*
 * Keeps a run of directory sectors as one component, with the entries read from it and the facts
 * found about it, and prints those facts.
 */
#include "filesystems/ComponentFATDirectory.h"

namespace FileSystems {

// The range spans the valid and the zero sectors together, and their sum is taken in 64 bits.
ComponentFATDirectory::ComponentFATDirectory(uint64_t sector, const Fields& fields,
                                             std::vector<RawDirectoryEntry> entries)
    : Component(sector, ctFATDirectory, uint64_t(fields.ValidCount) + fields.ZeroCount),
      m_fields(fields),
      m_entries(std::move(entries)) {}

void ComponentFATDirectory::dump(std::ostream& out) const {
    out << "DIR ";
    dumpRange(out);
    out << ": ValidCount " << m_fields.ValidCount << " ZeroCount " << m_fields.ZeroCount << " ContainsStart "
        << (m_fields.ContainsStart ? "true" : "false") << " Root " << (m_fields.Root ? "true" : "false")
        << " SelfReference " << m_fields.SelfReference << " HighCluster " << m_fields.HighCluster;
}

}  // namespace FileSystems
