// Cost of the resizers and the sampled rotation on a 1600 x 1200 colour
// image; built beside the codec benchmark, not run by the tests.
#include <benchmark/benchmark.h>

#include "imaging/codecs/PicImage.h"

namespace {

// Built once and then copied by each benchmark. The channels wrap every 256 pixels: at x = 300, y
// = 5 they are 44, 5 and 41, so neighbouring pixels differ and the resizers have no flat areas to
// work on.
const PicImage::PicImage& picture() {
    static const PicImage::PicImage image = [] {
        PicImage::PicImage made(1600, 1200, 24);
        for (int32_t y = 0; y < 1200; ++y)
            for (int32_t x = 0; x < 1600; ++x)
                made.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 0});
        return made;
    }();
    return image;
}

// Each iteration works on a fresh copy, so it starts from the full 1600 x 1200 and leaves the
// shared picture alone. The copy is part of the time here and in the benchmarks below.
void BM_ResizeBasicShrink(benchmark::State& state) {
    for (auto _ : state) {
        PicImage::PicImage image(picture());
        benchmark::DoNotOptimize(image.ResizeBasic(160, 120));
    }
}

void BM_ResizeSampled(benchmark::State& state) {
    for (auto _ : state) {
        PicImage::PicImage image(picture());
        benchmark::DoNotOptimize(
            image.ResizeSampled(400, 300, int32_t(state.range(0)), PicImage::emRepeat, nullptr, true));
    }
}

// Shrinks to the same 160 x 120 as BM_ResizeBasicShrink, so the two times can be compared
// directly.
void BM_QIShrink(benchmark::State& state) {
    for (auto _ : state) {
        PicImage::PicImage image(picture());
        benchmark::DoNotOptimize(image.QIShrink(160, 120));
    }
}

void BM_RotateSampled(benchmark::State& state) {
    for (auto _ : state) {
        PicImage::PicImage image(picture());
        benchmark::DoNotOptimize(
            image.RotateSampled(30, nullptr, PicImage::smBilinear, PicImage::emColor, nullptr, false, false));
    }
}

BENCHMARK(BM_ResizeBasicShrink)->Unit(benchmark::kMillisecond);
// Each Arg registers a separate run and reaches the function as state.range(0), the sampling
// method.
BENCHMARK(BM_ResizeSampled)->Arg(PicImage::smBilinear)->Arg(PicImage::smBicubic)->Arg(PicImage::smLanczos)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QIShrink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateSampled)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
