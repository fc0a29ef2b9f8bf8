#pragma once
// The EXIF reader and writer of the JPEG codec: splits the head of a JPEG
// stream into its marker segments, decodes the frame header, the first
// comment and the EXIF APP1 block into an ExifSummary, and writes a stream
// back from the segments it holds (the held EXIF block and comment in front
// of a freshly encoded stream).
//
// Every length and offset taken from the data is checked against the bytes
// held before use; a damaged block leaves isExif false and a text in
// lastError(), never a read outside the segment.
#include <cstdint>

namespace PicImage {

class PicFile;

struct ExifSummary {
    char version[5];
    char cameraMake[32];
    char cameraModel[40];
    char dateTime[20];
    int32_t height;
    int32_t width;
    int32_t orientation;
    int32_t isColor;
    int32_t process;
    int32_t flashUsed;
    float focalLength;
    float exposureTime;
    float apertureFNumber;
    float subjectDistance;
    float ccdWidth;
    float exposureBias;
    int32_t whiteBalance;
    int32_t meteringMode;
    int32_t exposureProgram;
    int32_t isoEquivalent;
    int32_t compressionLevel;
    float focalPlaneXRes;
    float focalPlaneYRes;
    float focalPlaneUnits;
    float xResolution;
    float yResolution;
    float resolutionUnit;
    float brightness;
    char comments[1000];
    // Points into the held APP1 segment; valid while the PicExif that filled it lives.
    const uint8_t* thumbnail;
    uint32_t thumbnailSize;
    bool isExif;
};

// One marker segment: data holds the two big-endian length bytes and the
// payload (size counts both); the rest of the image after SOS is held as
// marker PSEUDO_IMAGE_MARKER.
struct JpegSection {
    uint8_t* data = nullptr;  // malloc'd, owned by the PicExif
    int32_t marker = 0;
    int32_t size = 0;
};

class PicExif {
public:
    static constexpr int32_t kMaxSections = 20;
    static constexpr int32_t PSEUDO_IMAGE_MARKER = 0x123;
    enum ReadMode : int32_t { ReadExif = 1, ReadImage = 2 };

    // With a summary the reader fills it and does not own it; without, it
    // keeps a zeroed one of its own.
    explicit PicExif(ExifSummary* summary = nullptr);
    ~PicExif();
    PicExif(const PicExif&) = delete;
    PicExif& operator=(const PicExif&) = delete;

    // Reads segments from the file's position up to SOS (mode ReadImage also
    // takes the rest of the file). True when SOS was reached.
    bool readSegments(PicFile* file, int32_t mode);
    bool writeSegments(PicFile* file);
    // Keeps only the first APP1 and the first COM, in that order.
    void keepExifAndComment();
    // The first of the first sectionCount - 1 entries with this marker, or null.
    JpegSection* findSegment(int32_t marker);

    // block starts at the "Exif" text; length is the APP1 length field.
    bool parseExifBlock(uint8_t* block, uint32_t length);

    const ExifSummary& summary() const { return *m_summary; }
    const char* lastError() const { return m_lastError; }
    int32_t sectionCount() const { return m_sectionCount; }
    const JpegSection& section(int32_t i) const { return m_sections[i]; }

private:
    void setError(const char* text);
    void dropLastSection();
    void parseFrameHeader(const JpegSection& section);
    void parseComment(const JpegSection& section);
    bool parseDirectory(uint32_t start, int32_t level);
    void applyTag(uint32_t tag, double number, uint8_t* value, uint32_t byteCount);
    double valueAsNumber(const uint8_t* value, uint32_t format) const;
    void copyText(char* field, uint32_t limit, const uint8_t* value);
    uint16_t order16(const uint8_t* p) const;
    int32_t order32s(const uint8_t* p) const;
    uint32_t order32u(const uint8_t* p) const;

    ExifSummary* m_summary;
    char m_lastError[256] = {};
    int32_t m_exifImageWidth = 0;
    int32_t m_motorolaOrder = 0;
    JpegSection m_sections[kMaxSections];
    int32_t m_sectionCount = 0;
    bool m_ownsSummary;
    // The TIFF block of the EXIF block being parsed.
    uint8_t* m_tiff = nullptr;
    uint32_t m_tiffSize = 0;
};

}  // namespace PicImage
