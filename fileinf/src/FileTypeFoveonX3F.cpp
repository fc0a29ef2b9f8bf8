/*
 * Finds the section directory near the end of the file and collects metadata from the sections it
 * lists. Image sections are searched for an embedded Exif JPEG, whose tags go to transferExif; a
 * property section goes through readProperties, which filters names and lets applyProperty convert
 * the text values. Sections are handled in directory order, and the first property section ends
 * the walk. Optional texts that cannot be read are skipped, whereas a failed fetchExact throws.
 */
#include "FileTypeFoveonX3F.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Bytes.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/FindPattern.h"
#include "fileinf/TiffParser.h"
#include "framework/TimeUtils.h"
#include "framework/Utf.h"

namespace FileInf {

using Utils::DataView;

namespace {

// Property names the list is searched for are short; a longer name matches
// none of them and is not read further.
constexpr uint32_t maxNameUnits = 16;
// Bounds the work on a value with no terminator; a longer value is skipped, not shortened.
constexpr uint32_t maxValueUnits = 1024;

// The zero-terminated UTF-16LE text at offset, as UTF-8. False when it cannot
// be read or has no terminator within maxUnits.
bool readText(DataView& view, uint64_t offset, uint32_t maxUnits, std::string& out) {
    out.clear();
    std::u16string units;
    // The bound is inclusive to leave room for the terminator: with maxUnits 16, a text of 16
    // units plus its zero is accepted.
    for (uint32_t i = 0; i <= maxUnits; ++i) {
        const uint8_t* unit = DataView::fetch(view, 2, offset + 2 * uint64_t(i));
        if (!unit) return false;
        const char16_t code = char16_t(Bytes::le16(unit));
        if (code == 0) {
            out = Utils::toUTF8(units);
            return true;
        }
        units += code;
    }
    return false;
}

// C atoi without its undefined behaviour on overflow.
int toInt(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Out-of-range numbers stick to the nearest int, so "3000000000" gives 2147483647. Text
    // without leading digits gives 0.
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool isKnownProperty(const std::string& name) {
    // Must list every name that applyProperty handles, since others are dropped before their value
    // is read.
    for (const char* known : {"CAMMANUF", "CAMMODEL", "AP_DESC", "APERTURE", "EXPTIME", "ISO", "SH_DESC", "TIME"})
        if (name == known) return true;
    return false;
}

// Going through int64_t keeps a negative value's sign bits: -1 becomes all ones in 64 bits.
uint64_t signExtended(int value) { return uint64_t(int64_t(value)); }

void applyProperty(const std::string& name, const std::string& value, FileInfo& info) {
    if (name == "CAMMANUF") {
        info.setDeviceBrand(value);
    } else if (name == "CAMMODEL") {
        // APERTURE is only a fallback and yields to an f-number already present, whereas AP_DESC
        // is applied regardless.
        info.setDeviceModel(value);
    } else if (name == "AP_DESC" || (name == "APERTURE" && !info.isPresent(fieFNumber))) {
        info.setFNumber(float(std::strtod(value.c_str(), nullptr)));
    } else if (name == "EXPTIME") {
        // Microseconds (a 1/10 s exposure is stored as 100000, beside an
        // SH_DESC of "1/10"), reduced by the small common factors.
        int numerator = toInt(value);
        int denominator = 1000000;
        // 100000 over 1000000 is halved five times to 3125/31250, then divided by 5 five times to
        // 1/10. The denominator has only the prime factors 2 and 5, so the bound of 500 loses
        // nothing. A zero or negative numerator skips the loop.
        for (int f = 2; f < 500 && f <= numerator && f <= denominator; ++f)
            while (numerator && denominator && numerator % f == 0 && denominator % f == 0) {
                numerator /= f;
                denominator /= f;
            }
        info.setExposureTime(ExposureTime{signExtended(numerator), signExtended(denominator)});
    } else if (name == "ISO") {
        info.setISOSpeedRatings(uint32_t(toInt(value)));
    } else if (name == "SH_DESC") {
        // Only fractions are used: "1/10" gives 1 and 10, and text without a slash changes
        // nothing.
        const size_t slash = value.find('/');
        if (slash != std::string::npos)
            info.setExposureTime(
                ExposureTime{signExtended(toInt(value.substr(0, slash))), signExtended(toInt(value.substr(slash + 1)))});
    } else if (name == "TIME") {
        const Utils::TimeFields fields = Utils::toUTCFields(int64_t(toInt(value)) * 1000000);
        char text[64];
        std::snprintf(text, sizeof text, "%04i:%02i:%02i %02i:%02i:%02i", fields.year, fields.month + 1, fields.day,
                      fields.hour, fields.minute, fields.second);
        info.setTimeStamp(text);
    }
}

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeFoveonX3F::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeFoveonX3F>(view, size, info);
}

bool FileTypeFoveonX3F::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, 232, 0);
    // Stored before the directory is looked for, so the dimensions are set even when analyze then
    // returns false.
    m_info->setWidth(Bytes::le32(header + 28));
    m_info->setHeight(Bytes::le32(header + 32));

    // The section directory lies in the last two blocks.
    const uint64_t blocks = getBlockCount();
    const uint64_t end = uint64_t(getBlockSize()) * blocks;
    // With fewer than two blocks the search covers the data from its start, which avoids an
    // unsigned wrap below zero.
    const uint64_t start = blocks >= 2 ? uint64_t(getBlockSize()) * (blocks - 2) : 0;
    const uint64_t directory = Utils::findPattern(*this, reinterpret_cast<const uint8_t*>("SECd"), 4, start, end);
    if (directory == Utils::patternNotFound) return false;
    const uint32_t entries = Bytes::le32(DataView::fetchExact(*this, 12, directory) + 8);
    // Rejects an implausible count before any entry is read.
    if (entries > 100) return false;
    m_info->setFileType(ftX3F);

    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = DataView::fetchExact(*this, 12, directory + 12 + 12 * uint64_t(i));
        const uint64_t offset = Bytes::le32(entry);
        const uint64_t length = Bytes::le32(entry + 4);
        char type[4];
        std::memcpy(type, entry + 8, 4);
        // Three characters are compared, so the fourth may be anything.
        if (std::memcmp(type, "IMA", 3) == 0) {
            static const uint8_t app1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
            const uint64_t jpeg = Utils::findPattern(*this, app1, 4, offset, offset + length);
            if (jpeg == Utils::patternNotFound) continue;
            // The TIFF header follows the APP1 marker, its length and "Exif" 00 00.
            TiffParser tiff(this, jpeg + 12);
            if (tiff.parse() != 2) {
                m_info->setByteOrder(tiff.getByteOrder());
                transferExif(*tiff.getRoot(), tiff, *m_info);
            }
        } else if (std::memcmp(type, "PROP", 4) == 0) {
            // Returns right after this, so sections listed later are not visited.
            readProperties(offset);
            return true;
        }
    }
    return true;
}

void FileTypeFoveonX3F::readProperties(uint64_t list) {
    const uint32_t count = Bytes::le32(DataView::fetchExact(*this, 24, list) + 8);
    // Every entry is a required read; a count the data cannot hold fails now
    // instead of after walking millions of entries.
    const uint64_t characters = list + 24 + 8 * uint64_t(count);
    if (characters > getSize()) throw Utils::DataAccessError{characters, 8};

    std::string name, value;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* entry = DataView::fetchExact(*this, 8, list + 24 + 8 * uint64_t(k));
        // Name and value positions count UTF-16 units from the end of the entry table. For a list
        // at 1000 with 10 entries the characters start at 1104, so index 5 lies at 1114.
        const uint64_t nameAt = characters + 2 * uint64_t(Bytes::le32(entry));
        const uint64_t valueAt = characters + 2 * uint64_t(Bytes::le32(entry + 4));
        if (!readText(*this, nameAt, maxNameUnits, name)) continue;
        // Tested before the value is fetched, which spares reading up to 1025 units for a property
        // nobody uses.
        if (!isKnownProperty(name)) continue;
        if (!readText(*this, valueAt, maxValueUnits, value)) continue;
        applyProperty(name, value, *m_info);
    }
}

}  // namespace FileInf
