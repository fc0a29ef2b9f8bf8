#include "ContentRecognizers/JpegDecodeCheck.h"

#include <algorithm>
#include <csetjmp>
#include <vector>
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jerror.h>
#include <jpeglib.h>

#include "fileinf/DataView.h"

namespace ContentRecognition::JpegBytes {

namespace {

constexpr uint32_t chunk = 65536;
const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

struct Check {
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    std::jmp_buf leave;
    Utils::DataView* view;
    uint64_t next;  // the view offset of the next chunk to hand over
    uint64_t end;
    uint64_t broken = 0;
    // One output row; here, where libjpeg's callbacks reach it, so that its
    // state is in memory when a longjmp leaves the decode.
    std::vector<JSAMPLE> row;
};

Check& of(j_common_ptr cinfo) { return *static_cast<Check*>(cinfo->client_data); }

// Where the decoder is in the view: what it was handed less what it has left.
uint64_t position(Check& check, j_decompress_ptr cinfo) {
    return check.next - cinfo->src->bytes_in_buffer;
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    Check& check = of(reinterpret_cast<j_common_ptr>(cinfo));
    const uint64_t left = check.end > check.next ? check.end - check.next : 0;
    const uint32_t most = std::min(chunk, check.view->getMaxDataLength());
    const uint32_t length = uint32_t(std::min<uint64_t>(left, most));
    const uint8_t* data = length != 0 ? Utils::DataView::fetch(*check.view, length, check.next) : nullptr;
    if (data == nullptr) {
        // Past the stream (or unreadable): libjpeg's own way, an inserted EOI
        // with its warning; never a verdict of ours.
        if (length != 0) std::longjmp(check.leave, 1);
        cinfo->src->next_input_byte = endOfImage;
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    check.next += length;
    cinfo->src->next_input_byte = data;
    cinfo->src->bytes_in_buffer = length;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    while (count > 0) {
        if (cinfo->src->bytes_in_buffer == 0) fillInput(cinfo);
        const size_t step = size_t(count) < cinfo->src->bytes_in_buffer ? size_t(count) : cinfo->src->bytes_in_buffer;
        cinfo->src->next_input_byte += step;
        cinfo->src->bytes_in_buffer -= step;
        count -= long(step);
    }
}

// Whether [from, to) of the view holds one byte value throughout.
bool uniform(Utils::DataView& view, uint64_t from, uint64_t to) {
    if (to <= from) return true;
    const uint8_t* first = Utils::DataView::fetch(view, 1, from);
    if (first == nullptr) return false;
    const uint8_t value = first[0];
    for (uint64_t at = from; at < to;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(to - at, 4096));
        const uint8_t* bytes = Utils::DataView::fetch(view, length, at);
        if (bytes == nullptr) return false;
        for (uint32_t i = 0; i < length; ++i)
            if (bytes[i] != value) return false;
        at += length;
    }
    return true;
}

void errorExit(j_common_ptr cinfo) { std::longjmp(of(cinfo).leave, 1); }

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    Check& check = of(cinfo);
    const auto d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const uint64_t at = position(check, d);
    switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: {
        const uint64_t over = uint64_t(cinfo->err->msg_parm.i[0]);
        if (cinfo->err->msg_parm.i[1] == JPEG_EOI && check.end >= over + 2) {
            // The stream's own end marker: the bytes over lie right before it.
            // Padding of one byte value there is the writer's own.
            const uint64_t from = check.end - 2 - over;
            if (uniform(*check.view, from, check.end - 2)) return;
            check.broken = from;
        } else {
            // Noticed about past the marker the bytes over lie before.
            check.broken = at > over + 2 ? at - over - 2 : at;
        }
        break;
    }
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        check.broken = at;
        break;
    default: return;  // benign, or the stream's end (which is ours)
    }
    std::longjmp(check.leave, 1);
}

}  // namespace

uint64_t firstUndecodableByte(Utils::DataView& view, uint64_t begin, uint64_t end) {
    // Everything the decode changes lives in `check` or `cinfo`, whose
    // addresses libjpeg holds: a longjmp finds them as they were left.
    Check check;
    check.view = &view;
    check.next = begin;
    check.end = end;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&check.errors);
    check.errors.error_exit = errorExit;
    check.errors.emit_message = emitMessage;
    cinfo.client_data = &check;
    if (setjmp(check.leave) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return check.broken > begin ? check.broken : 0;
    }
    jpeg_create_decompress(&cinfo);
    check.source.init_source = initSource;
    check.source.fill_input_buffer = fillInput;
    check.source.skip_input_data = skipInput;
    check.source.resync_to_restart = jpeg_resync_to_restart;
    check.source.term_source = termSource;
    check.source.bytes_in_buffer = 0;
    check.source.next_input_byte = nullptr;
    cinfo.src = &check.source;
    jpeg_save_markers(&cinfo, JPEG_COM, 0);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = JCS_GRAYSCALE;
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE)
        cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    check.row.resize(size_t(cinfo.output_width) * cinfo.output_components + 16);
    JSAMPROW rows[1] = {check.row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

}  // namespace ContentRecognition::JpegBytes
