#pragma once
// Reads a Flash movie's header: compressed or not, the frame size in pixels
// and the end of the file. A compressed body is inflated (through the
// framework's zlib decompressor) only to count it up to the announced length;
// nothing beyond the frame rectangle is kept. Returns 0; 1 for a compressed
// body cut short (the data ends, bytes that are no deflate data stand in it,
// or the stream does not end with its checksum right after the announced
// length: the end offset holds every byte read up to there); 2 not a Flash
// movie, or a stream that ends short of the announced length. Sets no
// FileType. The view is not owned. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class SWFParser : public Parser {
public:
    // Announced uncompressed body lengths above this are refused.
    static constexpr uint64_t maxBodyLength = 0x8000000;

    // end ~0 means the end of the view.
    SWFParser(Utils::DataView* view, uint64_t end);
    ~SWFParser() override;

    bool isCompressed() const { return m_compressed; }
    // For a compressed file: whether its stream ended, its checksum read,
    // right after the body the header announces.
    bool isStreamEnded() const { return m_streamEnded; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }

protected:
    int doParse() override;
    void reset() override;

private:
    // Counts the compressed body up to `expected` bytes, filling the frame
    // rectangle on the way; the end offset is where the input stopped.
    int inflateBody(uint64_t expected, uint8_t* rectangle);
    void readFrameSize(const uint8_t* rectangle);
    // The two bytes that open a zlib stream.
    static bool isZlibHeader(const uint8_t* bytes);

    bool m_compressed = false;
    bool m_streamEnded = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace FileInf
