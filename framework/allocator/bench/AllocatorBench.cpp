// Cost of one allocation and release through the debug allocator against
// plain malloc / free, across the heap / mapped-pages boundary (a total of
// 8192 bytes, i.e. 8172 requested bytes with the guard words).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

static void debugNewDelete(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = ::operator new(n);
        benchmark::DoNotOptimize(p);
        ::operator delete(p);
    }
}

static void mallocFree(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(n);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

BENCHMARK(debugNewDelete)->Arg(16)->Arg(1024)->Arg(8171)->Arg(8172)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK(mallocFree)->Arg(16)->Arg(1024)->Arg(8171)->Arg(8172)->Arg(1 << 16)->Arg(1 << 20);
BENCHMARK_MAIN();
