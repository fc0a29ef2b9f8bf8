// Throughput of the structure analyzers over every sector of a medium (the
// layout analysis tries each analyzer on each sector), and of the FAT32 chain
// statistics and chain walks. Built, not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "FsTestSupport.h"
#include "filesystems/FATTable.h"

using namespace FileSystems;

namespace {

// 16 MiB, or 32768 sectors of 512 bytes.
constexpr size_t mediumBytes = 16 << 20;

// The fixed seed and the explicit split into bytes, lowest first, give the same data on every run
// and platform: 0x11223344 becomes 44 33 22 11. The inner bound handles a length that is not a
// multiple of four.
std::vector<uint8_t> randomBytes(size_t n) {
    std::mt19937 random(1);
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i += 4) {
        const uint32_t v = random();
        for (size_t k = 0; k < 4 && i + k < n; ++k) bytes[i + k] = uint8_t(v >> (8 * k));
    }
    return bytes;
}

// The bytes are moved into the view and the analyzers are built before the timed loop, so only the
// analysis is measured.
void runAllAnalyzers(benchmark::State& state, std::vector<uint8_t> bytes) {
    FsTest::SectorView view(std::move(bytes));
    std::vector<std::unique_ptr<Analyzer>> analyzers = FsTest::allAnalyzers();
    const uint64_t sectors = view.getBlockCount();
    for (auto _ : state) {
        size_t found = 0;
        for (uint64_t s = 0; s < sectors; ++s)
            for (auto& analyzer : analyzers) found += analyzer->analyze(view.sector(s), s, view) != nullptr;
        // Using the count keeps the compiler from dropping the calls whose results are otherwise
        // ignored.
        benchmark::DoNotOptimize(found);
    }
    // A sector counts once however many analyzers see it, so the rate is that of trying the whole
    // set: 32768 items per iteration.
    state.SetItemsProcessed(int64_t(state.iterations() * sectors));
    state.SetBytesProcessed(int64_t(state.iterations() * sectors * 512));
}

void BM_AnalyzersOnRandomData(benchmark::State& state) { runAllAnalyzers(state, randomBytes(mediumBytes)); }
BENCHMARK(BM_AnalyzersOnRandomData)->Unit(benchmark::kMillisecond);

void BM_AnalyzersOnZeros(benchmark::State& state) { runAllAnalyzers(state, std::vector<uint8_t>(mediumBytes, 0)); }
BENCHMARK(BM_AnalyzersOnZeros)->Unit(benchmark::kMillisecond);

// A FAT32 copy of 8192 sectors (1 Mi entries) holding chains of 16 clusters.
struct FAT32Medium {
    FAT32Medium() : view(std::vector<uint8_t>(8192 * 512, 0)) {
        std::vector<uint8_t>& b = view.bytes();
        // Entries 0 and 1 are reserved in a FAT and belong to no cluster, which is why the chains
        // start at 2.
        FsTest::put32(b, 0, 0x0FFFFFF8);
        FsTest::put32(b, 4, 0x0FFFFFFF);
        // An entry points to the next cluster unless c - 1 is a multiple of 16. The first chain
        // therefore runs from 2 to 17, where 16 % 16 is 0 and the end mark is written, and the
        // next starts at 18.
        for (uint32_t c = 2; c < 8192 * 128; ++c) FsTest::put32(b, 4 * c, (c - 1) % 16 == 0 ? 0x0FFFFFFF : c + 1);
        info.type = fstFAT32;
        info.BlockSize = 4096;
        // The table's 1048576 entries less the two reserved ones.
        info.BlockCount = 8192 * 128 - 2;
        // In bytes: 8192 sectors of 512, or 4 MiB.
        info.fat32.LengthOfFAT = 8192 * 512;
    }
    FsTest::SectorView view;
    FileSystemInfo info;
};

void BM_FAT32ChainStatistics(benchmark::State& state) {
    FAT32Medium medium;
    for (auto _ : state) {
        // A fresh window in each iteration, so that no counts carry over from the one before.
        FAT32StatisticsWindow window;
        benchmark::DoNotOptimize(countFAT32Chains(window, medium.view, 0, 8192));
    }
}
BENCHMARK(BM_FAT32ChainStatistics)->Unit(benchmark::kMillisecond);

void BM_FAT32FollowChains(benchmark::State& state) {
    FAT32Medium medium;
    // The table is given pointers to the info and the view, so the medium has to outlive it.
    FATTable table(&medium.info, 0, &medium.view);
    std::vector<uint32_t> clusters;
    int32_t status, comparison;
    for (auto _ : state) {
        // Steps of 16 from cluster 2 land on the first cluster of each chain, and the size passed,
        // 16 * 4096 = 65536 bytes, is that of a full chain.
        for (uint32_t c = 2; c < 8192 * 128; c += 16) table.followChain(c, 16 * 4096, clusters, status, comparison);
    }
    // Items are table entries, 1048576 per iteration, not chains.
    state.SetItemsProcessed(int64_t(state.iterations() * 8192 * 128));
}
BENCHMARK(BM_FAT32FollowChains)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
