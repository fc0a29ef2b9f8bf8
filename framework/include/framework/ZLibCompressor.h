#pragma once
// Deflate at level 9 with the gzip wrapper: after finish the output is one
// complete gzip member (header, data, CRC and length trailer).
//
// Any zlib failure breaks the object for good (the stream is released):
// every later write, flush, finish and read returns resInternalError and
// available() reports 0. A failed initialisation is logged and leaves the
// object broken from the start. After finish, a write breaks the object;
// a further flush or finish adds nothing. Allocation failure throws
// std::bad_alloc.
#include <cstdint>
#include <memory>

#include "framework/ByteFifo.h"
#include "framework/Compressor.h"

struct z_stream_s;

namespace Compress {

class ZLibCompressor : public Compressor {
public:
    ZLibCompressor();
    ~ZLibCompressor() override;
    ZLibCompressor(const ZLibCompressor&) = delete;
    ZLibCompressor& operator=(const ZLibCompressor&) = delete;

    ResultCode write(const void* data, uint32_t n) override;
    ResultCode flush() override;
    ResultCode finish() override;
    uint32_t available() override;
    ResultCode read(void* buffer, uint32_t max, uint32_t& count) override;

private:
    ResultCode compress();
    ResultCode compressFlushing(bool finishing);
    void breakStream();

    std::unique_ptr<z_stream_s> m_stream;  // null once broken
    ByteFifo m_input;                      // written, not yet taken by zlib
    ByteFifo m_output;                     // compressed, not yet read
    bool m_finished = false;               // the gzip trailer is out
};

}  // namespace Compress
