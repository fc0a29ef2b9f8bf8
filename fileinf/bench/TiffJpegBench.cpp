// Throughput of the JPEG marker walk (scan data, erased flash after a cut
// stream) and of TIFF parsing with analysis and EXIF transfer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"

namespace {

// Times the JPEG parser on generated streams and the TIFF parser, analyzer and EXIF transfer on
// sample files. Input is prepared before each timed loop and held by BytesView, which owns a
// zero-padded copy and hands out pointers into it. Each pass creates new parsers, so no parse
// state carries over. The JPEG cases report bytes per second, the TIFF case files per second.
class BytesView : public Utils::DataView {
public:
    explicit BytesView(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        m_bytes.resize((m_bytes.size() + 511) / 512 * 512, 0);
    }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_bytes.size() / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        // Empty reads and reads past the end are refused; subtracting offset is safe from
        // wraparound because offset < size was checked first.
        if (length == 0 || offset >= m_bytes.size() || length > m_bytes.size() - offset) return nullptr;
        return m_bytes.data() + offset;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// SOI, SOF0, SOS, then `scan` bytes of entropy-coded data with stuffing.
std::vector<uint8_t> jpegWithScan(size_t scan, bool withEoi) {
    // The segment lengths count their own two bytes: 0x0B is 2 + 9 and 0x08 is 2 + 6. No
    // quantization or Huffman tables are written, so this suits a marker walk rather than a
    // decoder.
    std::vector<uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0,
                               0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0};
    uint32_t state = 12345;
    for (size_t i = 0; i < scan; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The
        // byte comes from bits 16 to 23, as the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245 + 12345;
        const uint8_t byte = uint8_t(state >> 16);
        bytes.push_back(byte);
        // Without the stuffed zero, a random FF D9 would read as an end marker. The output is
        // therefore somewhat longer than `scan`.
        if (byte == 0xFF) bytes.push_back(0x00);
    }
    if (withEoi) {
        bytes.push_back(0xFF);
        bytes.push_back(0xD9);
    }
    return bytes;
}

void JpegScanData(benchmark::State& state) {
    BytesView view(jpegWithScan(size_t(state.range(0)) << 20, true));
    for (auto _ : state) {
        FileInf::JPEGParser parser(&view, 0, ~uint64_t(0));
        benchmark::DoNotOptimize(parser.parse(FileInf::Parser::pfEndOffset));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
// The argument is in MiB: 16 << 20 is 16,777,216 scan bytes before stuffing.
BENCHMARK(JpegScanData)->Arg(16);

void JpegErasedFlashAfterCut(benchmark::State& state) {
    std::vector<uint8_t> bytes = jpegWithScan(4096, false);
    // In JPEG a run of FF bytes is legal fill before a marker, so this long run supplies no marker
    // code of its own.
    bytes.resize(bytes.size() + (size_t(state.range(0)) << 20), 0xFF);
    BytesView view(std::move(bytes));
    for (auto _ : state) {
        FileInf::JPEGParser parser(&view, 0, ~uint64_t(0));
        benchmark::DoNotOptimize(parser.parse(FileInf::Parser::pfEndOffset));
    }
    // Only the erased 64 MiB are counted; the short scan before them is left out.
    state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
BENCHMARK(JpegErasedFlashAfterCut)->Arg(64);

void TiffParseAnalyzeTransfer(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> files;
    const std::filesystem::path folder = std::filesystem::path(KX_CORPUS_DIR) / "format-samples";
    for (const char* name : {"DNG.dng", "CanonRaw.cr2", "Nikon.nef", "Panasonic.rw2", "ExifTool.tif"}) {
        std::ifstream in(folder / name, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<BytesView> views;
    // Each view copies its file's bytes. All views exist before the loop takes their addresses, so
    // the vector no longer reallocates under a parser.
    for (auto& bytes : files) views.emplace_back(bytes);
    for (auto _ : state) {
        for (BytesView& view : views) {
            FileInf::TiffParser parser(&view, 0);
            // A result of 2 skips analysis and transfer, yet the file still counts as an item
            // below.
            if (parser.parse() == 2) continue;
            FileInf::TiffAnalyzer analyzer(parser);
            FileInfo info;
            FileInf::transferExif(*parser.getRoot(), parser, info);
            benchmark::DoNotOptimize(analyzer.getSize());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * views.size()));
}
BENCHMARK(TiffParseAnalyzeTransfer);

}  // namespace

BENCHMARK_MAIN();
