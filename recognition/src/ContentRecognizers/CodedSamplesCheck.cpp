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
#include "fileinf/RangeRead.h"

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

enum class Decoded { clean, unclean, uncleanAtTheLast, stopped };

// Decodes the samples in order, `last` (when not null) in the last one's
// place: clean when no sample gives an error the library tells and no
// picture conceals a block; uncleanAtTheLast when only the last sample, or
// the pictures it leaves held, did.
Decoded decode(const CodedSamples& samples, const std::vector<uint8_t>* last, uint64_t pixels,
               const std::atomic<bool>& stop) {
    const AVCodec* codec = avcodec_find_decoder(samples.codec == Codec::h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC);
    if (codec == nullptr) return Decoded::unclean;
    std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!context || !packet || !frame) return Decoded::unclean;
    context->extradata = static_cast<uint8_t*>(av_mallocz(samples.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) return Decoded::unclean;
    std::copy(samples.config.begin(), samples.config.end(), context->extradata);
    context->extradata_size = int(samples.config.size());
    context->thread_count = 1;
    context->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    if (pixels != 0) context->max_pixels = int64_t(pixels);
    // The deblocking filter smooths pictures and reads no bits.
    context->skip_loop_filter = AVDISCARD_ALL;

    ErrorsTold errors;
    if (avcodec_open2(context.get(), codec, nullptr) < 0 || errors.count() != 0) return Decoded::unclean;
    uint64_t at = 0;
    for (size_t index = 0; index < samples.sizes.size(); ++index) {
        if (stop.load()) return Decoded::stopped;
        const bool replaced = last != nullptr && index + 1 == samples.sizes.size();
        const uint8_t* data = replaced ? last->data() : samples.bytes.data() + at;
        const size_t size = replaced ? last->size() : samples.sizes[index];
        at += samples.sizes[index];
        if (av_new_packet(packet.get(), int(size)) < 0) return Decoded::unclean;
        std::memcpy(packet->data, data, size);
        const int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 || !takeFrames(context.get(), frame.get()) || errors.count() != 0)
            return index + 1 == samples.sizes.size() ? Decoded::uncleanAtTheLast : Decoded::unclean;
    }
    // The pictures it still holds for reordering.
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !takeFrames(context.get(), frame.get()) ||
        errors.count() != 0)
        return Decoded::uncleanAtTheLast;
    return Decoded::clean;
}

// Bytes the last coded slice is shortened by: more than the decoder reads
// ahead of what a slice's last block takes.
constexpr uint32_t shortenedBy = 8;

// The H.264 track's last sample with its last coded slice `shortenedBy`
// bytes shorter than its data without its zero padding (units after it
// left out); empty when it holds no slice longer than a few times that.
std::vector<uint8_t> lastSampleShortened(const CodedSamples& samples) {
    if (samples.config.size() < 5 || samples.sizes.empty()) return {};
    const uint32_t lengthSize = (samples.config[4] & 3) + 1;
    const uint32_t size = samples.sizes.back();
    const uint8_t* sample = samples.bytes.data() + samples.bytes.size() - size;
    uint64_t slice = 0, sliceLength = 0;
    for (uint64_t at = 0; at + lengthSize < size;) {
        uint64_t length = 0;
        for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | sample[at + i];
        if (length == 0 || length > size - at - lengthSize) break;
        const uint8_t type = sample[at + lengthSize] & 0x1F;
        if (type >= 1 && type <= 5) {
            slice = at;
            sliceLength = length;
        }
        at += lengthSize + length;
    }
    // Its data ends with its last nonzero byte: zeros after it are padding
    // (with the emulation bytes that keep them from reading as a start code).
    const uint8_t* data = sample + slice + lengthSize;
    uint64_t used = sliceLength;
    while (used != 0 && (data[used - 1] == 0 || (data[used - 1] == 3 && used >= 3 && data[used - 2] == 0 &&
                                                   data[used - 3] == 0)))
        --used;
    if (used <= 4 * shortenedBy) return {};
    const uint64_t length = used - shortenedBy;
    std::vector<uint8_t> shortened(sample, data + length);
    for (uint32_t i = 0; i < lengthSize; ++i) shortened[slice + i] = uint8_t(length >> (8 * (lengthSize - 1 - i)));
    return shortened;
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
    const uint64_t passes = video && samples.endsMediaData ? 2 : 1;
    if (pixels * samples.sizes.size() * passes > maxDecodedPixels) return {Kind::tooCostly, 0};
    const uint64_t need = pixels * picturesHeld * bytesPerPixel + decoderBytes + samples.bytes.size();
    if (!memory.fits(need)) return {Kind::tooCostly, 0};
    MemoryBudget::Lease lease = memory.acquire(need, stop);
    if (!lease) return {Kind::unprovable, 0};
    if (decode(samples, nullptr, pixels, stop) != Decoded::clean) return {Kind::unprovable, 0};
    if (passes == 1) return {Kind::whole, 0};
    // The sample that ends the media data: a slice of its own takes every
    // byte to its end, so that one cut shorter runs out of bytes. Where the
    // shorter one decodes clean too, its last bytes were not its own (a cut,
    // other bytes after it that the decoder read as the last blocks').
    const std::vector<uint8_t> shortened = lastSampleShortened(samples);
    if (shortened.empty()) return {Kind::unprovable, 0};
    const Decoded again = decode(samples, &shortened, pixels, stop);
    return {again == Decoded::uncleanAtTheLast ? Kind::whole : Kind::unprovable, 0};
}

CodedSamplesProof::CodedSamplesProof(std::vector<CodedSamples> tracks) : m_tracks(std::move(tracks)) {
    for (const CodedSamples& track : m_tracks)
        m_bytesHeld += track.config.capacity() + track.bytes.capacity() + track.sizes.capacity() * sizeof(uint32_t);
}

std::unique_ptr<CodedSamplesProof> CodedSamplesProof::copy(Utils::DataView& view,
                                                           const std::vector<FileInf::QTParser::CodedTail>& tails) {
    const uint64_t defectsBefore = view.getDefectiveBlocksServed();
    bool read = true;
    const auto append = [&](std::vector<uint8_t>& to, uint64_t begin, uint64_t end) {
        read = read && Utils::readRange(view, begin, end - begin, [&to](const uint8_t* data, size_t length) {
                   to.insert(to.end(), data, data + length);
                   return true;
               });
    };
    std::vector<CodedSamples> tracks;
    for (const FileInf::QTParser::CodedTail& tail : tails) {
        CodedSamples track;
        track.codec = tail.codec;
        track.width = tail.width;
        track.height = tail.height;
        track.endsMediaData = tail.endsMediaData;
        // Not decoded (see checkCodedSamples): nothing to copy.
        if (tail.codec == Codec::h265) {
            tracks.push_back(std::move(track));
            continue;
        }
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
