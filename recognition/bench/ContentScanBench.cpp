// Content-scan throughput over in-memory media of 1 GiB: random bytes, zeros,
// 0xFF and a medium packed with JPEG files. Block starts only (the engine's
// default), 512-byte blocks. Beside each scan: a loop that only fetches the
// 32 bytes at each block start, and one that sums every byte, as the floors
// the scan is measured against.
//
// Usage: recognition_bench [size in MiB, default 1024] [medium: random, zeros,
// 0xFF or jpeg; default all]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "testsupport/JpegMaker.h"
#include "MemoryDataView.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentTypeRegister.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using namespace TestSupport;

// Counts heap allocations, to show what the scan allocates per block.
static uint64_t g_allocations = 0;
void* operator new(size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t blockSize = 512;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void fillRandom(std::vector<uint8_t>& buffer) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(buffer.data() + i, &x, 8);
    }
}

// JPEG files of several sizes, each starting at a block boundary, end to end.
uint64_t fillJpegs(std::vector<uint8_t>& buffer) {
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t i = 0; i < 16; ++i) {
        JpegOptions o;
        o.width = 64 + 48 * i;
        o.height = 48 + 32 * i;
        o.seed = i + 1;
        o.jfif = i % 2 == 0;
        if (i % 2 == 1) o.exifModel = "Bench Camera " + std::to_string(i);
        files.push_back(makeJpeg(o));
    }
    std::memset(buffer.data(), 0, buffer.size());
    uint64_t at = 0, count = 0;
    for (size_t i = 0;; i = (i + 1) % files.size()) {
        const std::vector<uint8_t>& f = files[i];
        if (at + f.size() > buffer.size()) break;
        std::memcpy(buffer.data() + at, f.data(), f.size());
        at = (at + f.size() + blockSize - 1) / blockSize * blockSize;
        ++count;
    }
    return count;
}

void run(const char* name, const std::vector<uint8_t>& buffer) {
    const double mb = double(buffer.size()) / 1e6;
    MemoryDataView view(buffer.data(), buffer.size(), blockSize);

    ContentAnalyzerImpl analyzer;
    const uint64_t allocationsBefore = g_allocations;
    auto start = std::chrono::steady_clock::now();
    uint64_t results = 0;
    if (analyzer.begin(&view, view.getBlockCount(), 0, 1) != resOK) std::abort();
    while (!analyzer.isFinished()) {
        if (analyzer.step() != resOK) std::abort();
        ContentAnalysisResult r;
        while (analyzer.popResult(r)) ++results;
    }
    analyzer.end();
    const double scan = seconds(start);
    const double perBlock = double(g_allocations - allocationsBefore) / double(view.getBlockCount());

    start = std::chrono::steady_clock::now();
    uint64_t fetched = 0;
    for (uint64_t b = 0; b < view.getBlockCount(); ++b) fetched += view.getData(b * blockSize, 32)[0];
    const double fetch = seconds(start);

    start = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    for (uint8_t byte : buffer) sum += byte;
    const double summed = seconds(start);

    std::printf("%-8s scan %8.0f MB/s (%llu files, %.3f allocations/block)   fetch-only %8.0f MB/s   "
                "sum %8.0f MB/s   [%llu %llu]\n",
                name, mb / scan, (unsigned long long)results, perBlock, mb / fetch, mb / summed,
                (unsigned long long)(fetched & 1), (unsigned long long)(sum & 1));
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto wanted = [&only](const char* name) { return only.empty() || only == name; };
    std::vector<uint8_t> buffer(mib << 20);
    ContentTypeRegister::get();  // build the register outside the timings

    if (wanted("random")) {
        fillRandom(buffer);
        run("random", buffer);
    }
    if (wanted("zeros")) {
        std::memset(buffer.data(), 0, buffer.size());
        run("zeros", buffer);
    }
    if (wanted("0xFF")) {
        std::memset(buffer.data(), 0xFF, buffer.size());
        run("0xFF", buffer);
    }
    if (wanted("jpeg")) {
        const uint64_t jpegs = fillJpegs(buffer);
        std::printf("(%llu JPEG files placed)\n", (unsigned long long)jpegs);
        run("jpeg", buffer);
    }
    return 0;
}
