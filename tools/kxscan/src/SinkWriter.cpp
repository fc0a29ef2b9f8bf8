#include "SinkWriter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "OutputNames.h"
#include "framework/FileSystem.h"

namespace KxScan {

namespace {

// Renames without ever replacing: EEXIST when the target is taken.
int renameNoReplace(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a link fails on a taken name as well.
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) return errno;
    ::unlinkat(folderFd, from.c_str(), 0);
    return 0;
}

}  // namespace

SinkWriter::SinkWriter(bool hash) : m_hash(hash) {}

SinkWriter::SinkWriter(int folderFd, std::string folder, std::string name)
    : m_file(true), m_folder(std::move(folder)), m_name(std::move(name)) {
    m_temporary = temporaryName(m_name);
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0) {
        m_error = errno;
        return;
    }
    do {
        m_fd = ::openat(m_folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) m_error = errno;
}

SinkWriter::~SinkWriter() {
    // A writer dropped without an end (it never reached the engine) leaves
    // nothing behind.
    if (m_fd >= 0) discard();
    if (m_folderFd >= 0) ::close(m_folderFd);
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
    if (created) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
}

bool SinkWriter::moveTo(const std::string& wanted) {
    std::string name = wanted;
    for (unsigned n = 1; n < 100000; ++n) {
        const int error = renameNoReplace(m_folderFd, m_temporary, name);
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

void SinkWriter::finish() {
    if (!m_file) {
        m_saved = true;
        return;
    }
    const bool created = m_fd >= 0;
    m_saved = close() && created && !m_error && moveTo(m_name);
    if (!m_saved && created) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
}

void SinkWriter::keepPartial() {
    if (!m_file) return;
    const bool created = m_fd >= 0;
    m_keptPartial = close() && created && !m_error && moveTo(Files::partialFileName(m_name));
    if (!m_keptPartial && created) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
}

}  // namespace KxScan
