#include "SinkWriter.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace KxScan {

SinkWriter::SinkWriter(std::string path, bool hash) : m_path(std::move(path)), m_hash(hash) {
    if (m_path.empty()) return;
    m_fd = Platform::createNewFile(m_path);
    if (m_fd < 0) m_error = Platform::getLastError();
}

SinkWriter::~SinkWriter() { close(); }

bool SinkWriter::close() {
    if (m_fd < 0) return true;
    // A delayed write error (a full disk on some file systems) shows only here.
    const bool closed = ::close(m_fd) == 0 || errno == EINTR;
    if (!closed && !m_error) m_error = Platform::fromErrno(errno);
    m_fd = -1;
    return closed;
}

bool SinkWriter::write(const uint8_t* data, uint32_t length) {
    if (!m_path.empty()) {
        uint32_t done = 0;
        if (m_fd < 0) return false;
        if (!Platform::writeFileAt(m_fd, m_size, data, length, done)) {
            m_error = Platform::getLastError();
            return false;
        }
    }
    if (m_hash) m_crc = uint32_t(crc32(m_crc, data, length));
    m_size += length;
    return true;
}

void SinkWriter::discard() {
    const bool created = m_fd >= 0;
    close();
    if (created) Platform::deleteFile(m_path);
}

void SinkWriter::finish() {
    m_saved = close() && !m_error;
    if (!m_saved && !m_path.empty()) Platform::deleteFile(m_path);
}

}  // namespace KxScan
