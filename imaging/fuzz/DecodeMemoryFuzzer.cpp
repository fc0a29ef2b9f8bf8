// libFuzzer target over the codec library's decoding: the try-every-codec
// chain (every format), the JPEG codec alone with its options
// (DecodeMemory), the EXIF segment reader and writer, an encode of what
// decoded, and the image loader's thumbnail path over a file (the internal
// decoders, the 32-bit copy and the scaling a producer does).
//
// Byte 0 picks the JPEG scale (bits 0-1), the JPEG decoder options (bit 2
// grey, bit 3 colour quantisation, bit 4 no fancy upsampling), whether the
// loader runs (bit 5) and whether the encoders run (bit 6); the rest is the
// data. imaging_fuzz_seeds writes a small file of each format in this shape.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/ImageLoader.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicMemFile.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Larger pictures cost time, not coverage: the codecs refuse them before
// they allocate (the loader keeps its own, larger limit).
constexpr uint64_t kMaxPixels = 1u << 22;
constexpr uint32_t kBMP = 1;  // a file type the loader decodes inside the program only

// Reads the last byte of every row, so a short row shows up under ASan.
void touchRows(const PicImage::PicImage& image) {
    uint32_t sum = 0;
    for (uint32_t y = 0; y < image.GetHeight(); ++y) sum += image.GetRow(int32_t(y))[image.GetEffectiveWidth() - 1];
    volatile uint32_t keep = sum;
    (void)keep;
}

// The loader's input file, one per fuzzing process, removed at exit.
const std::string& scratchPath() {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/imaging-fuzz-" + std::to_string(getpid());
    return path;
}

void removeScratch() { std::remove(scratchPath().c_str()); }

void decodeJpegAlone(const std::vector<uint8_t>& bytes, uint8_t scale, uint32_t options, bool encode) {
    const uint32_t length = uint32_t(bytes.size());
    PicImage::PicImage header(PicImage::FormatJPG);
    header.SetJpegScale(scale);
    header.SetHeaderOnly();
    if (!header.DecodeMemory(bytes.data(), length)) return;
    if (uint64_t(header.GetWidth()) * header.GetHeight() > kMaxPixels) return;

    PicImage::PicImage image(PicImage::FormatJPG);
    image.SetJpegScale(scale);
    image.SetCodecOption(options);
    if (image.DecodeMemory(bytes.data(), length)) {
        check(image.IsValid());
        check(image.GetWidth() == header.GetWidth() && image.GetHeight() == header.GetHeight());
        check(image.GetBpp() == 8 || image.GetBpp() == 24);
        touchRows(image);
    } else {
        check(!image.IsValid());
        check(image.GetLastError()[0] != 0);
    }
    if (encode && image.IsValid() && uint64_t(image.GetWidth()) * image.GetHeight() <= (1u << 16)) {
        // Through a codec object that decoded: an EXIF block is carried over.
        PicImage::PicImageJPG codec;
        PicImage::PicMemFile in(const_cast<uint8_t*>(bytes.data()), int32_t(length));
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
}

void decodeChain(std::vector<uint8_t>& bytes, uint8_t scale, bool encode) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
    PicImage::PicImage chain;
    chain.SetPixelLimit(kMaxPixels);
    chain.SetJpegScale(scale);
    if (!chain.Decode(&file, PicImage::FormatUnknown)) {
        check(!chain.IsValid());
        return;
    }
    check(chain.IsValid());
    check(uint64_t(chain.GetWidth()) * chain.GetHeight() <= kMaxPixels);
    touchRows(chain);
    if (!encode || uint64_t(chain.GetWidth()) * chain.GetHeight() > (1u << 16)) return;
    // Back into the format it came in, where the codec writes that depth.
    PicImage::PicMemFile out;
    out.OpenBuffer();
    if (chain.Encode(&out, chain.GetType())) {
        PicImage::PicMemFile in(out.Buffer(false), out.Size());
        PicImage::PicImage back;
        if (back.Decode(&in, chain.GetType())) touchRows(back);
    }
}

void readExif(std::vector<uint8_t>& bytes) {
    PicImage::PicMemFile file(bytes.data(), int32_t(bytes.size()));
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

// A thumbnail as a producer makes it: loader, 32-bit buffer, scale to the box.
void loadThumbnail(const std::vector<uint8_t>& bytes) {
    const std::string& path = scratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) return;
    Image::ImageLoader loader("/nonexistent/Pixmorn");
    loader.setTargetBox(160, 120);
    Image::PixelBuffer buffer;
    if (loader.loadImage(kBMP, path, buffer, Image::ImageLoader::kModeThumbnail) == Success) {
        check(buffer.hasPixels() && buffer.getBitsPerPixel() == 32);
        check(uint64_t(buffer.getWidth()) * buffer.getHeight() <= Image::ImageLoader::kMaxDecodedPixels);
        buffer.scaleToFit(160, 120);
    } else {
        check(!buffer.hasPixels());
    }
}

}  // namespace

// The segment reader reports some damage on standard output; the fuzzer's
// own report goes to standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x7FFFFFFF) return 0;
    const uint8_t shape = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t scale = uint8_t(1u << (shape & 3));
    uint32_t options = 0;
    if (shape & 4) options |= PicImage::PicImageJPG::DecGrey;
    if (shape & 8) options |= PicImage::PicImageJPG::DecQuantize;
    if (shape & 16) options |= PicImage::PicImageJPG::DecNoFancyUpsampling;
    const bool encode = shape & 64;

    decodeChain(bytes, scale, encode);
    decodeJpegAlone(bytes, scale, options, encode);
    readExif(bytes);
    if (shape & 32) loadThumbnail(bytes);
    return 0;
}
