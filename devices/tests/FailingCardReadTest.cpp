// A failing card through a loop device: the system's cache fails a whole
// read-ahead window around the bad sectors, so cached reads of single blocks
// there fail too; uncached reads fail only in the bad sectors.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "TempDir.h"
#include "devices/HandleBlockReader.h"
#include "devices/linux/VirtualDeviceImpl.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint64_t kCardSectors = 4096;  // 2 MiB
constexpr uint32_t kWindow = 64;         // the engine's segment

// The blocks that cannot be read when each window that failed is read again
// block by block, uncached; every block read holds the card's bytes.
std::set<uint64_t> unreadableBlocks(Utils::BlockReader& reader, const std::vector<uint8_t>& card) {
    std::set<uint64_t> failed;
    std::vector<uint8_t> window(kWindow * kSector);
    for (uint64_t first = 0; first < kCardSectors; first += kWindow) {
        if (reader.read(first, kWindow, window.data()) == resOK) {
            EXPECT_EQ(0, std::memcmp(window.data(), card.data() + first * kSector, window.size())) << first;
            continue;
        }
        for (uint64_t block = first; block < first + kWindow; ++block) {
            if (reader.readUncached(block, 1, window.data()) != resOK) {
                failed.insert(block);
                continue;
            }
            EXPECT_EQ(0, std::memcmp(window.data(), card.data() + block * kSector, kSector)) << block;
        }
    }
    return failed;
}

// Bad areas of a few sectors to 64 KiB, on and off the page cache's 4 KiB
// pages: both readers a scan takes (the device node's and an image's) lose
// exactly the bad sectors.
TEST(FailingCardRead, UncachedRetryLosesOnlyTheBadSectors) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    const struct {
        const char* name;
        uint64_t firstSector;
        uint64_t sectors;
    } cases[] = {
        {"64 KiB on whole pages", 2248, 128},
        {"one odd sector", 2051, 1},
        {"five sectors across a page border", 2054, 5},
        {"the first sector of a window", 2112, 1},
    };
    DevicesTest::TempDir folder;
    const std::vector<uint8_t> card = DevicesTest::patternBytes(kCardSectors * kSector, 5);
    const std::string image = folder.writeFile("card.img", card);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, image, c.firstSector * kSector, c.sectors * kSector);
        if (device.node().empty()) GTEST_SKIP() << device.skipReason();
        std::set<uint64_t> bad;
        for (uint64_t s = c.firstSector; s < c.firstSector + c.sectors; ++s) bad.insert(s);
        {
            SCOPED_TRACE("the node's reader");
            Utils::HandleBlockReader reader(::open(device.node().c_str(), O_RDONLY | O_CLOEXEC), kSector, kCardSectors,
                                            kWindow);
            EXPECT_EQ(unreadableBlocks(reader, card), bad);
        }
        {
            SCOPED_TRACE("the node read as an image");
            Devices::Linux::VirtualDeviceImpl asImage(nullptr, device.node(), 0, 0, kSector);
            Utils::BlockReader* created = nullptr;
            ASSERT_EQ(resOK, asImage.createBlockReader(created));
            std::unique_ptr<Utils::BlockReader> reader(created);
            EXPECT_EQ(unreadableBlocks(*reader, card), bad);
        }
    }
#endif
}

}  // namespace
