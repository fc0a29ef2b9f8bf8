// Decoding speed of the JPEG codec from memory (full size, 1/8 scale,
// dimensions only), of its encoder, and of the EXIF segment reader.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"
#include "testsupport/JpegMaker.h"

namespace {

// Built on the first call and kept for the whole run. Callers fetch it before their timed loops,
// so making the JPEG isn't measured.
const std::vector<uint8_t>& photo() {
    static const std::vector<uint8_t> jpeg = [] {
        TestSupport::JpegOptions options;
        options.width = 1600;
        options.height = 1200;
        options.quality = 90;
        options.exifModel = "Bench Camera";
        return TestSupport::makeJpeg(options);
    }();
    return jpeg;
}

// The scale divides each side, so 8 yields 200 x 150 pixels and the pixel rate is divided by 64.
// Byte throughput counts the compressed input. Header-only runs produce no pixels and get no pixel
// rate.
void decode(benchmark::State& state, uint8_t scale, bool headerOnly) {
    const std::vector<uint8_t>& jpeg = photo();
    for (auto _ : state) {
        // A new image each time, so that no iteration can reuse an earlier result; setting it up
        // and freeing it is part of the time. Scale and header-only mode must be set before
        // decoding.
        PicImage::PicImage image;
        image.SetJpegScale(scale);
        if (headerOnly) image.SetHeaderOnly();
        if (!image.DecodeMemory(jpeg.data(), uint32_t(jpeg.size()))) state.SkipWithError(image.GetLastError());
        benchmark::DoNotOptimize(image.GetBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpeg.size()));
    if (!headerOnly)
        state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * 1600 * 1200 / (scale * scale),
                                                        benchmark::Counter::kIsRate);
}

void BM_DecodeFull(benchmark::State& state) { decode(state, 1, false); }
void BM_DecodeEighth(benchmark::State& state) { decode(state, 8, false); }
void BM_DecodeHeaderOnly(benchmark::State& state) { decode(state, 1, true); }

// Decodes once outside the loop, so the loop times encoding alone.
void BM_Encode(benchmark::State& state) {
    PicImage::PicImage image;
    image.DecodeMemory(photo().data(), uint32_t(photo().size()));
    for (auto _ : state) {
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        if (!image.EncodeToMemory(buffer, size, 3)) state.SkipWithError(image.GetLastError());
        // The encoder hands over the buffer, so each round must free it or memory grows with the
        // iteration count.
        std::free(buffer);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * 1600 * 1200, benchmark::Counter::kIsRate);
}

void BM_ExifSegments(benchmark::State& state) {
    // A copy made before timing, because photo() returns const bytes and the memory file is given
    // a writable pointer.
    std::vector<uint8_t> jpeg = photo();
    for (auto _ : state) {
        PicImage::PicMemFile file(jpeg.data(), int32_t(jpeg.size()));
        PicImage::PicExif exif;
        benchmark::DoNotOptimize(exif.readSegments(&file, PicImage::PicExif::ReadExif));
    }
}

BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEighth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHeaderOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExifSegments)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
