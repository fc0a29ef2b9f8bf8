#pragma once
// A FAT32 card image of camera photos, made as a camera leaves one: mkfs.vfat,
// then the photos IMG_0001.JPG, IMG_0002.JPG, ... copied on with mcopy
// (1024 x 768, Exif model "Canon EOS 5D", each of its own noise).
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/JpegMaker.h"
#include "testsupport/ShellCommand.h"

namespace TestSupport {

// Makes `card` (`mebibytes` large) with `count` photos, whose files are also
// left in `originals`; the photos' bytes in order, empty when a tool failed.
inline std::vector<std::string> makePhotoCard(const std::string& card, int mebibytes, int count,
                                              const std::string& originals) {
    if (ShellCommand::run("truncate -s " + std::to_string(mebibytes) + "M " + ShellCommand::quote(card) +
                          " && PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.vfat -F 32 " + ShellCommand::quote(card) +
                          " >/dev/null")
            .exitCode != 0)
        return {};
    std::vector<std::string> photos;
    for (int i = 0; i < count; ++i) {
        JpegOptions options;
        options.width = 1024;
        options.height = 768;
        options.quality = 95;
        options.seed = uint32_t(i + 1);
        options.exifModel = "Canon EOS 5D";
        const std::vector<uint8_t> jpeg = makeJpeg(options);
        photos.emplace_back(jpeg.begin(), jpeg.end());
        const std::string path = originals + "/IMG_000" + std::to_string(i + 1) + ".JPG";
        std::ofstream(path, std::ios::binary) << photos.back();
        if (ShellCommand::run("mcopy -i " + ShellCommand::quote(card) + " " + ShellCommand::quote(path) + " ::")
                .exitCode != 0)
            return {};
    }
    return photos;
}

// The first sector at least `into` bytes past `at` that lies at
// `sectorInWindow` (0-63) of its 32 KiB window.
inline uint64_t sectorInWindowAfter(uint64_t at, uint64_t into, uint32_t sectorInWindow) {
    uint64_t sector = (at + into + 511) / 512;
    while (sector % 64 != sectorInWindow) ++sector;
    return sector;
}

}  // namespace TestSupport
