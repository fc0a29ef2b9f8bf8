#pragma once
// PicFile over a C stream. A stream given by the caller stays the caller's:
// Close and the destructor never close it.
#include <cstdio>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

class PicIOFile : public PicFile {
public:
    explicit PicIOFile(FILE* stream = nullptr);
    ~PicIOFile() override;
    PicIOFile(const PicIOFile&) = delete;
    PicIOFile& operator=(const PicIOFile&) = delete;

    // Opens a file by UTF-8 path in the given fopen mode; the object owns it.
    // False when a stream is already set or the open fails.
    bool Open(const char* path, const char* mode);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Size() override;
    bool Flush() override;
    bool AtEnd() override;
    int32_t ErrorState() override;
    bool PutChar(uint8_t byte) override;
    int32_t GetChar() override;
    char* GetLine(char* buffer, int32_t n) override;
    int32_t ScanFormatted(const char* format, void* argument) override;

private:
    FILE* m_stream;
    bool m_owns;
};

}  // namespace PicImage
