#pragma once
// The image object of the codec library: one picture as a device-independent
// bitmap (header, palette, bottom-up pixel rows) plus an optional alpha
// plane, selection mask, layers and frames, and the settings the codecs read
// and write. The codec classes derive from it; the format dispatch (Decode,
// Encode and the entry points around them) picks a codec by format id.
//
// Operations return bool or null and leave a text of at most 255 characters
// in GetLastError(); nothing throws apart from allocation failure. An object
// is used by one thread at a time; the library keeps no global state.
//
// A sharing view (ShareFrom) shows another image's data and never frees it;
// the source must outlive the view.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "imaging/codecs/PicTypes.h"

namespace PicImage {

class PicFile;

// The settings block, in the order the codecs know it. Pointer fields and
// layerCount describe the object's own storage and are not carried over by
// the settings copies.
struct PicSettings {
    uint32_t effectiveWidth = 0;  // bytes per pixel row
    uint8_t* pixels = nullptr;    // first pixel row inside dib
    class PicImage* sharedFrom = nullptr;
    class PicImage* parent = nullptr;
    uint32_t type = 0;
    char lastError[256] = {};
    int32_t progress = 0;
    int32_t escape = 0;  // -1: dimensions only; > 0: stop
    int32_t transparentIndex = 0;
    RGBQuad transparentColor;
    float jpegQuality = 0;
    uint8_t jpegScale = 0;
    int32_t frame = 0;
    int32_t frameCount = 0;
    uint32_t frameDelay = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    int32_t selectionBox[4] = {};  // left, top, right, bottom
    uint8_t alphaMax = 0;
    bool alphaPaletteEnabled = false;
    bool enabled = false;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    uint32_t codecOptions[kFormatCount] = {};
    RGBQuad lastColor;
    uint8_t lastColorIndex = 0;
    bool lastColorValid = false;
    int32_t layerCount = 0;
    uint32_t flags = 0;
    uint8_t disposalMethod = 0;
    bool retrieveAllFrames = false;
    bool littleEndianHost = false;
    uint64_t pixelLimit = 0;  // largest width x height Create accepts; 0: no limit of its own
};

class PicImage {
public:
    // Makes a codec object for a format id, or null when that codec is not
    // built. The dispatch's default maker is MakeCodec.
    using CodecMaker = std::function<std::unique_ptr<PicImage>(uint32_t type)>;

    explicit PicImage(uint32_t type = 0);
    PicImage(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type = 0);
    PicImage(const PicImage& source, bool copyPixels = true, bool copySelection = true);
    PicImage& operator=(const PicImage&) = delete;
    virtual ~PicImage();

    // Construction and lifetime
    void Initialize(uint32_t type);
    // Allocates the bitmap; returns the dib block or null (see GetLastError).
    // The pixel bytes are not cleared.
    uint8_t* Create(uint32_t bpp, uint32_t width, uint32_t height, uint32_t type = 0);
    bool Release();
    bool ReleaseFrames();
    void CopyFrom(const PicImage& source, bool copyPixels, bool copySelection, bool copyAlpha);
    void CopySettingsFrom(const PicImage& source);
    // Moves the source's picture (and with frames its frames) into this image.
    bool TakeOver(PicImage& source, bool withFrames);
    // Shows the source's data; the source must outlive this view.
    void ShareFrom(const PicImage& source);

    // Geometry and raw access
    uint32_t GetWidth() const { return uint32_t(header.width); }
    uint32_t GetHeight() const { return uint32_t(header.height); }
    uint32_t GetBpp() const { return header.bitCount; }
    uint32_t GetNumColors() const { return header.clrUsed; }
    uint32_t GetEffectiveWidth() const { return info.effectiveWidth; }
    const BitmapInfoHeader& GetHeader() const { return header; }
    bool IsValid() const { return dib != nullptr; }
    uint8_t* GetDib() const { return dib; }
    uint8_t* GetBits() const { return info.pixels; }
    // Pixel row y (0 is the bottom row in memory); null outside or without pixels.
    uint8_t* GetRow(int32_t y) const;
    uint32_t GetDibSize() const;
    bool IsInside(int32_t x, int32_t y) const;
    void Clear(uint8_t value);
    // 24-bit rows from 16 or 32-bit bit-field pixels (may share memory with the rows).
    void ExpandBitfields(const uint8_t* source, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                         uint32_t sourceBpp);

    // Palette and pixels
    RGBQuad* GetPalette() const;
    RGBQuad GetPaletteColor(uint32_t index) const;
    bool GetPaletteColor(uint32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) const;
    void SetPaletteColor(uint32_t index, uint8_t red, uint8_t green, uint8_t blue);
    void SetPaletteColor(uint32_t index, RGBQuad colour);
    void SetPaletteColor(uint32_t index, uint32_t packedRGB);
    void SetPalette(uint32_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    void SetPaletteRGB(uint32_t n, const uint8_t* rgbTriples);
    void SetPalette(const RGBQuad* colours, uint32_t n);
    void SetGreyPalette();
    // Black and white; the 16 VGA colours; for 8 bits those 16, a 6 x 6 x 6
    // colour cube and a ramp of 24 greys.
    void SetStandardPalette();
    bool IsGreyScale() const;
    uint8_t GetNearestIndex(RGBQuad colour);
    uint8_t GetPixelIndex(int32_t x, int32_t y) const;
    uint8_t GetPixelIndexUnchecked(int32_t x, int32_t y) const;
    void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
    void SetPixelIndexUnchecked(int32_t x, int32_t y, uint8_t index);
    RGBQuad GetPixelColor(int32_t x, int32_t y, bool withAlpha = true) const;
    RGBQuad GetPixelColorUnchecked(int32_t x, int32_t y) const;
    void SetPixelColor(int32_t x, int32_t y, uint32_t packedRGB);
    void SetPixelColor(int32_t x, int32_t y, RGBQuad colour, bool setAlpha = false);
    void SetPixelColorUnchecked(int32_t x, int32_t y, RGBQuad colour, bool setAlpha = false);
    bool IsTransparent(int32_t x, int32_t y) const;
    void SwapIndex(uint8_t a, uint8_t b);
    void SwapRedBlue();
    void SetImportantColors(uint32_t n);
    uint8_t* GetPixelPointer(int32_t x, int32_t y) const;
    uint8_t GetPixelGray(int32_t x, int32_t y) const;
    bool IsSamePalette(const PicImage& other) const;
    static int32_t CompareLuminance(RGBQuad a, RGBQuad b);

    // Settings
    const char* GetLastError() const { return info.lastError; }
    void SetLastError(const char* text);
    uint32_t GetType() const { return info.type; }
    bool SetType(uint32_t type);
    int32_t GetTransparentIndex() const { return info.transparentIndex; }
    void SetTransparentIndex(int32_t index);
    RGBQuad GetTransparentColor() const;
    void SetTransparentColor(RGBQuad colour);
    bool IsTransparent() const { return info.transparentIndex >= 0; }
    uint32_t GetColorType() const;
    uint8_t GetJpegQuality() const { return uint8_t(info.jpegQuality + 0.5f); }
    float GetJpegQualityF() const { return info.jpegQuality; }
    void SetJpegQuality(uint8_t quality) { info.jpegQuality = quality; }
    void SetJpegQualityF(float quality) { info.jpegQuality = quality > 0 ? quality : 0; }
    uint8_t GetJpegScale() const { return info.jpegScale; }
    void SetJpegScale(uint8_t scale) { info.jpegScale = scale; }
    int32_t GetProgress() const { return info.progress; }
    void SetProgress(int32_t progress) { info.progress = progress; }
    int32_t GetEscape() const { return info.escape; }
    void SetEscape(int32_t escape) { info.escape = escape; }
    void SetHeaderOnly() { info.escape = -1; }
    int32_t GetXDpi() const { return info.xDpi; }
    int32_t GetYDpi() const { return info.yDpi; }
    void SetXDpi(int32_t dpi);
    void SetYDpi(int32_t dpi);
    int32_t GetFrame() const { return info.frame; }
    void SetFrame(int32_t frame) { info.frame = frame; }
    int32_t GetFrameCount() const { return info.frameCount; }
    void SetFrameCount(int32_t count) { info.frameCount = count; }
    uint32_t GetFrameDelay() const { return info.frameDelay; }
    void SetFrameDelay(uint32_t delay) { info.frameDelay = delay; }
    int32_t GetXOffset() const { return info.xOffset; }
    int32_t GetYOffset() const { return info.yOffset; }
    void SetOffset(int32_t x, int32_t y) { info.xOffset = x, info.yOffset = y; }
    uint32_t GetFlags() const { return info.flags; }
    void SetFlags(uint32_t flags, bool lowWordOnly = false) { info.flags = lowWordOnly ? flags & 0xFFFF : flags; }
    uint8_t GetDisposalMethod() const { return info.disposalMethod; }
    void SetDisposalMethod(uint8_t method) { info.disposalMethod = method; }
    // Pictures of more than `pixels` pixels are refused by Create before any
    // allocation (0: only PICIMAGE_MAX_MEMORY applies). The limit goes with the
    // settings to the codecs and their working images.
    void SetPixelLimit(uint64_t pixels) { info.pixelLimit = pixels; }
    uint64_t GetPixelLimit() const { return info.pixelLimit; }
    bool GetRetrieveAllFrames() const { return info.retrieveAllFrames; }
    void SetRetrieveAllFrames(bool all) { info.retrieveAllFrames = all; }
    uint8_t AlphaGetMax() const { return info.alphaMax; }
    void AlphaSetMax(uint8_t max) { info.alphaMax = max; }
    bool AlphaPaletteIsEnabled() const { return info.alphaPaletteEnabled; }
    void AlphaPaletteEnable(bool enable) { info.alphaPaletteEnabled = enable; }
    bool IsEnabled() const { return info.enabled; }
    void Enable(bool enable) { info.enabled = enable; }
    uint32_t GetCodecOption(uint32_t format = 0) const;
    void SetCodecOption(uint32_t value);
    PicImage* GetFrame(int32_t index) const;
    const PicSettings& GetSettings() const { return info; }
    static uint32_t GetTypeCount() { return 10; }
    static const wchar_t* GetVersion() { return L"PicImage 1.0.0"; }
    static float GetVersionNumber() { return 6.0f; }
    static uint16_t Swap16(uint16_t value) { return uint16_t(value << 8 | value >> 8); }
    static uint32_t Swap32(uint32_t value);
    // Swaps the header fields when the host is big-endian.
    void SwapHeaderIfNeeded(BitmapInfoHeader& bitmapHeader) const;

    // Flips and quarter turns. The turns deliver into `destination` when
    // given (this image stays unchanged), else into this image.
    bool FlipVertical();
    bool FlipHorizontal();
    bool TurnLeft(PicImage* destination = nullptr);
    bool TurnRight(PicImage* destination = nullptr);
    bool Turn180(PicImage* destination = nullptr);
    // Turns rows as stored (the first at the top) upright by a TIFF or EXIF
    // orientation, 1 to 8; any other value leaves the image as it is.
    bool ApplyOrientation(uint32_t orientation);

    // Rotation by any angle (degrees, positive turns clockwise as shown),
    // shear and radial warp.
    bool RotateByAngle(float angle, PicImage* destination = nullptr);
    bool RotateSampled(float angle, PicImage* destination, int32_t method, int32_t edgeMode,
                       const RGBQuad* replacement, bool optimiseRightAngles, bool keepSize);
    bool Shear(float xGain, float yGain, int32_t xPivot, int32_t yPivot, bool interpolate);
    bool RadialWarp(int32_t type, int32_t radiusLimit, float coefficient);

    // Crop, canvas and resizing. Crop coordinates count y down from the top edge.
    bool CropTo(int32_t left, int32_t top, int32_t right, int32_t bottom, PicImage* destination = nullptr);
    bool CropTo(const int32_t rect[4], PicImage* destination = nullptr);
    bool CropRotatedArea(int32_t x, int32_t y, int32_t width, int32_t height, float angle,
                         PicImage* destination = nullptr);
    bool ExtendCanvas(int32_t left, int32_t top, int32_t right, int32_t bottom, RGBQuad canvas,
                      PicImage* destination = nullptr);
    bool ExtendCanvas(int32_t newWidth, int32_t newHeight, RGBQuad canvas, PicImage* destination = nullptr);
    bool FitIntoCanvas(int32_t newWidth, int32_t newHeight, RGBQuad canvas, PicImage* destination = nullptr);
    bool ResizeBasic(int32_t newWidth, int32_t newHeight);
    bool ResizeSampled(int32_t newWidth, int32_t newHeight, int32_t method, int32_t edgeMode,
                       PicImage* destination = nullptr, bool disableAveraging = false);
    bool QIShrink(int32_t newWidth, int32_t newHeight, PicImage* destination = nullptr, bool changeTo24 = false);

    // Reads at any position: edge modes (EEdgeMode) and sample methods (ESampleMethod).
    void ResolveOutside(int32_t& x, int32_t& y, int32_t edgeMode) const;
    void ResolveOutside(float& x, float& y, int32_t edgeMode) const;
    RGBQuad GetPixelColorBounded(int32_t x, int32_t y, int32_t edgeMode, const RGBQuad* replacement = nullptr) const;
    RGBQuad SamplePixelColor(float x, float y, int32_t method, int32_t edgeMode,
                             const RGBQuad* replacement = nullptr) const;
    RGBQuad SampleAreaColor(float xc, float yc, float width, float height, int32_t method, int32_t edgeMode) const;
    static void AccumulateWeighted(RGBQuad colour, float weight, float& red, float& green, float& blue,
                                   float& alphaSum);

    // One-dimensional weights of the sample methods at distance x.
    static float BSplineWeight(float x);
    static float LinearWeight(float x);
    static float CubicWeight(float x);
    static float GeneralCubicWeight(float x, float a);
    static float LanczosWeight(float x, float radius);
    static float BoxWeight(float x);
    static float HermiteWeight(float x);
    static float HanningWeight(float x);
    static float HammingWeight(float x);
    static float SincWeight(float x);
    static float BlackmanWeight(float x);
    static float BesselJ1(float x);
    static float BesselP1(float x);
    static float BesselQ1(float x);
    static float BesselOrder1(float x);
    static float BesselWeight(float x);
    static float GaussianWeight(float x);
    static float QuadraticWeight(float x);
    static float MitchellWeight(float x);
    static float CatmullRomWeight(float x);
    static float PowerWeight(float x, float a);

    // Whole-image colour operations
    bool ConvertToGrey();
    bool MakeNegative();
    // Bit-depth changes. Each builds the new picture beside this one and takes
    // it over; a failed allocation leaves this image unchanged (the error text
    // apart). Setting escape stops the row loop; the partial picture is kept.
    // DecreaseBpp quantises to `palette` (the standard palette when null),
    // limited to `importantColors` entries when non-zero.
    bool DecreaseBpp(uint32_t bits, bool errorDiffusion, const RGBQuad* palette = nullptr,
                     uint32_t importantColors = 0);
    bool RaiseBitDepth(uint32_t bits);
    // Methods: 0 Floyd-Steinberg (also any unknown value), 1 ordered 4 x 4,
    // 2 Burkes, 3 Stucki, 4 Jarvis-Judice-Ninke, 5 Sierra, 6 Stevenson-Arce,
    // 7 Bayer. The grey conversion happens first and stays even if the rest fails.
    bool DitherToMonochrome(int32_t method = 0);

    // Alpha plane
    bool AlphaCreate();
    void AlphaDelete();
    void AlphaClear();
    void AlphaSet(uint8_t level);
    void AlphaSet(int32_t x, int32_t y, uint8_t level);
    bool AlphaSet(const PicImage& grey);
    uint8_t AlphaGet(int32_t x, int32_t y) const;
    uint8_t* AlphaGetPointer(int32_t x = 0, int32_t y = 0) const;
    bool AlphaIsValid() const { return alpha != nullptr; }
    void AlphaInvert();
    bool AlphaFlip();
    bool AlphaMirror();
    bool AlphaCopy(const PicImage& from);
    bool AlphaPaletteIsValid() const;
    void AlphaStrip();
    bool AlphaSplit(PicImage& destination) const;
    bool AlphaFromTransparency();

    // Selection mask
    bool SelectionCreate();
    void SelectionDelete();
    bool SelectionSet(const PicImage& grey);
    bool SelectionClear(uint8_t level = 0);
    bool SelectionAddRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t level = 255);
    bool SelectionAddColor(RGBQuad colour, uint8_t level = 255);
    bool SelectionInvert();
    bool SelectionCopy(const PicImage& from);
    bool SelectionFlip();
    bool SelectionMirror();
    bool SelectionIsInside(int32_t x, int32_t y) const;
    bool SelectionIsValid() const { return selection != nullptr; }
    const uint8_t* SelectionGetPointer() const { return selection; }
    void SelectionGetBox(int32_t box[4]) const;

    // Layers (owned; each layer's parent is this image)
    bool CreateLayer(int32_t position = -1);
    bool DeleteLayer(int32_t position = -1);
    void DeleteAllLayers();
    PicImage* LayerAt(int32_t position) const;
    PicImage* ParentImage() const { return info.parent; }
    int32_t LayerCount() const { return info.layerCount; }

    // Decoding. Format 0 tries every codec in the fixed order; 1..10 one
    // codec. The image changes only on success (apart from the error text).
    bool Decode(PicFile* file, uint32_t format);
    bool Decode(FILE* stream, uint32_t format) { return DecodeFile(stream, format); }
    bool DecodeFile(FILE* stream, uint32_t format);
    // The JPEG codec alone over a memory block (not copied, not freed).
    bool DecodeMemory(const uint8_t* bytes, uint32_t size);
    // The dispatch with a caller's codec maker (tests and callers with codecs of their own).
    bool DecodeWith(PicFile* file, uint32_t format, const CodecMaker& make);
    // By UTF-8 path: the given format first, then every codec.
    bool Load(const char* path, uint32_t format);
    bool Load(const std::u16string& path, uint32_t format);
    bool CheckFormat(PicFile* file, uint32_t format);
    bool CheckFormat(const uint8_t* bytes, uint32_t size, uint32_t format);
    static uint32_t GetTypeIdFromExtension(const char* extension);
    static std::unique_ptr<PicImage> MakeCodec(uint32_t type);
    static const uint32_t kDecodeOrder[10];

    // Encoding
    bool Encode(PicFile* file, uint32_t format);
    bool Encode(FILE* stream, uint32_t format);
    bool Encode(PicFile* file, PicImage** images, int32_t count, uint32_t format);
    bool Save(const char* path, uint32_t format);
    bool Save(const std::u16string& path, uint32_t format);
    // A new block allocated with the C allocator; the caller frees it with free().
    bool EncodeToMemory(uint8_t*& buffer, int32_t& size, uint32_t format);
    bool EncodeToRgba(uint8_t*& buffer, int32_t& size, bool flip);
    bool CheckNullImage();

    // Serialised image (header, settings, dib, alpha, selection, layers, frames).
    uint32_t DumpSize() const;
    uint32_t Dump(uint8_t* destination, uint32_t capacity) const;
    // Rebuilds the image from a dump; returns the bytes read, 0 on damage.
    uint32_t UnDump(const uint8_t* source, uint32_t size);

protected:
    // Codec slots: a codec class overrides both; the base fails.
    virtual bool Decode(PicFile* file);
    virtual bool Encode(PicFile* file);
    virtual bool EncodeMulti(PicFile* file, PicImage** images, int32_t count);

    // False, with the message set, when a decode holding `pictures` working
    // copies of width x height pixels beside its picture's own would pass the
    // pixel limit; codecs with large working buffers ask before allocating.
    bool withinPixelLimit(uint64_t width, uint64_t height, uint32_t pictures);
    // Width and height of a dimensions-only decode (no pixels are made).
    void SetHeaderSize(int32_t width, int32_t height) { header.width = width, header.height = height; }
    // Fewer palette entries than Create gave (the rows move up behind them).
    void ShrinkPalette(uint32_t colours);
    void SetLastErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void CopySettingsOnly(const PicSettings& source);
    void RecomputeSelectionBox();
    uint32_t UnDumpLevel(const uint8_t* source, uint32_t size, int depth);
    // A working image of the given depth and size with this image's settings and palette.
    bool makeWorkingImage(PicImage& work, uint32_t bpp, uint32_t width, uint32_t height);
    bool turnQuarter(PicImage* destination, bool left);
    // The checks of the multi-image writers; false with the message set.
    bool checkImageList(PicFile* file, PicImage** images, int32_t count, const char* noImages);

    BitmapInfoHeader header;
    uint8_t* dib = nullptr;  // header copy, palette, rows
    PicSettings info;
    uint8_t* selection = nullptr;  // width x height bytes
    uint8_t* alpha = nullptr;      // width x height bytes
    PicImage** layers = nullptr;   // layerCount entries, owned
    PicImage** frames = nullptr;   // heldFrames entries, owned
    int32_t heldFrames = 0;
};

}  // namespace PicImage
