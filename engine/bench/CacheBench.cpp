// Throughput of reading a medium through the block cache against plain copying:
// a sequential scan (the content pass's pattern) and random 1 KiB reads from
// several views (the stress pattern), over an in-memory reader so that the
// cache's own cost shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "enginetesting/MemoryBlockReader.h"

namespace {

constexpr size_t kMedium = 256u * 1024 * 1024;

const std::shared_ptr<const std::vector<uint8_t>>& medium() {
    static const auto bytes =
        std::make_shared<const std::vector<uint8_t>>(EngineTesting::makePatternBytes(kMedium));
    return bytes;
}

void BM_PlainCopy(benchmark::State& state) {
    const auto& bytes = *medium();
    std::vector<uint8_t> out(512);
    for (auto _ : state) {
        for (size_t offset = 0; offset < kMedium; offset += 512) std::memcpy(out.data(), bytes.data() + offset, 512);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMedium);
}

// One view reading block by block, as the analyzer does, with the running
// read-ahead depth and the engine's default 128 MiB budget (half the medium).
void BM_SequentialScan(benchmark::State& state) {
    const uint32_t segmentSize = static_cast<uint32_t>(state.range(0));
    medium();  // made once, outside the timing
    for (auto _ : state) {
        EngineTesting::MemoryBlockReader reader(medium(), 512);
        DeviceUtils::BlockReaderCache cache(reader, segmentSize);
        cache.setMemoryLimit(0x8000000);
        cache.start();
        DeviceUtils::BlockReaderCacheView view(cache);
        view.setReadAhead(kMedium);
        uint64_t sum = 0;
        for (uint64_t offset = 0; offset < kMedium; offset += 512) sum += view.getData(offset, 512)[7];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMedium);
}

// Random 1 KiB reads through one view over a 1 MiB budget: mostly misses, so
// this measures segment turnover (allocation, queueing, trimming).
void BM_RandomReadsSmallBudget(benchmark::State& state) {
    EngineTesting::MemoryBlockReader reader(medium(), 512);
    DeviceUtils::BlockReaderCache cache(reader);
    cache.setMemoryLimit(1024 * 1024);
    DeviceUtils::BlockReaderCacheView view(cache);
    view.setReadAheadSegments(4);
    std::mt19937_64 random(1);
    const uint64_t segments = cache.getSegmentCount();
    for (auto _ : state) {
        const uint64_t offset = (random() % segments) * cache.getSegmentSize() + random() % 30000;
        benchmark::DoNotOptimize(view.getData(offset, 1024));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialScan)->Arg(0x4000)->Arg(0x8000)->Arg(0x80000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomReadsSmallBudget)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
