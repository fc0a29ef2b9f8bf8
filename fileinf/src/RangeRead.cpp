/*
 * Feeds a byte range of a DataView to a callback piece by piece, so that the range need not be in
 * memory at once. The checksum and the inflating are both callbacks run by readRange, and
 * inflateRange can also stop early on the caller's judgement or an output limit.
 */
#include "fileinf/RangeRead.h"

#include <algorithm>
#include <new>

#include <zlib.h>

#include "ChunkReader.h"

namespace Utils {

// False means the range wraps or could not be read to its end; a callback that stops the reading
// still gives true.
bool readRange(DataView& view, uint64_t offset, uint64_t length,
               const std::function<bool(const uint8_t* data, size_t length)>& take) {
    if (length > ~uint64_t(0) - offset) return false;
    const uint64_t end = offset + length;
    ChunkReader reader(view, end);
    for (uint64_t at = offset; at < end;) {
        if (!reader.ensure(at)) return false;
        // The reader's buffer may begin before `at` and reach past the range, so both sides are
        // trimmed.
        const uint64_t stop = std::min(reader.start() + reader.length(), end);
        if (!take(reader.data() + (at - reader.start()), size_t(stop - at))) return true;
        at = stop;
    }
    return true;
}

// Continues from the value passed in crc, so adjoining ranges can be chained. On failure crc
// covers the part that was read.
bool crc32OfRange(DataView& view, uint64_t offset, uint64_t length, uint32_t& crc) {
    uLong value = crc;
    const bool read = readRange(view, offset, length, [&value](const uint8_t* data, size_t n) {
        value = ::crc32(value, data, uInt(n));
        return true;
    });
    crc = uint32_t(value);
    return read;
}

Inflated inflateRange(DataView& view, uint64_t offset, uint64_t length, bool raw,
                      const std::function<bool(const uint8_t* data, size_t length)>& accept, uint64_t maxOutput) {
    Inflated result;
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate data, without its header and trailer.
    if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) throw std::bad_alloc();
    // Small pieces when the output is judged: the input consumed up to a
    // piece not accepted tells about where the stream stops being its own.
    uint8_t out[65536];
    const uInt piece = accept ? 512 : uInt(sizeof out);
    uLong crc = 0;
    int status = Z_OK;
    bool refused = false;
    readRange(view, offset, length, [&](const uint8_t* data, size_t n) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(n);
        do {
            stream.next_out = out;
            stream.avail_out = piece;
            const uLong before = stream.total_in;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR) {
                // No progress without more input.
                status = Z_OK;
                break;
            }
            const size_t made = piece - stream.avail_out;
            // The refused piece stays out of the checksum, and consumed goes back to the input
            // count before the call that made it.
            if (accept && made != 0 && !accept(out, made)) {
                refused = true;
                result.consumed = before;
                return false;
            }
            crc = ::crc32(crc, out, uInt(made));
            // Checked after each piece, so output can pass the limit: with 100000 and no accept,
            // full pieces stop at 131072.
            if (stream.total_out > maxOutput) {
                refused = true;
                result.consumed = stream.total_in;
                return false;
            }
        } while (status == Z_OK && (stream.avail_in != 0 || stream.avail_out == 0));
        return status == Z_OK;
    });
    // The call that ends the stream may also make a refused piece, so the status alone is not
    // enough.
    result.ended = status == Z_STREAM_END && !refused;
    if (!refused) result.consumed = stream.total_in;
    result.produced = stream.total_out;
    result.crc = uint32_t(crc);
    inflateEnd(&stream);
    return result;
}

}  // namespace Utils
