// MD5 throughput of the hasher beside md5sum over the same bytes.
//   crypto_bench [--benchmark_filter=...]
// The md5sum figure is the rate of `md5sum FILE` on a 256 MiB file in the page cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/MD5Hasher.h"

namespace {

// The hasher is built inside the timed loop so that each iteration digests a fresh message.
void BM_MD5Hasher(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        Crypto::MD5Hasher hasher;
        hasher.update(data.data(), static_cast<int32_t>(data.size()));
        // Asking for the digest also builds its hexadecimal text, so that small fixed cost is
        // timed too and weighs most at the 64 KiB size.
        benchmark::DoNotOptimize(hasher.getDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MD5Hasher)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_Md5sumTool(benchmark::State& state) {
    const std::string path = "/tmp/crypto_bench_md5sum.bin";
    const size_t size = static_cast<size_t>(state.range(0));
    {
        // The inner scope closes the stream, which flushes the last bytes before md5sum opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        std::vector<char> block(1 << 20, 0x5A);
        // Writes whole 1 MiB blocks, 256 of them for 256 << 20 bytes; a size between multiples
        // would be rounded up in the file but not in the reported byte count.
        for (size_t done = 0; done < size; done += block.size()) out.write(block.data(), block.size());
    }
    const std::string command = "md5sum " + path + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("md5sum is not available");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    std::remove(path.c_str());
}
// The hashing runs in a child process, whose CPU time is not charged to this thread, so the rate
// needs wall-clock time.
BENCHMARK(BM_Md5sumTool)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
