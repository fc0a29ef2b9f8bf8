// Throughput of the pattern search and of the stream view over memory, beside
// the plain library calls over the same bytes, and the time of identifying a
// small image. Built, not run by CI.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "BenchViews.h"
#include "fileinf/FindPattern.h"
#include "fileinf/Identify.h"
#include "fileinf/PointerRandomAccessStream.h"
#include "fileinf/RandomAccessStreamDataView.h"

namespace {

constexpr size_t kMediumSize = size_t(64) << 20;

const std::vector<uint8_t>& medium() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kMediumSize);
        std::mt19937 random(1);
        for (uint8_t& x : b) x = uint8_t(random() % 251);  // never 0xFF
        return b;
    }();
    return bytes;
}

using Bench::MemoryView;

// Its first byte occurs every 251 bytes or so, its last never: a full scan.
const uint8_t kPattern[] = {0x10, 0x00, 0x11, 0xFF};

void findPatternInView(benchmark::State& state) {
    MemoryView view(medium());
    for (auto _ : state)
        benchmark::DoNotOptimize(Utils::findPattern(view, kPattern, sizeof kPattern, 0, kMediumSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMediumSize));
}
BENCHMARK(findPatternInView)->Unit(benchmark::kMillisecond);

void memmemBaseline(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(medium().data(), kMediumSize, kPattern, sizeof kPattern));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMediumSize));
}
BENCHMARK(memmemBaseline)->Unit(benchmark::kMillisecond);

void streamViewSequentialReads(benchmark::State& state) {
    const uint32_t length = uint32_t(state.range(0));
    for (auto _ : state) {
        Utils::PointerRandomAccessStream stream(medium().data(), uint32_t(kMediumSize));
        Utils::RandomAccessStreamDataView view(stream);
        uint64_t sum = 0;
        for (uint64_t offset = 0; offset + length <= kMediumSize; offset += length)
            sum += view.getData(offset, length)[0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMediumSize));
}
BENCHMARK(streamViewSequentialReads)->Arg(512)->Arg(16384)->Unit(benchmark::kMillisecond);

void identifySmallGif(benchmark::State& state) {
    std::vector<uint8_t> gif(4096, 0);
    std::memcpy(gif.data(), "GIF89a\x40\x01\xf0\x00", 10);
    for (auto _ : state) benchmark::DoNotOptimize(FileInf::identifyBuffer(gif.data(), uint32_t(gif.size())));
}
BENCHMARK(identifySmallGif);

}  // namespace

BENCHMARK_MAIN();
