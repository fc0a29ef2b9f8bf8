#include "enginetesting/RecordingFileWriter.h"

namespace EngineTesting {

RecordingFileWriter::RecordingFileWriter(uint32_t failAtWrite) : m_failAtWrite(failAtWrite) {}

bool RecordingFileWriter::write(const uint8_t* data, uint32_t length) {
    m_writeSizes.push_back(length);
    if (m_failAtWrite != 0 && m_writeSizes.size() == m_failAtWrite) return false;
    m_bytes.insert(m_bytes.end(), data, data + length);
    return true;
}

}  // namespace EngineTesting
