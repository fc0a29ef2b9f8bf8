// kxscan over a FAT32 card of photos (mkfs.vfat, mcopy) whose failing areas
// (served through FUSE) lie in photos and between them: one, two and five
// areas with readable gaps of 512 bytes to 1 MiB, and areas whose every sector
// fails its first read only. Read as an image file and through loop devices
// with 512- and 4096-byte sectors, every photo that meets no failing sector
// comes back whole, byte for byte; the blocks told unreadable are exactly the
// failing ones; the exit code says whether anything was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/PhotoCard.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

namespace fs = std::filesystem;

long long summaryField(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stoll(json.substr(at + name.size() + 3));
}

// An area as sectors from a photo's start: (photo, first sector, sectors).
struct Area {
    int photo;
    uint64_t sector;
    uint64_t sectors;
};

struct AreasCase {
    const char* name;
    std::vector<Area> areas;
    UnreadableImage::Fault fault;
};

constexpr int kPhotos = 24;

class KxScanFailingAreasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new ScratchFolder;
        s_card = *s_folder / "card.img";
        s_photos = new std::vector<std::string>(TestSupport::makePhotoCard(s_card, 64, kPhotos, s_folder->path()));
        s_image = new std::string(ScratchFolder::read(s_card));
        for (const std::string& photo : *s_photos) s_at.push_back(s_image->find(photo));
    }
    void SetUp() override {
#ifndef UNREADABLE_IMAGE_FS
        GTEST_SKIP() << "built without libfuse3-dev";
#else
        for (const char* tool : {"mkfs.vfat", "mcopy", "fusermount3"})
            if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
        ASSERT_EQ(s_photos->size(), size_t(kPhotos)) << "mkfs.vfat or mcopy failed";
#endif
    }
    static void TearDownTestSuite() {
        delete s_image;
        delete s_photos;
        delete s_folder;
        s_at.clear();
    }

    static ScratchFolder* s_folder;
    static std::string s_card;
    static std::vector<std::string>* s_photos;
    static std::string* s_image;
    static std::vector<size_t> s_at;
};

ScratchFolder* KxScanFailingAreasTest::s_folder = nullptr;
std::string KxScanFailingAreasTest::s_card;
std::vector<std::string>* KxScanFailingAreasTest::s_photos = nullptr;
std::string* KxScanFailingAreasTest::s_image = nullptr;
std::vector<size_t> KxScanFailingAreasTest::s_at;

TEST_F(KxScanFailingAreasTest, EveryReadableBlockReachesTheFindsAndOnlyFailingBlocksAreLost) {
#ifdef UNREADABLE_IMAGE_FS
    for (size_t at : s_at) ASSERT_TRUE(at != std::string::npos && at % 512 == 0) << "a photo not in one piece";
    using Fault = UnreadableImage::Fault;
    const AreasCase cases[] = {
        // 16 sectors, 8 readable, 16: the probe ahead lands in the second.
        {"two areas 4 KiB apart in a photo", {{3, 40, 16}, {3, 64, 16}}, Fault::fail},
        {"two areas 512 bytes apart", {{3, 40, 16}, {3, 57, 16}}, Fault::fail},
        // 2049 sectors from photo 2, a readable MiB with whole photos in it, 153 sectors.
        {"two areas 1 MiB apart", {{2, 100, 2049}, {2, 100 + 2049 + 2048, 153}}, Fault::fail},
        {"five areas", {{5, 10, 1}, {5, 12, 7}, {5, 30, 64}, {5, 200, 3}, {5, 300, 128}}, Fault::fail},
        // Every sector of 4 MiB fails its first read, over many photos.
        {"4 MiB failing once", {{1, 0, 8192}}, Fault::failOnce},
    };
    for (const AreasCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        std::set<uint64_t> failing;  // sectors of the card
        for (const Area& area : c.areas) {
            const uint64_t first = s_at[size_t(area.photo)] / 512 + area.sector;
            ranges.emplace_back(first * 512, area.sectors * 512);
            if (c.fault == Fault::fail)
                for (uint64_t s = first; s < first + area.sectors; ++s) failing.insert(s);
        }
        for (const uint32_t sectorSize : {0u, 512u, 4096u}) {
            SCOPED_TRACE(sectorSize ? "loop device, " + std::to_string(sectorSize) + "-byte sectors" : "file");
            UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, s_card, ranges, c.fault, sectorSize ? sectorSize : 512);
            if (device.servedPath().empty()) GTEST_SKIP() << device.skipReason();
            const std::string path = sectorSize ? device.node() : device.servedPath();
            if (path.empty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.name, device.skipReason().c_str());
                continue;
            }
            const std::string out = *s_folder / ("out-" + std::to_string(&c - cases) + "-" + std::to_string(sectorSize));
            const auto start = std::chrono::steady_clock::now();
            const ShellCommand::Result run =
                ShellCommand::run("timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " + ShellCommand::quote(path) +
                                  " --out " + ShellCommand::quote(out) + " 2>/dev/null");
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[   TIME   ] %s, %s: %.1f s\n", c.name,
                        sectorSize ? ("loop " + std::to_string(sectorSize)).c_str() : "file", seconds);
            // A block of the device is lost with any failing sector in it; the
            // photos that meet no lost block come back whole.
            const uint64_t blockSize = sectorSize ? sectorSize : 512;
            std::set<uint64_t> lostBlocks;
            for (uint64_t sector : failing) lostBlocks.insert(sector * 512 / blockSize);
            std::set<std::string> whole;
            for (size_t i = 0; i < s_photos->size(); ++i) {
                const uint64_t first = s_at[i] / blockSize;
                const uint64_t end = (s_at[i] + (*s_photos)[i].size() + blockSize - 1) / blockSize;
                const auto it = lostBlocks.lower_bound(first);
                if (it == lostBlocks.end() || *it >= end) whole.insert((*s_photos)[i]);
            }
            // Counted in 512-byte blocks.
            const uint64_t lost = lostBlocks.size() * blockSize / 512;
            EXPECT_EQ(run.exitCode, failing.empty() ? 0 : 3) << run.output;
            EXPECT_EQ(summaryField(run.output, "defect_blocks"), (long long)lost) << run.output;
            std::set<std::string> back;
            for (const auto& entry : fs::directory_iterator(out)) {
                const std::string name = entry.path().filename().string();
                if (name.find(".partial.") == std::string::npos) back.insert(ScratchFolder::read(entry.path().string()));
            }
            for (const std::string& photo : whole) EXPECT_EQ(back.count(photo), 1u) << "a readable photo is lost";
            EXPECT_EQ(back.size(), whole.size());
        }
    }
#endif
}

// An area over ten whole photos whose reads fail after a second each until
// the medium's rest has been read (the server serves them once released,
// when a photo past the area has been offered): read at the later try, its
// photos come back whole, byte for byte, offered after every other one, and
// nothing is told lost.
TEST_F(KxScanFailingAreasTest, PhotosInAnAreaReadAtTheLaterTryAreFound) {
#ifdef UNREADABLE_IMAGE_FS
    constexpr int firstInside = 5, inside = 10;
    const uint64_t first = s_at[firstInside];
    const uint64_t end = s_at[firstInside + inside - 1] + (*s_photos)[firstInside + inside - 1].size();
    for (int i = firstInside; i < firstInside + inside; ++i)
        ASSERT_TRUE(s_at[size_t(i)] >= first && s_at[size_t(i)] + (*s_photos)[size_t(i)].size() <= end);
    const uint64_t length = (end - first + 4095) / 4096 * 4096;
    ASSERT_LT(length, uint64_t(4) << 20);
    for (const uint32_t sectorSize : {0u, 512u, 4096u}) {
        SCOPED_TRACE(sectorSize ? "loop device, " + std::to_string(sectorSize) + "-byte sectors" : "file");
        UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, s_card, {{first, length}}, UnreadableImage::Fault::failWhile,
                                    sectorSize ? sectorSize : 512, 250);
        if (device.servedPath().empty()) GTEST_SKIP() << device.skipReason();
        const std::string path = sectorSize ? device.node() : device.servedPath();
        if (path.empty()) {
            std::printf("[ SKIPPED  ] %s\n", device.skipReason().c_str());
            continue;
        }
        const std::string out = *s_folder / ("later-" + std::to_string(sectorSize));
        fs::create_directories(out);
        const auto start = std::chrono::steady_clock::now();
        ShellCommand::Result run;
        std::atomic<bool> done{false};
        std::thread scan([&] {
            run = ShellCommand::run("timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " + ShellCommand::quote(path) +
                                    " --out " + ShellCommand::quote(out) + " 2>&1");
            done = true;
        });
        // The photos before the area, then one past it: the area is behind
        // the scan, and asked again only once the rest is read.
        bool released = false;
        while (!done && !released) {
            size_t found = 0;
            for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it) ++found;
            if (found > size_t(firstInside)) {
                device.release();
                released = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        scan.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[   TIME   ] %s: %.1f s\n", sectorSize ? ("loop " + std::to_string(sectorSize)).c_str() : "file",
                    seconds);
        EXPECT_TRUE(released) << "no photo past the area was offered while the area failed";
        EXPECT_EQ(summaryField(run.output, "defect_blocks"), 0) << run.output;
        // Each photo by the name it was offered under (numbered in order).
        std::map<std::string, std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names[ScratchFolder::read(entry.path().string())] = entry.path().filename().string();
        EXPECT_EQ(names.size(), size_t(kPhotos)) << run.output;
        const uint64_t blockSize = sectorSize ? sectorSize : 512;
        bool partial = false;
        for (int i = 0; i < kPhotos; ++i) {
            const std::string& photo = (*s_photos)[size_t(i)];
            const auto it = names.find(photo);
            if (it != names.end()) {
                EXPECT_EQ(it->second.find(".partial."), std::string::npos) << "photo " << i;
                continue;
            }
            // A photo found before the later try whose content was checked
            // with zeros in a block it shares with the area (its edge) stays
            // partial, with every byte.
            const bool edge = s_at[size_t(i)] < first && (s_at[size_t(i)] + photo.size() - 1) / blockSize >= first / blockSize;
            const auto kept = std::find_if(names.begin(), names.end(),
                                           [&](const auto& back) { return back.first.compare(0, photo.size(), photo) == 0; });
            EXPECT_TRUE(edge && kept != names.end()) << "photo " << i << " is not back whole";
            partial = true;
        }
        // Nothing lost, but a find kept partial says so.
        EXPECT_EQ(run.exitCode, partial ? 3 : 0) << run.output;
        const auto named = [&](int photo) {
            const auto it = names.find((*s_photos)[size_t(photo)]);
            return it == names.end() ? std::string() : it->second;
        };
        EXPECT_GT(named(firstInside), named(kPhotos - 1)) << "the area was read before the later try";
    }
#endif
}

}  // namespace
