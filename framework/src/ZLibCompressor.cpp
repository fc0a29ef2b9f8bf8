#include "framework/ZLibCompressor.h"

#include <zlib.h>

#include "framework/LogEntry.h"

namespace Compress {
namespace {

constexpr uInt kWorkSize = 4096;
constexpr int kGzipWindowBits = 15 + 16;  // 32 KiB window, gzip wrapper
constexpr int kMemoryLevel = 8;

// Empty appends would leave empty chunks behind in the queue.
void appendProduced(ByteFifo& output, const uint8_t* work, uint32_t produced) {
    if (produced)
        output.append(work, produced);
}

}  // namespace

ZLibCompressor::ZLibCompressor() : m_stream(new z_stream_s{}) {
    const int result = deflateInit2(m_stream.get(), 9, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                                    Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        KX_LOG(Log::llError) << "deflateInit: " << result;
        m_stream.reset();
    }
}

ZLibCompressor::~ZLibCompressor() {
    if (m_stream)
        deflateEnd(m_stream.get());
}

void ZLibCompressor::breakStream() {
    deflateEnd(m_stream.get());
    m_stream.reset();
}

ResultCode ZLibCompressor::write(const void* data, uint32_t n) {
    if (!m_stream)
        return resInternalError;
    if (n == 0)
        return resOK;
    m_input.append(data, n);
    return compress();
}

ResultCode ZLibCompressor::compress() {
    if (!m_stream)
        return resInternalError;
    uint8_t work[kWorkSize];
    while (!m_input.isEmpty()) {
        const uint32_t queued = m_input.size();
        m_stream->next_in = m_input.view(0, queued);
        m_stream->avail_in = queued;
        m_stream->next_out = work;
        m_stream->avail_out = kWorkSize;
        // Also how a write after finish fails: the ended stream refuses it.
        if (deflate(m_stream.get(), Z_NO_FLUSH) != Z_OK) {
            breakStream();
            return resInternalError;
        }
        appendProduced(m_output, work, kWorkSize - m_stream->avail_out);
        m_input.consume(queued - m_stream->avail_in);
    }
    return resOK;
}

ResultCode ZLibCompressor::compressFlushing(bool finishing) {
    const ResultCode pending = compress();
    if (pending != resOK)
        return pending;
    // The stream has ended and nothing was written since (a write would have
    // broken it above): nothing left to flush.
    if (m_finished)
        return resOK;
    uint8_t work[kWorkSize];
    // compress() left no input behind. Repeat while zlib fills the whole
    // buffer, since then it may hold more.
    for (;;) {
        m_stream->next_in = nullptr;
        m_stream->avail_in = 0;
        m_stream->next_out = work;
        m_stream->avail_out = kWorkSize;
        const int result = deflate(m_stream.get(), Z_SYNC_FLUSH);
        appendProduced(m_output, work, kWorkSize - m_stream->avail_out);
        // A flush with nothing new since the last one has nothing to say
        // (zlib reports "no progress"); that is not an error.
        if (result == Z_BUF_ERROR)
            break;
        if (result != Z_OK) {
            breakStream();
            return resInternalError;
        }
        if (m_stream->avail_out != 0)
            break;
    }
    if (!finishing)
        return resOK;
    for (;;) {
        m_stream->next_out = work;
        m_stream->avail_out = kWorkSize;
        const int result = deflate(m_stream.get(), Z_FINISH);
        appendProduced(m_output, work, kWorkSize - m_stream->avail_out);
        if (result == Z_STREAM_END) {
            m_finished = true;
            return resOK;
        }
        if (result != Z_OK) {  // Z_OK: the buffer filled up, more to come
            breakStream();
            return resInternalError;
        }
    }
}

ResultCode ZLibCompressor::flush() {
    if (!m_stream)
        return resInternalError;
    return compressFlushing(false);
}

ResultCode ZLibCompressor::finish() {
    if (!m_stream)
        return resInternalError;
    return compressFlushing(true);
}

uint32_t ZLibCompressor::available() { return m_stream ? m_output.size() : 0; }

ResultCode ZLibCompressor::read(void* buffer, uint32_t max, uint32_t& count) {
    count = 0;
    if (!m_stream)
        return resInternalError;
    count = m_output.read(buffer, max);
    return resOK;
}

}  // namespace Compress
