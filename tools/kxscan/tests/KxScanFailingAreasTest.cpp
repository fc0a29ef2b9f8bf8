// kxscan over a FAT32 card of photos (mkfs.vfat, mcopy) whose failing areas
// (served through FUSE) lie in photos and between them: one, two and five
// areas with readable gaps of 512 bytes to 1 MiB, failing at once or after a
// wait, areas of 4 MiB (and 16 MiB, unsanitized) whose every sector fails its
// first read only, and areas whose every request fails the first time it is
// asked (each failure answered after 2 ms, or 150 ms). Read as an image file
// and through loop devices with 512- and 4096-byte sectors, every photo that meets no failing sector comes back
// whole, byte for byte, and one that does keeps every other byte; the blocks
// lost are exactly the failing ones, and a block is told unreadable only where
// the server's log shows two failed reads of that block alone; the exit code
// says whether anything was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

#include "platform/Sanitizers.h"
#include "testsupport/ByteSearch.h"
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

// What a case reads: the served file itself (`sectorSize` 0) or the loop
// device over it; empty, told as skipped, where that device could not be made.
std::string pathToRead(const UnreadableLoopDevice& device, uint32_t sectorSize) {
    const std::string path = sectorSize ? device.node() : device.servedPath();
    if (path.empty()) std::printf("[ SKIPPED  ] %s\n", device.skipReason().c_str());
    return path;
}

// An area as sectors from a photo's start: (photo, first sector, sectors).
struct Area {
    int photo;
    uint64_t sector;
    uint64_t sectors;
};

// The blocks named in kxscan's lines "blocks A to B (N) could not be read"
// (`told` "could not be read") or "... were not read: ..." (`told` "were not read").
std::set<uint64_t> blocksTold(const std::string& output, const std::string& told) {
    std::set<uint64_t> blocks;
    for (size_t at = output.find("kxscan: blocks "); at != std::string::npos;
         at = output.find("kxscan: blocks ", at + 1)) {
        const size_t lineEnd = output.find('\n', at);
        const std::string line = output.substr(at, lineEnd - at);
        unsigned long long first = 0, last = 0, count = 0;
        if (std::sscanf(line.c_str(), "kxscan: blocks %llu to %llu (%llu)", &first, &last, &count) != 3) continue;
        if (line.find(") " + told) == std::string::npos) continue;
        for (uint64_t block = first; block <= last; ++block) blocks.insert(block);
    }
    return blocks;
}

// The blocks of `blockSize` bytes that failed requests of the server's lay
// wholly inside, with the number of them: each was asked alone (or in part)
// and failed.
std::map<uint64_t, int> blocksFailedAlone(const std::vector<UnreadableImage::Request>& requests, uint64_t blockSize) {
    std::map<uint64_t, int> blocks;
    for (const UnreadableImage::Request& request : requests)
        if (request.error != 0 && request.length != 0 &&
            request.offset / blockSize == (request.offset + request.length - 1) / blockSize)
            ++blocks[request.offset / blockSize];
    return blocks;
}

// A block told unreadable (kxscan counts 512-byte blocks) lies in a block of
// the device that failed two reads of its own in the server's log; one told
// not read (the time for its area ran out) in one that failed fewer.
// `sectorSize` 0: the served file read itself.
void expectToldAsAsked(const UnreadableLoopDevice& device, const std::string& output, uint32_t sectorSize) {
    const uint64_t deviceBlock = sectorSize ? sectorSize : 512;
    const std::map<uint64_t, int> failedAlone = blocksFailedAlone(device.requests(), deviceBlock);
    const auto failures = [&failedAlone, deviceBlock](uint64_t block) {
        const auto it = failedAlone.find(block * 512 / deviceBlock);
        return it == failedAlone.end() ? 0 : it->second;
    };
    for (const uint64_t block : blocksTold(output, "could not be read"))
        EXPECT_GE(failures(block), 2) << "block " << block << " told unreadable after " << failures(block)
                                      << " failed reads of its own";
    for (const uint64_t block : blocksTold(output, "were not read"))
        EXPECT_LT(failures(block), 2) << "block " << block << " failed two reads alone, told not known";
}

struct AreasCase {
    const char* name;
    std::vector<Area> areas;
    UnreadableImage::Fault fault;
    long failMs = 0;  // each failed read answered after it
};

constexpr int kPhotos = 24;

// A row of the areas table is a test of its own (a process of its own): the
// rows take from seconds to a minute each, together longer than one test may.
class KxScanFailingAreasTest : public ::testing::Test, public ::testing::WithParamInterface<AreasCase> {
protected:
    static void SetUpTestSuite() {
        s_folder = new ScratchFolder;
        s_card = *s_folder / "card.img";
        s_photos = new std::vector<std::string>(TestSupport::makePhotoCard(s_card, 64, kPhotos, s_folder->path()));
        s_image = new std::string(ScratchFolder::read(s_card));
        for (const std::string& photo : *s_photos) s_at.push_back(TestSupport::findBytes(*s_image, photo));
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

// The row's name, letters and digits only: a test's name and a folder's.
std::string rowName(const AreasCase& c) {
    std::string name;
    for (const char* at = c.name; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
}

std::vector<AreasCase> areasCases() {
    using Fault = UnreadableImage::Fault;
    return {
        // 16 sectors, 8 readable, 16: the probe ahead lands in the second.
        {"two areas 4 KiB apart in a photo", {{3, 40, 16}, {3, 64, 16}}, Fault::fail},
        {"two areas 512 bytes apart", {{3, 40, 16}, {3, 57, 16}}, Fault::fail},
        // 2049 sectors from photo 2, a readable MiB with whole photos in it, 153 sectors.
        {"two areas 1 MiB apart", {{2, 100, 2049}, {2, 100 + 2049 + 2048, 153}}, Fault::fail},
        {"five areas", {{5, 10, 1}, {5, 12, 7}, {5, 30, 64}, {5, 200, 3}, {5, 300, 128}}, Fault::fail},
        // Each failed read answered after 10 ms: the readable blocks between
        // the areas are read, and no readable block is told lost.
        {"five slow areas 4 KiB apart", {{5, 10, 4}, {5, 22, 4}, {5, 34, 4}, {5, 46, 4}, {5, 58, 4}}, Fault::fail, 10},
        {"two slow areas 1 MiB apart", {{2, 100, 8}, {2, 100 + 8 + 2048, 8}}, Fault::fail, 10},
        // Every sector of 4 MiB fails its first read, over many photos.
        {"4 MiB failing once", {{1, 0, 8192}}, Fault::failOnce},
        // A reader whose every request there fails the first time it is asked
        // and works the second, each failure 2 ms: none of it is lost.
        {"128 KiB failing each request's first ask", {{1, 0, 256}}, Fault::failFirstAsk, 2},
        // The same at 150 ms a failure: the time for the area runs out on
        // first asks, and the later try reads what they left.
        {"256 KiB failing each request's first ask slowly", {{1, 0, 512}}, Fault::failFirstAsk, 150},
        {"1 MiB failing each request's first ask slowly", {{1, 0, 2048}}, Fault::failFirstAsk, 150},
#ifndef KX_ADDRESS_SPACE_SANITIZED
        // Sanitized, the 4 MiB row takes the same paths at a quarter of the time.
        {"16 MiB failing once", {{1, 0, 32768}}, Fault::failOnce},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, KxScanFailingAreasTest, ::testing::ValuesIn(areasCases()),
                         [](const ::testing::TestParamInfo<AreasCase>& info) { return rowName(info.param); });

TEST_P(KxScanFailingAreasTest, EveryReadableBlockReachesTheFindsAndOnlyFailingBlocksAreLost) {
#ifdef UNREADABLE_IMAGE_FS
    for (size_t at : s_at) ASSERT_TRUE(at != std::string::npos && at % 512 == 0) << "a photo not in one piece";
    using Fault = UnreadableImage::Fault;
    const AreasCase& c = GetParam();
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
        UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, s_card, ranges, c.fault, sectorSize ? sectorSize : 512,
                                    c.failMs);
        if (device.servedPath().empty()) GTEST_SKIP() << device.skipReason();
        const std::string path = pathToRead(device, sectorSize);
        if (path.empty()) continue;
        const std::string out = *s_folder / ("out-" + rowName(c) + "-" + std::to_string(sectorSize));
        const auto start = std::chrono::steady_clock::now();
        const ShellCommand::Result run =
            ShellCommand::run("timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " + ShellCommand::quote(path) +
                              " --out " + ShellCommand::quote(out) + " 2>&1");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[   TIME   ] %s, %s: %.1f s\n", c.name,
                    sectorSize ? ("loop " + std::to_string(sectorSize)).c_str() : "file", seconds);
        expectToldAsAsked(device, run.output, sectorSize);
        // A block of the device is lost with any failing sector in it; the
        // photos that meet no lost block come back whole.
        const uint64_t blockSize = sectorSize ? sectorSize : 512;
        std::set<uint64_t> lostBlocks;
        for (uint64_t sector : failing) lostBlocks.insert(sector * 512 / blockSize);
        std::set<std::string> whole;
        // A photo whose lost blocks lie inside it, its first and last read:
        // zeros only there.
        std::vector<std::string> zeroed;
        for (size_t i = 0; i < s_photos->size(); ++i) {
            const uint64_t first = s_at[i] / blockSize;
            const uint64_t end = (s_at[i] + (*s_photos)[i].size() + blockSize - 1) / blockSize;
            const auto it = lostBlocks.lower_bound(first);
            if (it == lostBlocks.end() || *it >= end) {
                whole.insert((*s_photos)[i]);
                continue;
            }
            if (*it == first || lostBlocks.count(end - 1)) continue;
            std::string expected = (*s_photos)[i];
            for (auto lost = it; lost != lostBlocks.end() && *lost < end; ++lost) {
                const uint64_t from = std::max<uint64_t>(*lost * blockSize, s_at[i]) - s_at[i];
                const uint64_t to = std::min<uint64_t>((*lost + 1) * blockSize - s_at[i], expected.size());
                std::fill(expected.begin() + long(from), expected.begin() + long(to), '\0');
            }
            zeroed.push_back(expected);
        }
        // Only lost blocks are told lost or not known.
        for (const char* told : {"could not be read", "were not read"})
            for (const uint64_t block : blocksTold(run.output, told))
                EXPECT_EQ(lostBlocks.count(block * 512 / blockSize), 1u) << "readable block " << block << " told lost";
        // Counted in 512-byte blocks.
        const uint64_t lost = lostBlocks.size() * blockSize / 512;
        EXPECT_EQ(run.exitCode, failing.empty() ? 0 : 3) << run.output;
        EXPECT_EQ(summaryField(run.output, "defect_blocks"), (long long)lost) << run.output;
        std::set<std::string> back, partial;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            (name.find(".partial.") == std::string::npos ? back : partial)
                .insert(ScratchFolder::read(entry.path().string()));
        }
        for (const std::string& photo : whole) EXPECT_EQ(back.count(photo), 1u) << "a readable photo is lost";
        EXPECT_EQ(back.size(), whole.size());
        for (const std::string& photo : zeroed)
            EXPECT_EQ(partial.count(photo), 1u) << "a photo over lost blocks lost readable bytes";
    }
#endif
}

// Failing areas read at the later try, each failed read answered after a
// quarter second (so the scan leaves the area at once, for the later try):
// from the middle of one photo to the middle of another, over the photos
// between, failing until the rest of the card is read and released; 16 KiB
// in the middle of a photo whose sectors each fail their first read only;
// and 8 KiB there that never read. Read at the later try, every photo comes back whole, its md5 the
// original's: the two the area cuts were checked again over the bytes read
// then, and nothing is told lost. Where the area never reads, its photo stays
// partial with the area's blocks told and zeros only there.
TEST_F(KxScanFailingAreasTest, PhotosOverAnAreaReadAtTheLaterTryComeBackWhole) {
#ifdef UNREADABLE_IMAGE_FS
    using Fault = UnreadableImage::Fault;
    constexpr int firstCut = 4, lastCut = 14, onePhoto = 3;
    const auto middle = [](int photo) { return (s_at[size_t(photo)] + (*s_photos)[size_t(photo)].size() / 2) / 4096 * 4096; };
    const struct {
        const char* name;
        Fault fault;
        uint64_t first, end;
    } cases[] = {
        {"fails until released", Fault::failWhile, middle(firstCut), middle(lastCut)},
        {"fails once", Fault::failOnce, middle(onePhoto), middle(onePhoto) + 16384},
        {"never reads", Fault::fail, middle(onePhoto), middle(onePhoto) + 8192},
    };
    std::map<std::string, int> originals;  // md5 -> photo
    for (int i = 0; i < kPhotos; ++i)
        originals[ShellCommand::md5sumOf(*s_folder / ("IMG_000" + std::to_string(i + 1) + ".JPG"))] = i;
    ASSERT_EQ(originals.size(), size_t(kPhotos));
    ASSERT_EQ(originals.count(""), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool never = c.fault == Fault::fail;
        // The photos that start before the area: offered before it is read.
        int before = 0;
        while (before < kPhotos && s_at[size_t(before)] < c.first) ++before;
        for (const uint32_t sectorSize : {0u, 512u, 4096u}) {
            SCOPED_TRACE(sectorSize ? "loop device, " + std::to_string(sectorSize) + "-byte sectors" : "file");
            UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, s_card, {{c.first, c.end - c.first}}, c.fault,
                                        sectorSize ? sectorSize : 512, 250);
            if (device.servedPath().empty()) GTEST_SKIP() << device.skipReason();
            const std::string path = pathToRead(device, sectorSize);
            if (path.empty()) continue;
            const std::string out =
                *s_folder / ("later-" + std::to_string(&c - cases) + "-" + std::to_string(sectorSize));
            fs::create_directories(out);
            const auto start = std::chrono::steady_clock::now();
            ShellCommand::Result run;
            std::atomic<bool> done{false};
            std::thread scan([&] {
                run = ShellCommand::run("timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " +
                                        ShellCommand::quote(path) + " --out " + ShellCommand::quote(out) + " 2>&1");
                done = true;
            });
            // A photo past the area offered: the area is behind the scan, and
            // asked again only once the rest is read.
            bool passed = false;
            while (!done && !passed) {
                size_t offered = 0;
                for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it) ++offered;
                if (offered > size_t(before)) {
                    if (c.fault == Fault::failWhile) device.release();
                    passed = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            scan.join();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[   TIME   ] %s, %s: %.1f s\n", c.name,
                        sectorSize ? ("loop " + std::to_string(sectorSize)).c_str() : "file", seconds);
            EXPECT_TRUE(passed) << "no photo past the area was offered before the scan ended";
            expectToldAsAsked(device, run.output, sectorSize);
            const uint64_t lost = never ? (c.end - c.first) / 512 : 0;
            EXPECT_EQ(summaryField(run.output, "defect_blocks"), (long long)lost) << run.output;
            EXPECT_EQ(run.exitCode, never ? 3 : 0) << run.output;
            std::set<int> whole;
            std::vector<std::string> partial, named;
            for (const auto& entry : fs::directory_iterator(out)) {
                const std::string name = entry.path().filename().string();
                if (name.find(".partial.") != std::string::npos) {
                    partial.push_back(entry.path().string());
                    continue;
                }
                named.push_back(entry.path().string());
            }
            const std::vector<std::string> digests = ShellCommand::md5sumsOf(named);
            ASSERT_TRUE(named.empty() || !digests.front().empty()) << "md5sum failed on the files written";
            for (size_t i = 0; i < named.size(); ++i) {
                const auto it = originals.find(digests[i]);
                EXPECT_NE(it, originals.end()) << named[i] << " is no photo of the card";
                if (it != originals.end()) whole.insert(it->second);
            }
            for (int i = 0; i < kPhotos; ++i)
                if (!never || i != onePhoto) {
                    EXPECT_EQ(whole.count(i), 1u) << "photo " << i << " is not back whole";
                }
            if (!never) {
                EXPECT_TRUE(partial.empty()) << partial.front();
                continue;
            }
            // The photo the area never read: every other byte, zeros there.
            ASSERT_EQ(partial.size(), 1u);
            std::string expected = (*s_photos)[size_t(onePhoto)];
            std::fill_n(expected.begin() + long(c.first - s_at[size_t(onePhoto)]), c.end - c.first, '\0');
            EXPECT_TRUE(ScratchFolder::read(partial[0]) == expected) << partial[0];
            EXPECT_NE(run.output.find(std::to_string(lost) + " block(s) not read, zeros in their place"), std::string::npos)
                << run.output;
        }
    }
#endif
}

// The file-system search of a card whose photo was deleted (mdel), 16 KiB in
// the middle of it failing each sector's first read, a quarter second each:
// the deleted photo, read from its first cluster on and checked as the
// content search checks a find, is checked again once the area reads at the
// later try, and comes back whole, its md5 the original's.
TEST_F(KxScanFailingAreasTest, ADeletedPhotoOverAnAreaReadAtTheLaterTryComesBackWhole) {
#ifdef UNREADABLE_IMAGE_FS
    constexpr int deleted = 3;
    if (!ShellCommand::haveTool("mdel")) GTEST_SKIP() << "mdel missing";
    const std::string card = *s_folder / "deleted.img";
    fs::copy_file(s_card, card, fs::copy_options::overwrite_existing);
    ASSERT_EQ(ShellCommand::run("mdel -i " + ShellCommand::quote(card) + " ::/IMG_0004.JPG").exitCode, 0);
    const std::string original = ShellCommand::md5sumOf(*s_folder / "IMG_0004.JPG");
    const uint64_t first = (s_at[deleted] + (*s_photos)[deleted].size() / 2) / 4096 * 4096;
    for (const uint32_t sectorSize : {0u, 512u, 4096u}) {
        SCOPED_TRACE(sectorSize ? "loop device, " + std::to_string(sectorSize) + "-byte sectors" : "file");
        UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, card, {{first, 16384}}, UnreadableImage::Fault::failOnce,
                                    sectorSize ? sectorSize : 512, 250);
        if (device.servedPath().empty()) GTEST_SKIP() << device.skipReason();
        const std::string path = pathToRead(device, sectorSize);
        if (path.empty()) continue;
        const std::string out = *s_folder / ("deleted-" + std::to_string(sectorSize));
        const auto start = std::chrono::steady_clock::now();
        const ShellCommand::Result run = ShellCommand::run("timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " +
                                                           ShellCommand::quote(path) + " --fs --out " +
                                                           ShellCommand::quote(out) + " 2>&1");
        std::printf("[   TIME   ] %s: %.1f s\n", sectorSize ? ("loop " + std::to_string(sectorSize)).c_str() : "file",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(summaryField(run.output, "defect_blocks"), 0) << run.output;
        std::vector<std::string> partial;
        bool back = false;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            if (entry.path().filename().string().find(".partial.") != std::string::npos)
                partial.push_back(entry.path().string());
            back = back || ShellCommand::md5sumOf(entry.path().string()) == original;
        }
        EXPECT_TRUE(back) << "the deleted photo is not back whole\n" << run.output;
        EXPECT_TRUE(partial.empty()) << partial.front();
    }
#endif
}

}  // namespace
