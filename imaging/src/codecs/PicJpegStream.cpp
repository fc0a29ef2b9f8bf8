/*
 * Connects libjpeg's input and output callbacks to a PicFile. The attach methods store a manager
 * in the libjpeg object, and of() finds the stream again from that pointer, as the callbacks are
 * static. Both directions use the same m_buffer, so one stream should serve one direction at a
 * time. Failures leave through ERREXIT, which relies on an error handler that does not return.
 */
#include "PicJpegStream.h"

#include <jerror.h>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

void PicJpegStream::attachSource(j_decompress_ptr cinfo) {
    m_source.pub.init_source = initSource;
    m_source.pub.fill_input_buffer = fillInputBuffer;
    m_source.pub.skip_input_data = skipInputData;
    m_source.pub.resync_to_restart = jpeg_resync_to_restart;
    m_source.pub.term_source = termSource;
    // Starting with no bytes makes libjpeg call fillInputBuffer before it reads anything.
    m_source.pub.bytes_in_buffer = 0;
    m_source.pub.next_input_byte = nullptr;
    m_source.self = this;
    cinfo->src = &m_source.pub;
}

void PicJpegStream::attachDestination(j_compress_ptr cinfo) {
    m_destination.pub.init_destination = initDestination;
    m_destination.pub.empty_output_buffer = emptyOutputBuffer;
    m_destination.pub.term_destination = termDestination;
    m_destination.self = this;
    cinfo->dest = &m_destination.pub;
}

// The cast works because pub is the first member of Source, so both share one address. Keep it
// first, there and in Destination.
PicJpegStream* PicJpegStream::of(j_decompress_ptr cinfo) { return reinterpret_cast<Source*>(cinfo->src)->self; }

PicJpegStream* PicJpegStream::of(j_compress_ptr cinfo) {
    return reinterpret_cast<Destination*>(cinfo->dest)->self;
}

void PicJpegStream::initSource(j_decompress_ptr cinfo) { of(cinfo)->m_startOfFile = true; }

boolean PicJpegStream::fillInputBuffer(j_decompress_ptr cinfo) {
    PicJpegStream* self = of(cinfo);
    size_t n = self->m_file->Read(self->m_buffer, 1, kBufferSize);
    // A read of nothing is fatal only before the first data; later it is treated as a truncated
    // picture.
    if (n == 0) {
        if (self->m_startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An end-of-image marker lets libjpeg finish what it has.
        self->m_buffer[0] = 0xFF;
        self->m_buffer[1] = JPEG_EOI;
        n = 2;
    }
    self->m_source.pub.next_input_byte = self->m_buffer;
    self->m_source.pub.bytes_in_buffer = n;
    self->m_startOfFile = false;
    return TRUE;
}

// Skips by refilling, which also works on input that cannot seek. With 1000 bytes held and 5000 to
// skip, 4000 remain after the first step and a full refill leaves 96.
void PicJpegStream::skipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void PicJpegStream::termSource(j_decompress_ptr) {}

void PicJpegStream::initDestination(j_compress_ptr cinfo) {
    PicJpegStream* self = of(cinfo);
    self->m_destination.pub.next_output_byte = self->m_buffer;
    self->m_destination.pub.free_in_buffer = kBufferSize;
}

boolean PicJpegStream::emptyOutputBuffer(j_compress_ptr cinfo) {
    PicJpegStream* self = of(cinfo);
    // libjpeg expects the whole buffer to be written here, whatever free_in_buffer says at this
    // moment.
    if (self->m_file->Write(self->m_buffer, 1, kBufferSize) != kBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
    self->m_destination.pub.next_output_byte = self->m_buffer;
    self->m_destination.pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void PicJpegStream::termDestination(j_compress_ptr cinfo) {
    PicJpegStream* self = of(cinfo);
    // The last block is usually partial: with 4000 bytes free, 96 are still held and must go out.
    const size_t held = kBufferSize - self->m_destination.pub.free_in_buffer;
    // A short write loses data just as an empty one does.
    if (held > 0 && self->m_file->Write(self->m_buffer, 1, held) != held) ERREXIT(cinfo, JERR_FILE_WRITE);
    self->m_file->Flush();
    // Checked after the flush, so errors that surface only then are reported as well.
    if (self->m_file->ErrorState()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace PicImage
