// Timing program for the file-system reconstruction over an image file (run by
// hand, see tools/kxscan/bench-fs.sh): for each layout mode and volume mode,
// the time to find the volumes and rebuild and list every file, the number of
// files listed, the 512-byte sectors each stage requested and the peak memory.
//
// usage: filesystems_fsbench IMAGE [LAYOUT_MODES] [VOLUME_MODES]   (e.g. 012 0)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fileinf/DataView.h"
#include "filesystems/FSScannerFAT.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "filesystems/VolumeAnalyzerImpl.h"

using namespace FileSystems;

namespace {

// An image file read through a window of 1 MiB, as the engine's block cache
// serves its view; a pointer stays valid until the next read.
class FileView : public Utils::DataView {
public:
    // Size and alignment of one read from the file.
    static constexpr uint64_t window = 1 << 20;

    // Seeking to the end gives the size. The later reads name their own offset, so the file
    // position left behind does not matter.
    explicit FileView(const char* path) : m_fd(::open(path, O_RDONLY)) {
        if (m_fd >= 0) m_size = uint64_t(::lseek(m_fd, 0, SEEK_END));
    }
    ~FileView() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    uint32_t getBlockSize() const override { return 512; }
    // A part of a sector at the end of the image is not counted, though getData can still deliver
    // its bytes.
    uint64_t getBlockCount() const override { return m_size / 512; }
    uint32_t getMaxDataLength() const override { return window; }
    // Rounds down to the start of a window: 3500000 becomes 3 * 1048576 = 3145728.
    uint64_t alignOffset(uint64_t offset) const override { return offset / window * window; }
    void setReadAhead(uint64_t) override {}
    // Serves the range from the buffered window and loads another one when the range is not wholly
    // inside it. Loading may move the buffer, which is why earlier pointers end there.
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        // The length is compared with what remains after the offset, so that a huge offset cannot
        // overflow a sum. Empty ranges and ranges past the end of the image give null.
        if (length == 0 || offset > m_size || length > m_size - offset) return nullptr;
        // Before the first read the buffer is empty, so this holds and a window is loaded.
        if (offset < m_base || offset + length > m_base + m_buffer.size()) {
            m_base = offset / window * window;
            // A whole window, more if the range runs over its end, less at the end of the file.
            // For offset 1048000 and length 2048 the base is 0 and 1050048 bytes are read instead
            // of 1048576.
            const uint64_t bytes = std::min<uint64_t>(std::max<uint64_t>(window, offset + length - m_base), m_size - m_base);
            m_buffer.resize(bytes);
            if (::pread(m_fd, m_buffer.data(), bytes, off_t(m_base)) != ssize_t(bytes)) {
                // A short read counts as a failure. The emptied buffer forces the next call to
                // load again, where stale bytes would otherwise pass for those at the new base.
                m_buffer.clear();
                return nullptr;
            }
        }
        return m_buffer.data() + (offset - m_base);
    }

private:
    int m_fd;
    uint64_t m_size = 0;
    // Offset in the image of the first byte in m_buffer; the two change together.
    uint64_t m_base = 0;
    std::vector<uint8_t> m_buffer;
};

// The steady clock does not jump when the system time is set.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The peak of the whole process, in KiB on Linux. It never falls, so a row in the table also
// reflects the runs printed before it.
long peakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// Runs each layout mode with each volume mode and prints one row for each pair. One view serves
// all the runs, so later rows can profit from data the system has already cached. Exit code 1
// means bad arguments or an image that cannot be opened, 2 a layout analysis that did not start.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IMAGE [LAYOUT_MODES] [VOLUME_MODES]\n", argv[0]);
        return 1;
    }
    FileView view(argv[1]);
    if (!view.isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    // One character per mode; the defaults give 3 * 3 = 9 rows.
    const std::string layoutModes = argc > 2 ? argv[2] : "012";
    const std::string volumeModes = argc > 3 ? argv[3] : "012";
    std::printf("%-6s %-6s %10s %10s %8s %8s %14s %14s %10s\n", "layout", "volume", "layout_s", "volume_s", "volumes",
                "files", "layout_sectors", "volume_sectors", "peak_kib");
    for (char l : layoutModes) {
        for (char v : volumeModes) {
            const auto start = std::chrono::steady_clock::now();
            LayoutAnalyzerImpl layout(&view);
            // The digit's value also indexes the table of limits, so the argument must consist of
            // the digits 0 to 2.
            const int64_t mode = l - '0';
            // Mode 0 gets 1, mode 1 gets 4096 and mode 2 gets 0, used both as sector limit and as
            // follow window.
            static constexpr int64_t limits[3] = {1, 4096, 0};
            layout.setOption(LayoutAnalyzerImpl::mode, mode);
            layout.setOption(LayoutAnalyzerImpl::sectorLimit, limits[mode]);
            layout.setOption(LayoutAnalyzerImpl::followWindow, limits[mode]);
            if (layout.begin() != resOK) return 2;
            while (layout.getState() == LayoutAnalyzerImpl::stateRunning) layout.step();
            const double layoutSeconds = secondsSince(start);

            // This clock is read only when the row is printed, so volume_s covers the rebuilding
            // and the listing of files.
            const auto volumeStart = std::chrono::steady_clock::now();
            VolumeAnalyzerImpl volumes(&view);
            // Volume mode 0 becomes the settings {0, 0}, mode 1 {1, 0} and mode 2 {1, 1}.
            const uint64_t dataArea = v == '0' ? 0 : 1;
            volumes.setSettings({dataArea, uint64_t(v == '2')});
            uint64_t files = 0, volumeSectors = 0;
            // The calls run in this order and stop at the first that fails. The row is then still
            // printed, with zero files and volume sectors.
            if (layout.getResultCount() && volumes.setLayouts(layout) == resOK && volumes.begin() == resOK) {
                while (volumes.getState() == VolumeAnalyzerImpl::stateRunning) volumes.step();
                for (uint32_t i = 0; i < volumes.getVolumeCount(); ++i) {
                    // Only the FAT scanner keeps this count; for another kind, or none, the cast
                    // gives null and nothing is added.
                    if (const auto* scanner = dynamic_cast<const FSScannerFAT*>(volumes.getScanner(i)))
                        volumeSectors += scanner->getSectorsRequested();
                    const VolumeImpl* volume = volumes.getVolume(i);
                    // A place in the list may have no volume, so null is skipped.
                    if (!volume) continue;
                    // Listing: every file with data, as the engine collects them.
                    volume->forEachFile([&](const VolumeObjectImpl& file) { files += !file.runs.empty(); });
                }
            }
            std::printf("%-6c %-6c %10.3f %10.3f %8u %8llu %14llu %14llu %10ld\n", l, v, layoutSeconds,
                        secondsSince(volumeStart), layout.getResultCount(), (unsigned long long)files,
                        (unsigned long long)layout.getSectorsRequested(), (unsigned long long)volumeSectors,
                        peakKiB());
        }
    }
    return 0;
}
