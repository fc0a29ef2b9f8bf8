#include "SinkWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "OutputNames.h"
#include "platform/FileRename.h"
#include "framework/FileSystem.h"

namespace KxScan {

SinkWriter::SinkWriter(bool hash) : m_hash(hash) {}

SinkWriter::SinkWriter(std::shared_ptr<const int> folderFd, std::string folder, std::string name)
    : m_file(true), m_folderFd(std::move(folderFd)), m_folder(std::move(folder)), m_name(std::move(name)) {
    m_error = m_pending.create(*m_folderFd, [this](unsigned n) {
        return temporaryName(n == 0 ? m_name : numberedName(m_name, n));
    });
}

SinkWriter::~SinkWriter() {
    // A writer dropped without an end (it never reached the engine) leaves
    // nothing behind.
    m_pending.discard();
}

bool SinkWriter::writeFile(uint64_t offset, const uint8_t* data, uint32_t length) {
    const int fd = m_pending.descriptor();
    if (fd < 0) return false;
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += uint32_t(n);
    }
    return true;
}

bool SinkWriter::write(const uint8_t* data, uint32_t length) {
    if (m_file && !writeFile(m_size, data, length)) return false;
    if (m_hash) m_crc = uint32_t(crc32(m_crc, data, length));
    m_size += length;
    return true;
}

bool SinkWriter::writeAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    // Without a file the bytes the CRC was taken over are gone.
    if (!m_file || offset > m_size || m_size - offset < length || !writeFile(offset, data, length)) return false;
    m_rewritten = true;
    return true;
}

void SinkWriter::rehash() {
    if (!m_hash || !m_rewritten) return;
    const int fd = m_pending.descriptor();
    std::vector<uint8_t> buffer(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t at = 0; at < m_size;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), m_size - at)), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            return;
        }
        crc = crc32(crc, buffer.data(), uInt(n));
        at += uint64_t(n);
    }
    m_crc = uint32_t(crc);
}

void SinkWriter::discard() { m_pending.discard(); }

bool SinkWriter::place(const std::string& wanted) {
    if (m_pending.descriptor() < 0) return false;
    if (m_error) {
        m_pending.discard();
        return false;
    }
    std::string name = wanted;
    for (unsigned n = 1; n < 100000; ++n) {
        const int error = m_pending.place(name, false);
        if (error == 0) {
            m_name = name;
            return true;
        }
        if (error != EEXIST) {
            m_error = error;
            m_pending.discard();
            return false;
        }
        name = numberedName(wanted, n);
    }
    m_error = EEXIST;
    m_pending.discard();
    return false;
}

void SinkWriter::finish() {
    if (!m_file) {
        m_saved = true;
        return;
    }
    rehash();
    m_saved = place(m_name);
}

void SinkWriter::keepPartial() {
    if (!m_file) return;
    rehash();
    m_keptPartial = place(Files::partialFileName(m_name));
}

}  // namespace KxScan
