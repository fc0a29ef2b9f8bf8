// Deleted photos whose clusters were written two files at a time, in runs of
// 1-8 clusters (tools/kxscan/interleaved-card.py over mkfs.vfat, mcopy and
// mdel), on FAT32 cards of 512-byte, 4 KiB and 8 KiB clusters: neither the
// content pass nor --fs names a JPEG whole that djpeg rejects; --fs keeps the
// mixed ones as partial under their names and says why; the photo laid
// alone after them comes back whole from both.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FatCardEditing.h"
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
