#include "recovery-app/FileWriter.h"

#include "framework/ErrorMap.h"
#include "framework/File.h"
#include "framework/LogEntry.h"

namespace KXApp {

FileWriter::FileWriter(std::unique_ptr<Files::File> file) : m_file(std::move(file)) {
    if (!m_file) return;
    m_path = m_file->getPath();
    const int64_t size = m_file->getSize();
    m_size = size > 0 ? static_cast<uint64_t>(size) : 0;
    m_file->seek(0, 0);
}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::write(const uint8_t* data, uint32_t length) {
    return m_file && m_file->write(data, length) == length;
}

bool FileWriter::writeAt(uint64_t offset, const uint8_t* data, uint32_t length) {
    if (!m_file) return false;
    const int64_t at = m_file->tell();
    if (at < 0 || offset > uint64_t(at) || uint64_t(at) - offset < length) return false;
    if (m_file->seek(int64_t(offset), Utils::RandomAccessStream::soBegin) < 0) return false;
    const bool written = m_file->write(data, length) == length;
    return m_file->seek(at, Utils::RandomAccessStream::soBegin) == at && written;
}

bool FileWriter::truncate(uint64_t length) {
    if (!m_file) return false;
    const int64_t at = m_file->tell();
    if (at < 0 || length > uint64_t(at) || !m_file->setSize(length)) return false;
    return m_file->seek(int64_t(length), Utils::RandomAccessStream::soBegin) == int64_t(length);
}

bool FileWriter::finish() {
    if (!m_file) return false;
    // A network or FUSE volume tells a failed write only at a close. The
    // file stays open: a later try and a stopped scan still use it. Not
    // synced: a work file is a scratch copy (the save syncs the copy it names).
    if (!m_file->flushAsAtClose()) {
        KX_LOG(Log::llError) << "The work file " << m_path
                             << " could not be closed: " << Utils::formatOSError(int32_t(m_file->getLastError()));
        return false;
    }
    return true;
}

void FileWriter::discard() {
    if (!m_file) return;
    m_file->close();
    m_file->remove();
    m_file.reset();
}

std::unique_ptr<Files::File> FileWriter::releaseFile() { return std::move(m_file); }

}  // namespace KXApp
