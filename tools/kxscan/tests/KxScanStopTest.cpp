// A stop keeps what was found and starts nothing more. A FAT32 card
// (mkfs.vfat, mcopy) of five real photos, a text and a sixth photo whose
// data holds 64 KiB that answer every read after 2 s with EIO (served
// through FUSE, its requests logged) is scanned and signalled a second after
// the server answered the first read of that area: kxscan stops searching,
// saves every photo wholly before the area byte for byte (md5), says it was
// interrupted and exits 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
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
// The last holds the hanging area.
const char* const photoFiles[] = {"pic1/IMG-20191006-WA0002.jpg", "pic1/IMG_1054.JPG", "pic1/debian_logo.jpg",
                                  "pic2/d-debian.jpg", "pic2/IMG_20200124_231153.jpg",
                                  "pic1/IMG_20200827_231612.jpg"};
constexpr size_t photoCount = std::size(photoFiles);
constexpr uint64_t block = 512;
constexpr uint64_t areaBytes = 64 << 10;
constexpr long hangMs = 2000;

struct Photo {
    std::string md5;
    uint64_t start = 0;  // on the card
    uint64_t size = 0;
};

class KxScanStopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!missingTools({"mkfs.vfat", "mcopy", "md5sum", "fusermount3", "timeout"}).empty() ||
            !fs::exists(samples + photoFiles[0]))
            return;
        s_folder = new ScratchFolder();
        s_card = *s_folder / "card.img";
        shell("truncate -s 64M '" + s_card + "' && mkfs.vfat -F 32 '" + s_card + "' >/dev/null");
        std::vector<std::string> contents;
        // Text between the photos and the last: the search has passed their
        // ends well before it meets the area.
        s_folder->write("NOTES.TXT", std::string(2 << 20, 'n'));
        for (size_t i = 0; i < photoCount; ++i) {
            const std::string path = samples + photoFiles[i];
            if (i + 1 == photoCount) shell("mcopy -i '" + s_card + "' '" + *s_folder / "NOTES.TXT" + "' ::/NOTES.TXT");
            shell("mcopy -i '" + s_card + "' '" + path + "' ::/P" + std::to_string(i) + ".JPG");
            contents.push_back(ScratchFolder::read(path));
            s_photos.push_back({ShellCommand::md5sumOf(path), 0, contents.back().size()});
        }
        const std::vector<uint8_t> card = readImage(s_card);
        const std::string all(card.begin(), card.end());
        for (size_t i = 0; i < photoCount; ++i) s_photos[i].start = TestSupport::findBytes(all, contents[i]);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_photos.clear();
    }
    void SetUp() override {
        if (!s_folder) GTEST_SKIP() << "needs mkfs.vfat, mtools, md5sum, fusermount3, timeout and forensics-samples-files";
        // In order on the card, the area inside the last.
        for (size_t i = 0; i < photoCount; ++i) {
            ASSERT_NE(s_photos[i].start, std::string::npos) << photoFiles[i];
            if (i > 0) ASSERT_GT(s_photos[i].start, s_photos[i - 1].start + s_photos[i - 1].size) << photoFiles[i];
        }
        ASSERT_LT(areaStart() + areaBytes, s_photos.back().start + s_photos.back().size);
    }

    static uint64_t areaStart() { return (s_photos.back().start / block + 16) * block; }

    static ScratchFolder* s_folder;
    static std::string s_card;
    static std::vector<Photo> s_photos;
};

ScratchFolder* KxScanStopTest::s_folder = nullptr;
std::string KxScanStopTest::s_card;
std::vector<Photo> KxScanStopTest::s_photos;

TEST_F(KxScanStopTest, ASignalAmidAHangingAreaKeepsEveryPhotoBeforeIt) {
    struct Case {
        const char* what;
        const char* options;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM", "", SIGTERM},
        {"SIGINT", "", SIGINT},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnreadableImage served(UNREADABLE_IMAGE_FS, s_card, {{areaStart(), areaBytes}}, UnreadableImage::Fault::fail,
                               hangMs);
        if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
        const std::string out = *s_folder / ("out" + std::to_string(++run));
        const std::string errors = *s_folder / ("errors" + std::to_string(run));
        // kxscan itself gets the signal (`timeout` would pass it on twice).
        const std::string command = "exec " + std::string(KXSCAN_PROGRAM) + " scan '" + served.path() + "' --out '" +
                                    out + "' " + c.options + " >/dev/null 2>'" + errors + "'";
        const pid_t scan = ::fork();
        ASSERT_GE(scan, 0);
        if (scan == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A second after the server answered the area's first read (2 s after
        // it was asked).
        const auto inArea = [](const UnreadableImage::Request& r) { return r.error != 0; };
        bool met = false;
        for (int waited = 0; waited < 90000 && !met; waited += 20) {
            const auto requests = served.requests();
            met = std::any_of(requests.begin(), requests.end(), inArea);
            if (!met) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(met) << "the area was never read";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::kill(scan, c.signal);
        // Killed after 120 s: the area alone takes minutes when read whole.
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; waited < 120000 && ended == 0; waited += 20) {
            ended = ::waitpid(scan, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended == 0) {
            ::kill(scan, SIGKILL);
            ended = ::waitpid(scan, &status, 0);
        }
        ASSERT_EQ(ended, scan);
        const std::string told = ScratchFolder::read(errors);
        ASSERT_TRUE(WIFEXITED(status)) << "killed\n" << told;
        EXPECT_EQ(WEXITSTATUS(status), 2) << told;
        EXPECT_NE(told.find(std::string("interrupted by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos)
            << told;
        std::set<std::string> saved;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            names.push_back(entry.path().filename().string());
            saved.insert(ShellCommand::md5sumOf(entry.path().string()));
        }
        for (const std::string& name : names) EXPECT_EQ(name.find(".kxscan-part"), std::string::npos) << name;
        for (size_t i = 0; i + 1 < photoCount; ++i)
            EXPECT_EQ(saved.count(s_photos[i].md5), 1u) << photoFiles[i] << " not saved whole\n" << told;
    }
}

#endif

}  // namespace
