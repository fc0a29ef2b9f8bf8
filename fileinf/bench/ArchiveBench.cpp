// Sizing throughput of the archive and document walks over in-memory data:
// a ZIP of many entries, a compressed Flash movie, a compound file with a
// long chain, and an ar archive of many members. Built, not run by CI.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fileinf/OLEStreamParser.h"
#include "fileinf/SWFParser.h"
#include "fileinf/UnixArchiveParser.h"
#include "fileinf/ZIPParser.h"

namespace {

// Builds four synthetic files in memory and times how fast the matching FileInf parser finds where
// each one ends. A maker function returns the whole file as a string, BytesView owns those bytes
// and serves them as 512-byte blocks, and walk runs a new parser over the view in each timed pass.
// The makers fill in little-endian fields and fixed offsets by hand, so a changed count or size
// has to be carried through to the fields derived from it.
class BytesView : public Utils::DataView {
public:
    // The size is rounded up to whole blocks with zero bytes, because getBlockCount divides by 512
    // and would otherwise drop the tail: 1025 bytes become 1536, three blocks. The body reads
    // m_bytes, as the parameter has already been moved from.
    explicit BytesView(std::string bytes) : m_bytes(std::move(bytes)) { m_bytes.resize((m_bytes.size() + 511) / 512 * 512); }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_bytes.size() / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        // Comparing length with the remaining bytes avoids the wraparound that offset + length
        // could have near the top of the 64-bit range.
        if (offset > m_bytes.size() || length > m_bytes.size() - offset) return nullptr;
        return reinterpret_cast<const uint8_t*>(m_bytes.data()) + offset;
    }

private:
    std::string m_bytes;
};

// The braces build the string from a list of characters, so zero bytes are kept: 1024 gives 00 04.
std::string le16s(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// 20,000 stored entries of 1 KiB, their central directory and end record.
std::string manyEntryZip() {
    std::string local, central;
    const std::string data(1024, 'd');
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "dir/file" + std::to_string(i) + ".txt";
        // The 14 zero bytes cover version, flags, method, time, date and CRC; method 0 means
        // stored, which is why both size fields hold the same 1024.
        local += "PK\x03\x04" + std::string(14, '\0') + le32s(1024) + le32s(1024) + le16s(uint32_t(name.size())) +
                 le16s(0) + name + data;
        central += "PK\x01\x02" + std::string(24, '\0') + le16s(uint32_t(name.size())) + std::string(14, '\0') + name;
    }
    return local + central + "PK\x05\x06" + std::string(18, '\0');
}

// A 32 MiB body compressed about 3:1.
std::string compressedMovie() {
    // The fixed seed gives the same body in every run, so results stay comparable.
    std::mt19937 random(1);
    std::string body(32u << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(random() % 16 + 'a');
    // compress2 takes the buffer capacity in size and writes back the packed length, so the buffer
    // starts at the worst case and is trimmed afterwards.
    uLongf size = compressBound(uLong(body.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
              uLong(body.size()), 6);
    packed.resize(size);
    // The length field counts the uncompressed movie including its 8-byte header: 8 + 33,554,432 =
    // 33,554,440.
    return "CWS\x0A" + le32s(uint32_t(8 + body.size())) + packed;
}

// 100 FAT sectors and a mini stream of 12,600 sectors (6.2 MiB) in one chain.
std::string longChainCompoundFile() {
    const uint32_t fatSectors = 100, perFAT = 128, streamSectors = 12600;
    // The sectors are the FAT (0 to 99), one directory sector (100) and the stream (101 to
    // 12,700). The FAT has room for 100 * 128 = 12,800 entries, enough for all 12,701; raising
    // streamSectors by more than 99 needs more FAT sectors.
    const uint32_t total = fatSectors + 1 + streamSectors;
    std::string file(size_t(total + 1) * 512, '\0');
    std::memcpy(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    std::string header = le16s(0xFFFE) + le16s(9);
    file.replace(28, 4, header);
    file.replace(44, 8, le32s(fatSectors) + le32s(fatSectors));  // directory right after the FAT
    file.replace(56, 12, le32s(4096) + le32s(0xFFFFFFFE) + le32s(0));
    file.replace(68, 8, le32s(0xFFFFFFFE) + le32s(0));
    // The header has 109 slots for FAT sector numbers. With 100 in use no further list sectors are
    // needed, which matches the end-of-chain mark and zero count at offset 68.
    for (uint32_t i = 0; i < 109; ++i) file.replace(76 + 4 * i, 4, le32s(i < fatSectors ? i : 0xFFFFFFFF));
    std::vector<int32_t> fat(fatSectors * perFAT, -1);
    for (uint32_t i = 0; i < fatSectors; ++i) fat[i] = -3;
    fat[fatSectors] = -2;
    const uint32_t first = fatSectors + 1;
    // Each sector points to the next, 101 to 102 and so on, and sector 12,700 holds -2 to end the
    // chain.
    for (uint32_t s = first; s < first + streamSectors; ++s) fat[s] = s + 1 < first + streamSectors ? int32_t(s + 1) : -2;
    for (uint32_t i = 0; i < fat.size(); ++i) file.replace(512 + 4 * i, 4, le32s(uint32_t(fat[i])));
    // Directory: the root entry, whose mini stream is the long chain.
    std::string entries(512, '\0');
    entries[66] = 5;
    entries.replace(116, 8, le32s(first) + le32s(streamSectors * 512));
    // Sector n starts at (n + 1) * 512 because the header fills the first 512 bytes, so the
    // directory in sector 100 lies at 51,712.
    file.replace(size_t(fatSectors + 1) * 512, 512, entries);
    return file;
}

// 50,000 members of 100 bytes.
std::string manyMemberAr() {
    std::string ar = "!<arch>\n";
    for (int i = 0; i < 50000; ++i) {
        std::string h(60, ' ');
        const std::string name = "m" + std::to_string(i % 10000);
        h.replace(0, name.size(), name);
        // The size is decimal text in a space-padded field. An even size such as 100 needs no
        // padding byte before the next header; an odd one would.
        h.replace(48, 3, "100");
        h.replace(58, 2, "`\n");
        ar += h + std::string(100, 'x');
    }
    return ar;
}

template <class WalkParser, std::string (*Make)()>
void walk(benchmark::State& state) {
    // The input is built before the timed loop, so its cost is not measured.
    BytesView view(Make());
    for (auto _ : state) {
        WalkParser parser(&view);
        benchmark::DoNotOptimize(parser.parse(FileInf::Parser::pfEndOffset));
        if (parser.getEndOffset() == 0) state.SkipWithError("not sized");
    }
    // For the Flash case this counts the bytes of the compressed file, not the 32 MiB body.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(view.getSize()));
}

// Gives SWFParser the one-argument constructor that walk calls, passing the largest 64-bit value
// as the second argument.
struct FlashParser : FileInf::SWFParser {
    explicit FlashParser(Utils::DataView* view) : SWFParser(view, ~uint64_t(0)) {}
};

}  // namespace

BENCHMARK(walk<FileInf::ZIPParser, manyEntryZip>)->Name("ZipWalk20000Entries")->Unit(benchmark::kMillisecond);
BENCHMARK(walk<FlashParser, compressedMovie>)->Name("CompressedFlash32MiB")->Unit(benchmark::kMillisecond);
BENCHMARK(walk<FileInf::OLEStreamParser, longChainCompoundFile>)
    ->Name("CompoundFileChain12600Sectors")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(walk<FileInf::UnixArchiveParser, manyMemberAr>)->Name("ArWalk50000Members")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
