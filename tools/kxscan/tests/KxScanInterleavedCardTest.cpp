// Deleted photos whose clusters were written two files at a time, in runs of
// 1-8 clusters (tools/kxscan/interleaved-card.py over mkfs.vfat, mcopy and
// mdel), on FAT32 cards of 512-byte, 4 KiB and 8 KiB clusters: neither the
// content pass nor --fs names a JPEG whole that djpeg rejects; --fs keeps the
// mixed ones as partial under their names and says why; the photo laid
// alone after them comes back whole from both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ScratchFolder.h"

using namespace FatCardEditing;

namespace {

const std::string samples = "/usr/share/forensics-samples/original-files/";

bool isJpegName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "jpg" || extension == "jpeg";
}

}  // namespace

TEST(KxScanInterleavedCard, NoWholeNamedPhotoHoldsAnotherFilesClusters) {
    const std::string missing = missingTools({"mkfs.vfat", "mcopy", "mdel", "djpeg", "python3"});
    if (!missing.empty()) GTEST_SKIP() << "missing " << missing;
    if (!std::filesystem::exists(samples)) GTEST_SKIP() << "forensics-samples-files is not installed";
    // Pairs: a small baseline photo before a large one (whose span then holds
    // the small one's end marker), two progressive photos, a photo and a PDF;
    // then a photo alone.
    const std::vector<std::string> files = {
        "pic1/debian_logo.jpg",  "pic1/IMG_20200827_231612.jpg", "pic1/IMG-20191006-WA0002.jpg",
        "pic1/IMG_1054.JPG",     "pic2/d-debian.jpg",            "text1/a-text.pdf",
        "pic2/IMG_20200124_231153.jpg"};
    const std::string alone = ScratchFolder::read(samples + files.back());
    std::string list;
    for (const std::string& file : files) list += " '" + samples + file + "'";

    ScratchFolder folder;
    for (int cluster : {512, 4096, 8192}) {
        const std::string card = folder.path() + "/card-" + std::to_string(cluster) + ".img";
        shell("python3 '" + std::string(KXSCAN_SOURCE_DIR) + "/interleaved-card.py' '" + card + "' " +
              std::to_string(cluster) + " 11" + list);
        for (bool fs : {false, true}) {
            SCOPED_TRACE(std::to_string(cluster) + "-byte clusters, " + (fs ? "--fs" : "content pass"));
            const std::string out = folder.path() + "/out-" + std::to_string(cluster) + (fs ? "-fs" : "-content");
            const ScanTold told = scanTelling(card, out, fs ? std::vector<std::string>{"--fs"} : std::vector<std::string>{});
            bool aloneWhole = false;
            size_t partialPhotos = 0;
            for (const auto& [name, bytes] : writtenFiles(out)) {
                if (!isJpegName(name)) continue;
                if (name.find(".partial.") != std::string::npos) {
                    ++partialPhotos;
                    continue;
                }
                EXPECT_EQ(TestSupport::runCommand("djpeg '" + out + "/" + name + "' >/dev/null 2>&1").status, 0)
                    << name << " is named whole; djpeg rejects it";
                if (bytes == alone) aloneWhole = true;
            }
            EXPECT_TRUE(aloneWhole) << "the photo laid alone";
            EXPECT_GT(partialPhotos, 0u) << "mixed photos are kept as partial";
            if (fs) {
                EXPECT_EQ(told.json.find("\"deleted_mixed\":0,"), std::string::npos) << told.json;
                bool told_why = false;
                for (const std::string& line : told.lines)
                    told_why |= line.find("its data does not hold together as its type") != std::string::npos;
                EXPECT_TRUE(told_why);
            }
        }
    }
}

// Deleted photos whose data the decoder cannot take, or whose check would
// cost more than their size allows, are kept as partial under their names by
// --fs, each for what happened: not proven, never "mixed" with other files.
TEST(KxScanInterleavedCard, DeletedPhotosTheCheckCannotProveAreToldSo) {
    const std::string missing = missingTools({"mkfs.vfat", "mcopy", "mdel"});
    if (!missing.empty()) GTEST_SKIP() << "missing " << missing;
    ScratchFolder folder;
    TestSupport::JpegOptions options;
    options.width = 320, options.height = 240;
    std::vector<uint8_t> refused = TestSupport::makeJpeg(options);
    TestSupport::spoilHuffmanTable(refused);
    options.progressive = true, options.components = 1, options.refinements = 1;
    const std::vector<uint8_t> scans = TestSupport::makeJpeg(options);
    writeImage(folder.path() + "/REFUSED.JPG", refused);
    writeImage(folder.path() + "/SCANS.JPG", scans);
    const std::string card = folder.path() + "/card.img";
    shell("mkfs.vfat -C '" + card + "' 8192 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i '" + card + "' '" +
          folder.path() + "/REFUSED.JPG' '" + folder.path() + "/SCANS.JPG' ::/ && MTOOLS_SKIP_CHECK=1 mdel -i '" +
          card + "' ::/REFUSED.JPG ::/SCANS.JPG");
    const std::string out = folder.path() + "/out";
    const ScanTold told = scanTelling(card, out, {"--fs"});
    size_t unproven = 0, tooCostly = 0;
    for (const std::string& line : told.lines) {
        EXPECT_EQ(line.find("does not hold together"), std::string::npos) << line;
        // A deleted entry's first letter is gone.
        if (line.find("EFUSED.partial.") != std::string::npos)
            unproven += line.find("its end could not be proven from its bytes") != std::string::npos;
        if (line.find("CANS.partial.") != std::string::npos)
            tooCostly += line.find("would take more time or memory than a check is allowed") != std::string::npos;
    }
    EXPECT_EQ(unproven, 1u) << told.json;
    EXPECT_EQ(tooCostly, 1u) << told.json;
}

// Deleted files the check finds no whole file in, each told for what the
// check shows: an MP3 of too few frames for its type's walk (and no frame
// count from its encoder) holds nothing else, its end merely not proven;
// bytes of another type at a file's start, and a photo whose middle another
// file's data took, hold other data.
TEST(KxScanInterleavedCard, DeletedFilesAreToldWhatTheirCheckShows) {
    const std::string missing = missingTools({"mkfs.vfat", "mcopy", "mdel", "ffmpeg"});
    if (!missing.empty()) GTEST_SKIP() << "missing " << missing;
    ScratchFolder folder;
    shell("cd '" + folder.path() + "' && ffmpeg -v error -f lavfi -i sine=d=0.1 -c:a libmp3lame -write_xing 0 SHORT.MP3");
    TestSupport::JpegOptions options;
    options.width = 320, options.height = 240;
    const std::vector<uint8_t> photo = TestSupport::makeJpeg(options);
    writeImage(folder.path() + "/OTHER.MP3", std::vector<uint8_t>(photo.begin(), photo.begin() + photo.size() / 2));
    options.seed = 2;
    const std::vector<uint8_t> held = TestSupport::makeJpeg(options);
    writeImage(folder.path() + "/HELD.JPG", held);
    const std::string card = folder.path() + "/card.img";
    shell("mkfs.vfat -C '" + card + "' 8192 >/dev/null && cd '" + folder.path() + "' && mcopy -i '" + card +
          "' SHORT.MP3 OTHER.MP3 HELD.JPG ::/ && mdel -i '" + card + "' ::/SHORT.MP3 ::/OTHER.MP3 ::/HELD.JPG");
    // Another file's data over the middle of the photo.
    std::vector<uint8_t> bytes = readImage(card);
    const auto at = std::search(bytes.begin(), bytes.end(), held.begin(), held.end());
    ASSERT_NE(at, bytes.end());
    const std::string other = noise(2048, 7);
    std::copy(other.begin(), other.end(), at + held.size() / 2 / 512 * 512);
    writeImage(card, bytes);

    const ScanTold told = scanTelling(card, folder.path() + "/out", {"--fs"});
    // A deleted entry's first letter is gone.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"HORT.partial.MP3", "its end could not be proven from its bytes"},
        {"THER.partial.MP3", "its data does not hold together as its type: other data lies in it"},
        {"ELD.partial.JPG", "its data does not hold together as its type: other data lies in it"},
    };
    for (const auto& c : cases) {
        size_t told_why = 0;
        for (const std::string& line : told.lines)
            if (line.find(c.name) != std::string::npos) told_why += line.find(c.reason) != std::string::npos;
        EXPECT_EQ(told_why, 1u) << c.name << ": " << ::testing::PrintToString(told.lines);
    }
}
