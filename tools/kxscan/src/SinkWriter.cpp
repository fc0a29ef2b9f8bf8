#include "SinkWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "OutputNames.h"
#include "platform/FileRename.h"
#include "framework/FileSystem.h"

namespace KxScan {

SinkWriter::SinkWriter(bool hash) : m_hash(hash) {}

SinkWriter::SinkWriter(std::shared_ptr<const int> folderFd, std::string folder, std::string name)
    : m_file(true), m_folderFd(std::move(folderFd)), m_folder(std::move(folder)), m_name(std::move(name)) {
    m_fd = Platform::createUnnamedFileAt(*m_folderFd);
    if (m_fd >= 0) {
        m_unnamed = true;
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        m_error = errno;
        return;
    }
    // Without unnamed files: a temporary name, another one when an earlier
    // run left it behind.
    for (unsigned n = 0; n < 100; ++n) {
        m_temporary = temporaryName(n == 0 ? m_name : numberedName(m_name, n));
        do {
            m_fd = ::openat(*m_folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd >= 0 || errno != EEXIST) break;
    }
    if (m_fd < 0) m_error = errno;
}

SinkWriter::~SinkWriter() {
    // A writer dropped without an end (it never reached the engine) leaves
    // nothing behind.
    if (m_fd >= 0) discard();
}

bool SinkWriter::close() {
    if (m_fd < 0) return true;
    // A delayed write error (a full disk on some file systems) shows only here.
    const bool closed = ::close(m_fd) == 0 || errno == EINTR;
    if (!closed && !m_error) m_error = errno;
    m_fd = -1;
    return closed;
}

bool SinkWriter::write(const uint8_t* data, uint32_t length) {
    if (m_file) {
        if (m_fd < 0) return false;
        uint32_t done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(m_fd, data + done, length - done, off_t(m_size + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += uint32_t(n);
        }
    }
    if (m_hash) m_crc = uint32_t(crc32(m_crc, data, length));
    m_size += length;
    return true;
}

void SinkWriter::discard() {
    const bool created = m_fd >= 0;
    close();
    if (created && !m_unnamed) ::unlinkat(*m_folderFd, m_temporary.c_str(), 0);
}

bool SinkWriter::moveTo(const std::string& wanted) {
    std::string name = wanted;
    for (unsigned n = 1; n < 100000; ++n) {
        const int error = m_unnamed ? Platform::nameUnnamedFileAt(m_fd, *m_folderFd, name)
                                    : Platform::renameNoReplaceAt(*m_folderFd, m_temporary, name);
        if (error == 0) {
            m_name = name;
            return true;
        }
        if (error != EEXIST) {
            m_error = error;
            return false;
        }
        name = numberedName(wanted, n);
    }
    m_error = EEXIST;
    return false;
}

bool SinkWriter::place(const std::string& wanted) {
    if (m_fd < 0) return false;
    if (!m_unnamed) {
        const bool placed = close() && !m_error && moveTo(wanted);
        if (!placed) ::unlinkat(*m_folderFd, m_temporary.c_str(), 0);
        return placed;
    }
    // Named while open; a close that fails takes the name back (the file is
    // this run's own).
    const bool named = !m_error && moveTo(wanted);
    const bool closed = close();
    if (named && !closed) ::unlinkat(*m_folderFd, m_name.c_str(), 0);
    return named && closed;
}

void SinkWriter::finish() {
    if (!m_file) {
        m_saved = true;
        return;
    }
    m_saved = place(m_name);
}

void SinkWriter::keepPartial() {
    if (!m_file) return;
    m_keptPartial = place(Files::partialFileName(m_name));
}

}  // namespace KxScan
