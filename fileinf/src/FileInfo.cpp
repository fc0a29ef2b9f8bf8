/*
 * Holds what is learned about a file as a set of optional elements, each a value with a bit in
 * m_present that says whether it was set. Setters store the value and then raise the bit;
 * getElementText looks at the bit first and gives empty text without it. Some elements have no
 * value of their own: the category, the device name and the resolution are worked out from other
 * fields on request, and their bits are raised by the setters of those fields. The functions at
 * the end translate between element numbers and names.
 */
#include "fileinf/FileInfo.h"

#include <cstdio>
#include <ostream>

#include "fileinf/FileTypes.h"
#include "framework/CaseMap.h"

namespace {

// Indexed by FileInfoElement, so the order must match the enum exactly. A name too many does not
// compile, but one too few leaves a null pointer at the end, which findFileInfoElement would then
// compare with a string.
const char* const elementNames[fieCount] = {
    "FileType",
    "Category",
    "FileSize",
    "Misc1",
    "Misc2",
    "EstimatedFileSize",
    "Encrypted",
    "ByteOrder",
    "DeviceBrand",
    "DeviceModel",
    "DeviceName",
    "OriginalFileName",
    "TimeStamp",
    "Author",
    "Title",
    "Copyright",
    "Description",
    "Artist",
    "Album",
    "Genre",
    "TrackNumber",
    "Width",
    "Height",
    "Resolution",
    "BitsPerPixel",
    "HorizontalPixelsPerMeter",
    "VerticalPixelsPerMeter",
    "ISOSpeedRatings",
    "ExposureTime",
    "FNumber",
    "Duration",
    "BitRate",
    "VideoChannels",
    "VideoBitRate",
    "VideoFramesPerSecond",
    "AudioChannels",
    "AudioBitRate",
    "AudioFrequency",
    "CompressedSize",
    "UncompressedSize",
    "FileCount",
    "DirectoryCount",
};

// The largest float has 39 digits before the point, so with the one or two decimals used here the
// text fits the buffer. The decimal point follows the C locale.
std::string formatFloat(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, double(value));
    return text;
}

const char* byteOrderName(uint32_t order) { return FileInf::getByteOrderName(order); }

}  // namespace

std::ostream& operator<<(std::ostream& out, ByteOrder order) {
    return out << FileInf::getByteOrderName(order);
}

// Printed as stored, neither reduced nor divided: 10 and 600 give "10/600", and a zero denominator
// does no harm.
std::ostream& operator<<(std::ostream& out, const ExposureTime& time) {
    return out << time.numerator << "/" << time.denominator;
}

// Goes through reset so that a new object and a reused one start with the same elements present.
FileInfo::FileInfo() { reset(); }

// Only the bits and the file type are cleared. Other values keep their old contents, so a reader
// must ask isPresent before using them.
void FileInfo::reset() {
    m_present.fill(0);
    m_fileType = ftUnknown;
    // Type and category are present from the start, so a file that nobody recognises still reports
    // ftUnknown and the category that goes with it.
    setPresent(fieFileType);
    setPresent(fieCategory);
}

bool FileInfo::isPresent(uint32_t element) const {
    if (element >= fieCount) return false;
    // Eight elements share a byte: element 11 is bit 3 of byte 1, mask 0x08.
    return m_present[element / 8] & (1u << (element % 8));
}

void FileInfo::setPresent(uint32_t element) {
    // An element out of range is ignored, which keeps the write inside the array.
    if (element >= fieCount) return;
    m_present[element / 8] = uint8_t(m_present[element / 8] | (1u << (element % 8)));
}

// The category is derived from the type, so both bits are raised together.
void FileInfo::setFileType(uint32_t value) {
    m_fileType = value;
    setPresent(fieFileType);
    setPresent(fieCategory);
}

// As in the other setters, the bit is raised whatever the value, so 0 or an empty string counts as
// present. Callers that take 0 to mean "not known" must test for it before the call.
void FileInfo::setFileSize(uint64_t value) {
    m_fileSize = value;
    setPresent(fieFileSize);
}

void FileInfo::setMisc1(const std::string& value) {
    m_misc1 = value;
    setPresent(fieMisc1);
}

void FileInfo::setMisc2(const std::string& value) {
    m_misc2 = value;
    setPresent(fieMisc2);
}

void FileInfo::setEstimatedFileSize(uint64_t value) {
    m_estimatedFileSize = value;
    setPresent(fieEstimatedFileSize);
}

void FileInfo::setEncrypted(bool value) {
    m_encrypted = value;
    setPresent(fieEncrypted);
}

// Kept as a plain number, so a value outside the enum can be stored; getByteOrderName then gives
// "Undefined".
void FileInfo::setByteOrder(uint32_t value) {
    m_byteOrder = value;
    setPresent(fieByteOrder);
}

void FileInfo::setDeviceBrand(const std::string& value) {
    m_deviceBrand = value;
    setPresent(fieDeviceBrand);
    // Either half is enough for a device name, so brand and model both raise this bit.
    setPresent(fieDeviceName);
}

void FileInfo::setDeviceModel(const std::string& value) {
    m_deviceModel = value;
    setPresent(fieDeviceModel);
    setPresent(fieDeviceName);
}

void FileInfo::setOriginalFileName(const std::string& value) {
    m_originalFileName = value;
    setPresent(fieOriginalFileName);
}

void FileInfo::setTimeStamp(const std::string& value) {
    m_timeStamp = value;
    setPresent(fieTimeStamp);
}

void FileInfo::setAuthor(const std::string& value) {
    m_author = value;
    setPresent(fieAuthor);
}

void FileInfo::setTitle(const std::string& value) {
    m_title = value;
    setPresent(fieTitle);
}

void FileInfo::setCopyright(const std::string& value) {
    m_copyright = value;
    setPresent(fieCopyright);
}

void FileInfo::setDescription(const std::string& value) {
    m_description = value;
    setPresent(fieDescription);
}

void FileInfo::setArtist(const std::string& value) {
    m_artist = value;
    setPresent(fieArtist);
}

void FileInfo::setAlbum(const std::string& value) {
    m_album = value;
    setPresent(fieAlbum);
}

void FileInfo::setGenre(const std::string& value) {
    m_genre = value;
    setPresent(fieGenre);
}

void FileInfo::setTrackNumber(int32_t value) {
    m_trackNumber = value;
    setPresent(fieTrackNumber);
}

void FileInfo::setWidth(uint32_t value) {
    m_width = value;
    setPresent(fieWidth);
    // The resolution needs both sides. Each setter looks for the other, so the bit is raised by
    // whichever comes second, in either order.
    if (isPresent(fieHeight)) setPresent(fieResolution);
}

void FileInfo::setHeight(uint32_t value) {
    m_height = value;
    setPresent(fieHeight);
    if (isPresent(fieWidth)) setPresent(fieResolution);
}

void FileInfo::setBitsPerPixel(uint32_t value) {
    m_bitsPerPixel = value;
    setPresent(fieBitsPerPixel);
}

void FileInfo::setHorizontalPixelsPerMeter(uint32_t value) {
    m_horizontalPixelsPerMeter = value;
    setPresent(fieHorizontalPixelsPerMeter);
}

void FileInfo::setVerticalPixelsPerMeter(uint32_t value) {
    m_verticalPixelsPerMeter = value;
    setPresent(fieVerticalPixelsPerMeter);
}

void FileInfo::setISOSpeedRatings(uint32_t value) {
    m_iSOSpeedRatings = value;
    setPresent(fieISOSpeedRatings);
}

void FileInfo::setExposureTime(const ExposureTime& value) {
    m_exposureTime = value;
    setPresent(fieExposureTime);
}

void FileInfo::setFNumber(float value) {
    m_fNumber = value;
    setPresent(fieFNumber);
}

void FileInfo::setDuration(float value) {
    m_duration = value;
    setPresent(fieDuration);
}

void FileInfo::setBitRate(uint32_t value) {
    m_bitRate = value;
    setPresent(fieBitRate);
}

void FileInfo::setVideoChannels(uint32_t value) {
    m_videoChannels = value;
    setPresent(fieVideoChannels);
}

void FileInfo::setVideoBitRate(uint32_t value) {
    m_videoBitRate = value;
    setPresent(fieVideoBitRate);
}

void FileInfo::setVideoFramesPerSecond(float value) {
    m_videoFramesPerSecond = value;
    setPresent(fieVideoFramesPerSecond);
}

void FileInfo::setAudioChannels(uint32_t value) {
    m_audioChannels = value;
    setPresent(fieAudioChannels);
}

void FileInfo::setAudioBitRate(uint32_t value) {
    m_audioBitRate = value;
    setPresent(fieAudioBitRate);
}

void FileInfo::setAudioFrequency(uint32_t value) {
    m_audioFrequency = value;
    setPresent(fieAudioFrequency);
}

void FileInfo::setCompressedSize(uint64_t value) {
    m_compressedSize = value;
    setPresent(fieCompressedSize);
}

void FileInfo::setUncompressedSize(uint64_t value) {
    m_uncompressedSize = value;
    setPresent(fieUncompressedSize);
}

void FileInfo::setFileCount(uint32_t value) {
    m_fileCount = value;
    setPresent(fieFileCount);
}

void FileInfo::setDirectoryCount(uint32_t value) {
    m_directoryCount = value;
    setPresent(fieDirectoryCount);
}

// Joins brand and model without saying the brand twice. Brand "Foo Imaging" with model "FOO X1"
// gives "FOO X1", as the comparison ignores case; with model "X1" it gives "Foo Imaging X1".
std::string FileInfo::deviceName() const {
    const bool hasBrand = isPresent(fieDeviceBrand);
    const bool hasModel = isPresent(fieDeviceModel);
    if (hasBrand && hasModel) {
        // Only the brand's first word is looked for in the model, so "Canon"
        // with "Canon PowerShot A80" gives the model alone.
        const std::string word = m_deviceBrand.substr(0, m_deviceBrand.find(' '));
        if (Utils::toLowerUnicode(m_deviceModel).find(Utils::toLowerUnicode(word)) != std::string::npos)
            return m_deviceModel;
        return m_deviceBrand + " " + m_deviceModel;
    }
    if (hasBrand) return m_deviceBrand;
    if (hasModel) return m_deviceModel;
    return std::string();
}

// The text form of one element, with numbers in decimal and without units. Empty text can mean an
// absent element or a present but empty string; isPresent tells them apart.
std::string FileInfo::getElementText(uint32_t element) const {
    // Also turns away numbers from fieCount up, so the cast below always yields a real element.
    if (!isPresent(element)) return std::string();
    // There is no default label, which lets a compiler warn when a new enumerator has no case;
    // fieCount is listed for the same reason.
    switch (FileInfoElement(element)) {
    case fieFileType: return FileInf::getFileTypeName(m_fileType);
    // Takes the whole object rather than the stored type alone.
    case fieCategory: return FileInf::getCategoryName(FileInf::getFileTypeCategory(*this));
    case fieFileSize: return std::to_string(m_fileSize);
    case fieMisc1: return m_misc1;
    case fieMisc2: return m_misc2;
    case fieEstimatedFileSize: return std::to_string(m_estimatedFileSize);
    case fieEncrypted: return m_encrypted ? "true" : "false";
    case fieByteOrder: return byteOrderName(m_byteOrder);
    case fieDeviceBrand: return m_deviceBrand;
    case fieDeviceModel: return m_deviceModel;
    case fieDeviceName: return deviceName();
    case fieOriginalFileName: return m_originalFileName;
    case fieTimeStamp: return m_timeStamp;
    case fieAuthor: return m_author;
    case fieTitle: return m_title;
    case fieCopyright: return m_copyright;
    case fieDescription: return m_description;
    case fieArtist: return m_artist;
    case fieAlbum: return m_album;
    case fieGenre: return m_genre;
    case fieTrackNumber: return std::to_string(m_trackNumber);
    case fieWidth: return std::to_string(m_width);
    case fieHeight: return std::to_string(m_height);
    // Reached only when both sides were set, since the setters raise this bit together with the
    // second of them.
    case fieResolution: return std::to_string(m_width) + "x" + std::to_string(m_height);
    case fieBitsPerPixel: return std::to_string(m_bitsPerPixel);
    case fieHorizontalPixelsPerMeter: return std::to_string(m_horizontalPixelsPerMeter);
    case fieVerticalPixelsPerMeter: return std::to_string(m_verticalPixelsPerMeter);
    case fieISOSpeedRatings: return std::to_string(m_iSOSpeedRatings);
    case fieExposureTime: return std::to_string(m_exposureTime.numerator) + "/" + std::to_string(m_exposureTime.denominator);
    case fieFNumber: return formatFloat("%1.1f", m_fNumber);
    // Rounded to one decimal, so 59.96 gives "60.0".
    case fieDuration: return formatFloat("%1.1f", m_duration);
    case fieBitRate: return std::to_string(m_bitRate);
    case fieVideoChannels: return std::to_string(m_videoChannels);
    case fieVideoBitRate: return std::to_string(m_videoBitRate);
    // Two decimals keep close frame rates apart: 23.976 gives "23.98" and 24 gives "24.00".
    case fieVideoFramesPerSecond: return formatFloat("%1.2f", m_videoFramesPerSecond);
    case fieAudioChannels: return std::to_string(m_audioChannels);
    case fieAudioBitRate: return std::to_string(m_audioBitRate);
    case fieAudioFrequency: return std::to_string(m_audioFrequency);
    case fieCompressedSize: return std::to_string(m_compressedSize);
    case fieUncompressedSize: return std::to_string(m_uncompressedSize);
    case fieFileCount: return std::to_string(m_fileCount);
    case fieDirectoryCount: return std::to_string(m_directoryCount);
    case fieCount: break;
    }
    return std::string();
}

namespace FileInf {

const char* getFileInfoElementName(uint32_t element) {
    // The result is never null for a number out of range, so it can be printed directly.
    return element < fieCount ? elementNames[element] : "<unknown>";
}

// The reverse of getFileInfoElementName: an exact, case-sensitive search through the table.
// fieCount means not found, and can be passed on to isPresent or getElementText, which treat it as
// absent.
FileInfoElement findFileInfoElement(const std::string& name) {
    for (uint32_t i = 0; i < fieCount; ++i)
        if (name == elementNames[i]) return FileInfoElement(i);
    return fieCount;
}

const char* getByteOrderName(uint32_t order) {
    switch (order) {
    case boUnknown: return "Unknown";
    case boLSB: return "LSB";
    case boMSB: return "MSB";
    default: return "Undefined";
    }
}

}  // namespace FileInf
