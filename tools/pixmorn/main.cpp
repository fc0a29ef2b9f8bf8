// Pixmorn: writes the preview embedded in a camera raw (or the EXIF
// thumbnail of a JPEG) or the whole raw image at half size to standard
// output. Two command lines only:
//
//   Pixmorn -c -e -o 2 -p embed FILE   embedded preview: a JPEG stream as
//                                      stored, or a P6 bitmap
//   Pixmorn -c -h -o 2 -p embed FILE   whole image at half size, P6
//
// P6 output is "P6\n<width> <height>\n255\n" and width x height RGB triples,
// top row first; grey is expanded to RGB. On failure nothing reaches
// standard output, one line goes to standard error and the exit code is 1.
// CPU time, wall-clock time and address space are limited, so a damaged file
// cannot hold a producer thread for good, and no core file is written when
// the raw library crashes on one. PIXMORN_TIME_LIMIT (seconds) shortens the
// wall-clock limit.
#include <sys/resource.h>
#include <unistd.h>

#include <libraw/libraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicIOFile.h"
#include "platform/Sanitizers.h"

namespace {

constexpr rlim_t kCpuSeconds = 30;
[[maybe_unused]] constexpr rlim_t kAddressSpace = rlim_t(3) << 30;
// Below the loader's own limit, so the program normally ends itself.
constexpr unsigned kWallSeconds = 50;

int fail(const std::string& message) {
    std::fprintf(stderr, "Pixmorn: %s\n", message.c_str());
    return 1;
}

void limitResources() {
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(KX_ADDRESS_SPACE_SANITIZED)
    // A sanitizer build reserves terabytes of shadow memory up front.
    const rlimit memory{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // SIGALRM ends the process, also while it waits in a read.
    unsigned seconds = kWallSeconds;
    if (const char* text = std::getenv("PIXMORN_TIME_LIMIT")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0 && value < long(kWallSeconds)) seconds = unsigned(value);
    }
    alarm(seconds);
}

bool writeAll(const void* data, size_t size) {
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

// Writes a P6 image from rows of 1 (grey) or 3 (RGB) bytes per pixel.
bool writeP6(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t colors) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out;
    out.reserve(header.size() + size_t(width) * height * 3);
    out.insert(out.end(), header.begin(), header.end());
    const size_t count = size_t(width) * height;
    if (colors == 3) {
        out.insert(out.end(), pixels, pixels + count * 3);
    } else {
        for (size_t i = 0; i < count; ++i) out.insert(out.end(), 3, pixels[i]);
    }
    return writeAll(out.data(), out.size());
}

bool isJpegFile(const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    uint8_t magic[2] = {};
    return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 0xFF && magic[1] == 0xD8;
}

// LibRaw refuses JPEG files: their embedded preview is the EXIF thumbnail.
int jpegThumbnail(const char* path) {
    PicImage::PicIOFile file;
    if (!file.Open(path, "rb")) return fail(std::string("cannot open ") + path);
    PicImage::ExifSummary summary{};
    PicImage::PicExif exif(&summary);
    exif.readSegments(&file, PicImage::PicExif::ReadExif);
    if (!summary.isExif || !summary.thumbnail || summary.thumbnailSize < 2 || summary.thumbnail[0] != 0xFF ||
        summary.thumbnail[1] != 0xD8)
        return fail("no EXIF thumbnail");
    return writeAll(summary.thumbnail, summary.thumbnailSize) ? 0 : fail("write failed");
}

int rawThumbnail(LibRaw& raw) {
    int code = raw.unpack_thumb();
    if (code != LIBRAW_SUCCESS) return fail(std::string("no embedded preview: ") + libraw_strerror(code));
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw.dcraw_make_mem_thumb(&code), LibRaw::dcraw_clear_mem);
    if (!image) return fail(std::string("cannot read the preview: ") + libraw_strerror(code));
    if (image->type == LIBRAW_IMAGE_JPEG) return writeAll(image->data, image->data_size) ? 0 : fail("write failed");
    if (image->type == LIBRAW_IMAGE_BITMAP && image->bits == 8 && (image->colors == 3 || image->colors == 1))
        return writeP6(image->data, image->width, image->height, image->colors) ? 0 : fail("write failed");
    return fail("unsupported preview format");
}

int rawHalfImage(LibRaw& raw) {
    raw.imgdata.params.half_size = 1;
    raw.imgdata.params.output_color = 2;  // "-o 2"
    raw.imgdata.params.output_bps = 8;
    static char embed[] = "embed";  // "-p embed": the file's own profile
    raw.imgdata.params.camera_profile = embed;
    int code = raw.unpack();
    if (code == LIBRAW_SUCCESS) code = raw.dcraw_process();
    if (code != LIBRAW_SUCCESS) return fail(std::string("cannot decode: ") + libraw_strerror(code));
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw.dcraw_make_mem_image(&code), LibRaw::dcraw_clear_mem);
    if (!image || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        return fail(std::string("cannot make the image: ") + libraw_strerror(code));
    return writeP6(image->data, image->width, image->height, image->colors) ? 0 : fail("write failed");
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const shape[] = {"-c", nullptr, "-o", "2", "-p", "embed"};
    bool usage = argc != 8;
    for (int i = 0; !usage && i < 6; ++i)
        usage = shape[i] ? std::strcmp(argv[i + 1], shape[i]) != 0 : std::strcmp(argv[i + 1], "-e") != 0 &&
                                                                         std::strcmp(argv[i + 1], "-h") != 0;
    if (usage) return fail("usage: Pixmorn -c (-e|-h) -o 2 -p embed FILE");
    const bool embedded = std::strcmp(argv[2], "-e") == 0;
    const char* path = argv[7];
    limitResources();

    if (isJpegFile(path)) return embedded ? jpegThumbnail(path) : fail("JPEG files are not decoded here");

    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    const int code = raw->open_file(path);
    if (code != LIBRAW_SUCCESS) return fail(std::string("cannot open: ") + libraw_strerror(code));
    return embedded ? rawThumbnail(*raw) : rawHalfImage(*raw);
}
