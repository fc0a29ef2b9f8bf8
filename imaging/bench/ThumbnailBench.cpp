// Thumbnail and preview cost of the loader on 4000 x 3000 phone JPEGs with
// their EXIF thumbnails removed, beside vipsthumbnail on one thread at the
// same sizes (160 x 120 and 1024 x 768); and how far the DCT-scaled thumbnail
// lies from the one made from a full decode. Wall time and processor time
// (user + system) are both given: on a busy machine the latter is steadier.
// Run by hand:
//
//   thumbnail_bench [PIXMORN] [FOLDER]
//
// Each measurement runs in a child process, so its peak memory is the
// child's maximum resident size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ChildSample.h"
#include "imaging/ImageLoader.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageJPG.h"

namespace fs = std::filesystem;
using Image::ImageLoader;
using Image::PixelBuffer;

namespace {

constexpr int32_t kThumbWidth = 160, kThumbHeight = 120;
constexpr int32_t kPreviewWidth = 1024, kPreviewHeight = 768;
// The recovery type passed to the loader for these files.
constexpr uint32_t kExifJPEG = 4;

using ImagingBench::Sample;
using ImagingBench::inChild;

// The program replaces the forked child, so the time and peak memory that inChild collects are the
// program's own.
Sample runProgram(const std::vector<std::string>& arguments) {
    return inChild([&] {
        std::vector<char*> argv;
        // These pointers borrow the strings in the arguments, which stay alive until execvp has
        // copied them. The cast is needed because execvp takes non-const pointers; the list must
        // end with a null.
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Set in the child, so the program inherits it and the parent's environment is unchanged.
        // It holds vips to one thread.
        setenv("VIPS_CONCURRENCY", "1", 1);
        execvp(argv[0], argv.data());
        // Reached when execvp fails; otherwise the child would return into the parent's code. 127
        // is the shell's status for a command not found.
        _exit(127);
    });
}

// Reads the header alone, which keeps the search through a large folder quick. Files that don't
// decode as JPEG are refused. The test is on the pixel count, so an upright 3000 x 4000 photo
// passes as well.
bool is4000x3000(const std::string& path) {
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return false;
    PicImage::PicImageJPG probe;
    probe.SetHeaderOnly();
    return probe.Decode(&file) && probe.GetWidth() * probe.GetHeight() == 12000000u;
}

// Makes one thumbnail by either route. The target box must be set before loading, since it lets
// the decoder choose a reduced size; without it the picture is decoded in full. scaleToFit then
// brings both to the final size. On failure the buffer is left empty.
void thumbnail(const std::string& program, const std::string& path, bool dctScaling, PixelBuffer& buffer) {
    ImageLoader loader(program);
    if (dctScaling) loader.setTargetBox(kThumbWidth, kThumbHeight);
    if (loader.loadImage(kExifJPEG, path, buffer, ImageLoader::kModeThumbnail) != Success ||
        !buffer.scaleToFit(kThumbWidth, kThumbHeight))
        buffer.clear();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : ImageLoader::defaultProgramPath();
    const std::string folder = argc > 2 ? argv[2] : "/usr/share/forensics-samples/original-files";
    // The process number keeps runs going on at the same time out of each other's files.
    const fs::path work = fs::temp_directory_path() / ("thumbnail-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !is4000x3000(path)) continue;
        const std::string copy = (work / entry.path().filename()).string();
        // exiftool changes files in place, so it gets a copy and the samples stay as they were.
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        // Assigning nothing deletes the tag, so no embedded thumbnail can stand in for decoding
        // the photo. -overwrite_original stops exiftool from leaving a backup beside each copy.
        const std::string strip = "exiftool -q -q -overwrite_original -ThumbnailImage= '" + copy + "'";
        if (std::system(strip.c_str()) != 0) std::fprintf(stderr, "could not strip %s\n", copy.c_str());
        files.push_back(copy);
    }
    // Leaving here also keeps the means below from dividing by zero files.
    if (files.empty()) {
        std::fprintf(stderr, "no 4000 x 3000 JPEG under %s\n", folder.c_str());
        return 1;
    }

    // A child that does nothing still has the memory it shares with this process after the fork.
    // Its peak is the baseline subtracted from the others.
    const Sample idle = inChild([] {});
    std::printf("%-28s %9s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s\n", "file (ms, peak MiB)", "thumb",
                "full-dec", "internal", "vips", "preview", "vips-1024", "cpu p/v", "thumb", "preview", "vips",
                "maxdiff");
    double sumThumb = 0, sumVips = 0, sumPreview = 0, sumFull = 0, sumInternal = 0, sumVipsPreview = 0;
    double cpuPreview = 0, cpuVipsPreview = 0;
    double meanDiffSum = 0;
    int maxDiff = 0;
    for (const std::string& path : files) {
        const Sample thumb = inChild([&] {
            PixelBuffer buffer;
            thumbnail(program, path, true, buffer);
        });
        // The same call without a target box, which shows what DCT scaling saves.
        const Sample full = inChild([&] {
            PixelBuffer buffer;
            thumbnail(program, path, false, buffer);
        });
        // The internal decoder alone, without the two program runs first.
        const Sample internal = inChild([&] {
            ImageLoader loader("/nonexistent/Pixmorn");
            loader.setTargetBox(kThumbWidth, kThumbHeight);
            PixelBuffer buffer;
            loader.decodeInternally(buffer, path);
            buffer.scaleToFit(kThumbWidth, kThumbHeight);
        });
        const Sample preview = inChild([&] {
            ImageLoader loader(program);
            loader.setTargetBox(kPreviewWidth, kPreviewHeight);
            PixelBuffer buffer;
            if (loader.loadImage(kExifJPEG, path, buffer, ImageLoader::kModePreview) == Success)
                buffer.scaleToFit(kPreviewWidth, kPreviewHeight);
        });
        // The %s is for vipsthumbnail, which puts the input's base name there. The prefixes v_ and
        // p_ keep the two sizes from overwriting each other.
        const Sample vips = runProgram({"vipsthumbnail", path, "-s", "160x120", "-o", (work / "v_%s.jpg").string()});
        const Sample vipsPreview =
            runProgram({"vipsthumbnail", path, "--size", "1024x768", "-o", (work / "p_%s.jpg").string()});

        // Distance of the DCT-scaled thumbnail from the full-decode one.
        PixelBuffer scaled, reference;
        // Made again in this process, untimed, because pixels made in a child vanish when it
        // exits.
        thumbnail(program, path, true, scaled);
        thumbnail(program, path, false, reference);
        int fileMax = 0;
        double fileSum = 0;
        uint64_t count = 0;
        // If the sizes differ, nothing is compared: the count stays 0 and the file adds 0 to both
        // the mean and the maximum.
        if (scaled.getWidth() == reference.getWidth() && scaled.getHeight() == reference.getHeight()) {
            for (uint32_t y = 0; y < scaled.getHeight(); ++y)
                for (uint32_t i = 0; i < scaled.getRowSize(); ++i) {
                    // Pixels take four bytes; the fourth (i = 3, 7, 11 and so on) is left out so
                    // that it can't dilute the mean.
                    if (i % 4 == 3) continue;
                    const int d = std::abs(int(scaled.getRow(y)[i]) - int(reference.getRow(y)[i]));
                    fileMax = std::max(fileMax, d);
                    fileSum += d;
                    ++count;
                }
        }
        maxDiff = std::max(maxDiff, fileMax);
        meanDiffSum += count ? fileSum / double(count) : 0;

        // Memory above the idle child: a peak of 51200 KiB against 10240 idle prints as 40.0 MiB.
        auto mib = [&](const Sample& s) { return double(s.peakKiB - idle.peakKiB) / 1024.0; };
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.2f | %8.1f %8.1f %8.1f %8d\n",
                    fs::path(path).filename().string().c_str(), thumb.seconds * 1e3, full.seconds * 1e3,
                    internal.seconds * 1e3, vips.seconds * 1e3, preview.seconds * 1e3, vipsPreview.seconds * 1e3,
                    preview.cpuSeconds / vipsPreview.cpuSeconds, mib(thumb), mib(preview), mib(vips), fileMax);
        sumThumb += thumb.seconds;
        sumFull += full.seconds;
        sumInternal += internal.seconds;
        sumPreview += preview.seconds;
        sumVips += vips.seconds;
        sumVipsPreview += vipsPreview.seconds;
        cpuPreview += preview.cpuSeconds;
        cpuVipsPreview += vipsPreview.cpuSeconds;
    }
    const double n = double(files.size());
    std::printf("\n%zu files. Mean per file: thumbnail %.1f ms (full decode %.1f ms, internal only %.1f ms), "
                "vipsthumbnail 160x120 %.1f ms; preview %.1f ms, vipsthumbnail 1024x768 %.1f ms\n",
                files.size(), sumThumb / n * 1e3, sumFull / n * 1e3, sumInternal / n * 1e3, sumVips / n * 1e3,
                sumPreview / n * 1e3, sumVipsPreview / n * 1e3);
    // These ratios divide the summed times instead of averaging the ratios per file, so slow files
    // weigh more.
    std::printf("Ratios to vipsthumbnail at the same size: thumbnail %.2f, internal-only thumbnail %.2f, "
                "full-decode thumbnail %.2f; preview %.2f (processor time %.1f ms against %.1f ms: %.2f)\n",
                sumThumb / sumVips, sumInternal / sumVips, sumFull / sumVips, sumPreview / sumVipsPreview,
                cpuPreview / n * 1e3, cpuVipsPreview / n * 1e3, cpuPreview / cpuVipsPreview);
    // The maximum is over all files, but the mean is taken per file first, so each file counts
    // equally.
    std::printf("DCT-scaled vs full-decode thumbnail: largest byte difference %d, mean %.3f\n", maxDiff,
                meanDiffSum / n);
    // Removes the stripped copies and the thumbnails vips wrote beside them.
    fs::remove_all(work);
    return 0;
}
