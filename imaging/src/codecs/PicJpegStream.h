#pragma once
// libjpeg source and destination manager over a PicFile, through a
// 4096-byte buffer. A stream that ends early gets an inserted end-of-image
// marker (with libjpeg's warning); an empty one is libjpeg's fatal error.
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace PicImage {

class PicFile;

class PicJpegStream {
public:
    static constexpr size_t kBufferSize = 4096;

    explicit PicJpegStream(PicFile* file) : m_file(file) {}
    PicJpegStream(const PicJpegStream&) = delete;
    PicJpegStream& operator=(const PicJpegStream&) = delete;

    // The stream must outlive the libjpeg object it is attached to.
    void attachSource(j_decompress_ptr cinfo);
    void attachDestination(j_compress_ptr cinfo);

private:
    struct Source {
        jpeg_source_mgr pub;
        PicJpegStream* self;
    };
    struct Destination {
        jpeg_destination_mgr pub;
        PicJpegStream* self;
    };

    static PicJpegStream* of(j_decompress_ptr cinfo);
    static PicJpegStream* of(j_compress_ptr cinfo);
    static void initSource(j_decompress_ptr cinfo);
    static boolean fillInputBuffer(j_decompress_ptr cinfo);
    static void skipInputData(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr cinfo);
    static void initDestination(j_compress_ptr cinfo);
    static boolean emptyOutputBuffer(j_compress_ptr cinfo);
    static void termDestination(j_compress_ptr cinfo);

    Source m_source{};
    Destination m_destination{};
    PicFile* m_file;
    JOCTET m_buffer[kBufferSize];
    bool m_startOfFile = true;
};

}  // namespace PicImage
