// Cost of tiny files that claim huge pictures: a 30-byte WBMP and a 797-byte
// GIF, through the codec chain and the loader's thumbnail route. Each case
// runs in a child; its processor time and peak resident size are printed.
// A timing program run by hand.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ChildSample.h"
#include "imaging/ImageLoader.h"
#include "imaging/PixelBuffer.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

using Image::ImageLoader;
using Bytes = std::vector<uint8_t>;

using ImagingBench::Sample;
using ImagingBench::inChild;

namespace {

void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }

// The library's WBMP of 3302 x 9728, whole or cut to 30 bytes.
Bytes wbmp(bool whole) {
    PicImage::PicImage image(3302, 9728, 1);
    image.Clear(0x55);
    PicImage::PicMemFile file;
    file.OpenBuffer();
    if (!image.Encode(&file, PicImage::FormatWBMP)) return {};
    const uint8_t* data = file.Buffer(false);
    return Bytes(data, data + (whole ? file.Size() : 30));
}

Bytes hostileGif() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put16(b, 16383), put16(b, 16383);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    put16(b, 16383), put16(b, 16383);
    b.insert(b.end(), {0, 2});
    for (uint32_t left = 760; left > 0;) {
        const uint32_t n = left < 255 ? left : 255;
        b.push_back(uint8_t(n));
        for (uint32_t i = 0; i < n; ++i) b.push_back(i % 3 == 0 ? 0x04 : 0x00);
        left -= n;
    }
    b.insert(b.end(), {0, 0x3B});
    return b;
}

}  // namespace

int main() {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t type;  // the recovery type the loader is asked for
    } cases[] = {{"WBMP 3302 x 9728", wbmp(false), 1},
                 {"GIF 16383 x 16383", hostileGif(), 15},
                 {"whole WBMP (4 MB)", wbmp(true), 1}};
    const std::string folder = "/tmp/hostile-image-bench-" + std::to_string(getpid());
    std::printf("%-20s %8s | %12s %10s | %12s %10s\n", "file", "bytes", "chain cpu ms", "peak MiB", "thumb cpu ms",
                "peak MiB");
    mkdir(folder.c_str(), 0700);
    for (Case& c : cases) {
        const std::string path = folder + "/find";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        const Sample chain = inChild([&] {
            PicImage::PicMemFile file(c.bytes.data(), int32_t(c.bytes.size()));
            PicImage::PicImage image;
            image.SetPixelLimit(ImageLoader::kMaxDecodedPixels);
            image.Decode(&file, PicImage::FormatUnknown);
        });
        const Sample thumb = inChild([&] {
            ImageLoader loader(ImageLoader::defaultProgramPath());
            loader.setTargetBox(160, 120);
            Image::PixelBuffer buffer;
            loader.loadImage(c.type, path, buffer, ImageLoader::kModeThumbnail);
        });
        std::printf("%-20s %8zu | %12.1f %10.1f | %12.1f %10.1f\n", c.name, c.bytes.size(), chain.cpuSeconds * 1000,
                    chain.peakKiB / 1024.0, thumb.cpuSeconds * 1000, thumb.peakKiB / 1024.0);
        unlink(path.c_str());
    }
    rmdir(folder.c_str());
    return 0;
}
