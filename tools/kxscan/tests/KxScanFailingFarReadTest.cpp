// A read far ahead of the scan that meets a hanging area does not hold the
// scan. A FAT16 card (mkfs.vfat, mcopy) of 64 MiB whose second half fails
// every read after a wait (served through FUSE) holds five photos in its
// first 5 MiB: the first an Exif photo whose multi-picture index (an APP2
// "MPF" segment put in after its Exif data) names a second image almost
// 32 MiB past it, inside the failing half, so that its recognizer asks for
// bytes there while the scan is still at the card's start; the four after it
// are real photos as they are. A scan stopped (SIGTERM) some seconds in has
// saved each of the four whole (md5 equal); a scan not stopped saves them
// too and tells exactly the failing half as lost, a block as unreadable only
// where the server's log shows two failed reads of that block alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FatCardEditing.h"
#include "testsupport/ByteSearch.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableImage.h"

namespace {

#ifdef UNREADABLE_IMAGE_FS

namespace fs = std::filesystem;
using namespace FatCardEditing;

const std::string samples = "/usr/share/forensics-samples/original-files/";
const char* const photoFiles[] = {"pic1/IMG-20191006-WA0002.jpg", "pic1/IMG_1054.JPG", "pic1/debian_logo.jpg",
                                  "pic2/d-debian.jpg"};
constexpr uint64_t block = 512;
constexpr uint64_t cardBytes = 64ull << 20;
constexpr uint64_t failingFrom = cardBytes / 2;

void putLE16(std::string& b, uint16_t v) { b += char(v), b += char(v >> 8); }
void putLE32(std::string& b, uint32_t v) { putLE16(b, uint16_t(v)), putLE16(b, uint16_t(v >> 16)); }

// An APP2 "MPF" segment whose index names the first image and one more,
// `offset` bytes past the segment's MP header (8 bytes past its marker).
std::string mpfSegment(uint32_t firstSize, uint32_t offset) {
    std::string index = "II*";
    index += '\0';
    putLE32(index, 8);                      // the index IFD
    putLE16(index, 1);                      // one entry: the MP Entry table
    putLE16(index, 0xB002), putLE16(index, 7), putLE32(index, 32), putLE32(index, 26);
    putLE32(index, 0);                      // no next IFD
    putLE32(index, 0x20030000), putLE32(index, firstSize), putLE32(index, 0), putLE32(index, 0);
    putLE32(index, 0), putLE32(index, 100000), putLE32(index, offset), putLE32(index, 0);
    const std::string body = std::string("MPF", 4) + index;
    std::string segment = "\xFF\xE2";
    segment += char((body.size() + 2) >> 8), segment += char(body.size() + 2);
    return segment + body;
}

struct Photo {
    std::string name;
    std::string md5;
    uint64_t start = 0;  // on the card
    uint64_t size = 0;
};

class KxScanFailingFarReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!missingTools({"mkfs.vfat", "mcopy", "md5sum", "fusermount3", "timeout"}).empty() ||
            !fs::exists(samples + "pic1/IMG_20200827_231612.jpg"))
            return;
        s_folder = new ScratchFolder();
        s_card = *s_folder / "card.img";
        // The Exif photo with its index after its Exif data (the marker's place).
        const std::string exif = ScratchFolder::read(samples + "pic1/IMG_20200827_231612.jpg");
        if (exif.size() < 6 || exif.compare(0, 4, "\xFF\xD8\xFF\xE1") != 0) return;
        const uint64_t marker = 4 + (uint64_t(uint8_t(exif[4])) << 8 | uint8_t(exif[5]));
        const uint32_t farOffset = (32u << 20) - (64u << 10);
        const std::string bait =
            exif.substr(0, marker) + mpfSegment(uint32_t(exif.size() + 66), farOffset) + exif.substr(marker);
        s_folder->write("BAIT.JPG", bait);
        shell("truncate -s " + std::to_string(cardBytes) + " '" + s_card + "' && mkfs.vfat -F 16 -s 8 '" + s_card +
              "' >/dev/null && mcopy -i '" + s_card + "' '" + *s_folder / "BAIT.JPG" + "' ::/BAIT.JPG");
        std::vector<std::string> contents;
        for (size_t i = 0; i < std::size(photoFiles); ++i) {
            const std::string path = samples + photoFiles[i];
            shell("mcopy -i '" + s_card + "' '" + path + "' ::/P" + std::to_string(i) + ".JPG");
            contents.push_back(ScratchFolder::read(path));
            s_photos.push_back({photoFiles[i], ShellCommand::md5sumOf(path), 0, contents.back().size()});
        }
        const std::vector<uint8_t> card = readImage(s_card);
        const std::string all(card.begin(), card.end());
        for (size_t i = 0; i < s_photos.size(); ++i) s_photos[i].start = TestSupport::findBytes(all, contents[i]);
        const uint64_t baitStart = TestSupport::findBytes(all, bait);
        if (baitStart != std::string::npos) s_farByte = baitStart + marker + 8 + farOffset;
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_photos.clear();
    }
    void SetUp() override {
        if (!s_folder) GTEST_SKIP() << "needs mkfs.vfat, mtools, md5sum, fusermount3, timeout and forensics-samples-files";
        // The far place lies in the failing half, every photo before it.
        ASSERT_GE(s_farByte, failingFrom);
        ASSERT_LT(s_farByte, cardBytes);
        for (const Photo& photo : s_photos) {
            ASSERT_NE(photo.start, std::string::npos) << photo.name;
            ASSERT_LT(photo.start + photo.size, uint64_t(5) << 20) << photo.name;
        }
    }

    // Each photo is in `out` under some name, byte for byte (md5).
    static void expectPhotosWhole(const std::string& out) {
        std::set<std::string> saved;
        if (fs::exists(out))
            for (const auto& entry : fs::directory_iterator(out))
                saved.insert(ShellCommand::md5sumOf(entry.path().string()));
        for (const Photo& photo : s_photos) EXPECT_EQ(saved.count(photo.md5), 1u) << photo.name << " not saved whole";
    }

    static ScratchFolder* s_folder;
    static std::string s_card;
    static std::vector<Photo> s_photos;
    static uint64_t s_farByte;
};

ScratchFolder* KxScanFailingFarReadTest::s_folder = nullptr;
std::string KxScanFailingFarReadTest::s_card;
std::vector<Photo> KxScanFailingFarReadTest::s_photos;
uint64_t KxScanFailingFarReadTest::s_farByte = 0;

// Every read of the failing half answers after 2 s. Bounding the area there
// takes some twenty such reads; the scan is stopped well before they end, and
// well after the photos' bytes were read. The writer reads the photos back
// while the area at the scan's position is being bounded (on busy cores the
// scan gets there first): its reads are made between the area's, so the stop
// finds every photo saved whole, none left as a part file.
TEST_F(KxScanFailingFarReadTest, AStopAfterSomeSecondsKeepsThePhotosReadBeforeIt) {
    UnreadableImage served(UNREADABLE_IMAGE_FS, s_card, {{failingFrom, cardBytes - failingFrom}},
                           UnreadableImage::Fault::fail, 2000);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    const std::string out = *s_folder / "stopped";
    const std::string command = "exec timeout -s KILL 60 " + std::string(KXSCAN_PROGRAM) + " scan '" + served.path() +
                                "' --out '" + out + "' >/dev/null 2>&1";
    const pid_t scan = ::fork();
    ASSERT_GE(scan, 0);
    if (scan == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(12));
    ::kill(scan, SIGTERM);  // through timeout, which passes it on
    int status = 0;
    ASSERT_EQ(::waitpid(scan, &status, 0), scan);
    ASSERT_TRUE(WIFEXITED(status)) << "killed";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The far place was the first that failed: the bait worked.
    const std::vector<UnreadableImage::Request> requests = served.requests();
    const auto failed = std::find_if(requests.begin(), requests.end(),
                                     [](const UnreadableImage::Request& r) { return r.error != 0; });
    ASSERT_NE(failed, requests.end());
    EXPECT_LE(failed->offset, s_farByte);
    EXPECT_GT(failed->offset + failed->length, s_farByte);
    expectPhotosWhole(out);
    if (fs::exists(out)) {
        for (const auto& entry : fs::directory_iterator(out))
            EXPECT_EQ(entry.path().filename().string().find(".kxscan-part"), std::string::npos) << entry.path();
    }
}

// The blocks named in kxscan's lines "blocks A to B (N) could not be read" or
// "... were not read: ..." (`told`).
std::set<uint64_t> blocksTold(const std::string& text, const std::string& told) {
    std::set<uint64_t> blocks;
    for (size_t at = text.find("kxscan: blocks "); at != std::string::npos; at = text.find("kxscan: blocks ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        unsigned long long first = 0, last = 0, count = 0;
        if (std::sscanf(line.c_str(), "kxscan: blocks %llu to %llu (%llu)", &first, &last, &count) != 3) continue;
        if (line.find(") " + told) == std::string::npos) continue;
        for (uint64_t b = first; b <= last; ++b) blocks.insert(b);
    }
    return blocks;
}

// Failing after 200 ms (a wait, so the far read is left to the later try),
// the whole scan stays short: the failing half is told lost block for block,
// unreadable only where a block failed two reads of its own, and every photo
// is whole.
TEST_F(KxScanFailingFarReadTest, AScanNotStoppedTellsTheFailingHalfAndSavesEveryPhoto) {
    UnreadableImage served(UNREADABLE_IMAGE_FS, s_card, {{failingFrom, cardBytes - failingFrom}},
                           UnreadableImage::Fault::fail, 200);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    const std::string out = *s_folder / "whole";
    const ShellCommand::Result run =
        ShellCommand::run("timeout 120 " + std::string(KXSCAN_PROGRAM) + " scan " + ShellCommand::quote(served.path()) +
                          " --out " + ShellCommand::quote(out) + " 2>&1 >/dev/null");
    const std::string& told = run.output;
    EXPECT_EQ(run.exitCode, 3) << told;
    expectPhotosWhole(out);
    const std::set<uint64_t> unreadable = blocksTold(told, "could not be read");
    std::set<uint64_t> lost = blocksTold(told, "were not read");
    lost.insert(unreadable.begin(), unreadable.end());
    ASSERT_EQ(lost.size(), (cardBytes - failingFrom) / block) << told;
    EXPECT_EQ(*lost.begin(), failingFrom / block) << told;
    EXPECT_EQ(*lost.rbegin(), cardBytes / block - 1) << told;
    // Two failed reads of each block told unreadable, that block alone.
    std::map<uint64_t, int> failedAlone;
    for (const UnreadableImage::Request& r : served.requests())
        if (r.error != 0 && r.length != 0 && r.offset / block == (r.offset + r.length - 1) / block)
            ++failedAlone[r.offset / block];
    for (const uint64_t b : unreadable) EXPECT_GE(failedAlone[b], 2) << "block " << b;
}

#endif

}  // namespace
