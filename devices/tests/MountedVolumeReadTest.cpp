// A mounted volume searched through its device: a file system writes its
// files' data past the device's own cache, so blocks someone read from the
// device before (a probe, an earlier scan) stay cached with their old bytes.
// A reader opened afterwards gives what the medium holds now.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "TempDir.h"
#include "devices/HandleBlockReader.h"
#include "devices/linux/VirtualDeviceImpl.h"
#include "testsupport/PrivateVolume.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kVolumeBytes = 8 << 20;
constexpr size_t kFileBytes = 64 << 10;

// Reads the whole node through the system's cache, as any earlier reader did.
void readThroughTheCache(const std::string& node) {
    std::ifstream in(node, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
}

// The offset where `reader` shows `bytes` on a 4 KiB boundary, or -1.
int64_t whereReaderShows(Utils::BlockReader& reader, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> volume(kVolumeBytes);
    if (reader.read(0, static_cast<uint32_t>(kVolumeBytes / kSector), volume.data()) != resOK) return -1;
    for (size_t at = 0; at + bytes.size() <= volume.size(); at += 4096)
        if (std::memcmp(volume.data() + at, bytes.data(), bytes.size()) == 0) return static_cast<int64_t>(at);
    return -1;
}

TEST(MountedVolumeRead, AReaderOpenedAfterAFileIsWrittenGivesTheFilesBytes) {
    DevicesTest::TempDir folder;
    PrivateVolume volume(folder.file("volume.img"), folder.file("volume"), kVolumeBytes);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const struct {
        const char* name;
        std::function<std::unique_ptr<Utils::BlockReader>()> open;
    } readers[] = {
        {"the node's reader",
         [&] {
             return std::make_unique<Utils::HandleBlockReader>(::open(volume.node().c_str(), O_RDONLY | O_CLOEXEC),
                                                               kSector, kVolumeBytes / kSector, 64);
         }},
        {"the node read as an image",
         [&]() -> std::unique_ptr<Utils::BlockReader> {
             Devices::Linux::VirtualDeviceImpl asImage(nullptr, volume.node(), 0, 0, kSector);
             Utils::BlockReader* created = nullptr;
             if (asImage.createBlockReader(created) != resOK) return nullptr;
             return std::unique_ptr<Utils::BlockReader>(created);
         }},
    };
    uint32_t seed = 1;
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        readThroughTheCache(volume.node());
        const std::vector<uint8_t> bytes = DevicesTest::patternBytes(kFileBytes, seed++);
        const std::string file = volume.path() + "/file" + std::to_string(seed);
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ::sync();
        std::unique_ptr<Utils::BlockReader> reader = r.open();
        ASSERT_NE(reader, nullptr);
        EXPECT_GE(whereReaderShows(*reader, bytes), 0) << "the reader gave blocks cached before the file was written";
    }
}

}  // namespace
