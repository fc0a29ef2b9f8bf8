#include "ContentRecognizers/CodedSamplesCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "fileinf/DataView.h"

namespace ContentRecognition {

namespace {

using Kind = ProofVerdict::Kind;
using Codec = FileInf::QTParser::CodedTail::Codec;

// The errors the library tells while this thread decodes (null: none runs).
// A check decodes on one thread, its decoder's threads turned off.
thread_local int* t_errorsTold = nullptr;

void countError(void*, int level, const char*, va_list) {
    if (t_errorsTold != nullptr && level <= AV_LOG_ERROR) ++*t_errorsTold;
}

// The library's messages count for the check that runs; none is printed.
void routeLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(countError); });
}

struct ContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

class ErrorsTold {
public:
    ErrorsTold() { t_errorsTold = &m_count; }
    ~ErrorsTold() { t_errorsTold = nullptr; }
    ErrorsTold(const ErrorsTold&) = delete;
    ErrorsTold& operator=(const ErrorsTold&) = delete;
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// The pictures a video decoder holds at most (references and reordering),
// of 10-bit 4:2:0 samples, and what it needs beside them.
constexpr uint64_t picturesHeld = 8;
constexpr uint64_t bytesPerPixel = 3;
constexpr uint64_t decoderBytes = 16u << 20;

// Frames the decoder has ready: false when one conceals blocks or is
// marked corrupt, or the decoder tells an error.
bool takeFrames(AVCodecContext* context, AVFrame* frame) {
    for (;;) {
        const int got = avcodec_receive_frame(context, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        const bool clean = frame->decode_error_flags == 0 && (frame->flags & AV_FRAME_FLAG_CORRUPT) == 0;
        av_frame_unref(frame);
        if (!clean) return false;
    }
}

}  // namespace

ProofVerdict checkCodedSamples(const CodedSamples& samples, const std::atomic<bool>& stop, MemoryBudget& memory) {
    // The library's H.265 decoder reads random bytes in a slice as coded
    // data and tells nothing: its decode proves nothing.
    if (samples.codec == Codec::h265) return {Kind::unprovable, 0};
    routeLibraryMessages();
    const bool video = samples.codec != Codec::aac;
    // The decoder may allocate pictures no larger than the track records.
    const uint64_t pixels = video ? uint64_t(samples.width + 64) * (samples.height + 64) : 0;
    if (video && (samples.width == 0 || samples.height == 0)) return {Kind::unprovable, 0};
    if (pixels * samples.sizes.size() > maxDecodedPixels) return {Kind::tooCostly, 0};
    const uint64_t need = pixels * picturesHeld * bytesPerPixel + decoderBytes + samples.bytes.size();
    if (!memory.fits(need)) return {Kind::tooCostly, 0};
    MemoryBudget::Lease lease = memory.acquire(need, stop);
    if (!lease) return {Kind::unprovable, 0};

    const AVCodecID id = samples.codec == Codec::h264   ? AV_CODEC_ID_H264
                         : samples.codec == Codec::h265 ? AV_CODEC_ID_HEVC
                                                        : AV_CODEC_ID_AAC;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return {Kind::unprovable, 0};
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!context || !packet || !frame) return {Kind::unprovable, 0};
    context->extradata = static_cast<uint8_t*>(av_mallocz(samples.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) return {Kind::unprovable, 0};
    std::copy(samples.config.begin(), samples.config.end(), context->extradata);
    context->extradata_size = int(samples.config.size());
    context->thread_count = 1;
    context->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    if (video) context->max_pixels = int64_t(pixels);

    ErrorsTold errors;
    if (avcodec_open2(context.get(), codec, nullptr) < 0 || errors.count() != 0) return {Kind::unprovable, 0};
    uint64_t at = 0;
    for (const uint32_t size : samples.sizes) {
        if (stop.load()) return {Kind::unprovable, 0};
        if (av_new_packet(packet.get(), int(size)) < 0) return {Kind::unprovable, 0};
        std::memcpy(packet->data, samples.bytes.data() + at, size);
        at += size;
        const int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 || !takeFrames(context.get(), frame.get()) || errors.count() != 0) return {Kind::unprovable, 0};
    }
    // The pictures it still holds for reordering.
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !takeFrames(context.get(), frame.get()) ||
        errors.count() != 0)
        return {Kind::unprovable, 0};
    return {Kind::whole, 0};
}

CodedSamplesProof::CodedSamplesProof(std::vector<CodedSamples> tracks) : m_tracks(std::move(tracks)) {
    for (const CodedSamples& track : m_tracks)
        m_bytesHeld += track.config.capacity() + track.bytes.capacity() + track.sizes.capacity() * sizeof(uint32_t);
}

std::unique_ptr<CodedSamplesProof> CodedSamplesProof::copy(Utils::DataView& view,
                                                           const std::vector<FileInf::QTParser::CodedTail>& tails) {
    const uint64_t defectsBefore = view.getDefectiveBlocksServed();
    const uint32_t chunk = std::min<uint32_t>(65536, view.getMaxDataLength());
    bool read = true;
    const auto append = [&](std::vector<uint8_t>& to, uint64_t begin, uint64_t end) {
        for (uint64_t at = begin; at < end && read;) {
            const uint32_t length = uint32_t(std::min<uint64_t>(end - at, chunk));
            const uint8_t* data = Utils::DataView::fetch(view, length, at);
            if (data == nullptr) {
                read = false;
                break;
            }
            to.insert(to.end(), data, data + length);
            at += length;
        }
    };
    std::vector<CodedSamples> tracks;
    for (const FileInf::QTParser::CodedTail& tail : tails) {
        CodedSamples track;
        track.codec = tail.codec;
        track.width = tail.width;
        track.height = tail.height;
        append(track.config, tail.configBegin, tail.configEnd);
        uint64_t bytes = 0;
        for (const auto& sample : tail.samples) bytes += sample.second;
        track.bytes.reserve(bytes);
        for (const auto& [offset, size] : tail.samples) {
            append(track.bytes, offset, offset + size);
            track.sizes.push_back(size);
        }
        tracks.push_back(std::move(track));
    }
    if (view.getDefectiveBlocksServed() != defectsBefore) return nullptr;
    // Bytes that cannot be read at all: nothing to decode, nothing proven.
    if (!read) tracks.clear();
    return std::unique_ptr<CodedSamplesProof>(new CodedSamplesProof(std::move(tracks)));
}

ProofVerdict CodedSamplesProof::run(const std::atomic<bool>& stop) {
    if (m_tracks.empty()) return {Kind::unprovable, 0};
    for (const CodedSamples& track : m_tracks) {
        const ProofVerdict verdict = checkCodedSamples(track, stop);
        if (verdict.kind != Kind::whole) return verdict;
    }
    return {Kind::whole, 0};
}

}  // namespace ContentRecognition
