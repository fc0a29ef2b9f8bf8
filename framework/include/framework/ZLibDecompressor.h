#pragma once
// Inflate of a zlib-format stream (2-byte header, 32 KiB window, Adler-32
// trailer). Gzip-wrapped or raw deflate data is refused as corrupt.
//
// Corrupt input breaks the object for good (the stream is released): the
// write, flush or finish that met it returns resInvalidParameter, later ones
// resInternalError. Bytes decoded before the damage stay readable: available
// and read keep serving the output queue, and read returns resInternalError
// only once a broken object has nothing left. Bytes after the end of the
// compressed stream stay queued and are never decoded. A failed
// initialisation is logged and leaves the object broken. Allocation failure
// throws std::bad_alloc.
#include <cstdint>
#include <memory>

#include "framework/ByteFifo.h"
#include "framework/Decompressor.h"

struct z_stream_s;

namespace Compress {

class ZLibDecompressor : public Decompressor {
public:
    ZLibDecompressor();
    ~ZLibDecompressor() override;
    ZLibDecompressor(const ZLibDecompressor&) = delete;
    ZLibDecompressor& operator=(const ZLibDecompressor&) = delete;

    ResultCode write(const void* data, uint32_t n) override;
    ResultCode flush() override;
    ResultCode finish() override;
    uint32_t available() override;
    ResultCode read(void* buffer, uint32_t max, uint32_t& count) override;
    // Drops up to n decoded bytes (all when fewer are queued).
    virtual ResultCode skip(uint32_t n);
    // True once the compressed stream's end (its checksum included) has been
    // decoded; later input can no longer produce output.
    bool isStreamEnded() const { return m_ended; }
    // Written bytes not decoded yet; once the stream has ended, the bytes that
    // followed it.
    uint32_t unusedInput() const { return m_input.size(); }

private:
    ResultCode decompress();
    void breakStream();

    std::unique_ptr<z_stream_s> m_stream;  // null once broken
    ByteFifo m_input;                      // written, not yet decoded
    ByteFifo m_output;                     // decoded, not yet read
    bool m_ended = false;                  // inflate reported the stream's end
};

}  // namespace Compress
