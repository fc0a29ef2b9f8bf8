#include "ContentRecognizers/JpegDecodeCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jerror.h>
#include <jpeglib.h>

#include "fileinf/DataView.h"

namespace ContentRecognition::JpegBytes {

namespace {

constexpr uint64_t MiB = 1 << 20;
const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

using Kind = ProofVerdict::Kind;

struct Check {
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf leave;
    const uint8_t* data;
    size_t size;
    const std::atomic<bool>* stop;
    DecodeLimits limits;
    MemoryBudget::Lease lease;  // the decode's memory, while it runs
    uint64_t work = 0;          // blocks decoded so far, over all scans
    uint64_t blocksPerRow = 0;  // per output row, once the output runs
    bool output = false;
    Kind refused = Kind::whole;  // set when a limit or a stop ends the check
    uint64_t broken = 0;
    // One output row; here, where libjpeg's callbacks reach it, so that its
    // state is in memory when a longjmp leaves the decode.
    std::vector<JSAMPLE> row;
};

Check& of(j_common_ptr cinfo) { return *static_cast<Check*>(cinfo->client_data); }

// Where the decoder is in the stream: what it was handed less what it has left.
uint64_t position(Check& check, j_decompress_ptr cinfo) { return check.size - cinfo->src->bytes_in_buffer; }

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    // Past the stream: libjpeg's own way, an inserted EOI with its warning;
    // never a verdict of ours.
    cinfo->src->next_input_byte = endOfImage;
    cinfo->src->bytes_in_buffer = 2;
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

// Whether [from, to) of the stream holds one byte value throughout.
bool uniform(const Check& check, uint64_t from, uint64_t to) {
    if (to <= from) return true;
    return std::all_of(check.data + from, check.data + to, [&](uint8_t b) { return b == check.data[from]; });
}

void refuse(Check& check, Kind kind) {
    check.refused = kind;
    std::longjmp(check.leave, 1);
}

void errorExit(j_common_ptr cinfo) {
    const int code = cinfo->err->msg_code;
    // More memory than the stream's size allows.
    if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) refuse(of(cinfo), Kind::tooCostly);
    std::longjmp(of(cinfo).leave, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    Check& check = of(cinfo);
    const auto d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const uint64_t at = position(check, d);
    switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA: {
        const uint64_t over = uint64_t(cinfo->err->msg_parm.i[0]);
        if (cinfo->err->msg_parm.i[1] == JPEG_EOI && check.size >= over + 2) {
            // The stream's own end marker: the bytes over lie right before it.
            // Padding of one byte value there is the writer's own.
            const uint64_t from = check.size - 2 - over;
            if (uniform(check, from, check.size - 2)) return;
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

// Called before each row of blocks the decoder takes in and each output row
// it gives: counts the work against the stream's budget.
void progressMonitor(j_common_ptr common) {
    Check& check = of(common);
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (check.stop->load(std::memory_order_relaxed)) refuse(check, Kind::unprovable);
    if (cinfo->input_scan_number > maxScans) refuse(check, Kind::tooCostly);
    uint64_t blocks = check.blocksPerRow;
    if (!check.output) {
        // One row of the scan's MCUs (a row of the component's blocks in a
        // scan of one component) per call while the scans are taken in.
        blocks = cinfo->comps_in_scan == 1
                     ? uint64_t(cinfo->cur_comp_info[0]->width_in_blocks) * cinfo->cur_comp_info[0]->v_samp_factor
                     : uint64_t(cinfo->MCUs_per_row) * uint64_t(cinfo->blocks_in_MCU);
    }
    check.work += std::max<uint64_t>(blocks, 1);
    if (check.work > check.limits.blocks) refuse(check, Kind::tooCostly);
}

uint64_t roundUp(uint64_t value, uint64_t to) { return to == 0 ? value : (value + to - 1) / to * to; }

// The memory of the whole image's coefficients, which a stream of several
// scans needs before its first row comes out.
uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        bytes += roundUp(component.width_in_blocks, uint64_t(component.h_samp_factor)) *
                 roundUp(component.height_in_blocks, uint64_t(component.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

uint64_t totalBlocks(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

// What the decoder needs beside the coefficients: its tables, pools and a few
// rows of the widest component, for which libjpeg's own count leaves room.
uint64_t workspaceBytes(const jpeg_decompress_struct& cinfo) {
    return 2 * MiB + uint64_t(cinfo.image_width) * uint64_t(cinfo.num_components) * 32;
}

}  // namespace

uint64_t workLimit(uint64_t size, uint64_t frameBlocks) {
    // An encoder's progressive scans take each block about six times, the
    // output once more; flat photos decode at a few blocks per byte, which
    // the floor lets through for small ones.
    return std::max((uint64_t(1) << 20) + size * 64, frameBlocks * 16);
}

ProofVerdict checkDecode(const uint8_t* data, size_t size, const std::atomic<bool>& stop, MemoryBudget& memory,
                         const DecodeLimits& limits) {
    // Everything the decode changes lives in `check` or `cinfo`, whose
    // addresses libjpeg holds: a longjmp finds them as they were left. The
    // lease in `check` is given back when it goes out of scope, whichever
    // way the decode ended.
    Check check;
    check.data = data;
    check.size = size;
    check.stop = &stop;
    check.limits = limits;
    // Until the frame is known, the floor.
    if (check.limits.blocks == 0) check.limits.blocks = workLimit(size, 0);
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&check.errors);
    check.errors.error_exit = errorExit;
    check.errors.emit_message = emitMessage;
    cinfo.client_data = &check;
    if (setjmp(check.leave) != 0) {
        jpeg_destroy_decompress(&cinfo);
        if (check.refused != Kind::whole) return {check.refused, 0};
        if (check.broken > 0) return {Kind::broken, check.broken};
        return {Kind::unprovable, 0};
    }
    jpeg_create_decompress(&cinfo);
    // Until the frame is known: what the headers take.
    cinfo.mem->max_memory_to_use = long(4 * MiB);
    check.source.init_source = initSource;
    check.source.fill_input_buffer = fillInput;
    check.source.skip_input_data = skipInput;
    check.source.resync_to_restart = jpeg_resync_to_restart;
    check.source.term_source = termSource;
    check.source.bytes_in_buffer = size;
    check.source.next_input_byte = data;
    cinfo.src = &check.source;
    check.progress.progress_monitor = progressMonitor;
    cinfo.progress = &check.progress;
    jpeg_save_markers(&cinfo, JPEG_COM, 0);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0);
    jpeg_read_header(&cinfo, TRUE);
    // The frame's memory, leased before libjpeg asks for it; a frame that
    // would take more than the whole budget (or the caller's bound) is
    // refused.
    const bool wholeImageBuffered = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    const uint64_t coefficients = wholeImageBuffered ? coefficientBytes(cinfo) : 0;
    if (limits.memory != 0 && coefficients > limits.memory) refuse(check, Kind::tooCostly);
    const uint64_t needed = coefficients + workspaceBytes(cinfo);
    if (!memory.fits(needed)) refuse(check, Kind::tooCostly);
    check.lease = memory.acquire(needed, stop);
    if (!check.lease) refuse(check, Kind::unprovable);
    cinfo.mem->max_memory_to_use = long(needed);
    if (limits.blocks == 0) check.limits.blocks = workLimit(size, totalBlocks(cinfo));
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = JCS_GRAYSCALE;
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE)
        cinfo.out_color_space = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    check.output = true;
    check.blocksPerRow = cinfo.output_height != 0 ? totalBlocks(cinfo) / cinfo.output_height + 1 : 1;
    check.row.resize(size_t(cinfo.output_width) * cinfo.output_components + 16);
    JSAMPROW rows[1] = {check.row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {};
}

std::unique_ptr<JpegDecodeProof> JpegDecodeProof::copy(Utils::DataView& view, uint64_t begin, uint64_t end) {
    if (end <= begin) return nullptr;
    const uint64_t defectsBefore = view.getDefectiveBlocksServed();
    // Filled as read, never cleared first.
    std::vector<uint8_t> bytes;
    bytes.reserve(end - begin);
    const uint32_t chunk = std::min<uint32_t>(65536, view.getMaxDataLength());
    for (uint64_t at = begin; at < end;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(end - at, chunk));
        const uint8_t* data = Utils::DataView::fetch(view, length, at);
        if (data == nullptr) {
            // No bytes to check: the check cannot take the stream.
            bytes.clear();
            bytes.shrink_to_fit();
            break;
        }
        bytes.insert(bytes.end(), data, data + length);
        at += length;
    }
    if (view.getDefectiveBlocksServed() != defectsBefore) return nullptr;
    return std::unique_ptr<JpegDecodeProof>(new JpegDecodeProof(begin, std::move(bytes)));
}

ProofVerdict JpegDecodeProof::run(const std::atomic<bool>& stop) {
    ProofVerdict verdict = checkDecode(m_bytes.data(), m_bytes.size(), stop, MemoryBudget::ofProofs());
    if (verdict.kind == Kind::broken) verdict.at += m_begin;
    return verdict;
}

}  // namespace ContentRecognition::JpegBytes
