#pragma once
// Runs the layout analysis and the volume analysis over a medium the way the
// engine's file-system pass does, and lists the files of the rebuilt trees
// with their paths, flags and data runs (bytes from the medium's start).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileinf/DataView.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "filesystems/VolumeAnalyzerImpl.h"

namespace FsTest {

struct RebuiltFile {
    bool deleted = false;
    uint64_t size = 0;
    std::vector<FileSystems::DataRun> runs;  // medium byte positions
    FileSystems::ChainBreak chainBreak = FileSystems::ChainBreak::none;
};

struct Rebuilt {
    std::vector<FileSystems::FileSystemInfo> layouts;
    // "path/name" -> file; a path met twice keeps its first file.
    std::multimap<std::string, RebuiltFile> files;
    uint64_t layoutSectors = 0;  // sectors requested by the layout analysis
};

inline void configureLayout(FileSystems::LayoutAnalyzerImpl& layout, int64_t mode) {
    using L = FileSystems::LayoutAnalyzerImpl;
    static constexpr int64_t limits[3] = {1, 4096, 0};
    layout.setOption(L::mode, mode);
    layout.setOption(L::sectorLimit, limits[mode]);
    layout.setOption(L::followWindow, limits[mode]);
}

// Both analyses to their end; files are listed from the root and from each
// detached directory, as the engine walks them.
inline Rebuilt rebuild(Utils::DataView& view, int64_t layoutMode, FileSystems::VolumeScanSettings settings) {
    using namespace FileSystems;
    Rebuilt result;
    LayoutAnalyzerImpl layout(&view);
    configureLayout(layout, layoutMode);
    if (layout.begin() != resOK) return result;
    while (layout.getState() == LayoutAnalyzerImpl::stateRunning) layout.step();
    result.layouts = layout.getResults();
    result.layoutSectors = layout.getSectorsRequested();
    if (result.layouts.empty()) return result;
    VolumeAnalyzerImpl volumes(&view);
    volumes.setSettings(settings);
    volumes.setLayouts(layout);
    if (volumes.begin() != resOK) return result;
    while (volumes.getState() == VolumeAnalyzerImpl::stateRunning) volumes.step();
    for (uint32_t i = 0; i < volumes.getVolumeCount(); ++i) {
        const VolumeImpl* volume = volumes.getVolume(i);
        if (!volume) continue;
        const uint64_t base = volume->getFileSystem().firstSector * 512;
        volume->forEachFile([&](const VolumeObjectImpl& node) {
            std::string path = node.name;
            for (const VolumeObjectImpl* p = node.getParent(); p; p = p->getParent())
                if (!p->name.empty()) path = p->name + "/" + path;
            RebuiltFile file{node.Deleted, node.Size, node.runs, node.chainBreak};
            for (DataRun& run : file.runs) run.position += base;
            result.files.emplace(path, file);
        });
    }
    return result;
}

// The file's bytes from the medium: its runs, clipped to its size.
inline std::string contentOf(const RebuiltFile& file, const std::vector<uint8_t>& medium) {
    std::string out;
    uint64_t left = file.size;
    for (const auto& run : file.runs) {
        const uint64_t length = std::min(run.length, left);
        if (run.position >= medium.size()) break;
        const uint64_t available = std::min<uint64_t>(length, medium.size() - run.position);
        out.append(reinterpret_cast<const char*>(medium.data() + run.position), available);
        left -= length;
    }
    return out;
}

}  // namespace FsTest
