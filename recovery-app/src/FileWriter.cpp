#include "recovery-app/FileWriter.h"

#include "framework/File.h"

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

void FileWriter::discard() {
    if (!m_file) return;
    m_file->close();
    m_file->remove();
    m_file.reset();
}

std::unique_ptr<Files::File> FileWriter::releaseFile() { return std::move(m_file); }

}  // namespace KXApp
