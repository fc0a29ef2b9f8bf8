// Throughput of reading a 1 GiB image file through an image device's block reader
// and through a descriptor block reader, beside a plain pread loop over the same
// file. The file is read once first so that every pass comes from the page cache
// and the numbers compare the code paths, not the disk.
//
// Usage: devices_bench [folder for the 1 GiB file, default: the temporary folder]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/BlockReader.h"
#include "devices/DeviceManager.h"
#include "devices/HandleBlockReader.h"
#include "devices/VirtualDevice.h"

namespace {

constexpr uint64_t kFileSize = uint64_t{1} << 30;
// The recovery engine reads streams in 32 blocks of 4096 bytes.
constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kBlocksPerRequest = 32;
constexpr uint32_t kRequestBytes = kBlockSize * kBlocksPerRequest;
constexpr int kRounds = 9;

// Removes the image file however the program leaves.
struct FileRemover {
    std::string path;
    ~FileRemover() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

bool writeImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::vector<uint8_t> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    bool ok = true;
    for (uint64_t done = 0; ok && done < kFileSize; done += chunk.size())
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    ::close(fd);
    return ok;
}

using Pass = std::function<bool(std::vector<uint8_t>&)>;

// MiB/s of one pass over the file; 0 when it failed.
double timePass(const Pass& pass, std::vector<uint8_t>& buffer) {
    const auto start = std::chrono::steady_clock::now();
    if (!pass(buffer)) return 0;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return static_cast<double>(kFileSize) / (1 << 20) / seconds.count();
}

bool plainLoop(const std::string& path, std::vector<uint8_t>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = true;
    for (uint64_t offset = 0; ok && offset < kFileSize; offset += kRequestBytes)
        ok = ::pread(fd, buffer.data(), kRequestBytes, static_cast<off_t>(offset)) == kRequestBytes;
    ::close(fd);
    return ok;
}

bool readerLoop(Utils::BlockReader& reader, std::vector<uint8_t>& buffer) {
    const uint64_t blocks = reader.getBlockCount();
    for (uint64_t first = 0; first < blocks; first += kBlocksPerRequest) {
        if (reader.read(first, kBlocksPerRequest, buffer.data()) != resOK) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const std::string path = (folder / "kx-blockreader-bench.img").string();
    const FileRemover remover{path};
    std::printf("Writing %s (1 GiB)...\n", path.c_str());
    if (!writeImage(path)) {
        std::fprintf(stderr, "Could not write %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> warm(kRequestBytes);
    plainLoop(path, warm);  // into the page cache

    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    Utils::BlockReader* imageReader = nullptr;
    manager->addVirtualDevice(path.c_str(), 0, 0, kBlockSize);
    Devices::VirtualDevice* device = manager->getVirtualDevice(0);
    if (device == nullptr || device->createBlockReader(imageReader) != resOK) {
        std::fprintf(stderr, "Could not open %s as an image device\n", path.c_str());
        return 1;
    }

    const Pass passes[] = {
        [&](std::vector<uint8_t>& b) { return plainLoop(path, b); },
        [&](std::vector<uint8_t>& b) { return readerLoop(*imageReader, b); },
        [&](std::vector<uint8_t>& b) {
            Utils::HandleBlockReader reader(::open(path.c_str(), O_RDONLY), kBlockSize,
                                            kFileSize / kBlockSize, 0);
            return readerLoop(reader, b);
        },
    };
    // Rounds interleave the three loops so that load from elsewhere on the
    // machine hits all of them alike; the best round of each counts.
    double best[3] = {0, 0, 0};
    std::vector<uint8_t> buffer(kRequestBytes);
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            const double rate = timePass(passes[i], buffer);
            if (rate == 0) {
                std::fprintf(stderr, "A pass failed\n");
                return 1;
            }
            best[i] = std::max(best[i], rate);
        }
    }
    const double plain = best[0];
    const double image = best[1];
    const double handle = best[2];
    manager->releaseBlockReader(imageReader);
    manager.reset();

    std::printf("Request size: %u blocks of %u bytes (%u KiB), best of %d passes over 1 GiB\n",
                kBlocksPerRequest, kBlockSize, kRequestBytes / 1024, kRounds);
    std::printf("  plain pread loop        %9.1f MiB/s\n", plain);
    std::printf("  image device reader     %9.1f MiB/s  (%5.1f%% of plain)\n", image,
                plain > 0 ? 100.0 * image / plain : 0.0);
    std::printf("  descriptor block reader %9.1f MiB/s  (%5.1f%% of plain)\n", handle,
                plain > 0 ? 100.0 * handle / plain : 0.0);
    return 0;
}
