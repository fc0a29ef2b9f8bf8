/*
 * Provides file access over a C stdio stream that is either opened here by path or lent by the
 * caller. Without a stream, reads and writes transfer nothing and give 0.
 */
#include "imaging/codecs/PicIOFile.h"

namespace PicImage {

PicIOFile::PicIOFile(FILE* stream) : m_stream(stream), m_owns(stream == nullptr) {}

PicIOFile::~PicIOFile() { Close(); }

bool PicIOFile::Open(const char* path, const char* mode) {
    // A stream already held is not replaced, so an opened one needs Close first.
    if (m_stream) return false;
    m_stream = std::fopen(path, mode);
    m_owns = true;
    return m_stream != nullptr;
}

bool PicIOFile::Close() {
    // A lent stream is neither closed nor forgotten and stays usable after this call.
    if (!m_stream || !m_owns) return true;
    const int result = std::fclose(m_stream);
    m_stream = nullptr;
    return result == 0;
}

size_t PicIOFile::Read(void* buffer, size_t size, size_t count) {
    return m_stream ? std::fread(buffer, size, count, m_stream) : 0;
}

size_t PicIOFile::Write(const void* buffer, size_t size, size_t count) {
    return m_stream ? std::fwrite(buffer, size, count, m_stream) : 0;
}

bool PicIOFile::Seek(int32_t offset, int origin) {
    return m_stream && std::fseek(m_stream, offset, origin) == 0;
}

int32_t PicIOFile::Tell() { return m_stream ? int32_t(std::ftell(m_stream)) : 0; }

int32_t PicIOFile::Size() {
    if (!m_stream) return -1;
    // Measured by seeking to the end; the saved position is then restored, so reading continues
    // where it was.
    const long position = std::ftell(m_stream);
    std::fseek(m_stream, 0, SEEK_END);
    const long size = std::ftell(m_stream);
    std::fseek(m_stream, position, SEEK_SET);
    return int32_t(size);
}

bool PicIOFile::Flush() { return m_stream && std::fflush(m_stream) == 0; }

bool PicIOFile::AtEnd() { return !m_stream || std::feof(m_stream) != 0; }

int32_t PicIOFile::ErrorState() { return m_stream ? std::ferror(m_stream) : -1; }

bool PicIOFile::PutChar(uint8_t byte) { return m_stream && std::fputc(byte, m_stream) == byte; }

int32_t PicIOFile::GetChar() { return m_stream ? std::fgetc(m_stream) : -1; }

char* PicIOFile::GetLine(char* buffer, int32_t n) {
    return m_stream ? std::fgets(buffer, n, m_stream) : nullptr;
}

int32_t PicIOFile::ScanFormatted(const char* format, void* argument) {
    return m_stream ? std::fscanf(m_stream, format, argument) : -1;
}

}  // namespace PicImage
