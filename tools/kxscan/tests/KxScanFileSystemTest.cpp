// kxscan --fs over Debian's forensics-samples-vfat image (a 50 MiB disk, FAT32
// at sector 2048, with deleted folders): every file The Sleuth Kit lists is
// written under its path, and every file stored in one piece byte for byte;
// the orphans it lists are written under their deleted folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageSource.h"
#include "Options.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/SleuthKitManifest.h"

namespace {

namespace fs = std::filesystem;

const char* const sample = "/usr/share/forensics-samples/fs.vfat.xz";

// "a/b.partial.c" for "a/b.c" (and "a/b.partial" for "a/b"), and back.
std::string partialPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + ".partial" + path.substr(at);
}

std::string wholePath(std::string path) {
    const size_t mark = path.rfind(".partial");
    if (mark != std::string::npos) path.erase(mark, 8);
    return path;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Listed = TestSupport::ListedFile;

struct Sample {
    fs::path dir;
    std::string missing;
    std::map<std::string, Listed> manifest;
};

Sample* sampleData = nullptr;

void prepare(Sample& s) {
    if (!fs::exists(sample)) {
        s.missing = std::string(sample) + " (forensics-samples-vfat)";
        return;
    }
    for (const char* tool : {"xz", "fls", "icat", "istat"})
        if (!TestSupport::hasTool(tool)) s.missing += std::string(s.missing.empty() ? "" : ", ") + tool;
    if (!s.missing.empty()) return;
    s.dir = fs::temp_directory_path() / ("kxscan-fs-test-" + std::to_string(::getpid()));
    fs::create_directories(s.dir);
    const std::string image = (s.dir / "fs.vfat").string();
    if (std::system(("xz -dc '" + std::string(sample) + "' > '" + image + "'").c_str()) != 0) {
        s.missing = "the sample could not be unpacked";
        return;
    }
    s.manifest = TestSupport::sleuthKitManifest(image, 2048);
}

class KxScanFileSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sampleData = new Sample;
        prepare(*sampleData);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!sampleData->dir.empty()) fs::remove_all(sampleData->dir, ec);
        delete sampleData;
        sampleData = nullptr;
    }
    void SetUp() override {
        if (!sampleData->missing.empty()) GTEST_SKIP() << "missing: " << sampleData->missing;
    }
};

TEST_F(KxScanFileSystemTest, WritesEveryListedFileUnderItsPath) {
    const Sample& s = *sampleData;
    ASSERT_GE(s.manifest.size(), 30u);
    const fs::path out = s.dir / "out";
    std::vector<std::string> args = {"kxscan", "scan", (s.dir / "fs.vfat").string(), "--out", out.string(), "--fs"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    KxScan::Options options;
    std::string error;
    ASSERT_TRUE(KxScan::parseOptions(int(argv.size()), argv.data(), options, error)) << error;
    KxScan::ImageSource image;
    ASSERT_EQ(image.open(options, error), resOK) << error;
    std::FILE* printed = std::tmpfile();
    const int status = KxScan::runScan(options, image, printed);
    std::fclose(printed);

    // A deleted file read without its chain whose type does not prove its
    // end is kept under its partial name, and the scan says so (exit 3).
    size_t deleted = 0, compared = 0, partial = 0;
    for (const auto& [path, listed] : s.manifest) {
        SCOPED_TRACE(path);
        fs::path written = out / path;
        if (!fs::exists(written) && listed.deleted) {
            written = out / partialPath(path);
            partial += fs::exists(written);
        }
        ASSERT_TRUE(fs::exists(written)) << "not written";
        EXPECT_EQ(fs::file_size(written), listed.size);
        deleted += listed.deleted;
        if (listed.contiguous || !listed.deleted) {
            ++compared;
            EXPECT_TRUE(readFile(written) == listed.content) << "content differs";
        }
    }
    // Each file once: no numbered second copy of a file listed twice. The
    // files The Sleuth Kit lists only as orphans (named past a deleted
    // folder's first cluster) are written under that folder, icat's bytes.
    std::multiset<std::string> orphans;
    std::istringstream rows(TestSupport::runCommand("fls -r -p -o 2048 '" + (s.dir / "fs.vfat").string() + "'").out);
    static const std::regex orphan(R"(^-/r \* (\d+):\t\$OrphanFiles/.*$)");
    std::smatch m;
    for (std::string line; std::getline(rows, line);)
        if (std::regex_match(line, m, orphan))
            orphans.insert(TestSupport::runCommand("icat -o 2048 '" + (s.dir / "fs.vfat").string() + "' " + m[1].str()).out);
    EXPECT_GE(orphans.size(), 2u);
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        ++written;
        const std::string relative = fs::relative(entry.path(), out).string();
        if (s.manifest.count(relative) == 0 && s.manifest.count(wholePath(relative)) == 0) {
            const auto found = orphans.find(readFile(entry.path()));
            ASSERT_NE(found, orphans.end()) << entry.path() << " is neither listed nor an orphan's";
            orphans.erase(found);
        }
    }
    EXPECT_TRUE(orphans.empty()) << orphans.size() << " orphans not written";
    EXPECT_EQ(written, s.manifest.size() + 2);
    EXPECT_EQ(status, partial != 0 ? 3 : 0);
    EXPECT_GE(deleted, 10u);
    EXPECT_GE(compared, s.manifest.size() / 2);
}

}  // namespace
