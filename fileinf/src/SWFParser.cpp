#include "fileinf/SWFParser.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "framework/ZLibDecompressor.h"

namespace FileInf {

using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint32_t headerSize = 8;
constexpr uint32_t rectangleSize = 32;
// The end-of-block code and the 4-byte checksum after the last output byte.
constexpr uint32_t maxTrailingBytes = 8;

// Input chunk for the output still expected: large while far from the end,
// single bytes near it so that the input stops right after the stream.
uint32_t chunkSize(bool first, uint64_t expected) {
    if (first) return 512 - headerSize;
    if (expected > 524288) return 8192;
    if (expected > 32768) return 512;
    return 1;
}

// Most significant bit first, two's complement.
int32_t signedBits(const uint8_t* data, uint32_t& bit, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i, ++bit) value = (value << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    if (count && count < 32 && (value >> (count - 1)) & 1) value |= ~uint32_t(0) << count;
    return int32_t(value);
}

}  // namespace

SWFParser::SWFParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

SWFParser::~SWFParser() = default;

void SWFParser::reset() {
    m_compressed = false;
    m_streamEnded = false;
}

int SWFParser::doParse() {
    const uint8_t* header = DataView::fetchExact(*this, headerSize, 0);
    if ((header[0] != 'F' && header[0] != 'C') || header[1] != 'W' || header[2] != 'S') return prNotThisFormat;
    m_compressed = header[0] == 'C';
    const uint32_t fileLength = le32(header + 4);
    if (!wantsMetadata() && !wantsEndOffset()) return prEndFound;

    uint8_t rectangle[rectangleSize] = {};
    if (!m_compressed) {
        m_endOffset = fileLength;
        std::memcpy(rectangle, DataView::fetchExact(*this, rectangleSize, headerSize), rectangleSize);
    } else {
        const uint32_t expected = fileLength - headerSize;  // wraps for lengths below 8
        if (expected > maxBodyLength) return prNotThisFormat;
        const int result = inflateBody(expected, rectangle);
        if (result == prNotThisFormat) return result;
        readFrameSize(rectangle);
        return result;
    }
    readFrameSize(rectangle);
    return prEndFound;
}

bool SWFParser::isZlibHeader(const uint8_t* bytes) {
    // Deflate with a window of at most 32 KiB, no preset dictionary, and
    // the check bits that make the pair a multiple of 31.
    return (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && (bytes[1] & 0x20) == 0 &&
           ((uint32_t(bytes[0]) << 8) | bytes[1]) % 31 == 0;
}

int SWFParser::inflateBody(uint64_t expected, uint8_t* rectangle) {
    const uint8_t* zlibHeader = DataView::fetch(*this, 2, headerSize);
    if (!zlibHeader || !isZlibHeader(zlibHeader)) return prNotThisFormat;
    Compress::ZLibDecompressor decompressor;
    uint64_t input = headerSize;
    uint64_t output = 0;
    bool rectangleTaken = false;
    while (output < expected) {
        // A chunk may run past the stream's end (a highly compressed body),
        // so it is cut at the end of the data rather than refused there.
        const uint64_t left = getSize() > input ? getSize() - input : 0;
        const uint32_t chunk = uint32_t(std::min<uint64_t>(chunkSize(input == headerSize, expected - output), left));
        // The data ends inside the body: cut there, holding all of it.
        if (chunk == 0) {
            m_endOffset = input;
            return prNoEndMark;
        }
        const uint8_t* data = DataView::fetchExact(*this, chunk, input);
        input += chunk;
        // Bytes that are no deflate data: the body was cut at or before
        // them, and the file holds every byte up to the chunk that broke.
        if (decompressor.write(data, chunk) != resOK || decompressor.flush() != resOK) {
            m_endOffset = input;
            return prNoEndMark;
        }
        if (!rectangleTaken && decompressor.available() >= rectangleSize) {
            uint32_t count = 0;
            decompressor.read(rectangle, rectangleSize, count);
            output += rectangleSize;
            rectangleTaken = true;
        }
        if (rectangleTaken) {
            const uint32_t available = decompressor.available();
            output += available;
            decompressor.skip(available);
        }
        // A stream that ended short of the announced length will never
        // produce the rest: reading on would only feed the medium to it.
        if (decompressor.isStreamEnded() && output < expected) return prNotThisFormat;
    }
    // Let the decompressor take the stream's trailer (the end-of-block code
    // and the checksum) so that the file ends with it.
    for (uint32_t i = 0; i < maxTrailingBytes && !decompressor.isStreamEnded() && input < getSize(); ++i) {
        const uint8_t* byte = DataView::fetchExact(*this, 1, input);
        if (decompressor.write(byte, 1) != resOK || decompressor.flush() != resOK) break;
        ++input;
    }
    // Input taken past the stream's end is not part of the file.
    m_streamEnded = decompressor.isStreamEnded() && output == expected;
    m_endOffset = input - (decompressor.isStreamEnded() ? decompressor.unusedInput() : 0);
    // The body without the stream's end and checksum after it: cut there.
    return m_streamEnded ? prEndFound : prNoEndMark;
}

void SWFParser::readFrameSize(const uint8_t* rectangle) {
    const uint32_t bits = rectangle[0] >> 3;
    uint32_t bit = 5;
    int64_t xMin = signedBits(rectangle, bit, bits);
    int64_t xMax = signedBits(rectangle, bit, bits);
    int64_t yMin = signedBits(rectangle, bit, bits);
    int64_t yMax = signedBits(rectangle, bit, bits);
    if (xMin > xMax) std::swap(xMin, xMax);
    if (yMin > yMax) std::swap(yMin, yMax);
    m_width = int32_t((xMax - xMin) / 20);
    m_height = int32_t((yMax - yMin) / 20);
}

}  // namespace FileInf
