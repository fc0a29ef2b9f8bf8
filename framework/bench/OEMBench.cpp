// Reading and writing an OEM definition of the size a skinned program ships:
// a few thousand small values and a few hundred bitmaps. The file case goes
// through Files::File, as at start-up, where every field is its own read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/OEMBlockStore.h"
#include "testsupport/MemoryStreams.h"

namespace {

// Each group gets two small values per step of the inner loop, and the first `bitmaps` groups a
// bitmap as well. With 300 groups, 20 steps and 200 bitmaps of 20 KB that makes 12000 small values
// and 4096000 bytes of pixels.
void buildDefinition(Group& root, int groups, int valuesPerGroup, int bitmaps, uint32_t bitmapSize) {
    const std::string pixels(bitmapSize, '\x5A');
    for (int g = 0; g < groups; ++g) {
        Group& group = *root.addGroup("Group" + std::to_string(g));
        for (int v = 0; v < valuesPerGroup; ++v) {
            group.addValue("Colour" + std::to_string(v), Variant(int32_t{0x00FF8040}));
            group.addValue("Label" + std::to_string(v), Variant("Some label text"));
        }
        if (g < bitmaps) group.addValue("Bitmap", Variant(pixels.data(), bitmapSize));
    }
}

class CountingOutput : public Utils::SequentialOutStream {
public:
    // Claims the full count while dropping the data, so the writer sees complete writes and no
    // storage cost enters the timing.
    uint32_t write(const void*, uint32_t count) override {
        bytes += count;
        return count;
    }
    bool isWritable() override { return true; }
    uint64_t bytes = 0;
};

void BM_ReadDefinitionFromFile(benchmark::State& state) {
    const std::string path = Files::makeTempFileName("kxoem%.bin");
    OEMBlockStore source;
    buildDefinition(source.getRoot(), 300, static_cast<int>(state.range(0)), 200, 20 * 1024);
    {
        // The inner scope destroys `out` before the size is taken and the first read starts.
        Files::File out(path);
        out.create(false);
        source.write(out);
    }
    const uint64_t size = Files::getFileSize(path);
    for (auto _ : state) {
        Files::File in(path);
        in.open(false);
        // A new store for each pass, so a read never meets a tree filled by the one before;
        // building and destroying it is part of the measured time.
        OEMBlockStore store;
        benchmark::DoNotOptimize(store.read(in));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["file_bytes"] = static_cast<double>(size);
    std::remove(path.c_str());
}
// The argument is valuesPerGroup: 5 gives 3000 small values and 20 gives 12000, with the bitmaps
// unchanged, so the difference between the two shows what the small values cost.
BENCHMARK(BM_ReadDefinitionFromFile)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// The same definition from memory: the parsing cost without the system calls.
void BM_ReadDefinitionFromMemory(benchmark::State& state) {
    OEMBlockStore source;
    buildDefinition(source.getRoot(), 300, static_cast<int>(state.range(0)), 200, 20 * 1024);
    MemoryOutput out;
    source.write(out);
    for (auto _ : state) {
        // A new input for each pass, so that every read begins at the first byte.
        MemoryInput in(out.bytes);
        OEMBlockStore store;
        benchmark::DoNotOptimize(store.read(in));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.bytes.size()));
}
BENCHMARK(BM_ReadDefinitionFromMemory)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_WriteDefinition(benchmark::State& state) {
    OEMBlockStore source;
    buildDefinition(source.getRoot(), 300, 20, 200, 20 * 1024);
    for (auto _ : state) {
        CountingOutput out;
        benchmark::DoNotOptimize(source.write(out));
    }
}
BENCHMARK(BM_WriteDefinition)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
