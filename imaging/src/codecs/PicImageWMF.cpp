#include "imaging/codecs/PicImageWMF.h"

#include <vector>

#include "PicMetafile.h"
#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// Placeable WMF header, 22 bytes little-endian: key 0x9AC6CDD7, handle,
// bounding box left, top, right, bottom (signed), units per inch, reserved
// (32 bits), checksum = XOR of the ten 16-bit words before it. The standard
// header follows: type (1 memory, 2 disk), header size, size in 16-bit words
// (32 bits), ...
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kStandardHeaderSize = 18;
// EMF header record: type (1), size, bounds left, top, right, bottom in
// device pixels (signed 32 bits each), frame, then the signature " EMF" at 40.
constexpr size_t kEmfHeaderSize = 108;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kMaxSide = 4000;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }

}  // namespace

PicImageWMF::PicImageWMF() : PicImage(FormatWMF) {}

bool PicImageWMF::Encode(PicFile* file) {
    if (file) SetLastError("Save WMF not supported");
    return false;
}

bool PicImageWMF::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    const int32_t start = file->Tell();
    const int64_t left = int64_t(file->Size()) - start;
    PicMetafile metafile;
    int64_t width = 0, height = 0;
    bool found = false;

    uint8_t placeable[kPlaceableSize];
    uint8_t standard[kStandardHeaderSize];
    if (file->Read(placeable, 1, kPlaceableSize) == kPlaceableSize && le32(placeable) == kPlaceableKey) {
        uint16_t checksum = 0;
        for (size_t i = 0; i < 20; i += 2) checksum ^= le16(placeable + i);
        const int32_t units = le16(placeable + 14);
        if (checksum == le16(placeable + 20) && units >= 1 && units <= 2540 &&
            file->Read(standard, 1, kStandardHeaderSize) == kStandardHeaderSize) {
            const uint16_t type = le16(standard);
            const int64_t length = int64_t(le32(standard + 6)) * 2;
            // The records must lie inside what is left of the file.
            if ((type == 1 || type == 2) && length >= int64_t(kStandardHeaderSize) &&
                length <= left - int64_t(kPlaceableSize)) {
                std::vector<uint8_t> bytes(kPlaceableSize + size_t(length));
                std::copy(placeable, placeable + kPlaceableSize, bytes.begin());
                if (file->Seek(start + int32_t(kPlaceableSize), 0) &&
                    file->Read(bytes.data() + kPlaceableSize, 1, size_t(length)) == size_t(length) &&
                    metafile.openWmf(std::move(bytes))) {
                    const int16_t boxLeft = int16_t(le16(placeable + 6)), boxTop = int16_t(le16(placeable + 8));
                    const int16_t boxRight = int16_t(le16(placeable + 10)), boxBottom = int16_t(le16(placeable + 12));
                    width = ((int64_t(boxRight) - boxLeft) * kScreenDpi + units / 2) / units;
                    height = ((int64_t(boxBottom) - boxTop) * kScreenDpi + units / 2) / units;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        file->Seek(start, 0);
        uint8_t emf[kEmfHeaderSize];
        if (file->Read(emf, 1, kEmfHeaderSize) == kEmfHeaderSize && le32(emf) == 1 &&
            le32(emf + 40) == kEmfSignature && file->Seek(start, 0)) {
            std::vector<uint8_t> bytes(size_t(std::max<int64_t>(left, 0)));
            if (file->Read(bytes.data(), 1, bytes.size()) == bytes.size()) {
                width = int64_t(int32_t(le32(emf + 16))) - int32_t(le32(emf + 8));
                height = int64_t(int32_t(le32(emf + 20))) - int32_t(le32(emf + 12));
                found = metafile.openEmf(std::move(bytes));
            }
        }
    }
    if (!found) {
        SetLastError("corrupted WMF");
        return false;
    }
    if (info.escape == -1) {
        SetHeaderSize(int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)));
        info.type = FormatWMF;
        SetLastError("output dimensions returned");
        return true;
    }
    // A box drawn right to left or bottom to top has no area either.
    if (width <= 0 || height <= 0) {
        SetLastError("empty WMF");
        return false;
    }
    if (width > kMaxSide) {
        height = height * kMaxSide / width;
        width = kMaxSide;
    }
    if (height > kMaxSide) {
        width = width * kMaxSide / height;
        height = kMaxSide;
    }
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    if (info.escape) {
        SetLastError("Cancelled");
        return false;
    }
    if (!Create(24, uint32_t(width), uint32_t(height), FormatWMF)) return false;
    if (!metafile.render(uint32_t(width), uint32_t(height), info.pixels, info.effectiveWidth, true)) {
        Release();
        SetLastError("corrupted WMF");
        return false;
    }
    return true;
}

}  // namespace PicImage
