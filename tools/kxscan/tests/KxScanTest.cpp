// kxscan's command line and its scan command over a small image file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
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

    // Runs the kxscan program (as an unprivileged user when `unprivileged`, since
    // root passes every permission check) with a time limit; answers its exit
    // code (124: it hung) and what it wrote to stderr.
    int runProgram(const std::string& args, std::string& errors, bool unprivileged = false) {
        std::string command = "timeout 30 ";
        if (unprivileged && ::geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        command += std::string(KXSCAN_PROGRAM) + " " + args + " 2>&1 >/dev/null";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        errors.clear();
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) errors += buffer;
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static uint64_t field(const std::string& json, const std::string& name) {
        const size_t at = json.find("\"" + name + "\":");
        return at == std::string::npos ? UINT64_MAX : std::stoull(json.substr(at + name.size() + 3));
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
    EXPECT_LE(field(json, "bytes_scanned"), 1024u * 512) << "only what was read counts" << json;
    EXPECT_EQ(run({"read", image}, json), 0);
    EXPECT_NE(json.find("\"command\":\"read\""), std::string::npos) << json;
}

TEST_F(KxScanRunTest, BytesScannedCountsEachByteOfTheMediumOnce) {
    // Document heads without an end marker in 16 MiB of other bytes, scanned
    // with a 1 MiB cache: the marker searches read ahead of the scan, which
    // reads those blocks again; the figure counts each block once.
    std::string image(16u << 20, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char((i * 2654435761u) >> 13);
    for (size_t at = 0; at < image.size(); at += 2u << 20) image.replace(at, 9, "%PDF-1.4\n");
    writeFile(m_dir / "heads.img", image);
    std::string json;
    ASSERT_EQ(run({"scan", (m_dir / "heads.img").string(), "--sink", "null", "--cache-mb", "1"}, json), 0);
    EXPECT_EQ(field(json, "bytes_scanned"), image.size()) << json;
}

// Files already in the output folder (a user's, an earlier run's) are never
// replaced: the finds take the next free numbers.
TEST_F(KxScanRunTest, OutputFolderHoldingFilesKeepsThem) {
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    writeFile(out / "File000001.jpg", "the user's own file");
    std::string json;
    const std::string image = (m_dir / "image.img").string();
    ASSERT_EQ(run({"scan", image, "--out", out.string()}, json), 0) << json;
    ASSERT_EQ(run({"scan", image, "--out", out.string()}, json), 0) << json;
    EXPECT_EQ(readFile(out / "File000001.jpg"), "the user's own file");
    const std::string jpeg(m_jpeg.begin(), m_jpeg.end());
    EXPECT_EQ(readFile(out / "File000002.jpg"), jpeg) << "the first run's find";
    EXPECT_EQ(readFile(out / "File000003.jpg"), jpeg) << "the second run's find";
}

// A full disk (here: the file-size limit) loses the find, which makes the exit
// status non-zero; a same-named file that was there survives the discard.
TEST_F(KxScanRunTest, FullOutputFolderFailsTheRunAndLosesNothing) {
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    writeFile(out / "File000001.jpg", "kept");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 1000;  // below the find's 3002 bytes, above the JSON line
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string json;
    const int code = run({"scan", (m_dir / "image.img").string(), "--out", out.string()}, json);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, 3) << json;
    EXPECT_EQ(field(json, "completed"), 0u) << json;
    EXPECT_EQ(readFile(out / "File000001.jpg"), "kept");
    EXPECT_FALSE(fs::exists(out / "File000002.jpg")) << "the partial find is removed";
}

TEST_F(KxScanRunTest, UnwritableOutputFolderFailsTheRun) {
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string errors;
    EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + out.string(), errors, true), 3)
        << errors;
    EXPECT_NE(errors.find("File000001.jpg"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Permission denied"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(out));
}

// Images that cannot be scanned give a clear message and exit 1, never a hang.
TEST_F(KxScanRunTest, UnusableImagesAreRefusedWithTheReason) {
    const fs::path unreadable = m_dir / "unreadable.img";
    writeFile(unreadable, std::string(4096, 'x'));
    fs::permissions(unreadable, fs::perms::owner_write);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    writeFile(m_dir / "empty.img", "");
    fs::create_directories(m_dir / "folder");
    struct Case {
        std::string image;
        const char* reason;
    };
    const Case cases[] = {
        {(m_dir / "missing.img").string(), "No such file or directory"},
        {unreadable.string(), "Permission denied"},
        {(m_dir / "folder").string(), "Is a directory"},
        {(m_dir / "fifo").string(), "not a regular file or block device"},
        {(m_dir / "empty.img").string(), "is empty"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"scan", "read"}) {
            std::string errors;
            const std::string args = std::string(command) + " " + c.image + " --sink null";
            EXPECT_EQ(runProgram(command == std::string("scan") ? args : std::string(command) + " " + c.image,
                                 errors, true),
                      1)
                << c.image << ": " << errors;
            EXPECT_NE(errors.find(c.reason), std::string::npos) << c.image << ": " << errors;
        }
    }
}

}  // namespace
