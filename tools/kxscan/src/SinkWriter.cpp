#include "SinkWriter.h"

#include <zlib.h>

namespace KxScan {

SinkWriter::SinkWriter(std::string path, bool hash) : m_path(std::move(path)), m_hash(hash) {
    if (!m_path.empty()) m_file = std::fopen(m_path.c_str(), "wb");
}

SinkWriter::~SinkWriter() { close(); }

void SinkWriter::close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool SinkWriter::write(const uint8_t* data, uint32_t length) {
    if (!m_path.empty() && (!m_file || std::fwrite(data, 1, length, m_file) != length)) return false;
    if (m_hash) m_crc = uint32_t(crc32(m_crc, data, length));
    m_size += length;
    return true;
}

void SinkWriter::discard() {
    close();
    if (!m_path.empty()) std::remove(m_path.c_str());
}

void SinkWriter::finish() {
    // A failed close (a full disk) loses the file's tail: report it as a discard.
    if (m_file && std::fclose(m_file) != 0) {
        m_file = nullptr;
        std::remove(m_path.c_str());
        m_size = UINT64_MAX;
        return;
    }
    m_file = nullptr;
}

}  // namespace KxScan
