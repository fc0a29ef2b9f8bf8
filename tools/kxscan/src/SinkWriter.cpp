/*
 * Bytes are appended at m_size, which grows only once the whole buffer has been taken, so a failed
 * append leaves count and CRC as they were. That failure stays in m_error, and place(), which
 * names the file for both finish() and keepPartial(), then discards the data instead of naming it.
 * Without a file, those two calls only set flags.
 */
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
    m_error = m_pending.create(*m_folderFd, [this](unsigned n) {
        return temporaryName(n == 0 ? m_name : numberedName(m_name, n));
    });
}

SinkWriter::~SinkWriter() {
    // A writer dropped without an end (it never reached the engine) leaves
    // nothing behind.
    m_pending.discard();
}

int SinkWriter::writeFile(uint64_t offset, const uint8_t* data, uint32_t length) {
    const int fd = m_pending.descriptor();
    if (fd < 0) return EBADF;
    uint32_t done = 0;
    while (done < length) {
        // pwrite may take less than asked: if 10 of 16 bytes go out, the next turn writes 6 at
        // offset + 10.
        const ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno; reporting it as ENOSPC also keeps the loop from spinning
        // forever.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += uint32_t(n);
    }
    return 0;
}

bool SinkWriter::write(const uint8_t* data, uint32_t length) {
    if (m_file)
        if (const int error = writeFile(m_size, data, length)) {
            m_error = error;
            return false;
        }
    if (m_hash) m_crc = uint32_t(crc32(m_crc, data, length));
    m_size += length;
    return true;
}

// Stays inside the bytes already written: with m_size 100, offset 90 and length 20, only 10
// remain, so it is refused. Subtracting avoids overflow in offset + length. A failure leaves
// m_error alone, so place() can still name the file.
bool SinkWriter::writeAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    // A rewrite that fails leaves the file as it was written (or partly
    // rewritten): still a partial find, kept.
    return m_file && offset <= m_size && m_size - offset >= length && writeFile(offset, data, length) == 0;
}

bool SinkWriter::truncate(uint64_t length) {
    const int fd = m_pending.descriptor();
    // ftruncate would lengthen the file with zeros if length exceeded m_size.
    if (!m_file || fd < 0 || length > m_size) return false;
    if (::ftruncate(fd, off_t(length)) != 0) return false;
    m_size = length;
    return true;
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
        // Numbered from `wanted`, not from the last name tried, so suffixes do not pile up.
        name = numberedName(wanted, n);
    }
    m_error = EEXIST;
    m_pending.discard();
    return false;
}

bool SinkWriter::finish() {
    if (!m_file) {
        m_saved = true;
        return true;
    }
    m_saved = place(m_name);
    return m_saved;
}

bool SinkWriter::keepPartial() {
    m_tookPartial = true;
    if (!m_file) return true;
    m_keptPartial = place(Files::partialFileName(m_name));
    return m_keptPartial;
}

}  // namespace KxScan
