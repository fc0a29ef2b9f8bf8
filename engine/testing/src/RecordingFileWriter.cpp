/*
 * Collects written bytes in memory and can fail one chosen write, so tests can check both the
 * output and the handling of errors.
 */
#include "enginetesting/RecordingFileWriter.h"

#include <algorithm>
#include <cstddef>

namespace EngineTesting {

RecordingFileWriter::RecordingFileWriter(uint32_t failAtWrite) : m_failAtWrite(failAtWrite) {}

bool RecordingFileWriter::write(const uint8_t* data, uint32_t length) {
    m_writeSizes.push_back(length);
    // Writes are counted from 1 and 0 disables the failure. The failed write's size is recorded
    // but its bytes are not, and later writes succeed again.
    if (m_failAtWrite != 0 && m_writeSizes.size() == m_failAtWrite) return false;
    m_bytes.insert(m_bytes.end(), data, data + length);
    return true;
}

bool RecordingFileWriter::writeAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    // Patches bytes already written and does not extend the data; subtracting instead of adding
    // keeps a huge offset from wrapping.
    if (offset > m_bytes.size() || m_bytes.size() - offset < length) return false;
    std::copy(data, data + length, m_bytes.begin() + std::ptrdiff_t(offset));
    return true;
}

bool RecordingFileWriter::truncate(uint64_t length) {
    if (length > m_bytes.size()) return false;
    m_bytes.resize(length);
    return true;
}

}  // namespace EngineTesting
