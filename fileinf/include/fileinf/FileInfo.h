#pragma once
// The record identification fills for one file: its FileType, sizes, byte
// order, the device that made it, and picture, audio, video and archive
// properties.
//
// Every element has a presence bit; an element is meaningful only while its
// bit is set. Setting an element sets its bit; reset() clears the bits and
// keeps the stored values (they stay invisible until set again). Numeric
// elements start at zero and texts empty.
//
// The record owns its texts. Not thread-safe; after identification it is
// only read.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

enum FileInfoElement : uint32_t {
    fieFileType = 0,
    fieCategory = 1,
    fieFileSize = 2,
    fieMisc1 = 3,
    fieMisc2 = 4,
    fieEstimatedFileSize = 5,
    fieEncrypted = 6,
    fieByteOrder = 7,
    fieDeviceBrand = 8,
    fieDeviceModel = 9,
    fieDeviceName = 10,
    fieOriginalFileName = 11,
    fieTimeStamp = 12,
    fieAuthor = 13,
    fieTitle = 14,
    fieCopyright = 15,
    fieDescription = 16,
    fieArtist = 17,
    fieAlbum = 18,
    fieGenre = 19,
    fieTrackNumber = 20,
    fieWidth = 21,
    fieHeight = 22,
    fieResolution = 23,
    fieBitsPerPixel = 24,
    fieHorizontalPixelsPerMeter = 25,
    fieVerticalPixelsPerMeter = 26,
    fieISOSpeedRatings = 27,
    fieExposureTime = 28,
    fieFNumber = 29,
    fieDuration = 30,
    fieBitRate = 31,
    fieVideoChannels = 32,
    fieVideoBitRate = 33,
    fieVideoFramesPerSecond = 34,
    fieAudioChannels = 35,
    fieAudioBitRate = 36,
    fieAudioFrequency = 37,
    fieCompressedSize = 38,
    fieUncompressedSize = 39,
    fieFileCount = 40,
    fieDirectoryCount = 41,
    // Not an element.
    fieCount = 42,
};

// Byte order of the data: 0 "Unknown", 1 "LSB", 2 "MSB"; any other value
// prints as "Undefined".
enum ByteOrder : uint32_t {
    boUnknown = 0,
    boLSB = 1,
    boMSB = 2,
};

// Seconds as a fraction.
struct ExposureTime {
    uint64_t numerator = 0;
    uint64_t denominator = 0;
};

std::ostream& operator<<(std::ostream& out, ByteOrder order);
std::ostream& operator<<(std::ostream& out, const ExposureTime& time);

class FileInfo {
public:
    // All elements empty or zero, then reset(): FileType 0 ("Unknown") with
    // FileType and Category present.
    FileInfo();

    // Clears every presence bit, sets FileType to 0 and marks FileType and
    // Category present. Other stored values are kept.
    void reset();
    bool isPresent(uint32_t element) const;
    void setPresent(uint32_t element);

    // Setting FileType marks Category; DeviceBrand or DeviceModel mark
    // DeviceName; Width and Height together mark Resolution.
    void setFileType(uint32_t value);
    uint32_t getFileType() const { return m_fileType; }
    void setFileSize(uint64_t value);
    const uint64_t& getFileSize() const { return m_fileSize; }
    void setMisc1(const std::string& value);
    const std::string& getMisc1() const { return m_misc1; }
    void setMisc2(const std::string& value);
    const std::string& getMisc2() const { return m_misc2; }
    void setEstimatedFileSize(uint64_t value);
    const uint64_t& getEstimatedFileSize() const { return m_estimatedFileSize; }
    void setEncrypted(bool value);
    bool getEncrypted() const { return m_encrypted; }
    void setByteOrder(uint32_t value);
    uint32_t getByteOrder() const { return m_byteOrder; }
    void setDeviceBrand(const std::string& value);
    const std::string& getDeviceBrand() const { return m_deviceBrand; }
    void setDeviceModel(const std::string& value);
    const std::string& getDeviceModel() const { return m_deviceModel; }
    void setOriginalFileName(const std::string& value);
    const std::string& getOriginalFileName() const { return m_originalFileName; }
    void setTimeStamp(const std::string& value);
    const std::string& getTimeStamp() const { return m_timeStamp; }
    void setAuthor(const std::string& value);
    const std::string& getAuthor() const { return m_author; }
    void setTitle(const std::string& value);
    const std::string& getTitle() const { return m_title; }
    void setCopyright(const std::string& value);
    const std::string& getCopyright() const { return m_copyright; }
    void setDescription(const std::string& value);
    const std::string& getDescription() const { return m_description; }
    void setArtist(const std::string& value);
    const std::string& getArtist() const { return m_artist; }
    void setAlbum(const std::string& value);
    const std::string& getAlbum() const { return m_album; }
    void setGenre(const std::string& value);
    const std::string& getGenre() const { return m_genre; }
    void setTrackNumber(int32_t value);
    int32_t getTrackNumber() const { return m_trackNumber; }
    void setWidth(uint32_t value);
    uint32_t getWidth() const { return m_width; }
    void setHeight(uint32_t value);
    uint32_t getHeight() const { return m_height; }
    void setBitsPerPixel(uint32_t value);
    uint32_t getBitsPerPixel() const { return m_bitsPerPixel; }
    void setHorizontalPixelsPerMeter(uint32_t value);
    uint32_t getHorizontalPixelsPerMeter() const { return m_horizontalPixelsPerMeter; }
    void setVerticalPixelsPerMeter(uint32_t value);
    uint32_t getVerticalPixelsPerMeter() const { return m_verticalPixelsPerMeter; }
    void setISOSpeedRatings(uint32_t value);
    uint32_t getISOSpeedRatings() const { return m_iSOSpeedRatings; }
    void setExposureTime(const ExposureTime& value);
    const ExposureTime& getExposureTime() const { return m_exposureTime; }
    void setFNumber(float value);
    float getFNumber() const { return m_fNumber; }
    void setDuration(float value);
    float getDuration() const { return m_duration; }
    void setBitRate(uint32_t value);
    uint32_t getBitRate() const { return m_bitRate; }
    void setVideoChannels(uint32_t value);
    uint32_t getVideoChannels() const { return m_videoChannels; }
    void setVideoBitRate(uint32_t value);
    uint32_t getVideoBitRate() const { return m_videoBitRate; }
    void setVideoFramesPerSecond(float value);
    float getVideoFramesPerSecond() const { return m_videoFramesPerSecond; }
    void setAudioChannels(uint32_t value);
    uint32_t getAudioChannels() const { return m_audioChannels; }
    void setAudioBitRate(uint32_t value);
    uint32_t getAudioBitRate() const { return m_audioBitRate; }
    void setAudioFrequency(uint32_t value);
    uint32_t getAudioFrequency() const { return m_audioFrequency; }
    void setCompressedSize(uint64_t value);
    const uint64_t& getCompressedSize() const { return m_compressedSize; }
    void setUncompressedSize(uint64_t value);
    const uint64_t& getUncompressedSize() const { return m_uncompressedSize; }
    void setFileCount(uint32_t value);
    uint32_t getFileCount() const { return m_fileCount; }
    void setDirectoryCount(uint32_t value);
    uint32_t getDirectoryCount() const { return m_directoryCount; }

    // The element as text: empty when its bit is clear or it is not an
    // element; otherwise names for FileType, Category and ByteOrder, decimal
    // numbers, "true"/"false", "%1.1f" for FNumber and Duration, "%1.2f" for
    // VideoFramesPerSecond, "n/d" for ExposureTime, "WxH" for Resolution.
    std::string getElementText(uint32_t element) const;

private:
    static constexpr size_t presenceBytes = 6;

    std::string deviceName() const;

    std::array<uint8_t, presenceBytes> m_present{};
    uint32_t m_fileType = 0;
    uint64_t m_fileSize = 0;
    std::string m_misc1;
    std::string m_misc2;
    uint64_t m_estimatedFileSize = 0;
    bool m_encrypted = false;
    uint32_t m_byteOrder = 0;
    std::string m_deviceBrand;
    std::string m_deviceModel;
    std::string m_originalFileName;
    std::string m_timeStamp;
    std::string m_author;
    std::string m_title;
    std::string m_copyright;
    std::string m_description;
    std::string m_artist;
    std::string m_album;
    std::string m_genre;
    int32_t m_trackNumber = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitsPerPixel = 0;
    uint32_t m_horizontalPixelsPerMeter = 0;
    uint32_t m_verticalPixelsPerMeter = 0;
    uint32_t m_iSOSpeedRatings = 0;
    ExposureTime m_exposureTime;
    float m_fNumber = 0;
    float m_duration = 0;
    uint32_t m_bitRate = 0;
    uint32_t m_videoChannels = 0;
    uint32_t m_videoBitRate = 0;
    float m_videoFramesPerSecond = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_audioBitRate = 0;
    uint32_t m_audioFrequency = 0;
    uint64_t m_compressedSize = 0;
    uint64_t m_uncompressedSize = 0;
    uint32_t m_fileCount = 0;
    uint32_t m_directoryCount = 0;
};

namespace FileInf {
// "FileType" .. "DirectoryCount"; "<unknown>" for 42 and above.
const char* getFileInfoElementName(uint32_t element);
// The element whose name equals the text exactly; fieCount when none does.
FileInfoElement findFileInfoElement(const std::string& name);
// "Unknown", "LSB", "MSB", "Undefined".
const char* getByteOrderName(uint32_t order);
}  // namespace FileInf
