// libFuzzer target over the decoders of damaged media: every structure
// analyzer on every sector of the input, the FAT readers and chain walks over
// a volume record taken from the input, and the directory validator with the
// long-name collector. A crash, a sanitizer report or a broken invariant
// (abort) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "FsTestSupport.h"
#include "filesystems/FATTable.h"
#include "filesystems/LongNameAccumulator.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t read32(const uint8_t* data, size_t size, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && offset + i < size; ++i) value |= uint32_t(data[offset + i]) << (8 * i);
    return value;
}

void runAnalyzers(FsTest::SectorView& view) {
    std::vector<std::unique_ptr<FileSystems::Analyzer>> analyzers = FsTest::allAnalyzers(2030);
    std::vector<uint8_t> sector(512);
    for (uint64_t s = 0; s < view.getBlockCount(); ++s) {
        for (auto& analyzer : analyzers) {
            const uint8_t* data = view.getData(s * 512, 512);
            check(data != nullptr);
            std::memcpy(sector.data(), data, 512);
            std::unique_ptr<FileSystems::Component> found = analyzer->analyze(sector.data(), s, view);
            if (!found) continue;
            check(found->getSector() == s);
            std::ostringstream text;
            found->dump(text);
            for (const auto& child : found->getChildren()) child->dump(text);
        }
    }
}

void runFATTable(FsTest::SectorView& view, const uint8_t* data, size_t size) {
    if (size < 16) return;
    FileSystems::FileSystemInfo info;
    info.type = FileSystems::FileSystemType(data[0] % 4);
    info.BlockSize = 512u << (data[1] % 8);
    info.BlockCount = read32(data, size, 2);
    info.fat1x.NumberOfFATs = info.fat32.NumberOfFATs = 2;
    info.fat1x.LengthOfFAT = info.fat32.LengthOfFAT = read32(data, size, 6);
    info.fat1x.OffsetOfFirstFAT = info.fat32.OffsetOfFirstFAT = read32(data, size, 10) % 65536;
    FileSystems::FATTable table(&info, data[14] % 2, &view);
    table.isValid();
    std::vector<uint32_t> clusters;
    int32_t status = 0, comparison = 0;
    for (uint32_t c : {2u, 3u, uint32_t(data[15]), read32(data, size, 2)}) {
        table.followChain(c, read32(data, size, 6), clusters, status, comparison);
        check(status >= 0 && status <= 4 && comparison >= 0 && comparison <= 2);
        check(clusters.size() <= info.BlockCount + 2);
    }
}

void runDirectories(FsTest::SectorView& view) {
    FileSystems::DirectorySectorValidator validator(2030);
    FileSystems::LongNameAccumulator name;
    for (uint64_t s = 0; s < view.getBlockCount(); ++s) {
        const int32_t result = validator.validate(view.getData(s * 512, 512));
        check(result >= 0 && result <= 4);
        for (const auto& entry : validator.getEntries()) {
            if (entry[11] == 0x0F)
                name.add(entry.data());
            else
                name.clear();
            name.getName();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    FsTest::SectorView view(std::vector<uint8_t>(data, data + size));
    view.freshCopies = true;
    runAnalyzers(view);
    runFATTable(view, data, size);
    runDirectories(view);
    return 0;
}
