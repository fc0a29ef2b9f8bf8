/*
 * Copies camera data from a parsed TIFF tree into a FileInfo. transferExif walks the tree depth
 * first and hands each IFD to transferExifIFD, which decides by the tag holding the IFD how much
 * to take from it. Exposure values and times are kept from the first IFD that supplies them, while
 * picture sizes compete by area, so the visiting order affects the result. The file type must
 * already be set in the FileInfo, because some raw types have extra size tags.
 */
#include "fileinf/ExifTransfer.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/TiffParser.h"
#include "framework/TextUtils.h"

namespace FileInf {

namespace {


// Brand or model text: always from a top-level IFD; elsewhere only an ASCII
// value, and only while nothing was found before.
bool deviceText(const TiffIFD& ifd, uint16_t id, bool topLevel, bool present, TiffParser& parser,
                std::string& text) {
    const TiffTag* tag = ifd.findTag(id, false);
    if (!tag) return false;
    // Type 2 is ASCII. A top-level IFD skips this test, so its text replaces one found earlier.
    if (!topLevel && (tag->getType() != 2 || present)) return false;
    if (!tag->getString(parser, 512, text)) return false;
    text = Utils::trim(text);
    return true;
}

// Keeps the largest picture; the first one on ties. Areas in 64 bits.
void dimensions(const TiffIFD& ifd, uint16_t widthId, uint16_t heightId, TiffParser& parser, FileInfo& info) {
    // Both sides must be present and readable; otherwise the size found so far is kept.
    const TiffTag* widthTag = ifd.findTag(widthId, false);
    const TiffTag* heightTag = ifd.findTag(heightId, false);
    uint32_t width, height;
    if (!widthTag || !heightTag || !widthTag->getUInt(parser, width) || !heightTag->getUInt(parser, height))
        return;
    if (info.isPresent(fieWidth) && info.isPresent(fieHeight) &&
        uint64_t(width) * height <= uint64_t(info.getWidth()) * info.getHeight())
        return;
    info.setWidth(width);
    info.setHeight(height);
}

// 1 / round(2^v) with v the APEX shutter speed; the denominator clamped to
// what 64 bits hold.
uint64_t shutterDenominator(uint32_t numerator, uint32_t denominator) {
    const float v = float(numerator) / float(denominator);
    // A shutter value of 8 gives 2^8 = 256, an exposure of 1/256 second.
    const double rounded = std::floor(std::pow(2.0, double(v)) + 0.5);
    // Written as a negated comparison so that NaN is caught too; converting a value of 2^64 or
    // more to uint64_t would be undefined.
    if (!(rounded < 18446744073709551616.0)) return UINT64_MAX;
    if (rounded < 1.0) return 1;
    return uint64_t(rounded);
}

bool timeText(const TiffIFD& ifd, uint16_t id, TiffParser& parser, FileInfo& info) {
    const TiffTag* tag = ifd.findTag(id, false);
    std::string text;
    if (!tag || !tag->getString(parser, 64, text)) return false;
    info.setTimeStamp(text);
    return true;
}

}  // namespace

void transferExifIFD(const TiffIFD& ifd, TiffParser& parser, FileInfo& info) {
    const TiffNode* parent = ifd.getParent();
    const uint16_t containing =
        parent && parent->getKind() == tnkTag ? static_cast<const TiffTag*>(parent)->getId() : 0;
    // An IFD not held by a tag counts as top level. Tag 34665 is the pointer to the Exif IFD,
    // which may supply exposure data as well.
    const bool topLevel = containing == 0;
    const bool exifLevel = topLevel || containing == 34665;

    std::string text;
    if (deviceText(ifd, 271, topLevel, info.isPresent(fieDeviceBrand), parser, text)) info.setDeviceBrand(text);
    if (deviceText(ifd, 272, topLevel, info.isPresent(fieDeviceModel), parser, text)) info.setDeviceModel(text);

    dimensions(ifd, 256, 257, parser, info);
    const uint32_t type = info.getFileType();
    // These types also store a size under ids of their own; it still replaces the present one only
    // if its area is larger.
    if ((type == ftRW2 || type == ftLeicaPanasonicRAW) && topLevel) dimensions(ifd, 2, 3, parser, info);
    if (type == ftKDC) dimensions(ifd, 64768, 64769, parser, info);

    // Other nested IFDs give no exposure data, only a time, and that only while none is set.
    if (!exifLevel) {
        if (!info.isPresent(fieTimeStamp)) timeText(ifd, 306, parser, info);
        return;
    }

    uint32_t numerator, denominator;
    if (!info.isPresent(fieFNumber)) {
        // The aperture value is a fallback for a missing F-number tag, not for one that is present
        // but unusable.
        if (const TiffTag* fNumber = ifd.findTag(33437, false)) {
            if (fNumber->getRational(parser, numerator, denominator) && denominator != 0)
                info.setFNumber(float(numerator) / float(denominator));
        } else if (const TiffTag* aperture = ifd.findTag(37378, false)) {
            // The APEX aperture is a power of the square root of 2: a value of 5 gives about
            // f/5.66.
            if (aperture->getRational(parser, numerator, denominator) && denominator != 0)
                info.setFNumber(float(std::pow(std::sqrt(2.0), double(float(numerator) / float(denominator)))));
        }
    }

    if (!info.isPresent(fieExposureTime)) {
        if (const TiffTag* exposure = ifd.findTag(33434, false)) {
            // The fraction is kept as stored, so 1/60 is not rounded.
            if (exposure->getRational(parser, numerator, denominator))
                info.setExposureTime(ExposureTime{numerator, denominator});
        } else if (const TiffTag* shutter = ifd.findTag(37377, false)) {
            if (shutter->getRational(parser, numerator, denominator) && numerator != 0 && denominator != 0)
                info.setExposureTime(ExposureTime{1, shutterDenominator(numerator, denominator)});
        }
    }

    if (!info.isPresent(fieISOSpeedRatings)) {
        uint32_t iso;
        const TiffTag* tag = ifd.findTag(34855, false);
        if (tag && tag->getUInt(parser, iso)) info.setISOSpeedRatings(iso);
    }

    // Tried in order of preference: when the picture was taken, when it was digitized, then the
    // general TIFF date. Presence is tested again before each one.
    if (!info.isPresent(fieTimeStamp)) timeText(ifd, 36867, parser, info);
    if (!info.isPresent(fieTimeStamp)) timeText(ifd, 36868, parser, info);
    if (!info.isPresent(fieTimeStamp)) timeText(ifd, 306, parser, info);
}

void transferExif(const TiffNode& node, TiffParser& parser, FileInfo& info) {
    // An IFD is handled before its children, so its values take precedence over theirs wherever
    // the first one found is kept.
    if (node.getKind() == tnkIFD) transferExifIFD(static_cast<const TiffIFD&>(node), parser, info);
    for (const auto& tag : node.getTags()) transferExif(*tag, parser, info);
    for (const auto& ifd : node.getIFDs()) transferExif(*ifd, parser, info);
    for (const auto& file : node.getFiles()) transferExif(*file, parser, info);
}

}  // namespace FileInf
