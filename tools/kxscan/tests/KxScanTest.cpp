// kxscan's command line and its scan command over a small image file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Interrupts.h"
#include "ImageSource.h"
#include "Options.h"
#include "OutputNames.h"
#include "framework/FileSystem.h"
#include "ScanHandler.h"
#include "ScanInProcess.h"
#include "SinkWriter.h"
#include "platform/FileRename.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"
#include "fileinf/FileTypes.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/VolumeMount.h"
#include "testsupport/OpenDocumentMaker.h"
#include "testsupport/RefusingVolume.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UserMounts.h"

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

// A 2 MiB image with one small synthetic JPEG (a JFIF header, a scan) at 64 KiB,
// in zeros.
class KxScanRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kxscan-test-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // A real photo: only one whose data decodes is saved whole.
        TestSupport::JpegOptions options;
        options.width = 160, options.height = 120;
        m_jpeg = TestSupport::makeJpeg(options);
        std::vector<uint8_t> image(2 << 20, 0);
        std::copy(m_jpeg.begin(), m_jpeg.end(), image.begin() + 65536);
        std::ofstream(m_dir / "image.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A folder every user may write to (mode 1777) holding "link", a link to
    // `target`, a folder only its owner may enter.
    static void plantLink(const fs::path& shared, const fs::path& target) {
        fs::create_directories(shared);
        fs::create_directories(target);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
        fs::create_directory_symlink(target, shared / "link");
    }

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
    // A block lost: the run says so.
    EXPECT_EQ(run({"scan", image, "--sink", "null", "--bad", "2000-2001"}, json), 3);
    EXPECT_NE(json.find("\"defects\":1,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"result\":\"resIncompleteIO\""), std::string::npos) << json;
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
    // reads those blocks again; the figure counts each block once. Cut 100
    // bytes short, inside its last block, the image counts its own bytes only.
    std::string image(16u << 20, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char((i * 2654435761u) >> 13);
    for (size_t at = 0; at < image.size(); at += 2u << 20) image.replace(at, 9, "%PDF-1.4\n");
    for (const size_t size : {image.size(), image.size() - 100}) {
        SCOPED_TRACE(size);
        writeFile(m_dir / "heads.img", image.substr(0, size));
        std::string json;
        ASSERT_EQ(run({"scan", (m_dir / "heads.img").string(), "--sink", "null", "--cache-mb", "1"}, json), 0);
        EXPECT_EQ(field(json, "bytes_scanned"), size) << json;
        ASSERT_EQ(run({"read", (m_dir / "heads.img").string()}, json), 0);
        EXPECT_EQ(field(json, "bytes_scanned"), size) << json;
    }
}

// Files already in the output folder (a user's, an earlier run's) are never
// replaced: the finds take the next free numbers, on the local volume and on
// those that make no file without a name (NTFS and FAT through FUSE, FAT
// through the kernel).
TEST_F(KxScanRunTest, OutputFolderHoldingFilesKeepsThem) {
    const SaveFolders folders(m_dir);
    for (const SaveFolders::Folder& folder : folders.usable()) {
        SCOPED_TRACE(folder.name);
        const fs::path out = fs::path(folder.path) / "out";
        fs::create_directories(out);
        writeFile(out / "File000001.jpg", "the user's own file");
        // Numbers taken under other extensions, or by a partial find, are
        // taken too.
        writeFile(out / "File000002.png", "an earlier run's find");
        writeFile(out / "File000003.partial.gif", "an earlier run's partial find");
        std::string json;
        const std::string image = (m_dir / "image.img").string();
        ASSERT_EQ(run({"scan", image, "--out", out.string()}, json), 0) << json;
        ASSERT_EQ(run({"scan", image, "--out", out.string()}, json), 0) << json;
        EXPECT_NE(json.find("\"completed\":1,"), std::string::npos) << json;
        EXPECT_EQ(readFile(out / "File000001.jpg"), "the user's own file");
        const std::string jpeg(m_jpeg.begin(), m_jpeg.end());
        EXPECT_EQ(readFile(out / "File000004.jpg"), jpeg) << "the first run's find";
        EXPECT_EQ(readFile(out / "File000005.jpg"), jpeg) << "the second run's find";
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 5) << "something left behind";
    }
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
    EXPECT_EQ(field(json, "not_saved"), 1u) << json;
    EXPECT_EQ(field(json, "canceled"), 0u) << json;
    EXPECT_EQ(readFile(out / "File000001.jpg"), "kept");
    EXPECT_FALSE(fs::exists(out / "File000002.jpg")) << "the partial find is removed";
}

// An output folder whose volume fails the close (as a full network or FUSE
// volume may): the find is told not saved, and no file is left.
TEST_F(KxScanRunTest, OutputFolderWhoseCloseFailsSavesNothing) {
    const RefusingVolume volume("fail-close", m_dir / "kept", m_dir / "failing");
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    std::string errors;
    EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + volume.path(), errors), 3) << errors;
    EXPECT_NE(errors.find("was not saved: Input/output error"), std::string::npos) << errors;
    for (const auto& entry : fs::recursive_directory_iterator(volume.path()))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(KxScanRunTest, UnwritableOutputFolderFailsTheRun) {
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    // The folder is the user's own (kxscan refuses another user's).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    }
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string errors;
    // Not one file can be created: the scan stops at the first find.
    EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + out.string(), errors, true), 2)
        << errors;
    EXPECT_NE(errors.find("File000001.jpg"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Permission denied"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no file can be created"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_empty(out));
}

// In a folder every user may write to (mode 1777), another user can plant the
// output folder's name before the run: a link to a folder only its owner may
// enter (also one that does not exist yet), or a folder of their own. kxscan
// writes into neither and says why; a trailing slash changes nothing.
TEST_F(KxScanRunTest, PlantedOutputFolderIsRefused) {
    const fs::path shared = m_dir / "shared";
    const fs::path target = m_dir / "private";
    ASSERT_NO_FATAL_FAILURE(plantLink(shared, target));
    fs::create_directory_symlink(m_dir / "made-through-link", shared / "dangling");
    fs::create_directories(shared / "foreign");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((shared / "foreign").c_str(), 65534, 65534), 0);
    }
    struct Case {
        std::string out;
        const char* reason;
    } cases[] = {
        {(shared / "link").string(), "is a symbolic link"},
        {(shared / "link").string() + "/", "is a symbolic link"},
        {(shared / "dangling").string(), "is a symbolic link"},
        {(shared / "foreign").string(), "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        if (!root && std::string(c.reason) == "belongs to another user") continue;  // needs chown
        std::string errors;
        EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + c.out, errors), 1) << errors;
        EXPECT_NE(errors.find("'" + c.out + "' " + c.reason), std::string::npos) << errors;
    }
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::is_empty(shared / "foreign"));
    EXPECT_FALSE(fs::exists(m_dir / "made-through-link"));
}

// Another user's link leads to a folder only root may enter: run as root,
// kxscan walks through it neither when "." hides it at the end of the output
// path nor when it stands further up (in the shared folder, in that user's
// folder inside it, or in that user's own shared folder), and makes nothing
// there. Root's own links and a user's link to its own folder still lead on.
TEST_F(KxScanRunTest, OutputFolderBehindAnotherUsersLinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's link";
    const fs::path shared = m_dir / "shared";
    const fs::path target = m_dir / "private";
    ASSERT_NO_FATAL_FAILURE(plantLink(shared, target));
    ASSERT_EQ(::lchown((shared / "link").c_str(), 65534, 65534), 0);
    const std::string link = (shared / "link").string();
    // Another user's 0755 folder inside the shared one, and a shared folder of
    // that user, with links that user made.
    const std::string theirs = (shared / "d").string();
    const std::string hosted = (shared / "hosted").string();
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (const std::string& command :
         {"mkdir -m 0755 " + theirs + " " + theirs + "/own", "mkdir -m 1777 " + hosted,
          "ln -s " + target.string() + " " + theirs + "/link", "ln -s " + target.string() + " " + hosted + "/owners",
          "ln -s " + theirs + "/own " + theirs + "/to-own"})
        ASSERT_EQ(std::system((asNobody + command).c_str()), 0) << command;
    const std::string crossing = "', where another user's folder or symbolic link leads into a folder of a different user";
    struct Case {
        std::string out;
        std::string reason;
    } cases[] = {
        {link + "/.", "' is a symbolic link"},
        {link + "/./", "' is a symbolic link"},
        {link + "/out", "' lies behind '" + link + "', another user's symbolic link"},
        {(shared / "x/../link/out/").string(), "' lies behind '" + link + "', another user's symbolic link"},
        {theirs + "/link/out", "' lies behind '" + theirs + "/link" + crossing},
        {hosted + "/owners/out", "' lies behind '" + hosted + "/owners" + crossing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::string errors;
        EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + c.out, errors), 1) << errors;
        EXPECT_NE(errors.find("'" + c.out + c.reason), std::string::npos) << errors;
        EXPECT_TRUE(fs::is_empty(target));
    }

    // Root's own links, and a user's link to that user's own folder, lead on.
    fs::create_directory_symlink(target, m_dir / "mine");
    fs::create_directory_symlink(target, shared / "roots");
    const struct {
        std::string out;
        fs::path reached;
    } accepted[] = {
        {(m_dir / "mine/out/.").string(), target / "out"},
        {(shared / "roots/out2").string(), target / "out2"},
        {theirs + "/to-own/out", fs::path(theirs) / "own/out"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.out);
        std::string errors;
        EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + c.out, errors), 0) << errors;
        EXPECT_EQ(readFile(c.reached / "File000001.jpg"), std::string(m_jpeg.begin(), m_jpeg.end()));
    }
}

// Images that cannot be scanned give a clear message and exit 1, never a hang.
TEST_F(KxScanRunTest, UnusableImagesAreRefusedWithTheReason) {
    const fs::path unreadable = m_dir / "unreadable.img";
    writeFile(unreadable, std::string(4096, 'x'));
    fs::permissions(unreadable, fs::perms::owner_write);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0666), 0);
    writeFile(m_dir / "empty.img", "");
    fs::create_directories(m_dir / "folder");
    fs::create_symlink("loop-b", m_dir / "loop-a");
    fs::create_symlink("loop-a", m_dir / "loop-b");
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
        {(m_dir / "loop-a").string(), "Too many levels of symbolic links"},
        {(m_dir / "empty.img" / "inside.img").string(), "Not a directory"},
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

// The names kxscan gives: cleaned components, "~N" before the extension, and
// the partial and temporary forms.
TEST(KxScanNamesTest, CleanNumberedAndPartialNames) {
    struct Case {
        std::string raw, clean, numbered, partial;
    } cases[] = {
        {"photo.jpg", "photo.jpg", "photo~1.jpg", "photo.partial.jpg"},
        {"a/b\nc\x1b[31m\a.txt", "a_b_c_[31m_.txt", "a_b_c_[31m_~1.txt", "a_b_c_[31m_.partial.txt"},
        {"noext", "noext", "noext~1", "noext.partial"},
        {".hidden", ".hidden", ".hidden~1", ".hidden.partial"},
        {"..", "_..", "_.~1.", "_..partial."},
        {"", "_", "_~1", "_.partial"},
        {"del\x7f.mp4", "del_.mp4", "del_~1.mp4", "del_.partial.mp4"},
    };
    for (const Case& c : cases) {
        const std::string clean = Files::cleanNameComponent(c.raw);
        EXPECT_EQ(clean, c.clean);
        EXPECT_EQ(KxScan::numberedName(clean, 1), c.numbered) << clean;
        EXPECT_EQ(Files::partialFileName(clean), c.partial) << clean;
        EXPECT_NE(KxScan::temporaryName(clean), clean);
    }
}

// Names longer than a limit are cut in the stem at a character boundary and
// keep their extension; so are numbered ones, so that "~N" always fits.
TEST(KxScanNamesTest, LongNamesAreCutToTheLimit) {
    std::string cjk;  // 3 bytes a character
    for (int i = 0; i < 100; ++i) cjk += i % 2 ? "\xE5\x86\x99" : "\xE7\x9C\x9F";
    struct Case {
        std::string name;
        size_t limit;
        std::string fitted, numbered;  // numbered: ~12 within the limit
    } cases[] = {
        {"short.jpg", 20, "short.jpg", "short~12.jpg"},
        {std::string(30, 'a') + ".jpg", 20, std::string(16, 'a') + ".jpg", std::string(13, 'a') + "~12.jpg"},
        // 10 bytes of stem would split the fourth character: 9 are kept.
        {cjk + ".jpg", 14, cjk.substr(0, 9) + ".jpg", cjk.substr(0, 6) + "~12.jpg"},
        {cjk, 8, cjk.substr(0, 6), cjk.substr(0, 3) + "~12"},
        // An extension as long as half the limit is cut with the stem.
        {"a." + std::string(30, 'x'), 20, "a." + std::string(18, 'x'), "a~12." + std::string(15, 'x')},
        {"." + std::string(30, 'h'), 10, "." + std::string(9, 'h'), "." + std::string(6, 'h') + "~12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 12));
        EXPECT_EQ(Files::fitFileName(c.name, c.limit), c.fitted);
        EXPECT_EQ(KxScan::numberedName(c.name, 12, c.limit), c.numbered);
    }
    // Folders flattened into a name: the file's own name stays whole while it
    // leaves them a quarter of the limit, the folders are cut and marked.
    const std::string folders = "D64_D65_D66_D67_";
    EXPECT_EQ(KxScan::flattenedName(folders, "F.BIN", 40), folders + "F.BIN");
    EXPECT_EQ(KxScan::flattenedName(folders, "F.BIN", 16), "D64_D65\u2026_F.BIN");
    EXPECT_EQ(KxScan::flattenedName(folders, std::string(40, 'f') + ".BIN", 24),
              "D6\u2026_" + std::string(14, 'f') + ".BIN");
}

// File-system finds through the handler and its writers, as the engine drives
// them: names from the medium stay inside the output folder and no content is
// lost to a name that is already taken.
class KxScanHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_out = fs::temp_directory_path() / ("kxscan-handler-" + std::to_string(::getpid()));
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        m_outFd = ::open(m_out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_outFd, 0);
    }
    void TearDown() override {
        if (m_outFd >= 0) ::close(m_outFd);
        fs::remove_all(m_out);
    }
    // A handler writing files into m_out from a medium of 1 GiB.
    std::unique_ptr<KxScan::ScanHandler> handler() const {
        return std::make_unique<KxScan::ScanHandler>(KxScan::Sink::files, m_outFd, m_out.string(), 1ull << 30);
    }

    // Offers a find of `content` and writes it whole, as the engine would.
    void save(KxScan::ScanHandler& handler, const std::string& path, const std::string& name,
              const std::string& content) {
        KX::RecoverableFile file(
            KX::RecoverableFileImpl::makeFileSystemFind(name, "FAT16", path, true, content.size()));
        KX::FileWriter* writer = nullptr;
        ASSERT_TRUE(handler.handleFileRecoverable(file, writer));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->write(reinterpret_cast<const uint8_t*>(content.data()), uint32_t(content.size())));
        writer->finish();
        handler.handleFileRecoveryCompleted(file, writer);
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void checkFinalNamesOnlyWhenWhole();

    fs::path m_out;
    int m_outFd = -1;
};

TEST_F(KxScanHandlerTest, NamesFromTheMediumStayInsideAndKeepTheirContent) {
    const fs::path outside = m_out.string() + "-outside";
    fs::create_directories(outside);
    fs::create_symlink(outside, m_out / "LINK");
    {
        std::ofstream(m_out / "old.mp4") << "an earlier run's file";
        const auto owned = handler();
        KxScan::ScanHandler& handler = *owned;
        save(handler, "", "bell\a\nesc\x1b.txt", "control characters");
        save(handler, "LINK/", "escape.txt", "through the link");
        save(handler, "", "DIR", "a file named like the folder after it");
        save(handler, "DIR/", "inner.txt", "inside the folder");
        save(handler, "", "old.mp4", "this run's file");
        save(handler, "", "same.txt", "live");
        save(handler, "", "same.txt", "deleted");
        EXPECT_EQ(handler.completed(), 7u);
        EXPECT_EQ(handler.unsaved(), 0u);
    }
    EXPECT_TRUE(fs::is_empty(outside)) << "a symbolic link in the output folder was followed";
    fs::remove_all(outside);
    EXPECT_EQ(readFile(m_out / "bell__esc_.txt"), "control characters");
    EXPECT_EQ(readFile(m_out / "LINK~1" / "escape.txt"), "through the link");
    EXPECT_EQ(readFile(m_out / "DIR"), "a file named like the folder after it");
    EXPECT_EQ(readFile(m_out / "DIR~1" / "inner.txt"), "inside the folder");
    EXPECT_EQ(readFile(m_out / "old.mp4"), "an earlier run's file");
    EXPECT_EQ(readFile(m_out / "old~1.mp4"), "this run's file");
    EXPECT_EQ(readFile(m_out / "same.txt"), "live");
    EXPECT_EQ(readFile(m_out / "same~1.txt"), "deleted");
}

// A find is written without a name, or under a temporary name where the file
// system cannot make a file without one: offered, written or dropped, it never
// shows under its final name before it is whole; a folder that takes the name
// meanwhile keeps it, and the file gets "~N". A temporary name an earlier run
// left behind is kept and does not stop the find.
void KxScanHandlerTest::checkFinalNamesOnlyWhenWhole() {
    std::ofstream(m_out / "X.kxscan-part") << "left by an earlier run";
    const auto owned = handler();
    KxScan::ScanHandler& handler = *owned;
    KX::RecoverableFile file(KX::RecoverableFileImpl::makeFileSystemFind("X", "FAT16", "", true, 4));
    KX::FileWriter* writer = nullptr;
    ASSERT_TRUE(handler.handleFileRecoverable(file, writer));
    ASSERT_TRUE(writer->write(reinterpret_cast<const uint8_t*>("data"), 4));
    EXPECT_FALSE(fs::exists(m_out / "X")) << "a file under its final name before it is whole";
    fs::create_directories(m_out / "X");
    writer->finish();
    handler.handleFileRecoveryCompleted(file, writer);
    EXPECT_TRUE(fs::is_directory(m_out / "X"));
    EXPECT_EQ(readFile(m_out / "X~1"), "data");

    // Dropped and cut finds: nothing, or the data under a partial name.
    KX::RecoverableFile dropped(KX::RecoverableFileImpl::makeFileSystemFind("gone.bin", "FAT16", "", true, 4));
    ASSERT_TRUE(handler.handleFileRecoverable(dropped, writer));
    writer->discard();
    handler.handleFileRecoveryCanceled(dropped, writer);
    KX::RecoverableFile cut(KX::RecoverableFileImpl::makeFileSystemFind("cut.mp4", "FAT16", "", true, 8));
    cut.markPartial(1);
    ASSERT_TRUE(handler.handleFileRecoverable(cut, writer));
    ASSERT_TRUE(writer->write(reinterpret_cast<const uint8_t*>("data"), 4));
    writer->keepPartial();
    handler.handleFileRecoveryCanceled(cut, writer);
    EXPECT_EQ(handler.unsaved(), 2u);
    EXPECT_EQ(handler.keptPartial(), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"X", "X.kxscan-part", "X~1", "cut.partial.mp4"}));
    EXPECT_EQ(readFile(m_out / "X.kxscan-part"), "left by an earlier run");
}

TEST_F(KxScanHandlerTest, FindsAreUnderTheirFinalNameOnlyWhenWhole) { checkFinalNamesOnlyWhenWhole(); }

// The unreadable runs are sorted and merged, each block counted once; blocks
// read at the later try leave them, and the count of unreadable blocks stays
// theirs: also where the area reaches past the blocks the pass read, and so
// told as unreadable.
TEST(KxScanHandlerUnreadable, BlocksReadAtTheLaterTryLeaveTheRunsAndTheirCount) {
    using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
    struct Case {
        const char* what;
        Runs told;                                    // (first, count) of each defect
        uint64_t first, count, leftFirst, leftCount;  // the area asked again
        Runs left;                                    // [first, end) of the runs after
    } cases[] = {
        {"the whole area told", {{100, 64}, {164, 36}}, 100, 100, 101, 98, {{101, 199}}},
        {"only the area's first segment told", {{100, 28}}, 100, 100, 101, 98, {{101, 128}}},
        {"only its last segment told", {{192, 8}}, 100, 100, 101, 98, {{192, 199}}},
        {"every block read", {{100, 28}}, 100, 100, 200, 0, {}},
        {"a run outside the area stays", {{10, 2}, {100, 28}}, 100, 100, 101, 98, {{10, 12}, {101, 128}}},
        // Segments told out of order (read ahead, then demanded), and blocks
        // told again (past where the medium stopped answering): one sorted
        // run, each block counted once.
        {"told out of order and twice",
         {{500, 64}, {300, 64}, {436, 64}, {364, 72}, {5, 1}, {300, 264}},
         1000, 10, 1000, 10, {{5, 6}, {300, 564}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxScan::ScanHandler handler(KxScan::Sink::hash, -1, "", 1ull << 30);
        for (const auto& [first, count] : c.told) handler.handleDefect(first, uint32_t(count));
        handler.handleUnreadableAreaRetried(c.first, c.count, c.leftFirst, c.leftCount, 0);
        EXPECT_EQ(handler.unreadableRuns(), c.left);
        uint64_t blocks = 0;
        for (const auto& [first, end] : c.left) blocks += end - first;
        EXPECT_EQ(handler.defectBlocks(), blocks);
    }
}

// A content find not saved whole is told with the true reason, the one the
// engine gave: unreadable blocks, the medium's end, a medium that stopped
// answering, an end hidden by unreadable blocks, or the scan's cancel.
TEST_F(KxScanHandlerTest, AFindNotSavedWholeIsToldWhy) {
    using Cut = KX::RecoverableFileImpl::Cut;
    const struct Case {
        uint64_t defects;
        Cut cut;
        bool canceled;  // discarded after the scan's cancel, else kept as partial
        const char* told;
    } cases[] = {
        {2, Cut::none, false, "was not saved whole: 2 block(s) not read, zeros in their place; kept as partial"},
        {0, Cut::mediumEnded, false, "was not saved whole: it is cut short: the medium ends before its end; kept as "
                                     "partial"},
        {0, Cut::mediumStopped, false, "was not saved whole: it is cut short: the medium stopped answering before "
                                       "its end; kept as partial"},
        {0, Cut::unreadable, false, "it is cut short: blocks not read keep its end from being found"},
        {0, Cut::structureBroken, false, "was not saved whole: it is cut short: its structure breaks off before its "
                                         "end; kept as partial"},
        {1, Cut::mediumEnded, false, "1 block(s) not read, zeros in their place, and it is cut short: the medium ends "
                                     "before its end"},
        {0, Cut::none, true, "(8 bytes) was not saved: the scan was cancelled"},
    };
    const auto owned = handler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        KX::RecoverableFile file(KX::RecoverableFileImpl::makeContentFind(8, ftJFIFJPEG));
        if (c.defects) file.markPartial(c.defects);
        if (c.cut != Cut::none) file.markCut(c.cut);
        if (c.canceled) file.markScanCanceled();
        KX::FileWriter* writer = nullptr;
        ASSERT_TRUE(owned->handleFileRecoverable(file, writer));
        ASSERT_TRUE(writer->write(reinterpret_cast<const uint8_t*>("data"), 4));
        if (c.canceled)
            writer->discard();
        else
            writer->keepPartial();
        // What the handler tells on stderr.
        std::fflush(stderr);
        const int saved = ::dup(2);
        std::FILE* told = std::tmpfile();
        ::dup2(::fileno(told), 2);
        owned->handleFileRecoveryCanceled(file, writer);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::rewind(told);
        char line[1024] = {};
        const std::string text = std::fgets(line, sizeof line, told) ? line : "";
        std::fclose(told);
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
    }
}

// The same on volumes that make no file without a name: NTFS through its FUSE
// driver (nor renames without replacing), FAT through the kernel (no links)
// and FAT through FUSE (neither).
TEST_F(KxScanHandlerTest, FindsAreUnderTheirFinalNameOnlyWhenWholeOnFuse) {
    const SaveFolders folders(m_out);
    for (const SaveFolders::Folder& volume : folders.usable()) {
        if (volume.local) continue;
        SCOPED_TRACE(volume.name);
        const fs::path mount = volume.path;
        ::close(m_outFd);
        m_outFd = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_outFd, 0);
        const int unnamed = Platform::createUnnamedFileAt(m_outFd);
        if (unnamed >= 0) ::close(unnamed);
        EXPECT_LT(unnamed, 0) << "the file system makes files without a name: the fallback is not exercised";
        const fs::path kept = m_out;
        m_out = mount;
        checkFinalNamesOnlyWhenWhole();
        m_out = kept;
        ::close(m_outFd);
        m_outFd = -1;
    }
}

// Names the output folder takes only shortened (100 CJK characters and an
// extension, 304 bytes; 255 ASCII characters): every find is written under its
// temporary name and ends under its final or partial name, all within the
// folder's longest name, with a cut that keeps whole characters.
TEST_F(KxScanHandlerTest, LongNamesAreSavedWholeOrPartial) {
    std::string cjk;
    for (int i = 0; i < 100; ++i) cjk += i % 2 ? "\xE5\x86\x99" : "\xE7\x9C\x9F";
    const std::string ascii = std::string(251, 'a') + ".txt";
    const size_t nameMax = size_t(::fpathconf(m_outFd, _PC_NAME_MAX));
    struct Case {
        std::string name, content;
        bool whole;
    } cases[] = {
        {cjk + ".jpg", "whole CJK", true},
        {cjk + ".jpg", "partial CJK", false},
        {ascii, "whole ASCII", true},
        {ascii, "partial ASCII", false},
    };
    const auto owned = handler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        KX::RecoverableFile file(
            KX::RecoverableFileImpl::makeFileSystemFind(c.name, "FAT32", "", false, c.content.size() + !c.whole));
        if (!c.whole) file.markPartial(1);
        KX::FileWriter* writer = nullptr;
        ASSERT_TRUE(owned->handleFileRecoverable(file, writer));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->write(reinterpret_cast<const uint8_t*>(c.content.data()), uint32_t(c.content.size())));
        if (c.whole) {
            writer->finish();
            owned->handleFileRecoveryCompleted(file, writer);
        } else {
            writer->keepPartial();
            owned->handleFileRecoveryCanceled(file, writer);
        }
    }
    EXPECT_EQ(owned->completed(), 2u);
    EXPECT_EQ(owned->keptPartial(), 2u);
    std::map<std::string, std::string> saved;
    for (const auto& entry : fs::directory_iterator(m_out))
        saved[readFile(entry.path())] = entry.path().filename().string();
    ASSERT_EQ(saved.size(), 4u);
    // The second of two names gets "~1", its stem cut for it.
    const size_t limit = nameMax - KxScan::kAddedNameBytes;
    EXPECT_EQ(saved["whole CJK"], cjk.substr(0, (limit - 4) / 3 * 3) + ".jpg");
    EXPECT_EQ(saved["partial CJK"], cjk.substr(0, (limit - 6) / 3 * 3) + "~1.partial.jpg");
    EXPECT_EQ(saved["whole ASCII"], std::string(limit - 4, 'a') + ".txt");
    EXPECT_EQ(saved["partial ASCII"], std::string(limit - 6, 'a') + "~1.partial.txt");
    for (const auto& [content, name] : saved) EXPECT_LE(name.size(), nameMax) << content;
}

// Output files get the user's umask, like any file the user makes.
TEST_F(KxScanRunTest, OutputFilesFollowTheUmask) {
    const fs::path out = m_dir / "out";
    const mode_t previous = ::umask(022);
    std::string json;
    const int code = run({"scan", (m_dir / "image.img").string(), "--out", out.string()}, json);
    ::umask(previous);
    ASSERT_EQ(code, 0) << json;
    struct stat st {};
    ASSERT_EQ(::stat((out / "File000001.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// One bad sector inside a find: the find is kept as partial with only that
// sector zero-filled, named on stderr, and the exit status says so.
TEST_F(KxScanRunTest, BadSectorInsideAFindKeepsItAsPartial) {
    const fs::path out = m_dir / "out";
    std::string errors;
    // Block 132 is bytes 67584..68095, inside the scan data of the find at 65536.
    ASSERT_GT(m_jpeg.size(), 68096u - 65536u);
    EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --out " + out.string() + " --bad 132-133",
                         errors),
              3)
        << errors;
    EXPECT_NE(errors.find("File000001.partial.jpg"), std::string::npos) << errors;
    EXPECT_NE(errors.find("1 block(s) not read, zeros in their place"), std::string::npos) << errors;
    std::string expected(m_jpeg.begin(), m_jpeg.end());
    std::fill_n(expected.begin() + (67584 - 65536), 512, '\0');
    EXPECT_EQ(readFile(out / "File000001.partial.jpg"), expected);
    EXPECT_FALSE(fs::exists(out / "File000001.jpg"));
}

// Two photos start in one 4 KiB block (every offset scanned), so one analysis
// step finds both, and a bad block lies inside the second: only the second is
// kept as partial; the first, wholly before it, is saved whole under its name.
TEST_F(KxScanRunTest, APhotoBesideADamagedOneInItsStepIsSavedWhole) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    const fs::path smallPath = m_dir / "small.jpg", bigPath = m_dir / "big.jpg";
    ASSERT_EQ(std::system(("convert -size 16x16 gradient:red-blue -strip '" + smallPath.string() +
                           "' && convert -seed 1 -size 400x300 plasma: -strip -quality 92 '" + bigPath.string() + "'")
                              .c_str()),
              0);
    const std::string whole = readFile(smallPath), damaged = readFile(bigPath);
    ASSERT_LT(whole.size(), 2048u);
    ASSERT_GT(damaged.size(), 16384u);
    const uint64_t wholeAt = 65536, damagedAt = wholeAt + 2048;
    std::string image(1 << 20, '\0');
    image.replace(wholeAt, whole.size(), whole);
    image.replace(damagedAt, damaged.size(), damaged);
    writeFile(m_dir / "pair.img", image);
    // A block of 4 KiB amid the second photo's scan data.
    const uint64_t bad = (damagedAt + damaged.size() / 2) / 4096;
    const fs::path out = m_dir / "out";
    std::string errors;
    EXPECT_EQ(runProgram("scan " + (m_dir / "pair.img").string() + " --out " + out.string() +
                             " --block-size 4096 --sectors 0:4096 --types JFIFJPEG --bad " + std::to_string(bad) +
                             "-" + std::to_string(bad + 1),
                         errors),
              3)
        << errors;
    EXPECT_TRUE(readFile(out / "File000001.jpg") == whole);
    std::string expected = damaged;
    std::fill_n(expected.begin() + (bad * 4096 - damagedAt), 4096, '\0');
    EXPECT_TRUE(readFile(out / "File000002.partial.jpg") == expected);
    EXPECT_EQ(errors.find("File000001"), std::string::npos) << errors;
    EXPECT_NE(errors.find("File000002.partial.jpg"), std::string::npos) << errors;
    EXPECT_NE(errors.find("1 block(s) not read, zeros in their place"), std::string::npos) << errors;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"File000001.jpg", "File000002.partial.jpg"}));
}

// The medium stops answering while the recognizer is inside a photo: it ends the
// photo early at its thumbnail. That find is never called completed.
TEST_F(KxScanRunTest, MediumFailingInsideAFindNeverCompletesIt) {
    const std::string photo = "/usr/share/forensics-samples/original-files/pic2/IMG_20191224_234846.jpg";
    const std::string bytes = readFile(photo);
    if (bytes.empty()) GTEST_SKIP() << "forensics-samples-files is not installed (no " << photo << ")";
    std::string image(12 << 20, '\0');
    image.replace(1 << 20, bytes.size(), bytes);
    writeFile(m_dir / "photo.img", image);
    const fs::path out = m_dir / "out";
    std::string json;
    EXPECT_EQ(run({"scan", (m_dir / "photo.img").string(), "--out", out.string(), "--not-ready-from", "2200"}, json),
              2);
    EXPECT_EQ(field(json, "completed"), 0u) << json;
    EXPECT_EQ(field(json, "partial"), 1u) << "kept as partial, not cancelled: " << json;
    EXPECT_EQ(field(json, "canceled"), 0u) << json;
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string().find(".partial."), std::string::npos) << entry.path();
}

// A summary that cannot be written fails the run.
TEST_F(KxScanRunTest, UnwritableSummaryFailsTheRun) {
    for (const char* command : {"scan", "read"}) {
        const std::string line = "timeout 30 " + std::string(KXSCAN_PROGRAM) + " " + command + " " +
                                 (m_dir / "image.img").string() +
                                 (command == std::string("scan") ? " --sink null" : "") + " >/dev/full 2>/dev/null";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0) << command;
    }
}

// Whether the program has taken the signal over: its handler is installed
// (SigCgt of /proc/PID/status) after the exec. A blocked signal (SigBlk) tells
// nothing: under ThreadSanitizer the forked test process blocks all of them
// between fork and exec, long before the program starts.
bool catchesSignal(pid_t pid, int signal) {
    std::error_code error;
    if (!fs::equivalent("/proc/" + std::to_string(pid) + "/exe", KXSCAN_PROGRAM, error)) return false;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A thread that ran before the signals were taken over (the engine's, a
// sanitizer's) does not block them; handed one, it must not end the process
// by the default action: the signal is recorded like any other.
TEST(InterruptsTest, SignalHandedToAnEarlierThreadIsRecorded) {
    std::atomic<bool> ready{false}, done{false};
    pthread_t earlier{};
    std::thread worker([&] {
        earlier = pthread_self();
        ready = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        auto engine = KX::Kestrix::create();
        KxScan::Interrupts interrupts(*engine);
        ASSERT_EQ(::pthread_kill(earlier, SIGTERM), 0);
        const auto sent = std::chrono::steady_clock::now();
        while (interrupts.received() == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(interrupts.received(), SIGTERM);
    }
    done = true;
    worker.join();
}

// SIGINT and SIGTERM cancel the scan: it ends soon, says so, exits non-zero and
// leaves no file under a temporary name (nor a partial one under a final name).
TEST_F(KxScanRunTest, InterruptsCancelCleanly) {
    const fs::path big = m_dir / "big.img";
    {
        std::ofstream file(big, std::ios::binary);
        file.write(reinterpret_cast<const char*>(m_jpeg.data()), std::streamsize(m_jpeg.size()));
    }
    fs::resize_file(big, fs::file_size(big) + (uint64_t(2) << 30));  // sparse: seconds to scan
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path out = m_dir / ("out" + std::to_string(signal));
        const fs::path errors = m_dir / "errors.txt";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen(errors.c_str(), "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            ::execl(KXSCAN_PROGRAM, "kxscan", "scan", big.c_str(), "--out", out.c_str(), nullptr);
            ::_exit(127);
        }
        // Signal only once the program takes it (a slow start, as under a
        // sanitizer, would otherwise be killed before it has a handler).
        const auto started = std::chrono::steady_clock::now();
        while (!catchesSignal(child, signal) && std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of cancelling";
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_LT(seconds, 5.0);
        EXPECT_NE(readFile(errors).find("interrupted by"), std::string::npos) << readFile(errors);
        const std::string jpeg(m_jpeg.begin(), m_jpeg.end());
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(KxScan::temporaryName("")), std::string::npos) << name;
            if (name.find(".partial.") == std::string::npos) { EXPECT_EQ(readFile(entry.path()), jpeg) << name; }
        }
    }
}

// The progress line shows on a terminal only; the summary on stdout stays one
// JSON line either way.
TEST_F(KxScanRunTest, ProgressLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script missing (bsdutils)";
    const std::string scan = std::string(KXSCAN_PROGRAM) + " scan " + (m_dir / "image.img").string() + " --sink null";
    const fs::path json = m_dir / "summary.json";
    const fs::path onTerminal = m_dir / "terminal.txt";
    // script gives the command a terminal; its stdout goes to a file.
    ASSERT_EQ(std::system(("timeout 30 script -qec '" + scan + " >" + json.string() + "' " + onTerminal.string() +
                           " >/dev/null </dev/null")
                              .c_str()),
              0);
    const std::string shown = readFile(onTerminal);
    EXPECT_NE(shown.find("\r"), std::string::npos) << shown;
    EXPECT_NE(shown.find("of 2.1 MB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("1 finds"), std::string::npos) << shown;
    const std::string summary = readFile(json);
    EXPECT_EQ(summary.rfind("{\"command\":\"scan\"", 0), 0u) << summary;
    std::string errors;
    EXPECT_EQ(runProgram("scan " + (m_dir / "image.img").string() + " --sink null", errors), 0);
    EXPECT_EQ(errors.find("\r"), std::string::npos) << "progress without a terminal: " << errors;
}

// Scanning a device whose volume holds the output folder would write the finds
// onto the medium being recovered: refused, for the whole device and for a
// partition of it, before anything is created there.
TEST_F(KxScanRunTest, OutputFolderOnTheScannedDeviceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for loop devices and mounts";
    for (const bool partitioned : {false, true}) {
        SCOPED_TRACE(partitioned ? "partition" : "whole device");
        const fs::path disk = m_dir / "disk.img";
        const fs::path mount = m_dir / "mnt";
        fs::create_directories(mount);
        fs::remove(disk);
        fs::resize_file((std::ofstream(disk), disk), 0);
        fs::resize_file(disk, 16 << 20);
        if (partitioned) {
            ASSERT_EQ(std::system(("echo 'start=2048, type=83' | sfdisk -q " + disk.string() + " >/dev/null 2>&1").c_str()),
                      0);
        }
        std::string loop;
        {
            const LoopNodeLock nodeLock;
            std::FILE* pipe = ::popen(("losetup -f --show " + std::string(partitioned ? "-P " : "") + disk.string()).c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            char line[128] = {};
            if (std::fgets(line, sizeof line, pipe)) loop = line;
            ::pclose(pipe);
        }
        while (!loop.empty() && loop.back() == '\n') loop.pop_back();
        if (loop.empty()) GTEST_SKIP() << "no loop device";
        std::string volume = partitioned ? loop + "p1" : loop;
        bool mounted = false;
        for (int i = 0; i < 50 && !fs::exists(volume); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(volume)) {
            // No device manager made the partition's node: make it from sysfs.
            const std::string numbers = readFile("/sys/class/block/" + fs::path(volume).filename().string() + "/dev");
            unsigned major = 0, minor = 0;
            if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) {
                std::system(("losetup -d " + loop).c_str());
                std::fprintf(stderr, "the kernel shows no partitions of loop devices here; partition case left out\n");
                continue;
            }
            volume = (m_dir / "partition").string();
            ::mknod(volume.c_str(), S_IFBLK | 0600, makedev(major, minor));
        }
        if (std::system(("mkfs.ext2 -q -F " + volume + " </dev/null").c_str()) == 0 &&
            std::system(("mount " + volume + " " + mount.string()).c_str()) == 0)
            mounted = true;
        if (mounted) {
            std::string errors;
            EXPECT_EQ(runProgram("scan " + loop + " --out " + (mount / "out").string(), errors), 1) << errors;
            EXPECT_NE(errors.find("is on the device being scanned"), std::string::npos) << errors;
            EXPECT_FALSE(fs::exists(mount / "out"));
            // A folder elsewhere is fine.
            EXPECT_EQ(runProgram("scan " + loop + " --out " + (m_dir / "elsewhere").string(), errors), 0) << errors;
            std::system(("umount " + mount.string()).c_str());
        }
        std::system(("losetup -d " + loop).c_str());
        ASSERT_TRUE(mounted) << "could not make and mount a file system on " << volume;
    }
}

// The output folder is judged by where its bytes end up, for a scanned device
// and a scanned image file alike: through a FUSE view of a folder on the card
// whose server keeps a file of its own open, or through the loop mount of the
// scanned image, or onto the image a server of the scanned medium names, it
// is refused with the card unchanged. Where the bytes' way cannot be told (a
// server holding nothing that shows its storage, whatever its command line
// names) there is no one to ask: refused, saying why.
TEST_F(KxScanRunTest, OutputFolderWhoseBytesReachTheScannedMediumIsRefused) {
    if (!LoopDevice::available() || UserMounts::passThroughServer().empty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, loop devices, /dev/fuse and the pass-through FUSE helper";
    const std::string work = (m_dir / "media").string();
    fs::create_directories(work + "/source");
    // The mounts stay in this test's own namespace and go before m_dir does.
    PrivateVolume card(work + "/card.img", work + "/card", 4 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    UserMounts mounts(work + "/mounts");
    fs::create_directories(card.path() + "/DCIM");
    const std::string onCard = mounts.view("a view of a folder on the card keeping a state file", work,
                                           card.path() + "/DCIM", "mounts/stateful",
                                           UserMounts::ViewServer{work + "/stateful.db", false});
    const std::string offCard = mounts.view("a view of a folder off the card keeping a state file", work, "source",
                                            "mounts/off", UserMounts::ViewServer{work + "/off.db", false});
    const std::string fromEnvironment = mounts.view("a view named in its server's environment", work,
                                                    work + "/source", "mounts/environment",
                                                    UserMounts::ViewServer{std::string(), true});
    ASSERT_FALSE(onCard.empty() || offCard.empty() || fromEnvironment.empty()) << "a view could not be made";
    // The card's image served by the one-file server, started by a relative
    // name in the image's folder (it moves to "/" as it mounts).
    const auto q = ShellCommand::quote;
    const std::string servedPoint = work + "/mounts/served";
    fs::create_directories(work + "/beside");
    const std::string served = mounts.typed("the card's image served by a relative name", work,
                                            "(" + q(UserMounts::oneFileServer()) + " card.img 0 0 " + q(servedPoint) +
                                                " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " +
                                                q(servedPoint) + " && break; sleep 0.05; done",
                                            servedPoint);
    ASSERT_FALSE(served.empty()) << "the one-file server could not mount";
    // Views whose command line names only a file that is no place they
    // write (a configuration file, an interpreter's script, each naming the
    // card's folder inside), one whose mount's source names that folder;
    // the card's image served per request, named only in its server's
    // environment, and a loop device over the served file.
    { std::ofstream(work + "/view.conf") << card.path() << "/DCIM\n"; }
    { std::ofstream(work + "/view.py") << card.path() << "/DCIM\n"; }
    const auto server = [&](const std::string& how, const std::string& command, const std::string& point) {
        return mounts.typed(how, work,
                            "(" + command + " " + q(point) + " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); "
                            "do mountpoint -q " + q(point) + " && break; sleep 0.05; done",
                            point);
    };
    const std::string passThrough = q(UserMounts::passThroughServer());
    const std::string configured =
        server("a view configured by a file", passThrough + " --conf=view.conf -", work + "/mounts/conf");
    const std::string scripted =
        server("a view of a script", passThrough + " --script view.py -", work + "/mounts/script");
    const std::string alias = server("an alias remote", passThrough + " --conf=view.conf --fsname=" +
                                                            q(card.path() + "/DCIM") + " -",
                                     work + "/mounts/alias");
    const std::string byEnvironment =
        server("the card's image named in its server's environment",
               "PASS_THROUGH_SOURCE=" + q(work + "/card.img") + " " + passThrough + " -", work + "/mounts/envimage");
    ASSERT_FALSE(configured.empty() || scripted.empty() || alias.empty() || byEnvironment.empty());
    LoopDevice overEnvironment(byEnvironment + "/card.img", 512, true);
    ASSERT_TRUE(overEnvironment.ok());
    ShellCommand::run("sync");
    const std::string image = work + "/card.img";
    const std::string before = ShellCommand::md5sumOf(image);
    ASSERT_FALSE(before.empty());

    enum class Expect { refused, untold, written };
    const struct {
        const char* how;
        std::string scanned;
        std::string out;
        Expect expect;
    } cases[] = {
        {"the card's device, out through the view of its folder", card.node(), onCard + "/out", Expect::refused},
        {"the card's image, out through the view of its folder", image, onCard + "/out", Expect::refused},
        {"the card's image, out on its own loop mount", image, card.path() + "/out", Expect::refused},
        {"the card's device, out through a view named only in its server's environment", card.node(),
         fromEnvironment + "/out", Expect::untold},
        // Its command line names its source, which is no place it is known
        // to write.
        {"the card's image, out through a view of a folder elsewhere", image, offCard + "/out", Expect::untold},
        {"the card's device, out through a view whose source is in its configuration file", card.node(),
         configured + "/out", Expect::untold},
        {"the card's device, out through a view whose source is in its script", card.node(), scripted + "/out",
         Expect::untold},
        {"the card's device, out through a view whose mount's source is the card's folder", card.node(),
         alias + "/out", Expect::refused},
        {"the card's image served by a server naming it in its environment, out on the image's own loop mount",
         byEnvironment + "/card.img", card.path() + "/out3", Expect::refused},
        {"a loop device over that served image, out on the image's own loop mount", overEnvironment.node(),
         card.path() + "/out4", Expect::refused},
        {"the card's image served by a relative name, out beside the image", served + "/card.img", work + "/beside/out",
         Expect::written},
        {"the card's image served by a relative name, out on the image's own loop mount", served + "/card.img",
         card.path() + "/out2", Expect::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::string errors;
        const int code = runProgram("scan " + c.scanned + " --out " + c.out, errors);
        switch (c.expect) {
        case Expect::refused:
            EXPECT_EQ(code, 1) << errors;
            EXPECT_NE(errors.find("is on the device being scanned"), std::string::npos) << errors;
            break;
        case Expect::untold:
            EXPECT_EQ(code, 1) << errors;
            EXPECT_NE(errors.find("cannot be told (the FUSE "), std::string::npos) << "the walk's reason: " << errors;
            break;
        case Expect::written:
            EXPECT_EQ(code, 0) << errors;
            break;
        }
        EXPECT_EQ(fs::exists(c.out), c.expect == Expect::written);
        ShellCommand::run("sync");
        EXPECT_EQ(ShellCommand::md5sumOf(image), before);
    }
}

// Errors keep their meaning: an output folder on a read-only file system says
// so (not "Permission denied"), and the scan stops at the first find.
TEST_F(KxScanRunTest, ReadOnlyOutputSaysSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only file system";
    const fs::path readOnly = m_dir / "ro";
    fs::create_directories(readOnly);
    ASSERT_EQ(std::system(("mount -t tmpfs -o ro,size=1m tmpfs " + readOnly.string()).c_str()), 0);
    std::string errors;
    const int code = runProgram("scan " + (m_dir / "image.img").string() + " --out " + readOnly.string(), errors);
    std::system(("umount " + readOnly.string()).c_str());
    EXPECT_EQ(code, 2) << errors;
    EXPECT_NE(errors.find("Read-only file system"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Permission denied"), std::string::npos) << errors;
}

// A RIFF header near the end of the medium claims more than is left: the find
// is not saved whole (exit 3, named, kept as partial), never counted completed,
// and what was written of it counts.
TEST_F(KxScanRunTest, FindClippedByTheEndOfTheMediumIsNotSavedWhole) {
    std::string wave;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) wave.push_back(char(v >> (8 * i))); };
    const uint32_t dataBytes = 4 << 20;
    wave += "RIFF", u32(36 + dataBytes), wave += "WAVE";
    wave += "fmt ", u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    wave += "data", u32(dataBytes);
    for (uint32_t i = 0; wave.size() < 128 * 1024; ++i) wave.push_back(char(i * 37 + (i >> 9)));
    std::string image(1 << 20, '\0');
    image.replace(image.size() - wave.size(), wave.size(), wave);
    // A whole photo before it: each find counts once, under what happened to
    // it, whatever the sink.
    image.replace(4096, m_jpeg.size(), std::string(m_jpeg.begin(), m_jpeg.end()));
    writeFile(m_dir / "clipped.img", image);
    const fs::path out = m_dir / "out";
    std::string json;
    EXPECT_EQ(run({"scan", (m_dir / "clipped.img").string(), "--out", out.string()}, json), 3) << json;
    EXPECT_EQ(readFile(out / "File000002.partial.wav"), wave);
    EXPECT_EQ(field(json, "bytes_written"), m_jpeg.size() + wave.size()) << "a partial find's bytes count too: " << json;
    for (const char* sink : {"files", "hash", "null"}) {
        SCOPED_TRACE(sink);
        if (sink != std::string("files")) {
            EXPECT_EQ(run({"scan", (m_dir / "clipped.img").string(), "--sink", sink}, json), 3) << json;
        }
        EXPECT_EQ(field(json, "finds_offered"), 2u) << json;
        EXPECT_EQ(field(json, "completed"), 1u) << json;
        EXPECT_EQ(field(json, "partial"), 1u) << json;
        EXPECT_EQ(field(json, "canceled"), 0u) << json;
        EXPECT_EQ(field(json, "not_saved"), 0u) << json;
    }
}

// A movie cut short whose media data claims 100 MB, then whole movies, on a
// small medium: the cut one claims the rest of the medium, yet each whole
// one inside that span gets its own copy. Cut ones repeated until the copies
// would pass twice the medium: those not saved are named and counted (exit 3).
TEST_F(KxScanRunTest, FindsInsideAnEarlierClaimAreSavedOrTold) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path made = m_dir / "m.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -pix_fmt yuv420p -qp 0 '" +
                           made.string() + "'")
                              .c_str()),
              0);
    const std::string movie = readFile(made);
    const size_t mdat = movie.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    std::string cut = movie.substr(0, movie.size() * 3 / 10);
    cut.replace(mdat - 4, 4, std::string{char(0x06), char(0x40), char(0), char(0)});  // 100 MiB
    // Filler that is no text: a movie whose index ends with a text, text
    // after it, is not whole.
    const auto pad = [](std::string& medium) { medium.append((512 - medium.size() % 512) % 512, '\xA5'); };
    {
        std::string image(512, '\xA5');
        image += cut;
        pad(image);
        image += movie;
        pad(image);
        image.append(512, '\xA5');
        writeFile(m_dir / "one.img", image);
        std::string json;
        EXPECT_EQ(run({"scan", (m_dir / "one.img").string(), "--sink", "hash"}, json), 3) << json;
        EXPECT_EQ(field(json, "finds_offered"), 2u) << json;
        EXPECT_EQ(field(json, "completed"), 1u) << "the whole movie: " << json;
        EXPECT_EQ(field(json, "not_offered"), 0u) << json;
    }
    std::string image(4096, '\xA5');
    const int cuts = 12;
    for (int i = 0; i < cuts; ++i) {
        image += cut;
        pad(image);
    }
    image.append(4096, '\xA5');
    writeFile(m_dir / "many.img", image);
    std::string json;
    EXPECT_EQ(run({"scan", (m_dir / "many.img").string(), "--sink", "hash"}, json), 3) << json;
    EXPECT_GT(field(json, "not_offered"), 0u) << json;
    EXPECT_EQ(field(json, "finds_offered") + field(json, "not_offered"), uint64_t(cuts)) << json;
    EXPECT_LE(field(json, "bytes_written"), 2 * image.size()) << json;
    std::string errors;
    EXPECT_EQ(runProgram("scan " + (m_dir / "many.img").string() + " --sink hash", errors), 3);
    EXPECT_NE(errors.find("was not saved: it lies inside what earlier finds claimed"), std::string::npos) << errors;
    // The rule that refused them: cut finds take half of what is left, long
    // before the copies would come to twice the medium.
    EXPECT_NE(errors.find("its end is not proven, and such a find may copy again at most half of what is left"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("twice"), std::string::npos) << errors;
}

// OpenDocument text and spreadsheet written by Python's zipfile (the stored
// "mimetype" entry first, as office programs write it; some 10 KB each) come
// back under the extension their content names.
TEST_F(KxScanRunTest, OpenDocumentFindsKeepTheirKind) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    ASSERT_TRUE(TestSupport::makeOpenDocument((m_dir / "a.odt").string(), "text"));
    ASSERT_TRUE(TestSupport::makeOpenDocument((m_dir / "b.ods").string(), "spreadsheet"));
    const std::string text = readFile(m_dir / "a.odt"), sheet = readFile(m_dir / "b.ods");
    std::string image(1 << 20, '\0');
    image.replace(65536, text.size(), text);
    image.replace(524288, sheet.size(), sheet);
    writeFile(m_dir / "office.img", image);
    const fs::path out = m_dir / "out";
    std::string json;
    ASSERT_EQ(run({"scan", (m_dir / "office.img").string(), "--out", out.string()}, json), 0) << json;
    EXPECT_EQ(readFile(out / "File000001.odt"), text);
    EXPECT_EQ(readFile(out / "File000002.ods"), sheet);
}

}  // namespace

namespace {

// A run that lost blocks says so in its exit code and its summary's result.
// Where the medium stopped answering, the block that failed is told as
// unreadable and those past it, never asked, as not known to be; all count
// as lost.
TEST(KxScanLostBlocks, ExitCodeResultAndCountSayWhatWasLost) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string image = folder / "blank.img";
    {
        std::ofstream out(image, std::ios::binary);
        out << std::string(4 << 20, '\0');
    }
    const struct Case {
        const char* what;
        std::vector<std::string> options;
        int status;
        const char* result;
        long long lost;
        std::vector<std::string> told;
    } cases[] = {
        {"nothing lost", {}, 0, "resOK", 0, {}},
        {"two blocks lost", {"--bad", "10-12"}, 3, "resIncompleteIO", 2, {"kxscan: blocks 10 to 11 (2) could not be read\n"}},
        {"the medium stops answering",
         {"--not-ready-from", "1000"},
         2,
         "resNotReady",
         8192 - 1000,
         {"kxscan: blocks 1000 to 1000 (1) could not be read\n",
          "kxscan: the medium stopped answering at block 1000; what lay before it was saved, the 7191 block(s) "
          "after it were not asked: not known to be unreadable\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json;
        testing::internal::CaptureStderr();
        const int status = scanInProcess(image, folder / ("out" + std::to_string(&c - cases)), c.options, &json);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << errors;
        EXPECT_NE(json.find(std::string("\"result\":\"") + c.result + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"defect_blocks\":" + std::to_string(c.lost) + ","), std::string::npos) << json;
        size_t runLines = 0;
        for (size_t at = errors.find("kxscan: blocks "); at != std::string::npos;
             at = errors.find("kxscan: blocks ", at + 1))
            ++runLines;
        EXPECT_EQ(runLines, c.lost ? 1u : 0u) << errors;
        for (const std::string& line : c.told) EXPECT_NE(errors.find(line), std::string::npos) << errors;
    }
}

}  // namespace
