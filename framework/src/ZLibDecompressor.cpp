#include "framework/ZLibDecompressor.h"

#include <zlib.h>

#include "framework/LogEntry.h"

namespace Compress {
namespace {

constexpr uInt kInflateWorkSize = 4096;

}  // namespace

ZLibDecompressor::ZLibDecompressor() : m_stream(new z_stream_s{}) {
    const int result = inflateInit(m_stream.get());
    if (result != Z_OK) {
        KX_LOG(Log::llError) << "inflateInit: " << result;
        m_stream.reset();
    }
}

ZLibDecompressor::~ZLibDecompressor() {
    if (m_stream)
        inflateEnd(m_stream.get());
}

void ZLibDecompressor::breakStream() {
    inflateEnd(m_stream.get());
    m_stream.reset();
}

ResultCode ZLibDecompressor::write(const void* data, uint32_t n) {
    if (!m_stream)
        return resInternalError;
    if (n == 0)
        return resOK;
    m_input.append(data, n);
    return decompress();
}

ResultCode ZLibDecompressor::decompress() {
    if (!m_stream)
        return resInternalError;
    uint8_t work[kInflateWorkSize];
    // One pass ends when zlib leaves room in the buffer: it has then used all
    // the input it can. A full buffer means more may be waiting inside zlib
    // even with no input left (a long match, a stored block), so go on.
    for (;;) {
        const uint32_t queued = m_input.size();
        m_stream->next_in = queued ? m_input.view(0, queued) : nullptr;
        m_stream->avail_in = queued;
        m_stream->next_out = work;
        m_stream->avail_out = kInflateWorkSize;
        const int result = inflate(m_stream.get(), Z_NO_FLUSH);
        const uint32_t produced = kInflateWorkSize - m_stream->avail_out;
        m_input.consume(queued - m_stream->avail_in);
        // Kept even on an error: what was decoded before the damage is good.
        if (produced)
            m_output.append(work, produced);
        // Z_BUF_ERROR only says no progress was possible: zlib needs more
        // input. Z_STREAM_END leaves any bytes after the stream queued.
        if (result == Z_STREAM_END)
            m_ended = true;
        if (result == Z_STREAM_END || result == Z_BUF_ERROR)
            return resOK;
        if (result != Z_OK) {
            breakStream();
            return resInvalidParameter;
        }
        if (produced < kInflateWorkSize)
            return resOK;
    }
}

ResultCode ZLibDecompressor::flush() { return decompress(); }

ResultCode ZLibDecompressor::finish() { return decompress(); }

uint32_t ZLibDecompressor::available() { return m_output.size(); }

ResultCode ZLibDecompressor::read(void* buffer, uint32_t max, uint32_t& count) {
    count = 0;
    if (!m_stream && m_output.isEmpty())
        return resInternalError;
    count = m_output.read(buffer, max);
    return resOK;
}

ResultCode ZLibDecompressor::skip(uint32_t n) {
    m_output.consume(n);
    return resOK;
}

}  // namespace Compress
