// Sizing throughput of the video container parsers (end offset only, the
// way a recognizer sizes a find) beside `ffprobe -count_packets` on the same
// files. Built, not run by CI; give it files of 200 MB or more:
//
//     fileinf_bench_video FILE...
//
// Each file is read into memory first and parsed through a view shaped like
// the block cache (512-byte blocks, 64 KiB granules, reads across a granule
// border served as the cache stitches them), then once more through
// the stream view over the file as identification reads it. The best of
// three runs counts. ffprobe reads the file from the page cache.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchViews.h"
#include "fileinf/ASFParser.h"
#include "fileinf/FLVParser.h"
#include "fileinf/MPEGPSParser.h"
#include "fileinf/MXFParser.h"
#include "fileinf/QTParser.h"
#include "fileinf/RMParser.h"
#include "fileinf/RandomAccessStreamDataView.h"
#include "framework/File.h"

namespace {

using Bench::MemoryView;

using Sizer = std::function<uint64_t(Utils::DataView&)>;

template <class P>
uint64_t sizeWith(Utils::DataView& view) {
    P parser(&view);
    parser.parse(FileInf::Parser::pfEndOffset);
    return parser.getEndOffset();
}

// The parser by the file's first bytes, as identification picks handlers.
Sizer sizerFor(const std::vector<uint8_t>& bytes, std::string& name) {
    static const uint8_t asf[4] = {0x30, 0x26, 0xB2, 0x75};
    if (bytes.size() < 16) return nullptr;
    const struct {
        const char* magic;
        size_t length;
        const char* name;
        Sizer sizer;
    } formats[] = {
        {"\0\0\1\xBA", 4, "MPEG-PS", sizeWith<FileInf::MPEGPSParser>},
        {"FLV", 3, "FLV", sizeWith<FileInf::FLVParser>},
        {reinterpret_cast<const char*>(asf), 4, "ASF", sizeWith<FileInf::ASFParser>},
        {"\x06\x0E\x2B\x34", 4, "MXF", sizeWith<FileInf::MXFParser>},
        {".RMF", 4, "RealMedia", sizeWith<FileInf::RMParser>},
    };
    for (const auto& format : formats)
        if (std::memcmp(bytes.data(), format.magic, format.length) == 0) {
            name = format.name;
            return format.sizer;
        }
    name = "QuickTime";
    return sizeWith<FileInf::QTParser>;
}

double seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    std::printf("%-28s %-10s %10s %10s %12s %12s %12s %7s\n", "file", "format", "MB", "end-size", "memory MB/s",
                "stream MB/s", "ffprobe MB/s", "ratio");
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::vector<uint8_t> bytes = readAll(path);
        std::string name;
        const Sizer sizer = sizerFor(bytes, name);
        if (!sizer) continue;
        const double megabytes = double(bytes.size()) / 1e6;
        const size_t size = bytes.size();
        bytes.resize((size + 511) / 512 * 512, 0);

        uint64_t end = 0;
        MemoryView memory(bytes, true);
        const double inMemory = seconds([&] { end = sizer(memory); });

        Files::File file(path);
        double viaStream = 0;
        if (file.open(false)) {
            viaStream = seconds([&] {
                Utils::RandomAccessStreamDataView view(file);
                (void)sizer(view);
            });
        }
        const std::string probe = "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
                                  path + "' >/dev/null 2>&1";
        const double ffprobe = seconds([&] { (void)std::system(probe.c_str()); });

        const std::string shortName = path.substr(path.find_last_of('/') + 1);
        std::printf("%-28s %-10s %10.1f %10lld %12.0f %12.0f %12.0f %7.1f\n", shortName.c_str(), name.c_str(), megabytes,
                    static_cast<long long>(end - size), megabytes / inMemory, viaStream > 0 ? megabytes / viaStream : 0.0,
                    megabytes / ffprobe, ffprobe / inMemory);
    }
    return 0;
}
