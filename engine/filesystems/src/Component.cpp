/*
 * Builds a component's text by collecting what dump writes; dumpRange prints sectors with the end
 * exclusive, as [63,64>.
 */
#include "filesystems/Component.h"

#include <sstream>

namespace FileSystems {

Component::~Component() = default;

std::string Component::toString() const {
    std::ostringstream out;
    dump(out);
    return out.str();
}

void Component::dumpRange(std::ostream& out) const {
    out << '[' << m_sector << ',' << (m_sector + m_sectorCount) << '>';
}

}  // namespace FileSystems
