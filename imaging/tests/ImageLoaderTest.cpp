// The image loader: the decoder program's two runs and their output checks
// (with a scripted fake program), the routing by file type, cancellation,
// the per-path decode lock, and the real Pixmorn against dcraw and exiftool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>

#include "ImagingTestSupport.h"
#include "fileinf/FileTypes.h"
#include "imaging/ImageLoader.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicImage.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/LogCapture.h"

using Image::ImageLoader;
using Image::PixelBuffer;
using namespace ImagingTest;

namespace {

constexpr uint32_t kPNG = 10, kTIFF = 24, kExifJPEG = 4, kMPO = 7;

// A decoder program standing in for Pixmorn: writes the file "embedded" for
// "-e" and "whole" for "-h", and appends its arguments to "calls".
class FakeDecoder {
public:
    // The script looks at its second argument because the loader's command line starts with "-c"
    // and then the flag. A body given by the test replaces the answers from files, but the call is
    // logged either way. An answer file that was not written gives empty output, as its error
    // message is discarded.
    explicit FakeDecoder(const std::string& body = "") {
        const std::string script = "#!/bin/sh\necho \"$@\" >> " + quote(m_folder / "calls") + "\n" +
                                   (body.empty() ? "case \"$2\" in -e) cat " + quote(m_folder / "embedded") +
                                                       " 2>/dev/null;; -h) cat " + quote(m_folder / "whole") +
                                                       " 2>/dev/null;; esac\n"
                                                 : body + "\n");
        m_program = m_folder.write("Pixmorn", script);
        ::chmod(m_program.c_str(), 0755);
    }
    void embedded(const std::string& bytes) { m_folder.write("embedded", bytes); }
    void whole(const std::string& bytes) { m_folder.write("whole", bytes); }
    // One line per run in the order of the runs, so position 0 belongs to the first one.
    std::string calls() const { return ScratchFolder::read(m_folder / "calls"); }
    const std::string& program() const { return m_program; }
    std::string file(const std::string& name, const std::string& bytes) { return m_folder.write(name, bytes); }

private:
    ScratchFolder m_folder;
    std::string m_program;
};

// A negative extra shortens the data: the unsigned sum wraps, so 921600 and -1 give 921599 bytes.
// The bytes run 1, 8, 15 and so on, which makes neighbouring channels differ and lets a wrong
// channel order show.
std::string ppm(const std::string& header, uint32_t dataBytes, int extra = 0) {
    std::string data = header;
    for (uint32_t i = 0; i < dataBytes + uint32_t(extra); ++i) data += char(i * 7 + 1);
    return data;
}

std::string jpegBytes(uint32_t width, uint32_t height) {
    TestSupport::JpegOptions options;
    options.width = width;
    options.height = height;
    const auto bytes = TestSupport::makeJpeg(options);
    return std::string(bytes.begin(), bytes.end());
}

// Width x height of a JPEG stream or a P6 image; "?" when neither decodes.
std::string pictureSize(const Bytes& bytes) {
    Pnm pnm;
    if (parsePnm(bytes, pnm)) return std::to_string(pnm.width) + "x" + std::to_string(pnm.height);
    PicImage::PicImage image;
    // The empty check comes first, so the decoder is not handed the data pointer of an empty
    // vector.
    if (bytes.empty() || !image.DecodeMemory(bytes.data(), uint32_t(bytes.size()))) return "?";
    return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight());
}

}  // namespace

// Preview mode for a raw type takes its picture from the "-h" run, so each output below meets the
// whole-image checks directly. Most refused cases carry data that fits their header, so that one
// fault alone decides. 4294967300 is 2^32 + 4: cut to 32 bits it would read as 4 and match the 12
// bytes present. 99999 is within the side limit, but 99999 * 99999 * 3 = 29999400003 bytes do not
// fit in 32 bits.
TEST(ImageLoaderTest, WholeImageOutputChecks) {
    struct Case {
        const char* what;
        std::string output;
        EImageParseResult result;
        // Both stay 0 for a refused output: a failed load must leave the buffer without a size,
        // not only without pixels.
        uint32_t width, height;
    } cases[] = {
        {"P6 exactly", ppm("P6\n640 480\n255\n", 640 * 480 * 3), Success, 640, 480},
        {"one byte too many", ppm("P6\n640 480\n255\n", 640 * 480 * 3, 1), Failed, 0, 0},
        {"one byte short", ppm("P6\n640 480\n255\n", 640 * 480 * 3, -1), Failed, 0, 0},
        {"setDispatcher first", ppm("setDispatcher\nP6\n4 3\n255\n", 36), Success, 4, 3},
        {"CR LF lines", ppm("P6\r\n4 3\r\n255\r\n", 36), Success, 4, 3},
        {"P5 grey", ppm("P5\n4 3\n255\n", 12), Success, 4, 3},
        {"garbage", "hello there\nthis is not an image\n", Failed, 0, 0},
        {"nothing", "", Failed, 0, 0},
        {"width 0", ppm("P6\n0 480\n255\n", 0), Failed, 0, 0},
        {"three numbers", ppm("P6\n4 3 2\n255\n", 36), Failed, 0, 0},
        {"maximum 65535", ppm("P6\n4 3\n65535\n", 72), Failed, 0, 0},
        {"side above 100000", ppm("P6\n100001 1\n255\n", 300003), Failed, 0, 0},
        {"number overflowing 32 bits", ppm("P6\n4294967300 1\n255\n", 12), Failed, 0, 0},
        {"signed number", ppm("P6\n-4 3\n255\n", 36), Failed, 0, 0},
        {"too big in 64 bits", ppm("P6\n99999 99999\n255\n", 0), Failed, 0, 0},
    };
    for (const Case& c : cases) {
        // A new program folder for each case, so that no answer or call log carries over.
        FakeDecoder fake;
        fake.whole(c.output);
        ImageLoader loader(fake.program());
        PixelBuffer buffer;
        // The path need not exist, because the fake program does not open it.
        EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModePreview), c.result) << c.what;
        EXPECT_EQ(buffer.getWidth(), c.width) << c.what;
        EXPECT_EQ(buffer.getHeight(), c.height) << c.what;
        EXPECT_EQ(buffer.hasPixels(), c.result == Success) << c.what;
        // Grey output is widened as well: P5 has one byte per pixel, the buffer four.
        if (c.result == Success) { EXPECT_EQ(buffer.getBitsPerPixel(), 32u) << c.what; }
    }
}

TEST(ImageLoaderTest, WholeImageRowsAreFlippedAndRedBlueSwapped) {
    FakeDecoder fake;
    const std::string output = ppm("P6\n640 480\n255\n", 640 * 480 * 3);
    fake.whole(output);
    ImageLoader loader(fake.program());
    PixelBuffer buffer;
    ASSERT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModePreview), Success);
    // Row 0 in memory is the last output row; pixel bytes red, green, blue -> blue, green, red, 0.
    const size_t header = std::strlen("P6\n640 480\n255\n");
    // The first, second and last row: buffer row 0 is compared with output row 479, and buffer row
    // 479 with output row 0. Output rows follow each other without padding, 640 * 3 bytes apart.
    for (uint32_t y : {0u, 1u, 479u}) {
        const uint8_t* source = reinterpret_cast<const uint8_t*>(output.data()) + header + (479 - y) * 640 * 3;
        const uint8_t* row = buffer.getRow(y);
        for (uint32_t x : {0u, 1u, 639u}) {
            // For example, the first output pixel holds 1, 8, 15 and must appear in buffer row 479
            // as 15, 8, 1, 0.
            EXPECT_EQ(row[4 * x], source[3 * x + 2]);
            EXPECT_EQ(row[4 * x + 1], source[3 * x + 1]);
            EXPECT_EQ(row[4 * x + 2], source[3 * x]);
            EXPECT_EQ(row[4 * x + 3], 0);
        }
    }
}

// Thumbnail mode asks for the embedded picture first and falls back to the whole image when that
// output is not accepted. The whole image is 8 pixels wide, a width no embedded picture here has,
// so the width tells which run delivered. Apart from the short case the outputs are longer than
// 256 bytes, so they are judged by their content and not by their length.
TEST(ImageLoaderTest, EmbeddedThumbnailRun) {
    const std::string wholeOk = ppm("P6\n8 6\n255\n", 8 * 6 * 3);
    struct Case {
        const char* what;
        std::string embedded;
        EImageParseResult result;
        uint32_t width;       // 8: the whole-image run delivered
        bool wholeRunExpected;
        // Null where no particular log line is expected; the log is then not looked at.
        const char* log;
    } cases[] = {
        {"JPEG stream", jpegBytes(40, 30), Success, 40, false, nullptr},
        {"short output", "\xFF\xD8 tiny", Success, 8, true, "Didn't get enough data from Pixmorn: 7 256"},
        {"P6 within the header", ppm("P6\n10 10\n255\n", 300), Success, 10, false, nullptr},
        {"P6 with CR LF", ppm("P6\r\n10 10\r\n255\r\n", 300), Success, 8, true, nullptr},
        {"setDispatcher is not skipped here", ppm("setDispatcher\nP6\n10 10\n255\n", 300), Success, 8, true, nullptr},
        {"P5 here", ppm("P5\n20 20\n255\n", 400), Success, 8, true, nullptr},
        {"P6 longer than the image", ppm("P6\n2 2\n255\n", 12, 300), Success, 8, true, nullptr},
        {"garbage", std::string(300, 'x'), Success, 8, true, nullptr},
    };
    for (const Case& c : cases) {
        FakeDecoder fake;
        fake.embedded(c.embedded);
        // A good whole image stands ready in every case, which is why even garbage from the first
        // run ends in Success.
        fake.whole(wholeOk);
        LogCapture log;
        ImageLoader loader(fake.program());
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModeThumbnail), c.result) << c.what;
        EXPECT_EQ(buffer.getWidth(), c.width) << c.what;
        // The complete command line is compared, so a change in the order or choice of arguments
        // fails here too.
        EXPECT_EQ(fake.calls().find("-c -h -o 2 -p embed /nowhere/x.nef") != std::string::npos, c.wholeRunExpected)
            << c.what << ": " << fake.calls();
        // Position 0 of the call log: the embedded run comes first in every case, also where its
        // output is refused.
        EXPECT_EQ(fake.calls().find("-c -e -o 2 -p embed /nowhere/x.nef"), 0u) << c.what;
        if (c.log) { EXPECT_TRUE(log.contains(c.log)) << c.what; }
    }
}

// With a program that delivers nothing, a Success can come only from the internal decoder, and the
// call log shows whether the program was asked at all. The two together pin down the route for
// each type and mode.
TEST(ImageLoaderTest, RoutesByFileType) {
    struct Case {
        const char* what;
        uint32_t type;
        int32_t mode;
        char content;  // 'j' a real JPEG, 'd' a JPEG start that decodes to nothing, 'z' no picture
        EImageParseResult result;
        const char* calls;  // the program's runs, in order
    } cases[] = {
        {"type 0", 0, ImageLoader::kModeThumbnail, 'j', Unsupported, ""},
        {"MPO is not an image type", kMPO, ImageLoader::kModeThumbnail, 'j', Unsupported, ""},
        {"PCX has no route", 3, ImageLoader::kModePreview, 'j', Unsupported, ""},
        {"PNG preview: internal only", kPNG, ImageLoader::kModePreview, 'j', Success, ""},
        {"PNG thumbnail: internal only", kPNG, ImageLoader::kModeThumbnail, 'z', Failed, ""},
        {"TIFF preview decodes internally first", kTIFF, ImageLoader::kModePreview, 'j', Success, ""},
        {"TIFF preview falls back to the program", kTIFF, ImageLoader::kModePreview, 'z', Failed, "-h"},
        // The program gives of a JPEG only its EXIF thumbnail; these have none.
        {"JPEG thumbnail without an EXIF one: internal only", kExifJPEG, ImageLoader::kModeThumbnail, 'j', Success,
         ""},
        {"JPEG preview never falls back to the program", kExifJPEG, ImageLoader::kModePreview, 'd', Failed, ""},
        {"nor a raw holding JPEG data", ftNEF, ImageLoader::kModePreview, 'j', Failed, ""},
        {"raw thumbnail: embedded, then whole", ftNEF, ImageLoader::kModeThumbnail, 'z', Failed, "-e -h"},
        {"raw preview: program only", ftNEF, ImageLoader::kModePreview, 'z', Failed, "-h"},
    };
    for (const Case& c : cases) {
        FakeDecoder fake;  // answers nothing
        // 500 bytes for the contents that are no picture, so that they are not merely empty files.
        // The JPEG start has the right first two bytes and nothing decodable after them.
        const std::string path = fake.file("picture", c.content == 'j'   ? jpegBytes(32, 24)
                                                      : c.content == 'd' ? "\xFF\xD8" + std::string(500, 'z')
                                                                         : std::string(500, 'z'));
        ImageLoader loader(fake.program());
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(c.type, path, buffer, c.mode), c.result) << c.what;
        // The runs are gathered flag by flag, "-e" before "-h", and a flag used twice is listed
        // twice, so a needless second run fails the comparison.
        std::string runs;
        for (const char* flag : {"-e", "-h"}) {
            // Searching with the leading "-c " keeps a path that happens to contain "-e" or "-h"
            // from being counted as a run.
            for (size_t at = fake.calls().find(std::string("-c ") + flag); at != std::string::npos;
                 at = fake.calls().find(std::string("-c ") + flag, at + 1))
                runs += runs.empty() ? flag : std::string(" ") + flag;
        }
        EXPECT_EQ(runs, c.calls) << c.what;
    }
}

TEST(ImageLoaderTest, OverlongJpegStreamIsCutOff) {
    // The two octal escapes are the JPEG start bytes FF D8, so the loader takes the output for a
    // JPEG stream, and 70 million zeros follow. The "-h" run prints nothing, so a fallback could
    // not turn the result into a Success.
    FakeDecoder fake("case \"$2\" in -e) printf '\\377\\330'; exec head -c 70000000 /dev/zero;; esac");
    ImageLoader loader(fake.program());
    PixelBuffer buffer;
    EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModeThumbnail), Failed);
    EXPECT_FALSE(buffer.hasPixels());
}

TEST(ImageLoaderTest, HangingProgramIsEndedByItsLimit) {
    // The limit counts processor seconds, which the empty loop uses up; the system then ends the
    // shell.
    FakeDecoder fake("ulimit -t 1\nwhile :; do :; done");
    ImageLoader loader(fake.program());
    PixelBuffer buffer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModePreview), Failed);
    // Far above the one second allowed, to leave room for a busy machine, yet it still catches a
    // loader that would wait for good.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(buffer.hasPixels());
}

TEST(ImageLoaderTest, CancelKillsTheRunningProgram) {
    for (int32_t mode : {ImageLoader::kModeThumbnail, ImageLoader::kModePreview}) {
        // With exec the sleep takes the place of the shell. Killing the started process then ends
        // the sleep itself; a sleep left behind as a child would keep the output pipe open for the
        // full 30 seconds.
        FakeDecoder fake("exec sleep 30");
        ImageLoader loader(fake.program());
        PixelBuffer buffer;
        std::thread canceller([&] {
            // Long enough for loadImage to be waiting on the program, so that the cancel has
            // something running to end.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            loader.cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, mode), Failed);
        // Below the 30 seconds of the sleep. In thumbnail mode this also shows that no second run
        // is waited out after the cancel.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // The thread uses the loader by reference and must be finished before the loader goes;
        // destroying a thread that was not joined would end the test program.
        canceller.join();
    }
}

// A program that waits without using processor time (a header, part of
// the output or nothing, then a sleep) is ended by the wall clock.
TEST(ImageLoaderTest, ProgramWaitingPastItsTimeLimitIsEnded) {
    // Three ways to stall: without any output, after a JPEG start and 300 more bytes, and after a
    // P6 header with 10 of its 36 data bytes. In the last two, the run with the other flag just
    // sleeps.
    const char* bodies[] = {
        "exec sleep 30",
        "case \"$2\" in -e) printf '\\377\\330'; head -c 300 /dev/zero;; esac; exec sleep 30",
        "case \"$2\" in -h) printf 'P6\\n4 3\\n255\\n'; head -c 10 /dev/zero;; esac; exec sleep 30",
    };
    for (const char* body : bodies) {
        for (int32_t mode : {ImageLoader::kModeThumbnail, ImageLoader::kModePreview}) {
            SCOPED_TRACE(std::string(body) + " mode " + std::to_string(mode));
            FakeDecoder fake(body);
            ImageLoader loader(fake.program());
            // Shortened so that the test need not sit through the normal limit; the programs
            // themselves would sleep for 30 seconds.
            loader.setProgramTimeLimit(std::chrono::milliseconds(300));
            PixelBuffer buffer;
            const auto start = std::chrono::steady_clock::now();
            // Bytes that arrived before the limit must not be passed off as a picture.
            EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, mode), Failed);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            EXPECT_FALSE(buffer.hasPixels());
        }
    }
}

// The flag is already set when loadImage begins, so an attempt that cleared it on entry would go
// on to run the sleeping program. The answer is Unsupported here, unlike the Failed of a cancelled
// run.
TEST(ImageLoaderTest, StopFlagSurvivesTheStartOfAnAttempt) {
    FakeDecoder fake("exec sleep 30");
    // Declared before the loader, which holds a pointer to it, and so outlives it.
    std::atomic<bool> stop{true};
    ImageLoader loader(fake.program());
    loader.setStopFlag(&stop);
    PixelBuffer buffer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModePreview), Unsupported);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ImageLoaderTest, SecondLoaderWaitsForTheSamePath) {
    // The first loader keeps the path busy for at least 0.4 seconds. The output is empty and the
    // results are not looked at; this test is about the waiting.
    FakeDecoder fake("sleep 0.4\ncat " + quote("/dev/null"));
    LogCapture log;
    ImageLoader first(fake.program()), second(fake.program());
    std::thread a([&] {
        PixelBuffer buffer;
        first.loadImage(ftNEF, "/nowhere/same.nef", buffer, ImageLoader::kModePreview);
    });
    // The second loader starts about 100 ms in, well inside the 0.4 seconds, so it has to find the
    // path taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PixelBuffer buffer;
    second.loadImage(ftNEF, "/nowhere/same.nef", buffer, ImageLoader::kModePreview);
    a.join();
    EXPECT_TRUE(log.contains("Waiting for /nowhere/same.nef"));
}

TEST(ImageLoaderTest, MissingProgramFailsAndIsLogged) {
    LogCapture log;
    ScratchFolder folder;
    // The folder is empty, so there is no program at this path.
    ImageLoader loader(folder / "Pixmorn");
    PixelBuffer buffer;
    EXPECT_EQ(loader.loadImage(ftNEF, "/nowhere/x.nef", buffer, ImageLoader::kModeThumbnail), Failed);
    // The 2 is the system's error number ENOENT, "no such file or directory".
    EXPECT_TRUE(log.contains("Could not start Pixmorn process:2")) << ::testing::PrintToString(log.texts());
    EXPECT_FALSE(buffer.hasPixels());
}

#ifdef KX_PIXMORN
TEST(PixmornTest, EmbeddedPreviewsMatchDcrawAndExiftool) {
    if (!haveProgram("dcraw") || !haveProgram("exiftool")) GTEST_SKIP() << "dcraw or exiftool missing";
    // Samples may be absent or unreadable one by one. The count turns a run in which nothing was
    // compared into a skip, so that it does not look like a pass.
    int compared = 0;
    for (const char* name : {"Nikon.nef", "DNG.dng", "CanonRaw.cr3", "Panasonic.rw2", "FujiFilm.raf"}) {
        const std::string path = corpusDir() + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        int status = 0;
        const Bytes ours = runCommand(std::string(KX_PIXMORN) + " -c -e -o 2 -p embed " + quote(path) + " 2>/dev/null",
                                      &status);
        if (status != 0) {
            // The corpus samples are cut short; LibRaw refuses some of them.
            EXPECT_TRUE(ours.empty()) << name << ": output despite failure";
            continue;
        }
        // dcraw patches a few bytes of some previews, and exiftool may pick
        // another of the embedded pictures: the picture sizes must agree.
        const Bytes dcraw = runCommand("dcraw -c -e " + quote(path) + " 2>/dev/null");
        EXPECT_EQ(pictureSize(ours), pictureSize(dcraw)) << name;
        EXPECT_EQ(ours.size(), dcraw.size()) << name;
        // One matching tag is enough, since the raw formats keep their preview under different
        // names.
        bool exiftoolAgrees = false;
        for (const char* tag : {"PreviewImage", "JpgFromRaw", "ThumbnailImage"}) {
            const Bytes exif = runCommand(std::string("exiftool -b -") + tag + " " + quote(path) + " 2>/dev/null");
            exiftoolAgrees = exiftoolAgrees || (!exif.empty() && pictureSize(exif) == pictureSize(ours));
        }
        EXPECT_TRUE(exiftoolAgrees) << name;
        ++compared;

        // The type passed is ftNEF for every sample; it selects the raw route, and the file's own
        // format is left to the program.
        ImageLoader loader(KX_PIXMORN);
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(ftNEF, path, buffer, ImageLoader::kModeThumbnail), Success) << name;
    }
    if (compared == 0) GTEST_SKIP() << "no raw sample with a readable preview";
}

TEST(PixmornTest, HalfSizeImagesMatchDcraw) {
    if (!haveProgram("dcraw")) GTEST_SKIP() << "dcraw missing";
    int compared = 0;
    for (const char* name : {"Nikon.nef", "DNG.dng", "CanonRaw.cr3", "Panasonic.rw2", "FujiFilm.raf"}) {
        const std::string path = corpusDir() + "/" + name;
        if (!std::filesystem::exists(path)) continue;
        // One argument string for both programs, so that a difference in the output cannot come
        // from different settings.
        const std::string arguments = " -c -h -o 2 -p embed " + quote(path) + " 2>/dev/null";
        int status = 0;
        const Bytes ours = runCommand(std::string(KX_PIXMORN) + arguments, &status);
        const Bytes dcraw = runCommand("dcraw" + arguments);
        Pnm ourPnm, dcrawPnm;
        // Without a picture from both sides there is nothing to compare. Our program must then at
        // least not have written output along with its error status.
        if (status != 0 || !parsePnm(dcraw, dcrawPnm)) {
            // Cut-short samples: LibRaw and dcraw may each give up.
            EXPECT_TRUE(status == 0 || ours.empty()) << name;
            continue;
        }
        // Stops the test here on failure, because the lines below read the parsed header.
        ASSERT_TRUE(parsePnm(ours, ourPnm)) << name;
        EXPECT_EQ(ourPnm.channels, 3) << name;
        EXPECT_EQ(ourPnm.width, dcrawPnm.width) << name;
        EXPECT_EQ(ourPnm.height, dcrawPnm.height) << name;
        EXPECT_EQ(ours.size(), dcraw.size()) << name;

        ImageLoader loader(KX_PIXMORN);
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(ftNEF, path, buffer, ImageLoader::kModePreview), Success) << name;
        // Ties the loader to the program's output: the preview keeps the width the program gave
        // it.
        EXPECT_EQ(buffer.getWidth(), ourPnm.width) << name;
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no raw sample both programs decode";
}

// Four coloured quarters, stored as taken with an EXIF orientation and an
// EXIF thumbnail: the thumbnail and the preview come out as ImageMagick's
// -auto-orient shows the picture.
TEST(ImageLoaderTest, JpegOrientationIsApplied) {
    if (!haveProgram("convert") || !haveProgram("exiftool")) GTEST_SKIP() << "ImageMagick or exiftool missing";
    ScratchFolder folder;
    // Red and lime above, blue and white below. All four differ, so a turn by the wrong angle or a
    // mirrored picture gives another sequence of colours.
    const std::string quarters = "\\( xc:red xc:lime +append \\) \\( xc:blue xc:white +append \\) -append";
    // Four tiles of 20 x 15 make a picture of 40 x 30; the thumbnail below becomes 8 x 6, with the
    // same proportions.
    ASSERT_TRUE(makeFixture("convert -size 20x15 " + quarters + " -quality 95 " + quote(folder / "plain.jpg")));
    ASSERT_TRUE(makeFixture("convert -size 4x3 " + quarters + " " + quote(folder / "thumb.jpg")));
    // Reads the colour of each quarter's centre, top-left first.
    const auto quartersOf = [](uint32_t width, uint32_t height, auto pixel) {
        std::string colours;
        // Quarter points of the sides: at 40 x 30 the columns are 10 and 30, the rows 7 and 22.
        // Working in fractions lets the same function read the small thumbnail and the full
        // picture.
        for (const auto& [fx, fy] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
            const auto [r, g, b] = pixel(width * fx / 4, height * fy / 4);
            // The threshold of 128 absorbs the small colour errors of JPEG; red becomes "R--" and
            // white "RGB".
            colours += std::string(1, r > 128 ? 'R' : '-') + (g > 128 ? 'G' : '-') + (b > 128 ? 'B' : '-') + " ";
        }
        return colours;
    };
    // Upright, half a turn and the two quarter turns.
    for (const int orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = folder / ("o" + std::to_string(orientation) + ".jpg");
        // Only metadata is written into the copy, so the stored pixels stay as they were and the
        // turning is left to the reader.
        ASSERT_TRUE(makeFixture("cp " + quote(folder / "plain.jpg") + " " + quote(path) + " && exiftool -q -n " +
                                "-overwrite_original -Orientation=" + std::to_string(orientation) +
                                " '-ThumbnailImage<=" + folder / "thumb.jpg" + "' " + quote(path)));
        const Bytes upright = runCommand("convert " + quote(path) + " -auto-orient -depth 8 rgb:-");
        const std::string size = std::string(orientation >= 5 ? "30x40" : "40x30");
        // Orientations 6 and 8 are quarter turns and swap the sides, so the upright picture is 30
        // x 40.
        const uint32_t width = orientation >= 5 ? 30 : 40, height = orientation >= 5 ? 40 : 30;
        // Also guards the pointer arithmetic below, which assumes three bytes for every pixel.
        ASSERT_EQ(upright.size(), size_t(width) * height * 3);
        const std::string expected = quartersOf(width, height, [&](uint32_t x, uint32_t y) {
            const uint8_t* p = upright.data() + (size_t(y) * width + x) * 3;
            return std::tuple{p[0], p[1], p[2]};
        });
        for (const int32_t mode : {ImageLoader::kModeThumbnail, ImageLoader::kModePreview}) {
            ImageLoader loader(KX_PIXMORN);
            PixelBuffer buffer;
            ASSERT_EQ(loader.loadImage(kExifJPEG, path, buffer, mode), Success);
            const uint32_t w = buffer.getWidth(), h = buffer.getHeight();
            // Compares proportions without division, as the thumbnail is smaller than the preview:
            // for an upright 8 x 6 thumbnail both products are 240.
            EXPECT_EQ(w * height, h * width) << mode;
            const std::string got = quartersOf(w, h, [&](uint32_t x, uint32_t y) {
                // Buffer rows run bottom up while y counts from the top, hence h - 1 - y. The
                // bytes are blue, green, red and are handed on in reverse.
                const uint8_t* p = buffer.getRow(h - 1 - y) + 4 * x;
                return std::tuple{p[2], p[1], p[0]};
            });
            EXPECT_EQ(got, expected) << (mode == ImageLoader::kModeThumbnail ? "thumbnail" : "preview") << " " << size;
        }
    }
}

TEST(PixmornTest, JpegThumbnailIsTheExifThumbnail) {
    const std::string withThumb = std::string(forensicsDir()) + "/pic1/IMG_1054.JPG";
    const std::string without = std::string(forensicsDir()) + "/pic1/IMG-20191006-WA0002.jpg";
    if (!std::filesystem::exists(withThumb) || !std::filesystem::exists(without))
        GTEST_SKIP() << "forensics-samples-files missing";
    int status = 0;
    const Bytes ours = runCommand(std::string(KX_PIXMORN) + " -c -e -o 2 -p embed " + quote(withThumb), &status);
    EXPECT_EQ(status, 0);
    if (haveProgram("exiftool")) { EXPECT_EQ(ours, runCommand("exiftool -b -ThumbnailImage " + quote(withThumb))); }
    // Without an EXIF thumbnail the program must report failure and write nothing, so that a
    // caller cannot mistake stray bytes for a picture.
    const Bytes none = runCommand(std::string(KX_PIXMORN) + " -c -e -o 2 -p embed " + quote(without) + " 2>/dev/null",
                                  &status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(none.empty());

    // Through the loader: the EXIF thumbnail (160 x 120), and without one the
    // internal decoder (the program is not asked).
    for (const auto& [path, width] : {std::pair{withThumb, 256u}, std::pair{without, 1024u}}) {
        ImageLoader loader(KX_PIXMORN);
        PixelBuffer buffer;
        EXPECT_EQ(loader.loadImage(kExifJPEG, path, buffer, ImageLoader::kModeThumbnail), Success) << path;
        EXPECT_EQ(buffer.getWidth(), width) << path;
    }
}

// A photo cut after its first strips: its EXIF thumbnail looks whole, so a
// find that is not whole is shown from its own picture data, which ends in
// the decoder's even fill where the photo breaks off. (A camera photo made
// baseline by ImageMagick, which keeps its EXIF thumbnail.)
TEST(PixmornTest, APhotoShownFromItsOwnDataShowsWhereItBreaksOff) {
    const std::string camera = std::string(forensicsDir()) + "/pic1/IMG_1054.JPG";
    if (!std::filesystem::exists(camera)) GTEST_SKIP() << "forensics-samples-files missing";
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick missing";
    ScratchFolder folder;
    const std::string baseline = folder / "baseline.jpg";
    ASSERT_EQ(std::system(("convert " + quote(camera) + " -interlace none " + quote(baseline)).c_str()), 0);
    const std::string bytes = ScratchFolder::read(baseline);
    // The first third of the bytes keeps the metadata at the front, with the EXIF thumbnail, and
    // the beginning of the picture data.
    const std::string cut = folder.write("cut.jpg", bytes.substr(0, bytes.size() / 3));
    // The picture's last row (the buffer's first: rows are kept bottom up)
    // all alike: the even fill past the cut.
    const auto lastRowEven = [](const PixelBuffer& buffer) {
        const uint8_t* row = buffer.getRow(0);
        const uint32_t step = buffer.getBitsPerPixel() / 8;
        // Each pixel is compared with the first one in its three colour bytes; a fourth byte, if
        // there is one, is ignored.
        for (uint32_t x = 1; x < buffer.getWidth(); ++x)
            if (std::memcmp(row, row + x * step, 3) != 0) return false;
        return true;
    };
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own data" : "embedded preview");
        ImageLoader loader(KX_PIXMORN);
        loader.setOwnPictureOnly(own);
        loader.setTargetBox(256, 192);
        PixelBuffer buffer;
        // A cut photo still has to give a picture in both settings; what differs is where the
        // picture comes from.
        ASSERT_EQ(loader.loadImage(kExifJPEG, cut, buffer, ImageLoader::kModeThumbnail), Success);
        ASSERT_GT(buffer.getHeight(), 1u);
        // The embedded thumbnail shows the complete scene, so its last row varies; the photo's own
        // data ends in fill, so there the row is even.
        EXPECT_EQ(lastRowEven(buffer), own);
    }
}

namespace {

// The soft core-size limit of a running process, from /proc; -1 when unknown.
long coreLimitOf(pid_t pid) {
    // If the process is already gone the file cannot be opened, the loop does not run and the
    // result is -1.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) != 0) continue;
        const std::string value = line.substr(std::strlen("Max core file size"));
        const size_t digit = value.find_first_not_of(' ');
        // An unlimited value is reported as -1 as well, so 0 is returned only when core files are
        // really off.
        if (digit == std::string::npos || value.compare(digit, 9, "unlimited") == 0) return -1;
        // The soft limit is the first number after the label; atol stops at the blank behind it
        // and so leaves out the hard limit.
        return std::atol(value.c_str() + digit);
    }
    return -1;
}

}  // namespace

// Started with core files allowed, on a file whose open blocks (a FIFO with
// no writer): the program turns core files off and its wall clock ends it.
TEST(PixmornTest, NoCoreFilesAndAWallClockLimit) {
    ScratchFolder folder;
    const std::string fifo = folder / "blocked.nef";
    // Opening a FIFO for reading waits until a writer appears. None does here, so the program
    // hangs without using processor time.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        // Raises the soft limit before the program starts, to 1 MiB or to the hard limit, which it
        // may not exceed. A 0 seen later is then the program's own doing.
        core.rlim_cur = core.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        ::setenv("PIXMORN_TIME_LIMIT", "1", 1);
        // The child's output is thrown away. The exit with 127 is reached only when the program
        // could not be started, and _exit keeps the child from running the test program's exit
        // handlers.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1), ::dup2(null, 2);
        ::execl(KX_PIXMORN, "Pixmorn", "-c", "-h", "-o", "2", "-p", "embed", fifo.c_str(), nullptr);
        ::_exit(127);
    }
    long limit = -1;
    // Up to 200 looks 10 ms apart, about two seconds. The first ones may still see the limit set
    // before the program turned it off.
    for (int i = 0; i < 200 && limit != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        limit = coreLimitOf(child);
    }
    EXPECT_EQ(limit, 0);
    int status = 0;
    pid_t ended = 0;
    // WNOHANG makes waitpid return 0 while the child is running, so the wait ends after about 15
    // seconds at the latest.
    for (int i = 0; i < 150 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ::waitpid(child, &status, WNOHANG);
    }
    // Kill and collect the child before reporting, so that a failing test leaves no process
    // behind.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "Pixmorn still waited after 15 s";
    } else {
        // The signal has to be SIGALRM: a normal exit or another signal would mean that something
        // other than the time limit ended the program.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
    }
}

TEST(PixmornTest, RefusesOtherCommandLines) {
    int status = 0;
    // The flag "-x" stands where "-e" or "-h" belongs, with the rest of the line as usual, so the
    // refusal is down to that flag or the empty input.
    const Bytes out = runCommand(std::string(KX_PIXMORN) + " -c -x -o 2 -p embed /dev/null 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(out.empty());
}
#endif
