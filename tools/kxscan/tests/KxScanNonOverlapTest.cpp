// The non-overlapping mode passes over what lies inside a find only when that
// find's own end was found: real files placed after camera raw samples whose
// headers claim far more than the samples hold (a stripped 2.5 KB sample
// claims 12 MB) come back exactly as in the overlapping mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string corpus = std::string(KX_CORPUS_DIR) + "/format-samples/";
const std::string samples = "/usr/share/forensics-samples/original-files/";

// The originals a scan of `image` gives back byte for byte under a whole name.
std::set<std::string> exactFinds(const std::string& image, const std::string& out, bool overlapping,
                                 const std::vector<std::string>& originals) {
    const std::string command = "'" + std::string(KXSCAN_PROGRAM) + "' scan '" + image + "' --out '" + out + "'" +
                                (overlapping ? "" : " --no-overlap") + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1 && WEXITSTATUS(status) != 2) << command;
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().filename().string().find(".partial.") != std::string::npos) continue;
        const std::string bytes = ScratchFolder::read(entry.path().string());
        for (const std::string& original : originals)
            if (ScratchFolder::read(original) == bytes) found.insert(fs::path(original).filename().string());
    }
    return found;
}

TEST(KxScanNonOverlapTest, FilesAfterAFindWhoseEndWasNotFoundAreNotHidden) {
    const std::vector<std::string> files = {
        corpus + "Minolta.mrw",        samples + "pic1/IMG_20200827_231612.jpg", corpus + "Panasonic.rw2",
        corpus + "Nikon.jpg",          samples + "pic1/debian.png",
        corpus + "Olympus.jpg",        samples + "audio1/debian.ogg",             corpus + "Sony.jpg",
        samples + "text1/a-text.pdf",  corpus + "Pentax.jpg",
    };
    for (const std::string& file : files)
        if (!fs::exists(file)) GTEST_SKIP() << file << " is missing";
    ScratchFolder folder;
    std::mt19937 random(7);
    std::string medium;
    for (const std::string& file : files) {
        // Each file at a sector's start, after a few sectors of random bytes.
        const size_t gap = 512 * (1 + random() % 16);
        for (size_t i = 0; i < gap; ++i) medium += char(random());
        medium += ScratchFolder::read(file);
        while (medium.size() % 512 != 0) medium += char(random());
    }
    // Room for the span the raw's header claims, so that it ends inside the
    // medium: the scan writes at most twice the medium.
    while (medium.size() < (16u << 20)) medium += char(random());
    const std::string image = folder / "medium.img";
    std::ofstream(image, std::ios::binary) << medium;

    const std::set<std::string> overlapping = exactFinds(image, folder / "overlapping", true, files);
    const std::set<std::string> apart = exactFinds(image, folder / "apart", false, files);
    for (const char* photo : {"IMG_20200827_231612.jpg", "Nikon.jpg", "Olympus.jpg", "Sony.jpg", "debian.png"})
        EXPECT_EQ(overlapping.count(photo), 1u) << photo << " is not given back by the overlapping mode";
    for (const std::string& name : overlapping)
        EXPECT_EQ(apart.count(name), 1u) << name << " is hidden by the non-overlapping mode";
}

}  // namespace
