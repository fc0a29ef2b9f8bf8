/*
 * Decodes a picture file into a 32-bit PixelBuffer, either with the PicImage codecs in this
 * process or by running an external program and reading its standard output. loadImage locks the
 * path, reads the orientation and tries the routes the file type allows, in an order set by the
 * mode. The program's output is a JPEG stream, decoded here, or a P5 or P6 picture, read straight
 * into the buffer. The program is polled without blocking for long, so that a cancel or the time
 * limit can end it. The orientation and thumbnail flag set by loadImage steer the later steps and
 * must be set before them.
 */
#include "imaging/ImageLoader.h"

#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "fileinf/FileTypes.h"
#include "framework/CriticalSection.h"
#include "framework/LogEntry.h"
#include "framework/ProcessRunner.h"
#include "imaging/PictureOrientation.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicMemFile.h"

namespace Image {

namespace {

// The embedded thumbnail's format is judged from this many bytes, so a shorter output is refused.
constexpr uint32_t kHeaderBytes = 256;
constexpr uint32_t kStreamStartCapacity = 1u << 20;
constexpr uint32_t kReadPiece = 1u << 20;

void sleepStep() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The process-wide set of paths being decoded. Built on first use and never
// destroyed, so a producer still running at exit finds it intact.
struct DecodeLock {
    CriticalSection lock;
    std::set<std::string> paths;
};

DecodeLock& decodeLock() {
    static DecodeLock* instance = new DecodeLock;
    return *instance;
}

// Keeps a reference to the path, so the string must outlive the guard.
class FileLockGuard {
public:
    explicit FileLockGuard(const std::string& path) : m_path(path) { ImageLoader::lockFile(path); }
    ~FileLockGuard() { ImageLoader::unlockFile(m_path); }
    FileLockGuard(const FileLockGuard&) = delete;
    FileLockGuard& operator=(const FileLockGuard&) = delete;

private:
    const std::string& m_path;
};

// A decimal number of digits only, no sign, checked against overflow.
bool parseDecimal(const std::string& text, uint32_t& value) {
    // Nine digits reach at most 999999999, below the 32-bit limit of 4294967295, so the sum cannot
    // wrap.
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
    }
    return true;
}

// "<width> <height>": two positive numbers separated by one blank, the image
// within the side limit and, at 32 bits, the byte limit (in 64 bits).
bool parseSizeLine(const std::string& line, uint32_t& width, uint32_t& height) {
    // Splits at the first blank; a second one lands in the height and fails its digit test. "640
    // 480" passes the side test if the limit allows and needs 640 * 480 * 4 = 1228800 bytes.
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return false;
    if (!parseDecimal(line.substr(0, blank), width) || !parseDecimal(line.substr(blank + 1), height)) return false;
    if (width == 0 || height == 0 || width > PixelBuffer::kMaxSide || height > PixelBuffer::kMaxSide) return false;
    return uint64_t(width) * height * 4 <= ImageLoader::kMaxImageBytes;
}

}  // namespace

ImageLoader::ImageLoader(std::string programPath) : m_programPath(std::move(programPath)) {}

std::string ImageLoader::defaultProgramPath() {
    std::error_code error;
    // The link names the running executable on Linux, so the program is looked for beside it, or
    // in the working directory when the link cannot be read.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()).string() + "/" + kProgramName;
}

ImageLoader::Route ImageLoader::routeOf(uint32_t type) {
    // The range test comes first because the type is then used to look up the file type table.
    if (type == 0 || type >= ftCount) return Route::Neither;
    if (FileInf::getFileTypeEntry(type).category != fcImage) return Route::Neither;
    switch (type) {
    case 1: case 10: case 15: case 22: case 23: return Route::Internal;
    case 4: case 5: case 6: case 24: return Route::Both;
    case 3: case 13: case 16: case 73: case 77: case 79: case 129: case 122: case 123: return Route::Neither;
    default: return Route::Program;
    }
}

uint32_t ImageLoader::shownOrientation(uint32_t type, const std::string& path) {
    if (routeOf(type) == Route::Neither) return 0;
    // The TIFF codec turns its picture itself; JPEG data is turned here.
    if (type == ftTIFF) return tiffOrientation(path);
    return jpegOrientation(path);
}

// A side below 1 turns the reduced JPEG decode off; see jpegScaleFor.
void ImageLoader::setTargetBox(int32_t width, int32_t height) {
    m_boxWidth = width;
    m_boxHeight = height;
}

// Inserting the path is both test and claim: it succeeds for one caller and the others poll until
// unlockFile erases it. The lock is not recursive, so a thread that claims a path twice waits
// forever. Paths are compared as text, so two spellings of one file do not exclude each other.
void ImageLoader::lockFile(const std::string& path) {
    DecodeLock& shared = decodeLock();
    for (;;) {
        {
            // The guard's scope ends before the sleep; held across it, it would keep the owner
            // from releasing the path.
            std::lock_guard<CriticalSection> guard(shared.lock);
            if (shared.paths.insert(path).second) return;
        }
        KX_LOG(Log::llDebug) << "Waiting for " << path;
        sleepStep();
    }
}

void ImageLoader::unlockFile(const std::string& path) {
    DecodeLock& shared = decodeLock();
    std::lock_guard<CriticalSection> guard(shared.lock);
    shared.paths.erase(path);
}

// A thumbnail asks the program first and falls back to the codecs; a whole picture goes the other
// way round. The second route runs only if the first did not succeed and no cancel came. A type
// with neither route returns Unsupported and leaves the buffer as it was.
EImageParseResult ImageLoader::loadImage(uint32_t type, const std::string& path, PixelBuffer& buffer, int32_t mode) {
    m_cancel.store(false);
    if (type == 0) return Unsupported;
    const Route route = routeOf(type);
    const bool program = route == Route::Program || route == Route::Both;
    const bool internal = route == Route::Internal || route == Route::Both;
    // Held until the return, so it spans both routes and the orientation lookup.
    FileLockGuard guard(path);
    // A JPEG's thumbnail and whole picture are stored as taken; both are
    // shown turned as its EXIF orientation says.
    const JpegFacts facts = route == Route::Neither ? JpegFacts{} : jpegFacts(path);
    // Read by jpegScaleFor and by ApplyOrientation, so it must be set before any decode starts.
    m_orientation = facts.orientation;
    EImageParseResult result = Unsupported;
    m_thumbnail = mode == kModeThumbnail;
    // The program decodes no JPEG data: of a JPEG file it gives only the EXIF
    // thumbnail, so it is not started for one without, nor for the picture.
    const auto askProgram = [&] {
        if (!facts.jpeg) return decodeWithPixmorn(path, buffer, mode);
        if (mode == kModeThumbnail && facts.exifThumbnail && !m_ownPictureOnly)
            return extractEmbeddedThumbnail(path, buffer);
        buffer.clear();
        return Failed;
    };
    if (mode == kModeThumbnail) {
        if (program && !isCanceled()) result = askProgram();
        if (internal && result != Success && !isCanceled()) result = decodeInternally(buffer, path);
    } else {
        if (internal && !isCanceled()) result = decodeInternally(buffer, path);
        if (program && result != Success && !isCanceled()) result = askProgram();
    }
    return result;
}

// The time limit starts afresh with each run, so a thumbnail attempt followed by a full decode may
// take up to two limits or more. The flag embedded chooses between the file's stored thumbnail and
// a decoded picture.
bool ImageLoader::startProgram(ProcessRunner& runner, const std::string& path, bool embedded) {
    runner.setProgram(m_programPath);
    KX_LOG(Log::llDebug) << "File: " << path;
    for (const char* argument : {"-c", embedded ? "-e" : "-h", "-o", "2", "-p", "embed"}) runner.addArgument(argument);
    runner.addArgument(path);
    m_deadline = std::chrono::steady_clock::now() + m_timeLimit;
    m_timedOut = false;
    return runner.start();
}

// Ends the program once the run is cancelled or late. Some callers ignore the result: their loops
// then see the program as ended and leave by that way.
bool ImageLoader::stopIfDue(ProcessRunner& runner) {
    if (!m_timedOut && std::chrono::steady_clock::now() >= m_deadline) {
        KX_LOG(Log::llDebug) << "Pixmorn ran past its time limit";
        m_timedOut = true;
    }
    if (!runStopped()) return false;
    runner.terminate();
    return true;
}

EImageParseResult ImageLoader::extractEmbeddedThumbnail(const std::string& path, PixelBuffer& buffer) {
    ProcessRunner runner;
    if (!startProgram(runner, path, true)) {
        buffer.clear();
        KX_LOG(Log::llDebug) << "Could not start Pixmorn process:" << runner.getExitCode();
        return Failed;
    }
    uint8_t header[kHeaderBytes];
    uint32_t collected = 0;
    while (collected < kHeaderBytes) {
        // Asked before the read on purpose. If the program exits between the two calls, its last
        // bytes are still read in this pass or the next; asked afterwards, an empty read followed
        // by the exit would lose them.
        const bool ended = !runner.isRunning();
        const uint32_t n = runner.readStdout(kHeaderBytes - collected, header + collected);
        collected += n;
        if (collected == kHeaderBytes) break;
        if (ended) {
            buffer.clear();
            KX_LOG(Log::llDebug) << "Didn't get enough data from Pixmorn: " << collected << " " << kHeaderBytes;
            return Failed;
        }
        if (n == 0) {
            sleepStep();
            stopIfDue(runner);
        }
    }

    // FF D8 opens a JPEG stream. The bytes already read are handed on, since they cannot be read
    // from the pipe again.
    if (header[0] == 0xFF && header[1] == 0xD8) return decodeJpegStream(runner, header, collected, buffer);

    if (header[0] == 'P' && (header[1] == '6' || header[1] == '5')) {
        // Only LF ends a line here: a CR stays part of the line and fails it.
        std::string lines[3];
        uint32_t offset = 0;
        int line = 0;
        for (; line < 3; ++line) {
            const void* end = std::memchr(header + offset, '\n', kHeaderBytes - offset);
            if (!end) break;
            const uint32_t endOffset = uint32_t(static_cast<const uint8_t*>(end) - header);
            lines[line].assign(reinterpret_cast<const char*>(header + offset), endOffset - offset);
            offset = endOffset + 1;
        }
        uint32_t width = 0, height = 0;
        // "P6", "160 120" and "255" with their line ends take 3 + 8 + 4 = 15 bytes, so the other
        // 241 of the 256 are already pixels and go to readPnmData as its first piece.
        if (line == 3 && lines[0] == "P6" && parseSizeLine(lines[1], width, height) && lines[2] == "255") {
            buffer.resize(width, 32, height);
            // The sides are compared because resize reports no result here; a refused size shows
            // as a mismatch.
            if (buffer.getWidth() == width && buffer.getHeight() == height)
                return readPnmData(runner, header + offset, kHeaderBytes - offset, 3, buffer);
        }
    }
    runner.terminate();
    buffer.clear();
    return Failed;
}

EImageParseResult ImageLoader::decodeJpegStream(ProcessRunner& runner, const uint8_t* header, uint32_t headerSize,
                                                PixelBuffer& buffer) {
    std::vector<uint8_t> stream;
    stream.reserve(kStreamStartCapacity);
    stream.assign(header, header + headerSize);
    // Read straight into the stream in big pieces: a few hundred bytes per
    // poll would take minutes over a stream near the cap.
    for (;;) {
        const bool ended = !runner.isRunning();
        const size_t used = stream.size();
        // The room reaches one byte past the cap, so that an oversized stream can be told from one
        // that fits exactly. The used size never exceeds the cap here, so the room is at least 1.
        const uint32_t room = uint32_t(std::min<size_t>(kReadPiece, kMaxStreamBytes + 1 - used));
        // Growing fourfold keeps the copies few. With 256 bytes used and a full piece of 1048576,
        // the need of 1048832 passes the first capacity and the reserve goes to 4 MiB.
        if (used + room > stream.capacity()) stream.reserve(std::max(stream.capacity() * 4, used + room));
        stream.resize(used + room);
        const uint32_t n = runner.readStdout(room, stream.data() + used);
        // Cuts the vector back to what arrived; the capacity stays, so the next piece needs no new
        // memory.
        stream.resize(used + n);
        if (n > 0) {
            // A stream past the cap is not a preview; stop before it eats memory.
            if (stream.size() > kMaxStreamBytes) {
                runner.terminate();
                buffer.clear();
                return Failed;
            }
            continue;
        }
        if (ended) break;
        sleepStep();
        stopIfDue(runner);
    }
    // A program that was stopped ends the loop just like one that finished, so its cut-off stream
    // has to be refused here.
    if (runStopped()) {
        buffer.clear();
        return Failed;
    }
    // The file reads the vector's bytes in place, so the vector must stay unchanged until the
    // decode is done.
    PicImage::PicMemFile file(stream.data(), int32_t(stream.size()));
    const uint8_t scale = jpegScaleFor(file);
    PicImage::PicImage image;
    image.SetPixelLimit(kMaxDecodedPixels);
    image.SetJpegScale(scale);
    if (!image.Decode(&file, PicImage::FormatJPG)) {
        buffer.clear();
        return Failed;
    }
    // Freed before copyImage allocates the output, which lowers the peak. The file still points at
    // the old bytes and must not be read after this.
    stream = std::vector<uint8_t>();  // the compressed bytes are no longer needed
    return image.ApplyOrientation(m_orientation) && copyImage(image, buffer) ? Success : Failed;
}

// Takes exactly width * height * channels bytes: too few, too many, a cancel or a timeout clears
// the buffer and fails. A 100 x 50 picture of 3 channels needs 15000 bytes and fits the start of
// its 20000-byte buffer.
EImageParseResult ImageLoader::readPnmData(ProcessRunner& runner, const uint8_t* first, uint32_t firstSize,
                                           uint32_t channels, PixelBuffer& buffer) {
    // The buffer is already 32 bits wide; the packed data goes to its start
    // and is expanded in place afterwards.
    const uint64_t need = uint64_t(buffer.getWidth()) * buffer.getHeight() * channels;
    uint8_t* data = buffer.getRow(0);
    if (firstSize > need) {
        runner.terminate();
        buffer.clear();
        return Failed;
    }
    if (firstSize) std::memcpy(data, first, firstSize);
    uint64_t got = firstSize;
    for (;;) {
        const bool ended = !runner.isRunning();
        uint32_t n = 0;
        // Once the picture is full the loop reads no more and just waits for the program to end,
        // still under the time limit.
        if (got < need) {
            n = runner.readStdout(uint32_t(std::min<uint64_t>(need - got, kReadPiece)), data + got);
            got += n;
        }
        if (stopIfDue(runner)) {
            buffer.clear();
            return Failed;
        }
        if (n > 0) continue;  // drain what is queued before looking at the end
        if (ended) break;
        sleepStep();
    }
    std::string errorLine;
    runner.readStderrLine(errorLine);
    uint8_t extra;
    // One more byte after the end means that the output was longer than its header said.
    if (runner.readStdout(1, &extra) != 0 || got < need || runStopped()) {
        buffer.clear();
        return Failed;
    }
    buffer.expandPacked(channels);
    // The packed rows arrive top first, while the buffer keeps the bottom row first, as the
    // codecs' rows do.
    buffer.flipVertical();
    if (isCanceled()) {
        buffer.clear();
        return Failed;
    }
    return Success;
}

// A thumbnail request first tries the stored thumbnail and, failing that, starts a second run for
// a decoded picture. The header comes as three text lines (kind, size, maximum value); the pixels
// follow them directly.
EImageParseResult ImageLoader::decodeWithPixmorn(const std::string& path, PixelBuffer& buffer, int32_t mode) {
    if (mode == kModeThumbnail && !m_ownPictureOnly && extractEmbeddedThumbnail(path, buffer) == Success)
        return Success;
    ProcessRunner runner;
    if (!startProgram(runner, path, false)) {
        buffer.clear();
        return Failed;
    }
    uint32_t channels = 3, width = 0, height = 0;
    int counted = 0;
    while (counted < 3) {
        const bool ended = !runner.isRunning();
        std::string line;
        // No line yet is no error while the program runs; after its end it means that the header
        // is incomplete.
        if (!runner.readStdoutLine(line)) {
            if (ended) {
                std::string errorLine;
                runner.readStderrLine(errorLine);
                buffer.clear();
                return Failed;
            }
            sleepStep();
            stopIfDue(runner);
            continue;
        }
        // This line is not part of the picture header, so it is passed over uncounted.
        if (line == "setDispatcher") continue;
        KX_LOG(Log::llDebug) << "Header: " << line;
        ++counted;
        bool good = true;
        if (counted == 1) {
            // P5 carries one grey byte a pixel, P6 three colour bytes.
            if (line == "P5") channels = 1;
            else if (line != "P6") {
                runner.terminate();
                buffer.clear();
                // The retry in preview mode skips the stored thumbnail, and there the same
                // mismatch returns Failed, so the recursion goes one level deep at most.
                return mode == kModeThumbnail ? decodeWithPixmorn(path, buffer, kModePreview) : Failed;
            }
        } else if (counted == 2) {
            good = parseSizeLine(line, width, height);
            if (good) {
                buffer.resize(width, 32, height);
                good = buffer.getWidth() == width && buffer.getHeight() == height;
            }
        } else {
            good = line == "255";
        }
        if (!good) {
            runner.terminate();
            buffer.clear();
            return Failed;
        }
    }
    return readPnmData(runner, nullptr, 0, channels, buffer);
}

// Picks the reduction libjpeg applies while decoding, which saves time and memory on large photos.
// If a 6000 x 4000 picture fits the box as 1620 x 1080, scale 8 gives 750 x 500 and scale 4 gives
// 1500 x 1000, both too small; scale 2 gives 3000 x 2000 and is taken.
uint8_t ImageLoader::jpegScaleFor(PicImage::PicFile& file) const {
    if (m_boxWidth < 1 || m_boxHeight < 1) return 1;
    const int32_t start = file.Tell();
    PicImage::PicImageJPG probe;
    probe.SetHeaderOnly();
    const bool known = probe.Decode(&file);
    // The probe moved the position, and the real decode starts from where the file stood. Data
    // that is no JPEG fails the probe and is decoded at full size.
    file.Seek(start, 0);
    if (!known) return 1;
    const uint32_t width = probe.GetWidth(), height = probe.GetHeight();
    // A picture shown turned a quarter fits the box turned the other way.
    const bool quarter = m_orientation >= 5;
    uint32_t fitWidth, fitHeight;
    if (PixelBuffer::fitSize(width, height, quarter ? m_boxHeight : m_boxWidth, quarter ? m_boxWidth : m_boxHeight,
                             fitWidth, fitHeight) != PixelBuffer::Fit::Shrink)
        return 1;
    // The largest reduction that still covers the fitted box; libjpeg rounds
    // scaled sides up.
    for (uint8_t scale : {8, 4, 2}) {
        if ((width + scale - 1) / scale >= fitWidth && (height + scale - 1) / scale >= fitHeight) return scale;
    }
    return 1;
}

// The codec is found from the data, not from the file type. Failing to open or decode leaves the
// buffer untouched; failures in copyImage clear it.
EImageParseResult ImageLoader::decodeInternally(PixelBuffer& buffer, const std::string& path) {
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return Failed;
    PicImage::PicImage image;
    // Set before Decode, so the limit is known while the picture is being decoded and not just at
    // the copy.
    image.SetPixelLimit(kMaxDecodedPixels);
    image.SetJpegScale(jpegScaleFor(file));
    if (!image.Decode(&file, PicImage::FormatUnknown)) return Failed;
    file.Close();
    return image.ApplyOrientation(m_orientation) && copyImage(image, buffer) ? Success : Failed;
}

bool ImageLoader::copyImage(const PicImage::PicImage& image, PixelBuffer& buffer) {
    const uint32_t width = image.GetWidth(), height = image.GetHeight(), bpp = image.GetBpp();
    if (uint64_t(width) * height > kMaxDecodedPixels || !image.IsValid()) {
        buffer.clear();
        return false;
    }
    if (m_thumbnail && uint64_t(width) * height > kMaxThumbnailPixels) {
        // Finds the smallest step whose sampled picture is within the limit. Were the limit
        // 1000000, a 4000 x 3000 picture would go from step 2 (3000000 pixels) over step 3 (1334 x
        // 1000) to step 4 (1000 x 750).
        uint32_t step = 2;
        while (uint64_t((width + step - 1) / step) * ((height + step - 1) / step) > kMaxThumbnailPixels) ++step;
        return sampleImage(image, step, buffer);
    }
    // Straight to 32 bits: no 24-bit copy beside the decoded image.
    buffer.resize(width, 32, height);
    if (buffer.getWidth() != width || buffer.getHeight() != height || !buffer.hasPixels()) {
        buffer.clear();
        return false;
    }
    // Palette pictures go row by row through a table that turns each byte
    // into the colours of the pixels it holds.
    const bool indexed = image.GetNumColors() != 0 && (bpp == 1 || bpp == 4 || bpp == 8);
    // 8, 2 or 1 pixels a byte for 1, 4 or 8 bits. The table holds 4 bytes for each pixel of each
    // byte value, 8192 bytes at 1 bit.
    const uint32_t perByte = indexed ? 8 / bpp : 1;
    std::vector<uint8_t> expanded;
    if (indexed) {
        expanded.resize(256 * perByte * 4);
        for (uint32_t byte = 0; byte < 256; ++byte)
            for (uint32_t k = 0; k < perByte; ++k) {
                // The leftmost pixel sits in the high bits. At 4 bits the byte 0xA3 gives index 10
                // for k = 0 and index 3 for k = 1.
                const uint32_t index = (byte >> (8 - bpp * (k + 1))) & ((1u << bpp) - 1);
                const PicImage::RGBQuad colour = image.GetPaletteColor(index);
                std::memcpy(&expanded[(byte * perByte + k) * 4], &colour, 4);
            }
    }
    const uint32_t wholeBytes = width / perByte, restPixels = width % perByte;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = buffer.getRow(y);
        const uint8_t* in = image.GetRow(int32_t(y));
        if (indexed) {
            for (uint32_t i = 0; i < wholeBytes; ++i, out += perByte * 4)
                std::memcpy(out, &expanded[in[i] * perByte * 4], perByte * 4);
            // The last byte may be partly padding: 13 pixels at 1 bit are one whole byte and 5
            // pixels of the next. Copying all 8 would run past the row.
            if (restPixels) std::memcpy(out, &expanded[in[wholeBytes] * perByte * 4], restPixels * 4);
        } else if (bpp == 24) {
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0;
            }
        } else if (bpp == 32) {
            std::memcpy(out, in, size_t(width) * 4);
        } else {
            // Remaining cases, such as an image without a palette at a low depth, are asked pixel
            // by pixel, which is slower.
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                const PicImage::RGBQuad colour = image.GetPixelColor(int32_t(x), int32_t(y), false);
                std::memcpy(out, &colour, 4);
            }
        }
        // Checked once a row, so a cancel takes effect quickly even in a large picture.
        if (isCanceled()) {
            buffer.clear();
            return false;
        }
    }
    return true;
}

// Keeps one pixel out of each step x step block, without averaging. Sides round up, and the last
// sample stays inside: 10 pixels at step 3 give 4 samples, at 0, 3, 6 and 9.
bool ImageLoader::sampleImage(const PicImage::PicImage& image, uint32_t step, PixelBuffer& buffer) {
    const uint32_t width = (image.GetWidth() + step - 1) / step, height = (image.GetHeight() + step - 1) / step;
    buffer.resize(width, 32, height);
    if (buffer.getWidth() != width || buffer.getHeight() != height || !buffer.hasPixels()) {
        buffer.clear();
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = buffer.getRow(y);
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            const PicImage::RGBQuad colour = image.GetPixelColor(int32_t(x * step), int32_t(y * step), false);
            std::memcpy(out, &colour, 4);
        }
        if (isCanceled()) {
            buffer.clear();
            return false;
        }
    }
    return true;
}

}  // namespace Image
