#pragma once
// PicFile over a growable memory block. A block given by the caller is read
// in place and not freed, until a write has to grow it: then it is
// reallocated with the C allocator and the file owns it.
#include "imaging/codecs/PicFile.h"

namespace PicImage {

class PicMemFile : public PicFile {
public:
    PicMemFile(uint8_t* buffer = nullptr, int32_t size = 0);
    ~PicMemFile() override;
    PicMemFile(const PicMemFile&) = delete;
    PicMemFile& operator=(const PicMemFile&) = delete;

    // A fresh owned, empty buffer; false when one exists already.
    bool OpenBuffer();
    void DiscardBuffer() { Close(); }
    // The block; with detach the file stops owning it (free it with free()).
    uint8_t* Buffer(bool detach);
    int32_t Capacity() const { return capacity; }

    bool Close() override;
    size_t Read(void* destination, size_t size, size_t count) override;
    size_t Write(const void* source, size_t size, size_t count) override;
    bool Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Size() override;
    bool Flush() override;
    bool AtEnd() override;
    int32_t ErrorState() override;
    bool PutChar(uint8_t byte) override;
    int32_t GetChar() override;
    char* GetLine(char* destination, int32_t n) override;
    int32_t ScanFormatted(const char* format, void* argument) override;

private:
    // Room for `needed` bytes: the next multiple of 64 KiB above it.
    bool grow(int64_t needed);

    uint8_t* buffer;
    int32_t position = 0;
    bool ownsBuffer;
    int32_t dataSize;
    int32_t capacity;
};

}  // namespace PicImage
