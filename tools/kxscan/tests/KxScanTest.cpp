// kxscan's command line and its scan command over a small image file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageSource.h"
#include "Options.h"

namespace {

namespace fs = std::filesystem;

bool parse(std::vector<std::string> args, KxScan::Options& options, std::string& error) {
    args.insert(args.begin(), "kxscan");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return KxScan::parseOptions(int(argv.size()), argv.data(), options, error);
}

TEST(KxScanOptionsTest, AcceptsTheDocumentedOptions) {
    KxScan::Options o;
    std::string error;
    ASSERT_TRUE(parse({"scan", "a.img", "--sink", "hash", "--block-size", "4096", "--sectors", "0:512",
                       "--no-overlap", "--types", "JFIFJPEG,ExifJPEG", "--cache-mb", "8", "--bad", "10-20",
                       "--bad", "0x100-0x200", "--not-ready-from", "5000"},
                      o, error))
        << error;
    EXPECT_EQ(o.sink, KxScan::Sink::hash);
    EXPECT_EQ(o.blockSize, 4096u);
    EXPECT_TRUE(o.sectorRangeSet);
    EXPECT_EQ(o.lastSector, 512u);
    EXPECT_FALSE(o.overlapping);
    EXPECT_EQ(o.types, (std::vector<std::string>{"JFIFJPEG", "ExifJPEG"}));
    EXPECT_EQ(o.cacheMiB, 8u);
    ASSERT_EQ(o.badRanges.size(), 2u);
    EXPECT_EQ(o.badRanges[1], (std::pair<uint64_t, uint64_t>{0x100, 0x200}));
    EXPECT_EQ(o.notReadyFrom, 5000u);
}

TEST(KxScanOptionsTest, RefusesUnusableCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"scan"},
        {"carve", "a.img"},
        {"scan", "a.img"},  // no output
        {"scan", "a.img", "--sink", "tape"},
        {"scan", "a.img", "--sink", "null", "--sectors", "5:5"},
        {"scan", "a.img", "--sink", "null", "--bad", "20-10"},
        {"scan", "a.img", "--sink", "null", "--block-size", "0"},
        {"scan", "a.img", "--sink", "null", "--types", ","},
        {"scan", "a.img", "--sink", "null", "--cache-mb"},
        {"read", "a.img", "--frobnicate"},
    };
    for (const auto& args : cases) {
        KxScan::Options o;
        std::string error;
        EXPECT_FALSE(parse(args, o, error)) << (args.empty() ? "" : args[0]) << " " << args.size();
        EXPECT_FALSE(error.empty());
    }
}

// A 2 MiB image with one small synthetic JPEG at 64 KiB, in zeros.
class KxScanRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kxscan-test-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        m_jpeg.resize(3000, 0x42);
        m_jpeg.push_back(0xFF), m_jpeg.push_back(0xD9);
        std::vector<uint8_t> image(2 << 20, 0);
        std::copy(m_jpeg.begin(), m_jpeg.end(), image.begin() + 65536);
        std::ofstream(m_dir / "image.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs a command line; answers the exit code and the printed line.
    int run(std::vector<std::string> args, std::string& printed) {
        KxScan::Options o;
        std::string error;
        if (!parse(args, o, error)) return -1;
        KxScan::ImageSource image;
        if (image.open(o, error) != resOK) return -2;
        std::FILE* out = std::tmpfile();
        const int code = o.command == "read" ? KxScan::runRead(image, out) : KxScan::runScan(o, image, out);
        std::rewind(out);
        char line[4096] = {};
        printed = std::fgets(line, sizeof line, out) ? line : "";
        std::fclose(out);
        return code;
    }

    fs::path m_dir;
    std::vector<uint8_t> m_jpeg;
};

TEST_F(KxScanRunTest, ScanWritesEachCompletedFindAsANumberedFile) {
    std::string json;
    const fs::path out = m_dir / "out";
    ASSERT_EQ(run({"scan", (m_dir / "image.img").string(), "--out", out.string()}, json), 0);
    EXPECT_NE(json.find("\"result\":\"resOK\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"completed\":1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"bytes_scanned\":2097152,"), std::string::npos) << json;
    std::ifstream in(out / "File000001.jpg", std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, m_jpeg);
}

TEST_F(KxScanRunTest, HashSinkListsCrcAndSizeOfEveryFind) {
    std::string json;
    ASSERT_EQ(run({"scan", (m_dir / "image.img").string(), "--sink", "hash"}, json), 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "\"files\":[[\"%08lx\",%zu]]",
                  crc32(0, m_jpeg.data(), uInt(m_jpeg.size())), m_jpeg.size());
    EXPECT_NE(json.find(expected), std::string::npos) << json;
}

TEST_F(KxScanRunTest, InjectedFaultsShowInTheFigures) {
    std::string json;
    const std::string image = (m_dir / "image.img").string();
    EXPECT_EQ(run({"scan", image, "--sink", "null", "--bad", "2000-2001"}, json), 0);
    EXPECT_NE(json.find("\"defects\":1,"), std::string::npos) << json;
    EXPECT_EQ(run({"scan", image, "--sink", "null", "--not-ready-from", "1024"}, json), 2);
    EXPECT_NE(json.find("\"result\":\"resNotReady\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"completed\":1,"), std::string::npos) << "the find before the failure" << json;
    EXPECT_EQ(run({"read", image}, json), 0);
    EXPECT_NE(json.find("\"command\":\"read\""), std::string::npos) << json;
}

}  // namespace
