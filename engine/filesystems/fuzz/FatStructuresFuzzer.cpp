// libFuzzer target over the decoders of damaged media: every structure
// analyzer on every sector of the input, the FAT readers and chain walks over
// a volume record taken from the input, the directory validator with the
// long-name collector, and the whole reconstruction: the layout analysis (a
// mode chosen by the input, mode 2 with its passes) and the directory scanner
// over every volume it finds. A crash, a sanitizer report or a broken
// invariant (abort) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "FsTestSupport.h"
#include "filesystems/FATTable.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "filesystems/LongNameAccumulator.h"
#include "filesystems/VolumeAnalyzerImpl.h"
#include "filesystems/VolumeImpl.h"

namespace {

// Unlike assert, this also works in builds with NDEBUG, and libFuzzer records the abort as a crash
// with its input.
void check(bool condition) {
    if (!condition) std::abort();
}

// Reads a little-endian number, with bytes past the end of the input counting as zero: if only 01
// 02 remain, the value is 0x0201 = 513.
uint32_t read32(const uint8_t* data, size_t size, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && offset + i < size; ++i) value |= uint32_t(data[offset + i]) << (8 * i);
    return value;
}

void runAnalyzers(FsTest::SectorView& view) {
    std::vector<std::unique_ptr<FileSystems::Analyzer>> analyzers = FsTest::allAnalyzers(2030);
    // A buffer of exactly one sector, so that an analyzer reading beyond its 512 bytes leaves the
    // allocation and the address sanitizer can report it.
    std::vector<uint8_t> sector(512);
    for (uint64_t s = 0; s < view.getBlockCount(); ++s) {
        for (auto& analyzer : analyzers) {
            // Fetched again for each analyzer, because the one before may have read other parts
            // through the same view.
            const uint8_t* data = view.getData(s * 512, 512);
            check(data != nullptr);
            std::memcpy(sector.data(), data, 512);
            std::unique_ptr<FileSystems::Component> found = analyzer->analyze(sector.data(), s, view);
            if (!found) continue;
            // A component must claim the sector it was found on.
            check(found->getSector() == s);
            // The text is thrown away; printing is done to run the dump code over damaged values,
            // for the component and its direct children.
            std::ostringstream text;
            found->dump(text);
            for (const auto& child : found->getChildren()) child->dump(text);
        }
    }
}

void runFATTable(FsTest::SectorView& view, const uint8_t* data, size_t size) {
    // The fields below take up bytes 0 to 15.
    if (size < 16) return;
    FileSystems::FileSystemInfo info;
    info.type = FileSystems::FileSystemType(data[0] % 4);
    // From 512 to 65536 bytes per cluster; a byte of 3 gives 512 << 3 = 4096.
    info.BlockSize = 512u << (data[1] % 8);
    info.BlockCount = read32(data, size, 2);
    // The FAT12/16 and FAT32 fields get the same values, so the type chosen by the first byte
    // finds its own filled in.
    info.fat1x.NumberOfFATs = info.fat32.NumberOfFATs = 2;
    info.fat1x.LengthOfFAT = info.fat32.LengthOfFAT = read32(data, size, 6);
    info.fat1x.OffsetOfFirstFAT = info.fat32.OffsetOfFirstFAT = read32(data, size, 10) % 65536;
    // Picks copy 0 or 1, within the two copies declared above.
    FileSystems::FATTable table(&info, data[14] % 2, &view);
    // Called for the reads it makes; either answer is acceptable.
    table.isValid();
    std::vector<uint32_t> clusters;
    int32_t status = 0, comparison = 0;
    // Starts at the first two clusters, at a number from 0 to 255 that may be a reserved entry,
    // and at the cluster count itself, close to the end of the table.
    for (uint32_t c : {2u, 3u, uint32_t(data[15]), read32(data, size, 2)}) {
        table.followChain(c, read32(data, size, 6), clusters, status, comparison);
        check(status >= FileSystems::chainEnded && status <= FileSystems::chainUnknown && comparison >= 0 && comparison <= 2);
        // A chain cannot list more clusters than the table has entries, so a walk that goes round
        // in a loop is caught here.
        check(clusters.size() <= info.BlockCount + 2);
    }
}

void runDirectories(FsTest::SectorView& view) {
    FileSystems::DirectorySectorValidator validator(2030);
    // Lives across sectors, since the pieces of a long name can begin in one directory sector and
    // continue in the next.
    FileSystems::LongNameAccumulator name;
    for (uint64_t s = 0; s < view.getBlockCount(); ++s) {
        const int32_t result = validator.validate(view.getData(s * 512, 512));
        check(result >= 0 && result <= 4);
        for (const auto& entry : validator.getEntries()) {
            // Attribute value 0x0F marks a piece of a long name; an ordinary entry ends the name
            // gathered so far.
            if (entry[11] == 0x0F)
                name.add(entry.data());
            else
                name.clear();
            // Asked for after each entry, so that empty and half-gathered names are assembled too.
            name.getName();
        }
    }
}

void runReconstruction(FsTest::SectorView& view, const uint8_t* data, size_t size) {
    using FileSystems::LayoutAnalyzerImpl;
    using FileSystems::VolumeAnalyzerImpl;
    // The last input byte picks the whole setup, so the input must not be empty. For 10, the mode
    // is 10 % 3 = 1 with limits of 4096, and the volume settings are 10 / 3 % 2 = 1 and 10 / 6 % 2
    // = 1.
    const uint8_t choice = data[size - 1];
    LayoutAnalyzerImpl layout(&view);
    layout.setOption(LayoutAnalyzerImpl::mode, choice % 3);
    layout.setOption(LayoutAnalyzerImpl::sectorLimit, choice % 3 == 1 ? 4096 : 1);
    layout.setOption(LayoutAnalyzerImpl::followWindow, choice % 3 == 1 ? 4096 : 1);
    check(layout.begin() == resOK);
    // Every step moves on: the analysis ends within a bounded number of steps.
    for (uint64_t steps = 0; layout.getState() == LayoutAnalyzerImpl::stateRunning; ++steps) {
        // Two steps per sector and a few spare: a full input of 128 sectors may take 2 * 128 + 16
        // = 272. An analysis that stops advancing aborts here instead of hanging.
        check(steps <= 2 * view.getBlockCount() + 16);
        check(layout.step() == resOK);
    }
    // Without a layout there is no volume to rebuild, which is a normal outcome for random input.
    if (layout.getResultCount() == 0) return;
    VolumeAnalyzerImpl volumes(&view);
    volumes.setSettings({uint64_t(choice / 3 % 2), uint64_t(choice / 6 % 2)});
    check(volumes.setLayouts(layout) == resOK);
    check(volumes.begin() == resOK);
    for (uint64_t steps = 0; volumes.getState() == VolumeAnalyzerImpl::stateRunning; ++steps) {
        // The same bound as for the layout analysis.
        check(steps <= 2 * view.getBlockCount() + 16);
        check(volumes.step() == resOK);
    }
    for (uint32_t i = 0; i < volumes.getVolumeCount(); ++i) {
        const FileSystems::VolumeImpl* volume = volumes.getVolume(i);
        if (!volume) continue;
        // Positions of runs count from the start of the volume, so its byte offset is added before
        // they are compared with the end of the medium.
        const uint64_t first = volume->getFileSystem().firstSector * 512;
        // Runs stay on the medium.
        volume->forEachFile([&](const FileSystems::VolumeObjectImpl& file) {
            // The walk must hand out files only, not folders.
            check(file.isFile());
            for (const FileSystems::DataRun& run : file.runs)
                check(first + run.position + run.length <= view.getBlockCount() * 512);
        });
    }
}

}  // namespace

// Runs the four stages one after another over one view of the input. An empty input is turned away
// because the reconstruction reads the last byte, and the limit of 65536 bytes, or 128 sectors,
// keeps single runs short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    FsTest::SectorView view(std::vector<uint8_t>(data, data + size));
    view.freshCopies = true;
    runAnalyzers(view);
    runFATTable(view, data, size);
    runDirectories(view);
    runReconstruction(view, data, size);
    return 0;
}
