/*
 * Hands on the real device's reader, wrapped in a FaultyReader that takes ownership of it if
 * faults are set.
 */
#include "ImageDevice.h"

#include <memory>

namespace KxScan {

ResultCode ImageDevice::createBlockReader(Utils::BlockReader*& reader) {
    const ResultCode rc = m_real.createBlockReader(reader);
    if (rc != resOK || !m_faults.any()) return rc;
    reader = new FaultyReader(std::unique_ptr<Utils::BlockReader>(reader), m_faults);
    return resOK;
}

}  // namespace KxScan
