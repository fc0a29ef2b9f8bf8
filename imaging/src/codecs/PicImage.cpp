/*
 * Manages the memory and settings of a bitmap: one block holds header, palette and rows, with
 * optional selection and alpha planes, layers and frames beside it. Constructors call Initialize
 * first, and Create then replaces the picture, releasing the old one. CopyFrom duplicates a
 * picture, TakeOver moves one, and ShareFrom makes a view on buffers owned by another object.
 * info.sharedFrom marks such a view and makes the release methods refuse. The header exists twice,
 * in the object and at the start of the block, so changes must reach both.
 */
#include "imaging/codecs/PicImage.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace PicImage {

namespace {

// Above about 5.4 million dpi the exact value no longer fits: the largest is kept.
int32_t pelsPerMeter(int32_t dpi) {
    // Rounds to the nearest whole number: 96 dpi is 3779.53 and becomes 3780.
    const double pels = std::floor(dpi * 10000.0 / 254.0 + 0.5);
    return pels >= double(INT32_MAX) ? INT32_MAX : int32_t(pels);
}

}  // namespace

PicImage::PicImage(uint32_t type) { Initialize(type); }

PicImage::PicImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type) {
    Initialize(type);
    Create(bpp, width, height, type);
}

PicImage::PicImage(const PicImage& source, bool copyPixels, bool copySelection) {
    Initialize(source.info.type);
    CopyFrom(source, copyPixels, copySelection, true);
}

PicImage::~PicImage() {
    ReleaseFrames();
    Release();
}

// Overwrites the pointers without freeing anything, so it belongs on a new object that holds no
// buffers yet.
void PicImage::Initialize(uint32_t type) {
    header = BitmapInfoHeader{};
    info = PicSettings{};
    dib = selection = alpha = nullptr;
    layers = frames = nullptr;
    heldFrames = 0;
    info.type = type;
    info.jpegQuality = 90.0f;
    info.alphaMax = 255;
    info.transparentIndex = -1;
    info.enabled = true;
    info.jpegScale = 1;
    info.xDpi = info.yDpi = 96;
    header.xPelsPerMeter = header.yPelsPerMeter = pelsPerMeter(96);
    info.littleEndianHost = true;
}

// Returns the new block, or null with the old picture already released. A view cannot be given its
// own picture this way, since Release refuses. The palette starts zeroed, but the rows are not
// initialised.
uint8_t* PicImage::Create(uint32_t bpp, uint32_t width, uint32_t height, uint32_t type) {
    if (!Release()) return nullptr;
    if (width == 0 || height == 0) {
        SetLastError("PicImage::Create : width and height must be greater than zero");
        return nullptr;
    }
    // Rounds up to a supported depth: 2 becomes 4, 5 becomes 8, and anything above 8 becomes 24.
    if (bpp <= 1) bpp = 1;
    else if (bpp <= 4) bpp = 4;
    else if (bpp <= 8) bpp = 8;
    else bpp = 24;

    // Sizes in 64 bits: 65536 x 65536 x 24 would wrap to 0 in 32.
    const uint64_t rowBytes = (uint64_t(width) * bpp + 31) / 32 * 4;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
    const uint64_t imageBytes = rowBytes * height;
    if (uint64_t(width) * height * bpp / 8 > PICIMAGE_MAX_MEMORY || imageBytes > PICIMAGE_MAX_MEMORY ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        SetLastError("PICIMAGE_MAX_MEMORY exceeded");
        return nullptr;
    }
    if (!withinPixelLimit(width, height, 1)) return nullptr;

    const uint32_t colours = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
    info.effectiveWidth = uint32_t(rowBytes);
    info.type = type;
    header.size = sizeof(BitmapInfoHeader);
    header.width = int32_t(width);
    header.height = int32_t(height);
    header.planes = 1;
    header.bitCount = uint16_t(bpp);
    header.compression = 0;
    header.sizeImage = uint32_t(imageBytes);
    header.clrUsed = colours;
    header.clrImportant = 0;

    dib = static_cast<uint8_t*>(std::malloc(sizeof(BitmapInfoHeader) + 4 * colours + size_t(imageBytes)));
    if (!dib) {
        SetLastError("PicImage::Create can't allocate memory");
        return nullptr;
    }
    std::memset(dib + sizeof(BitmapInfoHeader), 0, 4 * colours);
    std::memcpy(dib, &header, sizeof(BitmapInfoHeader));
    // The rows start right after the palette, which takes 1024 bytes at 8 bits per pixel and none
    // at 24.
    info.pixels = dib + sizeof(BitmapInfoHeader) + 4 * colours;
    info.lastColorValid = false;
    return dib;
}

// A limit of 0 means no limit. The count of pictures multiplies the area, so several frames can be
// checked as one total.
bool PicImage::withinPixelLimit(uint64_t width, uint64_t height, uint32_t pictures) {
    if (!info.pixelLimit || width * height * pictures <= info.pixelLimit) return true;
    SetLastError("picture larger than the pixel limit");
    return false;
}

// Cuts the palette and moves the rows down behind it; going from 256 to 16 colours moves them by
// 960 bytes. The block keeps its allocated size, and pixel values are not changed, so they should
// already be below the new count.
void PicImage::ShrinkPalette(uint32_t colours) {
    if (!dib || colours >= header.clrUsed) return;
    uint8_t* rows = dib + sizeof(BitmapInfoHeader) + 4 * colours;
    // The old and new places of the rows may overlap, which memcpy does not allow.
    std::memmove(rows, info.pixels, header.sizeImage);
    info.pixels = rows;
    header.clrUsed = colours;
    if (header.clrImportant > colours) header.clrImportant = 0;
    std::memcpy(dib, &header, sizeof(BitmapInfoHeader));
    info.lastColorValid = false;
}

bool PicImage::Release() {
    // The buffers of a view belong to its source, so nothing is freed. This also makes the
    // destructor harmless for views.
    if (info.sharedFrom) return false;
    DeleteAllLayers();
    std::free(selection);
    std::free(alpha);
    std::free(dib);
    selection = alpha = dib = nullptr;
    info.pixels = nullptr;
    return true;
}

// Frames are separate from the picture: Release leaves them alone, so a new picture can be created
// while they are kept.
bool PicImage::ReleaseFrames() {
    if (info.sharedFrom) return false;
    for (int32_t i = 0; i < heldFrames; ++i) delete frames[i];
    delete[] frames;
    frames = nullptr;
    heldFrames = 0;
    info.frameCount = 0;
    return true;
}

void PicImage::CopySettingsOnly(const PicSettings& source) {
    // The storage fields stay this object's own.
    const PicSettings own = info;
    info = source;
    info.effectiveWidth = own.effectiveWidth;
    info.pixels = own.pixels;
    info.sharedFrom = own.sharedFrom;
    info.parent = own.parent;
    info.layerCount = own.layerCount;
}

void PicImage::CopyFrom(const PicImage& source, bool copyPixels, bool copySelection, bool copyAlpha) {
    // A copy of a view becomes a view itself, with no buffers of its own.
    if (source.info.sharedFrom) {
        ShareFrom(source);
        return;
    }
    CopySettingsOnly(source.info);
    header = source.header;
    if (!source.dib) return;
    if (!Create(source.GetBpp(), source.GetWidth(), source.GetHeight(), source.info.type)) return;
    if (copyPixels) {
        std::memcpy(dib, source.dib, source.GetDibSize());
        header = source.header;
        std::memcpy(dib, &header, sizeof(BitmapInfoHeader));
    } else {
        // Without pixels just the palette is carried over, and the rows are left for the caller to
        // fill.
        const uint32_t n = std::min(source.GetNumColors(), std::min(GetNumColors(), 256u));
        if (n) std::memcpy(GetPalette(), source.GetPalette(), 4 * n);
        info.lastColorValid = false;
    }
    // Selection and alpha hold one byte per pixel without row padding. If a plane cannot be
    // allocated, the copy goes on without it.
    const size_t planeBytes = size_t(GetWidth()) * GetHeight();
    if (copySelection && source.selection) {
        selection = static_cast<uint8_t*>(std::malloc(planeBytes));
        if (selection) std::memcpy(selection, source.selection, planeBytes);
    }
    if (copyAlpha && source.alpha) {
        alpha = static_cast<uint8_t*>(std::malloc(planeBytes));
        if (alpha) std::memcpy(alpha, source.alpha, planeBytes);
    }
}

void PicImage::CopySettingsFrom(const PicImage& source) {
    if (!dib) CopySettingsOnly(source.info);
}

// Moves the buffers instead of copying them and leaves the source empty. The object's own frames
// stay unless withFrames is set.
bool PicImage::TakeOver(PicImage& source, bool withFrames) {
    if (!Release()) return false;
    const int32_t heldBefore = heldFrames;
    PicImage** framesBefore = frames;
    header = source.header;
    info = source.info;
    info.sharedFrom = nullptr;
    info.parent = nullptr;
    dib = source.dib;
    selection = source.selection;
    alpha = source.alpha;
    layers = source.layers;
    // The layers now belong to this object, so their parent links must not point to the source any
    // more.
    for (int32_t i = 0; i < info.layerCount; ++i) layers[i]->info.parent = this;
    frames = framesBefore;
    heldFrames = heldBefore;
    if (withFrames) {
        // Frees the object's own frames before their pointer is replaced. It also sets the frame
        // count to 0, so the count is assigned afterwards.
        ReleaseFrames();
        info.frameCount = source.info.frameCount;
        frames = source.frames;
        heldFrames = source.heldFrames;
        source.frames = nullptr;
        source.heldFrames = 0;
    }
    source.header = BitmapInfoHeader{};
    source.info = PicSettings{};
    // Without this both objects would free the same buffers.
    source.dib = source.selection = source.alpha = nullptr;
    source.layers = nullptr;
    return true;
}

// Copies the pointers, not the data. The source stays the owner and must outlive this object.
void PicImage::ShareFrom(const PicImage& source) {
    header = source.header;
    info = source.info;
    dib = source.dib;
    selection = source.selection;
    alpha = source.alpha;
    layers = source.layers;
    frames = source.frames;
    heldFrames = source.heldFrames;
    info.sharedFrom = const_cast<PicImage*>(&source);
}

uint8_t* PicImage::GetRow(int32_t y) const {
    if (!dib || !info.pixels || y < 0 || y >= header.height) return nullptr;
    return info.pixels + size_t(y) * info.effectiveWidth;
}

// Follows the colours in use, so the size drops after ShrinkPalette although the block stays as
// large.
uint32_t PicImage::GetDibSize() const { return header.size + 4 * header.clrUsed + header.sizeImage; }

bool PicImage::IsInside(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < header.width && y < header.height;
}

void PicImage::Clear(uint8_t value) {
    if (!dib) return;
    // Fills whole bytes, so the value is repeated for the pixels that share one: at 4 bits 5
    // becomes 0x55, and at 1 bit any value but 0 sets all eight pixels.
    if (header.bitCount == 1 && value) value = 255;
    if (header.bitCount == 4) value = uint8_t((value & 15) * 17);
    std::memset(info.pixels, value, header.sizeImage);
}

void PicImage::ExpandBitfields(const uint8_t* source, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                               uint32_t sourceBpp) {
    if (!dib || header.bitCount != 24 || !source) return;
    const int32_t width = header.width;
    if (sourceBpp == 16) {
        auto bits = [](uint32_t mask) {
            int n = 0;
            for (int i = 0; i < 16; ++i) n += (mask >> i) & 1;
            return n;
        };
        // The bit counts give the shifts that bring the channels to eight bits. With 5, 6 and 5
        // bits green moves right by 3 and red by 8, so full green 0x07E0 gives 0xFC and full red
        // 0xF800 gives 0xF8.
        const int nr = bits(redMask), ng = bits(greenMask), nb = bits(blueMask);
        auto shift = [](uint32_t v, int s) { return uint8_t(s >= 0 ? v >> s : v << -s); };
        // Source rows are padded to four bytes as well: 5 pixels take 12 bytes.
        const size_t sourceStride = size_t((width + 1) / 2) * 4;
        // Last row and last pixel first, so the source may overlap the rows.
        for (int32_t y = header.height - 1; y >= 0; --y) {
            const uint8_t* row = source + sourceStride * size_t(y);
            uint8_t* out = GetRow(y);
            for (int32_t x = width - 1; x >= 0; --x) {
                const uint32_t pixel = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
                const uint8_t b = shift(pixel & blueMask, -(8 - nr));
                const uint8_t g = shift(pixel & greenMask, nr + ng - 8);
                const uint8_t r = shift(pixel & redMask, nr + ng + nb - 8);
                out[3 * x] = b;
                out[3 * x + 1] = g;
                out[3 * x + 2] = r;
            }
        }
    } else if (sourceBpp == 32) {
        // Turns a mask into the index of its byte within the pixel: 0x00FF0000 is still nonzero
        // after shifts by 8 and 16 but not by 24, which gives 2.
        auto position = [](uint32_t mask) {
            int p = 0;
            for (int s = 8; s <= 24; s += 8)
                if (mask >> s) ++p;
            return p;
        };
        const int pr = position(redMask), pg = position(greenMask), pb = position(blueMask);
        const size_t sourceStride = size_t(width) * 4;
        for (int32_t y = header.height - 1; y >= 0; --y) {
            const uint8_t* row = source + sourceStride * size_t(y);
            uint8_t* out = GetRow(y);
            for (int32_t x = width - 1; x >= 0; --x) {
                // All three bytes are read before the first is written, because the output may
                // overlap the source pixel.
                const uint8_t b = row[4 * x + pb], g = row[4 * x + pg], r = row[4 * x + pr];
                out[3 * x] = b;
                out[3 * x + 1] = g;
                out[3 * x + 2] = r;
            }
        }
    }
}

void PicImage::SetLastError(const char* text) {
    std::strncpy(info.lastError, text ? text : "", sizeof info.lastError - 1);
    info.lastError[sizeof info.lastError - 1] = 0;
}

void PicImage::SetLastErrorF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(info.lastError, sizeof info.lastError, format, args);
    va_end(args);
}

bool PicImage::SetType(uint32_t type) {
    if (type > 10) {
        info.type = 0;
        return false;
    }
    info.type = type;
    return true;
}

void PicImage::SetTransparentIndex(int32_t index) {
    // An index past the palette becomes 0, while a negative one is kept and means that no index is
    // set.
    info.transparentIndex = index < int32_t(header.clrUsed) ? index : 0;
}

RGBQuad PicImage::GetTransparentColor() const {
    if (header.bitCount < 24 && info.transparentIndex >= 0) return GetPaletteColor(uint32_t(info.transparentIndex));
    return info.transparentColor;
}

void PicImage::SetTransparentColor(RGBQuad colour) {
    colour.reserved = 0;
    info.transparentColor = colour;
}

uint32_t PicImage::GetColorType() const {
    // 1 stands for palette pictures and 2 for true colour, and 4 is added for alpha: 24 bits with
    // alpha give 6.
    uint32_t type = header.bitCount <= 8 ? 1 : 2;
    if (alpha) type |= 4;
    return type;
}

void PicImage::SetXDpi(int32_t dpi) {
    // Zero or negative values, as from a file without a resolution, fall back to 96.
    if (dpi <= 0) dpi = 96;
    info.xDpi = dpi;
    header.xPelsPerMeter = pelsPerMeter(dpi);
    // The header inside the block is updated too, so that both copies agree.
    if (dib) reinterpret_cast<BitmapInfoHeader*>(dib)->xPelsPerMeter = header.xPelsPerMeter;
}

void PicImage::SetYDpi(int32_t dpi) {
    if (dpi <= 0) dpi = 96;
    info.yDpi = dpi;
    header.yPelsPerMeter = pelsPerMeter(dpi);
    if (dib) reinterpret_cast<BitmapInfoHeader*>(dib)->yPelsPerMeter = header.yPelsPerMeter;
}

uint32_t PicImage::GetCodecOption(uint32_t format) const {
    if (format >= 1 && format <= 10) return info.codecOptions[format];
    // Formats outside 1 to 10 select the option of the current type, and slot 0 serves if that
    // type is itself out of range.
    return info.codecOptions[info.type <= 10 ? info.type : 0];
}

void PicImage::SetCodecOption(uint32_t value) { info.codecOptions[info.type <= 10 ? info.type : 0] = value; }

PicImage* PicImage::GetFrame(int32_t index) const {
    if (!frames || heldFrames == 0) return nullptr;
    // Any negative index means the last frame.
    if (index < 0) index = heldFrames - 1;
    return index < heldFrames ? frames[index] : nullptr;
}

uint32_t PicImage::Swap32(uint32_t value) {
    return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}

void PicImage::SwapHeaderIfNeeded(BitmapInfoHeader& h) const {
    // The swap undoes itself, so the same call serves before writing a header and after reading
    // one.
    if (info.littleEndianHost) return;
    h.size = Swap32(h.size);
    h.width = int32_t(Swap32(uint32_t(h.width)));
    h.height = int32_t(Swap32(uint32_t(h.height)));
    h.planes = Swap16(h.planes);
    h.bitCount = Swap16(h.bitCount);
    h.compression = Swap32(h.compression);
    h.sizeImage = Swap32(h.sizeImage);
    h.xPelsPerMeter = int32_t(Swap32(uint32_t(h.xPelsPerMeter)));
    h.yPelsPerMeter = int32_t(Swap32(uint32_t(h.yPelsPerMeter)));
    h.clrUsed = Swap32(h.clrUsed);
    h.clrImportant = Swap32(h.clrImportant);
}

// Returns true when there is no picture, so callers can leave at once with the error already set.
bool PicImage::CheckNullImage() {
    if (dib) return false;
    SetLastError("null image!!!");
    return true;
}

}  // namespace PicImage
