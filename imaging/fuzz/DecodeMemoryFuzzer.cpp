// libFuzzer target over the codec library's decoding from memory: the JPEG
// codec alone (DecodeMemory), the try-every-codec chain, the EXIF segment
// reader and writer, and an encode of what decoded.
//
// Byte 0 picks the scale (bits 0-1), the decoder options (bit 2 grey, bit 3
// colour quantisation, bit 4 no fancy upsampling) and whether the chain and
// the encoder run (bits 5, 6); the rest is the data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicMemFile.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures above this many pixels are checked for their size only: decoding
// them costs time, not coverage.
constexpr uint64_t kMaxPixels = 1u << 22;

}  // namespace

// The segment reader reports some damage on standard output; the fuzzer's
// own report goes to standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x7FFFFFFF) return 0;
    const uint8_t shape = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t length = uint32_t(bytes.size());
    const uint8_t scale = uint8_t(1u << (shape & 3));
    uint32_t options = 0;
    if (shape & 4) options |= PicImage::PicImageJPG::DecGrey;
    if (shape & 8) options |= PicImage::PicImageJPG::DecQuantize;
    if (shape & 16) options |= PicImage::PicImageJPG::DecNoFancyUpsampling;

    PicImage::PicImage header(3);
    header.SetJpegScale(scale);
    header.SetHeaderOnly();
    if (!header.DecodeMemory(bytes.data(), length)) return 0;
    if (uint64_t(header.GetWidth()) * header.GetHeight() > kMaxPixels) return 0;

    PicImage::PicImage image(3);
    image.SetJpegScale(scale);
    image.SetCodecOption(options);
    if (image.DecodeMemory(bytes.data(), length)) {
        check(image.IsValid());
        check(image.GetWidth() == header.GetWidth() && image.GetHeight() == header.GetHeight());
        check(image.GetBpp() == 8 || image.GetBpp() == 24);
        // Every row is there and readable.
        uint32_t sum = 0;
        for (uint32_t y = 0; y < image.GetHeight(); ++y) sum += image.GetRow(int32_t(y))[image.GetEffectiveWidth() - 1];
        volatile uint32_t keep = sum;
        (void)keep;
    } else {
        check(!image.IsValid());
        check(image.GetLastError()[0] != 0);
    }

    if (shape & 32) {
        PicImage::PicMemFile file(bytes.data(), int32_t(length));
        PicImage::PicImage chain;
        const bool decoded = chain.Decode(&file, 0);
        check(decoded || file.Tell() == 0);
    }

    {
        PicImage::PicMemFile file(bytes.data(), int32_t(length));
        PicImage::PicExif exif;
        if (exif.readSegments(&file, PicImage::PicExif::ReadExif | PicImage::PicExif::ReadImage)) {
            PicImage::PicMemFile out;
            out.OpenBuffer();
            exif.writeSegments(&out);
        }
        const PicImage::ExifSummary& summary = exif.summary();
        if (summary.thumbnail) {
            volatile uint8_t last = summary.thumbnail[summary.thumbnailSize - 1];
            (void)last;
        }
    }

    if ((shape & 64) && image.IsValid() && uint64_t(image.GetWidth()) * image.GetHeight() <= (1u << 16)) {
        // Through a codec object that decoded: an EXIF block is carried over.
        PicImage::PicImageJPG codec;
        PicImage::PicMemFile in(bytes.data(), int32_t(length));
        codec.SetJpegScale(scale);
        if (codec.Decode(&in)) {
            PicImage::PicMemFile out;
            out.OpenBuffer();
            if (codec.Encode(&out)) {
                PicImage::PicImage back;
                check(back.DecodeMemory(out.Buffer(false), uint32_t(out.Size())));
            }
        }
    }
    return 0;
}
