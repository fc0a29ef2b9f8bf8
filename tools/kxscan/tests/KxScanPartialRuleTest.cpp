// When a content find is whole: all its bytes were read and its end was found.
// A FAT16 card of four real photos (mkfs.vfat, mcopy) is scanned with bad
// blocks around them, cut short (at block borders and at any byte), and
// failing after or inside a photo (the card served through FUSE stopping
// with ENOMEDIUM, ENXIO or EIO, or hanging); every photo is saved whole under
// its name, kept as partial with the true reason, or not found, as md5sum and
// the originals' bytes say of the saved files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "FatCardEditing.h"
#include "testsupport/ByteSearch.h"
#include "testsupport/Corpus.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/UnreadableImage.h"

namespace {

namespace fs = std::filesystem;
using namespace FatCardEditing;

const char* const samples = "/usr/share/forensics-samples/original-files/";
// JFIF; Exif with a thumbnail; JFIF; Exif with a thumbnail, last on the card.
const char* const photoFiles[] = {"pic1/IMG-20191006-WA0002.jpg", "pic1/IMG_1054.JPG", "pic1/debian_logo.jpg",
                                  "pic1/IMG_20200827_231612.jpg"};
constexpr size_t photoCount = std::size(photoFiles);
constexpr uint64_t block = 512;

std::string output(const std::string& command, int* status = nullptr) {
    std::string text;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int code = ::pclose(pipe);
    if (status) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return text;
}

std::string md5(const std::string& path) { return output("md5sum < '" + path + "'").substr(0, 32); }

struct Photo {
    std::string bytes;
    std::string md5;
    uint64_t start = 0;  // on the card
    uint64_t end() const { return start + bytes.size(); }
    uint64_t lastBlock() const { return (end() - 1) / block; }
};

enum class Saved { whole, partial, absent };

class KxScanPartialRuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!missingTools({"mkfs.vfat", "mcopy", "md5sum"}).empty() || !fs::exists(samples)) return;
        s_folder = new ScratchFolder();
        s_card = *s_folder / "card.img";
        shell("truncate -s 32M '" + s_card + "' && mkfs.vfat -F 16 -s 8 '" + s_card + "' >/dev/null");
        for (size_t i = 0; i < photoCount; ++i) {
            const std::string path = std::string(samples) + photoFiles[i];
            shell("mcopy -i '" + s_card + "' '" + path + "' ::/P" + std::to_string(i) + ".JPG");
            s_photos[i].bytes = ScratchFolder::read(path);
            s_photos[i].md5 = md5(path);
        }
        const std::vector<uint8_t> card = readImage(s_card);
        const std::string all(card.begin(), card.end());
        for (Photo& photo : s_photos) photo.start = TestSupport::findBytes(all, photo.bytes);
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        if (!s_folder) GTEST_SKIP() << "needs mkfs.vfat, mtools, md5sum and forensics-samples-files";
        for (const Photo& photo : s_photos) ASSERT_NE(photo.start, std::string::npos);
        // Each photo in its own clusters, in order, with room behind the last.
        for (size_t i = 1; i < photoCount; ++i) ASSERT_GT(s_photos[i].start, s_photos[i - 1].end());
    }

    // Scans `image` into a fresh folder; answers the exit status and stderr.
    int scan(const std::string& image, const std::string& options, std::string& errors) {
        m_out = *s_folder / ("out" + std::to_string(++s_runs));
        int status = -1;
        errors = output("timeout 60 " + std::string(KXSCAN_PROGRAM) + " scan '" + image + "' --out '" + m_out +
                            "' --types JFIFJPEG,ExifJPEG,GenericJPEG " + options + " 2>&1 >/dev/null",
                        &status);
        return status;
    }

    // Each photo is saved whole under its name (md5 equal), kept as partial (its
    // bytes where they were read, zeros in `zeroBlocks`, cut where the data
    // ran out) or not saved at all; nothing else is written but whole images
    // inside the photos.
    void expectSaved(const std::vector<Saved>& expected, const std::vector<uint64_t>& zeroBlocks = {}) {
        std::map<std::string, std::string> files;  // name -> path
        for (const auto& entry : fs::directory_iterator(m_out))
            files[entry.path().filename().string()] = entry.path().string();
        std::map<std::string, std::string> digests;  // path -> md5sum's digest, asked once a file
        const auto digest = [&](const std::string& path) -> const std::string& {
            auto known = digests.find(path);
            if (known == digests.end()) known = digests.emplace(path, md5(path)).first;
            return known->second;
        };
        for (size_t i = 0; i < photoCount; ++i) {
            SCOPED_TRACE(photoFiles[i]);
            const Photo& photo = s_photos[i];
            std::string original = photo.bytes;
            for (uint64_t bad : zeroBlocks)
                if (bad * block < photo.end() && bad * block + block > photo.start) {
                    const uint64_t from = std::max(bad * block, photo.start) - photo.start;
                    original.replace(from, std::min(bad * block + block - photo.start, photo.bytes.size()) - from,
                                     std::string(std::min(bad * block + block - photo.start,
                                                          photo.bytes.size()) - from, '\0'));
                }
            std::string found;
            for (const auto& [name, path] : files) {
                const std::string bytes = ScratchFolder::read(path);
                if (expected[i] == Saved::whole && digest(path) == photo.md5) found = name;
                // A find whose end hid in a bad block may run on into the next file.
                const size_t common = std::min(bytes.size(), original.size());
                if (expected[i] == Saved::partial && bytes.size() >= 4 && original.compare(0, common, bytes, 0, common) == 0)
                    found = name;
            }
            if (expected[i] == Saved::absent) continue;
            ASSERT_FALSE(found.empty()) << "not saved " << (expected[i] == Saved::whole ? "whole" : "as partial");
            EXPECT_EQ(found.find(".partial.") != std::string::npos, expected[i] == Saved::partial) << found;
            files.erase(found);
        }
        // Anything else is a whole image inside a photo (a thumbnail, found when
        // every offset is scanned).
        for (const auto& [name, path] : files) {
            const std::string bytes = ScratchFolder::read(path);
            EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
            EXPECT_TRUE(std::any_of(std::begin(s_photos), std::end(s_photos), [&](const Photo& photo) {
                return TestSupport::findBytes(photo.bytes, bytes, 1) != std::string::npos;
            })) << name << " is no image inside a photo";
        }
    }

    // What the last scan kept of each photo: `kept[i]` bytes of photo i, saved
    // under its final name when that is the whole photo, else kept as partial
    // with exactly the photo's first kept[i] bytes (no zeros past them); 0
    // leaves the photo unchecked. With `othersChecked`, any other file is a
    // whole image inside a photo.
    void expectKept(const std::vector<uint64_t>& kept, bool othersChecked = true) {
        std::map<std::string, std::string> files;  // name -> bytes
        for (const auto& entry : fs::recursive_directory_iterator(m_out))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = ScratchFolder::read(entry.path().string());
        for (size_t i = 0; i < photoCount; ++i) {
            if (kept[i] == 0) continue;
            SCOPED_TRACE(photoFiles[i]);
            const std::string& photo = s_photos[i].bytes;
            const bool whole = kept[i] >= photo.size();
            const std::string expected = photo.substr(0, kept[i]);
            const auto found = std::find_if(files.begin(), files.end(), [&](const auto& file) {
                return (file.first.find(".partial.") == std::string::npos) == whole && file.second == expected;
            });
            if (found == files.end()) {
                std::string saved;
                for (const auto& [name, bytes] : files) saved += " " + name + " (" + std::to_string(bytes.size()) + ")";
                ADD_FAILURE() << (whole ? "not saved whole" : "not kept as partial of its first " +
                                                                  std::to_string(kept[i]) + " bytes")
                              << "; saved:" << saved;
                continue;
            }
            files.erase(found);
        }
        if (!othersChecked) return;
        for (const auto& file : files) {
            const std::string& name = file.first;
            const std::string& bytes = file.second;
            // A photo whose data lies wholly past the medium's end: its name
            // is kept, with no bytes, and told.
            if (bytes.empty() && name.find(".partial.") != std::string::npos) continue;
            EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
            EXPECT_TRUE(std::any_of(std::begin(s_photos), std::end(s_photos), [&](const Photo& photo) {
                return TestSupport::findBytes(photo.bytes, bytes, 1) != std::string::npos;
            })) << name << " is no image inside a photo";
        }
    }

    static ScratchFolder* s_folder;
    static std::string s_card;
    static Photo s_photos[photoCount];
    static int s_runs;  // the folders of every run stay until the suite ends
    std::string m_out;
};

ScratchFolder* KxScanPartialRuleTest::s_folder = nullptr;
std::string KxScanPartialRuleTest::s_card;
Photo KxScanPartialRuleTest::s_photos[photoCount];
int KxScanPartialRuleTest::s_runs = 0;

// Bad blocks 1, 2 and 8 blocks after a photo, in the next photo's first block
// and inside a photo, scanned at block starts and at every offset: only the
// photo holding a bad block is partial, and only for its zeros.
TEST_F(KxScanPartialRuleTest, BadBlocksMakePartialOnlyThePhotoHoldingThem) {
    const Photo& exif = s_photos[1];
    const Photo& last = s_photos[3];
    using S = Saved;
    const char* const zeros = "1 block(s) not read, zeros in their place; kept as partial";
    const struct Case {
        const char* what;
        uint64_t bad;
        std::vector<Saved> saved;
        const char* told;  // on stderr; null: nothing is partial
    } cases[] = {
        {"1 block after an Exif photo", exif.lastBlock() + 1, {S::whole, S::whole, S::whole, S::whole}, nullptr},
        {"2 blocks after an Exif photo", exif.lastBlock() + 2, {S::whole, S::whole, S::whole, S::whole}, nullptr},
        {"1 block after the last photo", last.lastBlock() + 1, {S::whole, S::whole, S::whole, S::whole}, nullptr},
        {"2 blocks after the last photo", last.lastBlock() + 2, {S::whole, S::whole, S::whole, S::whole}, nullptr},
        {"8 blocks after the last photo", last.lastBlock() + 8, {S::whole, S::whole, S::whole, S::whole}, nullptr},
        {"in the next photo's first block", s_photos[2].start / block, {S::whole, S::whole, S::absent, S::whole},
         nullptr},
        // Its end marker lies in that block: the walk runs on to the next file.
        {"in an Exif photo's last block", exif.lastBlock(), {S::whole, S::partial, S::whole, S::whole},
         "1 block(s) not read, zeros in their place, and it is cut short: blocks not read keep its end from "
         "being found; kept as partial"},
        {"amid an Exif photo", exif.start / block + 600, {S::whole, S::partial, S::whole, S::whole}, zeros},
        // Past its thumbnail, where the walk needs the main image's markers.
        {"on an Exif photo's markers", exif.start / block + 31, {S::whole, S::partial, S::whole, S::whole},
         "1 block(s) not read, zeros in their place, and it is cut short: blocks not read keep its end from "
         "being found; kept as partial"},
    };
    for (const char* positions : {"", "--sectors 0:512"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + positions);
            std::string errors;
            const int status = scan(s_card, "--bad " + std::to_string(c.bad) + "-" + std::to_string(c.bad + 1) +
                                                " " + positions,
                                    errors);
            // The block lost says so, whether or not a find held it.
            EXPECT_EQ(status, 3) << errors;
            expectSaved(c.saved, {c.bad});
            if (c.told) {
                EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
            } else {
                EXPECT_EQ(errors.find("partial"), std::string::npos) << errors;
            }
        }
    }
}

// An image ending inside a photo (its thumbnail ends well before): that photo
// is kept as partial up to the image's end, told so, and the scan exits 3.
TEST_F(KxScanPartialRuleTest, AnImageEndingInsideAPhotoKeepsItAsPartialToThere) {
    const Photo& exif = s_photos[1];
    const Photo& last = s_photos[3];
    using S = Saved;
    const struct Case {
        const char* what;
        uint64_t blocks;
        std::vector<Saved> saved;
    } cases[] = {
        {"halfway through the last photo", (last.start + last.bytes.size() / 2) / block,
         {S::whole, S::whole, S::whole, S::partial}},
        {"one block before the last photo's end", last.lastBlock(), {S::whole, S::whole, S::whole, S::partial}},
        {"a little past an Exif photo's thumbnail", (exif.start + 40000) / block,
         {S::whole, S::partial, S::absent, S::absent}},
        {"with the last photo's last block", last.lastBlock() + 1, {S::whole, S::whole, S::whole, S::whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = *s_folder / "cut.img";
        shell("head -c " + std::to_string(c.blocks * block) + " '" + s_card + "' > '" + image + "'");
        std::string errors;
        const bool cut = c.saved[3] != S::whole;
        EXPECT_EQ(scan(image, "", errors), cut ? 3 : 0) << errors;
        expectSaved(c.saved);
        if (cut) {
            EXPECT_NE(errors.find(".partial.jpg"), std::string::npos) << errors;
            EXPECT_NE(errors.find("was not saved whole: it is cut short: the medium ends before its end; kept as "
                                  "partial"),
                      std::string::npos)
                << errors;
            for (const auto& entry : fs::directory_iterator(m_out))
                if (entry.path().filename().string().find(".partial.") != std::string::npos) {
                    EXPECT_EQ(fs::file_size(entry.path()), c.blocks * block - (c.saved[1] == S::partial
                                                                                   ? exif.start
                                                                                   : last.start));
                }
        }
    }
}

// A card that stops answering 2.4 MB after the last photo leaves it whole; one
// that stops inside it keeps it as partial up to there, told so.
TEST_F(KxScanPartialRuleTest, ACardThatStopsAnsweringCutsOnlyThePhotoItStopsIn) {
    const Photo& last = s_photos[3];
    using S = Saved;
    std::string errors;
    EXPECT_EQ(scan(s_card, "--not-ready-from " + std::to_string(last.lastBlock() + 4700), errors), 2) << errors;
    expectSaved({S::whole, S::whole, S::whole, S::whole});
    EXPECT_EQ(errors.find("partial"), std::string::npos) << errors;

    EXPECT_EQ(scan(s_card, "--not-ready-from " + std::to_string((last.start + last.bytes.size() / 2) / block), errors),
              2)
        << errors;
    expectSaved({S::whole, S::whole, S::whole, S::partial});
    EXPECT_NE(errors.find("was not saved whole: it is cut short: the medium stopped answering before its end; kept "
                          "as partial"),
              std::string::npos)
        << errors;
}

}  // namespace

namespace {

// An image cut at any byte ends where its bytes end: the block it ends in is
// read as far as it goes, a photo reaching past that is kept as partial with
// exactly the bytes the image holds (not padded with zeros to the block's
// end), in the content pass (with 512- and 4096-byte blocks) and in the FAT
// pass alike; a photo ending before it is whole.
TEST_F(KxScanPartialRuleTest, AnImageCutAtAnyByteEndsWhereItsBytesEnd) {
    const Photo& exif = s_photos[1];
    const Photo& last = s_photos[3];
    const uint64_t e = exif.bytes.size();
    const uint64_t l = last.bytes.size();
    const struct Case {
        const char* what;
        uint64_t bytes;  // of the image
        std::vector<uint64_t> kept;
    } cases[] = {
        {"one byte short of the last photo", last.end() - 1, {~0ull, ~0ull, ~0ull, l - 1}},
        {"two bytes short of the last photo", last.end() - 2, {~0ull, ~0ull, ~0ull, l - 2}},
        {"300 bytes short of the last photo", last.end() - 300, {~0ull, ~0ull, ~0ull, l - 300}},
        {"at an odd byte amid the last photo", last.start + l / 2 + 77, {~0ull, ~0ull, ~0ull, l / 2 + 77}},
        {"one byte short of an Exif photo", exif.end() - 1, {~0ull, e - 1, 0, 0}},
        {"one byte past the last photo", last.end() + 1, {~0ull, ~0ull, ~0ull, ~0ull}},
    };
    const std::string image = *s_folder / "cut-at-a-byte.img";
    for (const Case& c : cases) {
        ASSERT_NE(c.bytes % block, 0u) << c.what << ": not inside a block";
        shell("head -c " + std::to_string(c.bytes) + " '" + s_card + "' > '" + image + "'");
        const bool cut = std::any_of(c.kept.begin(), c.kept.end(), [&](uint64_t k) { return k != 0 && k != ~0ull; });
        for (const char* mode : {"", "--block-size 4096", "--fs"}) {
            SCOPED_TRACE(std::string(c.what) + " " + mode);
            std::string errors;
            EXPECT_EQ(scan(image, mode, errors), cut ? 3 : 0) << errors;
            expectKept(c.kept);
            if (cut && std::string(mode) != "--fs") {
                EXPECT_NE(errors.find("it is cut short: the medium ends before its end"), std::string::npos) << errors;
            }
        }
    }
}

// A PNG (which ends with its CRC) and a QuickTime movie (a walk over its
// atoms) after 4 KiB of zeros, in an image that ends with them or 1 or 2
// bytes short, inside a block: whole only when the image holds every byte;
// cut short, each is kept as partial of its bytes the image holds, never
// with zeros past its end.
TEST(KxScanCutSampleTest, AFindOneOrTwoBytesShortIsPartial) {
    KX_SKIP_WITHOUT_CORPUS();
    struct Sample {
        std::string path;
        bool exact;  // kept to the image's end, not to the last whole structure before it
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // A movie with its index last, as ffmpeg writes it: its walk ends with the index.
    const std::string movie = folder / "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=10:duration=1 -pix_fmt yuv420p '" +
                           movie + "' >/dev/null 2>&1")
                              .c_str()),
              0)
        << "ffmpeg could not make the movie";
    const Sample samples[] = {{TestSupport::corpusSample("PNG.png").string(), true}, {movie, false}};
    for (const Sample& sample : samples) {
        const std::string original = ScratchFolder::read(sample.path);
        ASSERT_FALSE(original.empty()) << sample.path;
        ASSERT_NE(original.size() % block, 0u) << sample.path << " ends on a block border";
        for (const size_t shortBy : {0, 1, 2}) {
            SCOPED_TRACE(sample.path + " " + std::to_string(shortBy) + " bytes short");
            const std::string image = folder / "cut.img";
            std::ofstream(image, std::ios::binary) << std::string(4096, '\0')
                                                   << original.substr(0, original.size() - shortBy);
            const std::string out = folder / ("out-" + std::to_string(shortBy) + fs::path(sample.path).extension().string());
            int status = -1;
            const std::string errors =
                output("timeout 60 " + std::string(KXSCAN_PROGRAM) + " scan '" + image + "' --out '" + out +
                           "' 2>&1 >/dev/null",
                       &status);
            std::vector<fs::path> saved;
            for (const auto& entry : fs::directory_iterator(out)) saved.push_back(entry.path());
            ASSERT_EQ(saved.size(), 1u) << errors;
            const std::string name = saved[0].filename().string();
            const std::string bytes = ScratchFolder::read(saved[0].string());
            if (shortBy == 0) {
                EXPECT_EQ(status, 0) << errors;
                EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
                EXPECT_TRUE(bytes == original) << name << ": " << bytes.size() << " bytes";
                continue;
            }
            EXPECT_EQ(status, 3) << errors;
            EXPECT_NE(name.find(".partial."), std::string::npos) << name;
            EXPECT_NE(errors.find("it is cut short: the medium ends before its end"), std::string::npos) << errors;
            ASSERT_LE(bytes.size(), original.size() - shortBy);
            if (sample.exact) {
                EXPECT_EQ(bytes.size(), original.size() - shortBy);
            }
            EXPECT_TRUE(original.compare(0, bytes.size(), bytes) == 0) << name << " is not the sample's start";
        }
    }
}

#ifdef UNREADABLE_IMAGE_FS
constexpr uint64_t toTheCardsEnd = 1ull << 40;

// Where the card stops answering: a row each, as every row scans the card
// eight times.
enum class StopPoint { afterTheLastPhoto, afterAnExifPhoto, amidTheLastPhoto, pastAnExifThumbnail };

class KxScanStopPointTest : public KxScanPartialRuleTest, public ::testing::WithParamInterface<StopPoint> {};

std::string stopPointName(const ::testing::TestParamInfo<StopPoint>& info) {
    const char* const names[] = {"AfterTheLastPhoto", "AfterAnExifPhoto", "AmidTheLastPhoto", "PastAnExifThumbnail"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Points, KxScanStopPointTest,
                         ::testing::Values(StopPoint::afterTheLastPhoto, StopPoint::afterAnExifPhoto,
                                           StopPoint::amidTheLastPhoto, StopPoint::pastAnExifThumbnail),
                         stopPointName);

// A card that stops answering at a block border (read through FUSE, failing
// from there on with ENOMEDIUM or ENXIO, or at --not-ready-from): the photos
// wholly before that point are saved whole, also from the request the point
// lies in, in both passes; a photo it cuts is kept as partial up to the point
// by the content pass. Failing with EIO from there, the rest is an unreadable
// area, and the photos before it are whole as well.
TEST_P(KxScanStopPointTest, ACardThatStopsAnsweringKeepsWhatLiesBeforeThePoint) {
    if (!missingTools({"fusermount3"}).empty()) GTEST_SKIP() << "fusermount3 missing";
    const Photo& exif = s_photos[1];
    const Photo& last = s_photos[3];
    const uint64_t w = ~0ull;
    // Amid the last photo, 3 blocks past a 32 KiB border.
    const uint64_t amid = ((last.start + last.bytes.size() / 2) / 32768 * 64 + 3) * block;
    const uint64_t pastThumbnail = (exif.start + 40000) / block * block;
    const struct Place {
        const char* what;
        uint64_t at;
        std::vector<uint64_t> kept;  // by the content pass; the FAT pass keeps only whole ones
    } places[] = {
        {"right after the last photo", (last.lastBlock() + 1) * block, {w, w, w, w}},
        {"right after an Exif photo", (exif.lastBlock() + 1) * block, {w, w, 0, 0}},
        {"amid the last photo", amid, {w, w, w, amid - last.start}},
        // Where only the main image's markers lie beyond: not cut at its thumbnail.
        {"a little past an Exif photo's thumbnail", pastThumbnail, {w, pastThumbnail - exif.start, 0, 0}},
    };
    const Place& place = places[static_cast<int>(GetParam())];
    const struct Failure {
        const char* what;
        int error;  // 0: --not-ready-from, without FUSE
    } failures[] = {{"ENOMEDIUM", ENOMEDIUM}, {"ENXIO", ENXIO}, {"EIO", EIO}, {"--not-ready-from", 0}};
    for (const Failure& failure : failures) {
        std::unique_ptr<UnreadableImage> served;
        std::string image = s_card;
        std::string options;
        if (failure.error != 0) {
            served = std::make_unique<UnreadableImage>(UNREADABLE_IMAGE_FS, s_card, place.at, toTheCardsEnd,
                                                      failure.error);
            if (served->path().empty()) GTEST_SKIP() << "no FUSE mount here";
            image = served->path();
        } else {
            options = "--not-ready-from " + std::to_string(place.at / block) + " ";
        }
        const bool stops = failure.error != EIO;
        for (const char* mode : {"", "--fs"}) {
            SCOPED_TRACE(std::string(place.what) + ", " + failure.what + " " + mode);
            const bool fat = std::string(mode) == "--fs";
            std::vector<uint64_t> kept = place.kept;
            for (size_t i = 0; i < photoCount; ++i)
                if ((fat || !stops) && kept[i] != w) kept[i] = 0;
            std::string errors;
            const int status = scan(image, options + mode, errors);
            expectKept(kept, stops && !fat);
            if (stops) {
                EXPECT_EQ(status, 2) << errors;
                EXPECT_NE(errors.find("what lay before it was saved"), std::string::npos) << errors;
            } else {
                EXPECT_NE(status, 2) << errors;
            }
        }
    }
}

// An area amid a photo's data whose every sector fails its first read and
// reads at the second: the photo gets every byte and is whole. Failing at
// once, its sectors are asked again at once; failing after a wait, the area is
// left, asked again once the rest of the card is read, and the photo, checked
// with zeros there, is checked again over the bytes read then.
TEST_F(KxScanPartialRuleTest, AnAreaThatReadsAtTheSecondTryGivesEveryByte) {
    if (!missingTools({"fusermount3"}).empty()) GTEST_SKIP() << "fusermount3 missing";
    const Photo& exif = s_photos[1];
    const uint64_t at = (exif.start / block + 600) * block;
    ASSERT_LT(at + 4096, exif.end());
    for (const long hangMs : {0L, 1100L}) {
        SCOPED_TRACE(hangMs ? "slow failures" : "quick failures");
        UnreadableImage served(UNREADABLE_IMAGE_FS, s_card, at, 4096, UnreadableImage::Fault::failOnce, hangMs);
        if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
        std::string errors;
        const int status = scan(served.path(), "", errors);
        std::string savedAs;
        for (const auto& entry : fs::directory_iterator(m_out))
            if (md5(entry.path().string()) == exif.md5) savedAs = entry.path().filename().string();
        ASSERT_FALSE(savedAs.empty()) << "the photo holds every byte of the original\n" << errors;
        EXPECT_EQ(errors.find("read as zeros"), std::string::npos) << errors;
        EXPECT_EQ(errors.find(") could not be read"), std::string::npos) << errors;
        EXPECT_EQ(status, 0) << errors;
        expectSaved({Saved::whole, Saved::whole, Saved::whole, Saved::whole});
    }
}

// A cancel (SIGTERM) while a 64 KiB area whose every read hangs 2 s is read
// again block by block takes effect after the read under way, not after the
// area's 128 reads: at the first read of the area, amid its retry and later.
TEST_F(KxScanPartialRuleTest, ACancelAmidAHangingAreaTakesEffectWithinSeconds) {
    if (!missingTools({"fusermount3", "timeout"}).empty()) GTEST_SKIP() << "fusermount3 missing";
    const Photo& exif = s_photos[1];
    constexpr int hangMs = 2000;
    const uint64_t at = (exif.start / block + 16) * block;
    UnreadableImage served(UNREADABLE_IMAGE_FS, s_card, at, 64 << 10, EIO, hangMs);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    for (const int afterMs : {1000, 3500, 8000}) {
        SCOPED_TRACE("SIGTERM after " + std::to_string(afterMs) + " ms");
        m_out = *s_folder / ("hang" + std::to_string(afterMs));
        // Killed after 60 s: the area alone takes over 4 minutes when read whole.
        const std::string command = "exec timeout -s KILL 60 " + std::string(KXSCAN_PROGRAM) + " scan '" +
                                    served.path() + "' --out '" + m_out + "' >/dev/null 2>&1";
        const pid_t scan = ::fork();
        ASSERT_GE(scan, 0);
        if (scan == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Counted from when kxscan has made its output folder: on a loaded
        // machine the programs can take over a second to start, and a signal
        // before kxscan's own start ends it as it would any program.
        for (int waited = 0; waited < 30000 && !fs::exists(m_out); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(m_out)) << "kxscan never made its output folder";
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        // Through timeout, which passes it on.
        ::kill(scan, SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        int status = 0;
        ASSERT_EQ(::waitpid(scan, &status, 0), scan);
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_LT(took, std::chrono::milliseconds(hangMs + 3000));
        ASSERT_TRUE(WIFEXITED(status)) << "killed";
        EXPECT_EQ(WEXITSTATUS(status), 2);
        // Nothing unreadable was passed off as whole, nothing half-written left.
        if (!fs::exists(m_out)) continue;
        for (const auto& entry : fs::directory_iterator(m_out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".kxscan-part"), std::string::npos) << name;
            if (name.find(".partial.") != std::string::npos) continue;
            const std::string bytes = ScratchFolder::read(entry.path().string());
            EXPECT_TRUE(std::any_of(std::begin(s_photos), std::end(s_photos), [&](const Photo& photo) {
                return TestSupport::findBytes(photo.bytes, bytes) != std::string::npos;
            })) << name << " is no photo nor an image inside one";
        }
    }
}
#endif

}  // namespace
