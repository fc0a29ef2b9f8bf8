#include "ContentRecognizers/CodedSamplesCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <libde265/de265.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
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

// Planes of pictures for one decoder, from pools of buffers that are not
// cleared: the decoder writes every pixel it gives (the library's own pools
// clear each plane whole, which took much of a check's time). Outlives the
// decoder; the pools go once their last buffer is back.
struct PicturePlanes {
    AVBufferPool* pools[4] = {};
    size_t sizes[4] = {};
    ~PicturePlanes() {
        for (AVBufferPool*& pool : pools) av_buffer_pool_uninit(&pool);
    }
};

// get_buffer2 through the context's PicturePlanes (its opaque); sound
// frames go to the library's.
int unclearedPicture(AVCodecContext* context, AVFrame* frame, int flags) {
    if (context->codec_type != AVMEDIA_TYPE_VIDEO) return avcodec_default_get_buffer2(context, frame, flags);
    auto& planes = *static_cast<PicturePlanes*>(context->opaque);
    const auto format = AVPixelFormat(frame->format);
    int width = frame->width, height = frame->height;
    int strides[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, strides);
    int linesizes[4] = {};
    if (av_image_fill_linesizes(linesizes, format, width) < 0) return AVERROR(EINVAL);
    ptrdiff_t widths[4] = {};
    for (int plane = 0; plane < 4; ++plane) {
        // Rows as wide as the decoder's vector reads take.
        linesizes[plane] = FFALIGN(linesizes[plane], 64);
        widths[plane] = linesizes[plane];
    }
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, widths) < 0) return AVERROR(EINVAL);
    for (int plane = 0; plane < 4 && sizes[plane] != 0; ++plane) {
        // (As many bytes more as the library's own planes hold, for reads
        // past the end.)
        const size_t size = sizes[plane] + 16 + 64 - 1;
        if (planes.sizes[plane] != size) {
            av_buffer_pool_uninit(&planes.pools[plane]);
            planes.pools[plane] = av_buffer_pool_init(size, av_buffer_alloc);
            planes.sizes[plane] = size;
        }
        frame->buf[plane] = planes.pools[plane] ? av_buffer_pool_get(planes.pools[plane]) : nullptr;
        if (frame->buf[plane] == nullptr) {
            av_frame_unref(frame);
            return AVERROR(ENOMEM);
        }
        frame->data[plane] = frame->buf[plane]->data;
        frame->linesize[plane] = linesizes[plane];
    }
    frame->extended_data = frame->data;
    return 0;
}

enum class Decoded { clean, unclean, uncleanAtTheLast, stopped };

// Gives `take` each sample's bytes in order (and whether it is the last),
// `last` (when not null) in the last one's place, until `stop` turns true or
// `take` tells other than clean: uncleanAtTheLast (a decoder's error) counts
// so only at the last sample.
template <class Take>
Decoded eachSample(const CodedSamples& samples, const std::vector<uint8_t>* last, const std::atomic<bool>& stop,
                   Take take) {
    uint64_t at = 0;
    for (size_t index = 0; index < samples.sizes.size(); ++index) {
        if (stop.load()) return Decoded::stopped;
        const bool isLast = index + 1 == samples.sizes.size();
        const bool replaced = last != nullptr && isLast;
        const uint8_t* data = replaced ? last->data() : samples.bytes.data() + at;
        const size_t size = replaced ? last->size() : samples.sizes[index];
        at += samples.sizes[index];
        const Decoded taken = take(data, size, isLast);
        if (taken == Decoded::uncleanAtTheLast && !isLast) return Decoded::unclean;
        if (taken != Decoded::clean) return taken;
    }
    return Decoded::clean;
}

// Decodes the samples in order, `last` (when not null) in the last one's
// place, and before it only the pictures others refer to: clean when no
// sample gives an error the library tells and no picture conceals a block;
// uncleanAtTheLast when only the last sample, or the pictures it leaves
// held, did.
Decoded decode(const CodedSamples& samples, const std::vector<uint8_t>* last, uint64_t pixels,
               const std::atomic<bool>& stop) {
    const AVCodec* codec = avcodec_find_decoder(samples.codec == Codec::h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_AAC);
    if (codec == nullptr) return Decoded::unclean;
    PicturePlanes planes;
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
    context->opaque = &planes;
    context->get_buffer2 = unclearedPicture;

    ErrorsTold errors;
    if (avcodec_open2(context.get(), codec, nullptr) < 0 || errors.count() != 0) return Decoded::unclean;
    const Decoded decoded = eachSample(samples, last, stop, [&](const uint8_t* data, size_t size, bool isLast) {
        // The last picture decodes from those only; a cut before it leaves
        // it other bytes, which its decode tells.
        if (samples.codec != Codec::aac) context->skip_frame = isLast ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
        if (av_new_packet(packet.get(), int(size)) < 0) return Decoded::unclean;
        std::memcpy(packet->data, data, size);
        const int sent = avcodec_send_packet(context.get(), packet.get());
        av_packet_unref(packet.get());
        const bool clean = sent >= 0 && takeFrames(context.get(), frame.get()) && errors.count() == 0;
        return clean ? Decoded::clean : Decoded::uncleanAtTheLast;
    });
    if (decoded != Decoded::clean) return decoded;
    // The pictures it still holds for reordering.
    if (avcodec_send_packet(context.get(), nullptr) < 0 || !takeFrames(context.get(), frame.get()) ||
        errors.count() != 0)
        return Decoded::uncleanAtTheLast;
    return Decoded::clean;
}

// The bits of a NAL unit's payload, emulation prevention bytes left out.
class UnitBits {
public:
    UnitBits(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const size_t kept = m_bytes.size();
            if (data[i] == 3 && kept >= 2 && m_bytes[kept - 1] == 0 && m_bytes[kept - 2] == 0 && i >= 2 &&
                data[i - 1] == 0)
                continue;
            m_bytes.push_back(data[i]);
        }
    }
    // The next `count` bits (at most 32); false past the end.
    bool read(uint32_t count, uint32_t& value) {
        value = 0;
        for (uint32_t i = 0; i < count; ++i, ++m_bit) {
            if (m_bit / 8 >= m_bytes.size()) return false;
            value = value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1);
        }
        return true;
    }
    // An unsigned Exp-Golomb number.
    bool readUnsigned(uint32_t& value) {
        uint32_t zeros = 0, bit = 0;
        while (read(1, bit) && bit == 0)
            if (++zeros > 31) return false;
        if (bit != 1 || !read(zeros, value)) return false;
        value += (1u << zeros) - 1;
        return true;
    }
    bool skip(uint32_t count) {
        uint32_t ignored = 0;
        for (; count > 32; count -= 32)
            if (!read(32, ignored)) return false;
        return read(count, ignored);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bit = 0;
};

// What an H.265 sequence parameter set asks of a decoder.
struct H265Pictures {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t bytesPerPixel = 0;  // both planes' samples, in half bytes
    uint32_t held = 0;           // pictures its decoder holds at most
};

// What an H.265 sequence parameter set (the unit, its two-byte header
// first) asks for; false when it cannot be read.
bool h265Pictures(const uint8_t* unit, size_t size, H265Pictures& pictures) {
    UnitBits bits(unit, size);
    uint32_t subLayers = 0, flag = 0, chroma = 0;
    if (!bits.skip(16 + 4) || !bits.read(3, subLayers) || !bits.skip(1)) return false;
    // profile_tier_level: the general profile and level, then which sub-
    // layers carry their own (each 88 and 8 bits).
    if (!bits.skip(88 + 8)) return false;
    std::vector<std::pair<bool, bool>> present(subLayers);
    for (auto& [profile, level] : present) {
        if (!bits.read(1, flag)) return false;
        profile = flag;
        if (!bits.read(1, flag)) return false;
        level = flag;
    }
    if (subLayers > 0 && !bits.skip(2 * (8 - subLayers))) return false;
    for (const auto& [profile, level] : present)
        if (!bits.skip((profile ? 88 : 0) + (level ? 8 : 0))) return false;
    uint32_t id = 0, cropped = 0, crop = 0, lumaDepth = 0, chromaDepth = 0, orderBits = 0, allLayers = 0;
    if (!bits.readUnsigned(id) || !bits.readUnsigned(chroma) || chroma > 3 || (chroma == 3 && !bits.skip(1)) ||
        !bits.readUnsigned(pictures.width) || !bits.readUnsigned(pictures.height) || !bits.read(1, cropped))
        return false;
    for (int side = 0; side < 4 * int(cropped); ++side)
        if (!bits.readUnsigned(crop)) return false;
    if (!bits.readUnsigned(lumaDepth) || !bits.readUnsigned(chromaDepth) || !bits.readUnsigned(orderBits) ||
        !bits.read(1, allLayers))
        return false;
    const uint64_t sampleBytes = std::max(lumaDepth, chromaDepth) > 0 ? 2 : 1;
    // Luma and chroma samples per pixel, in halves: 4:0:0, 4:2:0, 4:2:2, 4:4:4.
    const uint64_t halves[] = {2, 3, 4, 6};
    pictures.bytesPerPixel = sampleBytes * halves[chroma];
    for (uint32_t layer = allLayers ? 0 : subLayers; layer <= subLayers; ++layer) {
        uint32_t buffers = 0, reorder = 0, latency = 0;
        if (!bits.readUnsigned(buffers) || !bits.readUnsigned(reorder) || !bits.readUnsigned(latency) || buffers > 16)
            return false;
        pictures.held = std::max(pictures.held, buffers + 1);
    }
    return true;
}

// The NAL units of an H.265 configuration (hvcC): its parameter sets;
// `lengthSize` the bytes of a unit's length in the samples.
bool h265ConfigUnits(const std::vector<uint8_t>& config, std::vector<std::pair<size_t, size_t>>& units,
                     uint32_t& lengthSize) {
    if (config.size() < 23) return false;
    lengthSize = (config[21] & 3) + 1;
    size_t at = 23;
    for (uint32_t array = 0; array < config[22]; ++array) {
        if (at + 3 > config.size()) return false;
        const uint32_t count = uint32_t(config[at + 1]) << 8 | config[at + 2];
        at += 3;
        for (uint32_t i = 0; i < count; ++i) {
            if (at + 2 > config.size()) return false;
            const size_t length = size_t(config[at]) << 8 | config[at + 1];
            if (length == 0 || length > config.size() - at - 2) return false;
            units.emplace_back(at + 2, length);
            at += 2 + length;
        }
    }
    return !units.empty();
}

// An H.265 slice of a picture no other of its temporal layer refers to (an
// even type below 16).
bool unreferencedSlice(const uint8_t* unit, size_t length) {
    const uint32_t type = (unit[0] >> 1) & 0x3F;
    return length >= 2 && type < 16 && type % 2 == 0;
}

// Whether every H.265 unit of the samples is of the first temporal layer:
// then no picture refers to an unreferenced slice's.
bool oneTemporalLayer(const CodedSamples& samples, uint32_t lengthSize) {
    const uint8_t* data = samples.bytes.data();
    for (size_t at = 0; at + lengthSize + 2 <= samples.bytes.size();) {
        size_t length = 0;
        for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | data[at + i];
        at += lengthSize;
        if (length < 2 || length > samples.bytes.size() - at || (data[at + 1] & 7) != 1) return false;
        at += length;
    }
    return true;
}

struct DecoderFree {
    void operator()(de265_decoder_context* decoder) const { de265_free_decoder(decoder); }
};

// Whether the H.265 decoder tells a warning (a slice that runs out of bytes
// or past the picture, a header it cannot take) after taking what was
// pushed; its pictures are dropped as they come.
bool h265Decodes(de265_decoder_context* decoder) {
    for (int more = 1; more != 0;) {
        const de265_error error = de265_decode(decoder, &more);
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
        if (!de265_isOK(error)) return false;
        while (de265_get_next_picture(decoder) != nullptr) {
        }
    }
    return de265_get_warning(decoder) == DE265_OK;
}

// What one decode tells of the samples, and of a sample decoded after them
// (clean when none is).
struct Decodes {
    Decoded samples = Decoded::clean;
    Decoded after = Decoded::clean;
};

// decode() for H.265, through its own library: the parameter sets of the
// configuration, then each sample's units (before the last one only those
// of pictures others refer to); every sequence parameter set
// must ask for pictures within `pixels` each, and for no more memory than
// picturesHeld of them at bytesPerPixel (what the check leased). Then
// `after` (when not null), the last picture's units again as another
// picture, told of as the last one: the last picture ended first, what it
// tells is the samples'.
Decodes decodeH265(const CodedSamples& samples, const std::vector<uint8_t>* last, const std::vector<uint8_t>* after,
                   uint64_t pixels, const std::atomic<bool>& stop) {
    std::vector<std::pair<size_t, size_t>> configUnits;
    uint32_t lengthSize = 0;
    if (!h265ConfigUnits(samples.config, configUnits, lengthSize)) return {Decoded::unclean};
    const auto sizeFits = [pixels](const uint8_t* unit, size_t size) {
        H265Pictures pictures;
        if (size < 2 || ((unit[0] >> 1) & 0x3F) != 33) return true;
        if (!h265Pictures(unit, size, pictures)) return false;
        const uint64_t area = uint64_t(pictures.width) * pictures.height;
        // The one being decoded beside those held.
        return area != 0 && area <= pixels &&
               area * pictures.bytesPerPixel * (pictures.held + 1) <= 2 * pixels * picturesHeld * bytesPerPixel;
    };
    const bool oneLayer = oneTemporalLayer(samples, lengthSize);
    std::unique_ptr<de265_decoder_context, DecoderFree> decoder(de265_new_decoder());
    if (!decoder) return {Decoded::unclean};
    // Its filters smooth pictures and read no bits.
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);
    de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
    for (const auto& [at, length] : configUnits) {
        if (!sizeFits(samples.config.data() + at, length)) return {Decoded::unclean};
        de265_push_NAL(decoder.get(), samples.config.data() + at, int(length), 0, nullptr);
    }
    const auto push = [&](const uint8_t* data, size_t size, bool isLast) {
        const bool referencedOnly = !isLast && oneLayer;
        // Units that do not fill the sample are not the decoder's to tell.
        for (size_t unit = 0; unit < size;) {
            if (size - unit < lengthSize) return Decoded::unclean;
            size_t length = 0;
            for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | data[unit + i];
            unit += lengthSize;
            if (length == 0 || length > size - unit || !sizeFits(data + unit, length)) return Decoded::unclean;
            if (!(referencedOnly && unreferencedSlice(data + unit, length)))
                de265_push_NAL(decoder.get(), data + unit, int(length), 0, nullptr);
            unit += length;
        }
        return h265Decodes(decoder.get()) ? Decoded::clean : Decoded::uncleanAtTheLast;
    };
    const Decoded decoded = eachSample(samples, last, stop, push);
    if (decoded != Decoded::clean) return {decoded};
    Decodes decodes;
    if (after != nullptr) {
        de265_push_end_of_frame(decoder.get());
        if (!h265Decodes(decoder.get())) return {Decoded::uncleanAtTheLast};
        if (stop.load()) return {Decoded::clean, Decoded::stopped};
        decodes.after = push(after->data(), after->size(), true);
        if (decodes.after != Decoded::clean) return decodes;
    }
    // The pictures it still holds.
    de265_flush_data(decoder.get());
    if (h265Decodes(decoder.get())) return decodes;
    if (after == nullptr) return {Decoded::uncleanAtTheLast};
    return {Decoded::clean, Decoded::uncleanAtTheLast};
}

// Bytes the last coded slice is shortened by: more than the decoder reads
// ahead of what a slice's last block takes.
constexpr uint32_t shortenedBy = 8;

// The video track's last sample with its last coded slice `shortenedBy`
// bytes shorter than its data without its zero padding (units after it
// left out); empty when it holds no slice longer than a few times that.
std::vector<uint8_t> lastSampleShortened(const CodedSamples& samples) {
    const bool h265 = samples.codec == Codec::h265;
    if (samples.config.size() < (h265 ? 23u : 5u) || samples.sizes.empty()) return {};
    const uint32_t lengthSize = (samples.config[h265 ? 21 : 4] & 3) + 1;
    const uint32_t size = samples.sizes.back();
    const uint8_t* sample = samples.bytes.data() + samples.bytes.size() - size;
    uint64_t slice = 0, sliceLength = 0;
    for (uint64_t at = 0; at + lengthSize < size;) {
        uint64_t length = 0;
        for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | sample[at + i];
        if (length == 0 || length > size - at - lengthSize) break;
        const uint8_t type = h265 ? (sample[at + lengthSize] >> 1) & 0x3F : sample[at + lengthSize] & 0x1F;
        if (h265 ? type <= 31 : type >= 1 && type <= 5) {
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

// Whether the H.265 track's last sample holds only slices of a picture no
// other refers to (of a type none of its temporal layer refers to, every
// unit of the first layer): decoding it leaves the decoder's references
// and picture order as they were. (The H.264 decoder tells a picture's
// concealed blocks when it gives the picture out, and of two pictures of
// one order gives out one.)
bool lastUnreferencedH265(const CodedSamples& samples) {
    if (samples.codec != Codec::h265 || samples.config.size() < 23 || samples.sizes.empty()) return false;
    const uint32_t lengthSize = (samples.config[21] & 3) + 1;
    if (!oneTemporalLayer(samples, lengthSize)) return false;
    const uint32_t size = samples.sizes.back();
    const uint8_t* sample = samples.bytes.data() + samples.bytes.size() - size;
    bool sliced = false;
    for (uint64_t at = 0; at < size;) {
        if (size - at < lengthSize + 2u) return false;
        uint64_t length = 0;
        for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | sample[at + i];
        at += lengthSize;
        if (length < 2 || length > size - at) return false;
        if (((sample[at] >> 1) & 0x3F) <= 31) {
            if (!unreferencedSlice(sample + at, length)) return false;
            sliced = true;
        }
        at += length;
    }
    return sliced;
}

}  // namespace

ProofVerdict checkCodedSamples(const CodedSamples& samples, const std::atomic<bool>& stop, MemoryBudget& memory) {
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
    const auto decodeWith = [&](const std::vector<uint8_t>* last) {
        return samples.codec == Codec::h265 ? decodeH265(samples, last, nullptr, pixels, stop).samples
                                            : decode(samples, last, pixels, stop);
    };
    // The sample that ends the media data: a slice of its own takes every
    // byte to its end, so that one cut shorter runs out of bytes. Where the
    // shorter one decodes clean too, its last bytes were not its own (a cut,
    // other bytes after it that the decoder read as the last blocks').
    const std::vector<uint8_t> shortened = passes == 2 ? lastSampleShortened(samples) : std::vector<uint8_t>();
    if (passes == 2 && shortened.empty()) return {Kind::unprovable, 0};
    // A last picture no other refers to leaves the decoder as it found it:
    // the shorter one is decoded after it, the pictures before decoded once.
    if (passes == 2 && lastUnreferencedH265(samples)) {
        const Decodes decoded = decodeH265(samples, nullptr, &shortened, pixels, stop);
        const bool whole = decoded.samples == Decoded::clean && decoded.after == Decoded::uncleanAtTheLast;
        return {whole ? Kind::whole : Kind::unprovable, 0};
    }
    if (decodeWith(nullptr) != Decoded::clean) return {Kind::unprovable, 0};
    if (passes == 1) return {Kind::whole, 0};
    return {decodeWith(&shortened) == Decoded::uncleanAtTheLast ? Kind::whole : Kind::unprovable, 0};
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
