/*
 * Loads the segments of a JPEG file into memory, extracts picture and camera data from them and
 * writes them back as a JPEG. readSegments appends to m_sections and passes segments to
 * parseFrameHeader, parseComment or parseExifBlock, which fill the summary. Below parseExifBlock,
 * parseDirectory walks the TIFF directories and applyTag stores the values. These steps share
 * m_tiff, m_tiffSize and m_motorolaOrder, which must be set before the first directory is read.
 * writeSegments needs an earlier read with ReadImage; keepExifAndComment thins the sections so
 * that a further read can append another picture's segments.
 */
#include "imaging/codecs/PicExif.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// JPEG markers (the byte after 0xFF).
constexpr int32_t M_SOI = 0xD8;
constexpr int32_t M_EOI = 0xD9;
constexpr int32_t M_SOS = 0xDA;
constexpr int32_t M_JFIF = 0xE0;
constexpr int32_t M_EXIF = 0xE1;
constexpr int32_t M_COM = 0xFE;

// Component sizes of the TIFF field formats 1..12; format 0 counts as 0.
constexpr uint32_t kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Limit for copying the user comment, which goes into the same comments field that parseComment
// fills.
constexpr uint32_t kTextLimitUserComment = 199;

// The gaps are deliberate: 0xC4, 0xC8 and 0xCC lie in the same range but do not start a frame, so
// their bytes must not be read as a picture size.
bool isFrameMarker(int32_t marker) {
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
           (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
}

// A double as a 32-bit integer, truncated toward zero; out-of-range values
// saturate instead of being undefined.
int32_t toInteger(double v) {
    // NaN is the one value unequal to itself; it passes both range tests below, so it has to be
    // caught first.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // Written as a difference because 2147483648 does not fit a 32-bit int, so its negation would
    // not be an int constant.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// ResolutionUnit and FocalPlaneResolutionUnit: the factor to inches.
bool unitFactor(int32_t unit, float& factor) {
    // An unknown unit returns false and leaves factor untouched, so the callers keep the factor
    // stored before.
    switch (unit) {
        case 1:
        case 2: factor = 1.0f; return true;
        case 3: factor = 0.3937007874f; return true;
        case 4: factor = 0.03937007874f; return true;
        case 5: factor = 0.00003937007874f; return true;
        default: return false;
    }
}

}  // namespace

// A summary passed in stays the caller's and is used as it is, without clearing. Otherwise one is
// allocated here, zeroed, because applyTag takes 0 to mean that a value has not been set yet.
PicExif::PicExif(ExifSummary* summary) : m_summary(summary), m_ownsSummary(summary == nullptr) {
    if (!m_summary) {
        m_summary = static_cast<ExifSummary*>(std::calloc(1, sizeof(ExifSummary)));
        if (!m_summary) throw std::bad_alloc();
    }
}

PicExif::~PicExif() {
    // Goes over the whole array and not just the first m_sectionCount slots: when a segment's data
    // cannot be read completely, readSegments returns before counting it, though its buffer is
    // already allocated.
    for (JpegSection& s : m_sections) std::free(s.data);
    if (m_ownsSummary) std::free(m_summary);
}

void PicExif::setError(const char* text) {
    std::strncpy(m_lastError, text, sizeof m_lastError - 1);
    // strncpy adds no terminator when the text fills the buffer.
    m_lastError[sizeof m_lastError - 1] = 0;
}

// Needs at least one section. The slot is reset after the free so that the destructor does not
// free the buffer again.
void PicExif::dropLastSection() {
    JpegSection& s = m_sections[--m_sectionCount];
    std::free(s.data);
    s = JpegSection{};
}

// Reads in the byte order that parseExifBlock found: the bytes 01 2C give 300 in Motorola order
// and 11265 in Intel order.
uint16_t PicExif::order16(const uint8_t* p) const {
    return m_motorolaOrder ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t PicExif::order32u(const uint8_t* p) const {
    // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would overflow a signed int.
    return m_motorolaOrder ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                           : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int32_t PicExif::order32s(const uint8_t* p) const { return int32_t(order32u(p)); }

// Expects the file at the start marker. Sections are added after those already held, and the count
// is not reset. Returns true once the scan header is reached and, with ReadImage, the rest of the
// file is held too; on failure, sections read so far stay until the destructor.
bool PicExif::readSegments(PicFile* file, int32_t mode) {
    if (!file) return false;
    if (file->GetChar() != 0xFF || file->GetChar() != M_SOI) return false;

    while (m_sectionCount < kMaxSections) {
        int32_t marker = 0;
        for (int32_t run = 0;;) {
            marker = file->GetChar();
            if (marker != 0xFF) break;
            // Up to six 0xFF bytes may precede the marker code, the marker's own lead byte
            // included; the seventh ends the read.
            if (++run >= 7) {
                std::fputs("too many padding bytes\n", stdout);
                return false;
            }
        }
        JpegSection& section = m_sections[m_sectionCount];
        section.marker = marker;
        const int32_t lh = file->GetChar();
        const int32_t ll = file->GetChar();
        const int32_t length = lh * 256 + ll;
        // GetChar gives a negative value at the end of the file, which is caught here. The length
        // counts its own two bytes, so less than 2 is impossible and would make length - 2
        // negative below.
        if (lh < 0 || ll < 0 || length < 2) {
            setError("invalid marker");
            return false;
        }
        section.data = static_cast<uint8_t*>(std::malloc(size_t(length)));
        if (!section.data) {
            setError("Could not allocate memory");
            return false;
        }
        section.size = length;
        // The two length bytes are kept at the front of the data, so writeSegments can write the
        // section as one piece after its marker.
        section.data[0] = uint8_t(lh);
        section.data[1] = uint8_t(ll);
        if (file->Read(section.data + 2, 1, size_t(length - 2)) != size_t(length - 2)) {
            setError("Premature end of file?");
            return false;
        }
        ++m_sectionCount;

        if (isFrameMarker(marker)) {
            parseFrameHeader(section);
            continue;
        }
        switch (marker) {
            case M_EOI:
                std::fputs("No image in jpeg!\n", stdout);
                return false;
            case M_SOS: {
                if (mode & ReadImage) {
                    // No slot is left for the image data. This leaves the switch, and the test
                    // after it leaves the loop, so the read ends with the "Too many sections"
                    // error.
                    if (m_sectionCount >= kMaxSections) break;
                    const int32_t here = file->Tell();
                    file->Seek(0, 2);
                    const int32_t end = file->Tell();
                    file->Seek(here, 0);
                    const int32_t rest = end > here ? end - here : 0;
                    JpegSection& image = m_sections[m_sectionCount];
                    // The extra byte keeps the request above zero: malloc(0) may return null,
                    // which would look like a failed allocation.
                    image.data = static_cast<uint8_t*>(std::malloc(size_t(rest) + 1));
                    if (!image.data) {
                        setError("could not allocate data for entire image");
                        return false;
                    }
                    image.marker = PSEUDO_IMAGE_MARKER;
                    image.size = rest;
                    ++m_sectionCount;
                    if (rest > 0 && file->Read(image.data, 1, size_t(rest)) != size_t(rest)) {
                        setError("could not read the rest of the image");
                        return false;
                    }
                }
                return true;
            }
            // The JFIF segment is not kept; writeSegments puts a standard one in when it is
            // needed.
            case M_JFIF: dropLastSection(); break;
            case M_EXIF:
                // The length test keeps the four compared bytes, 2 to 5, inside the section. A
                // section that passes is kept even if parsing it fails, so it can still be written
                // back.
                if ((mode & ReadExif) && length >= 6 && std::memcmp(section.data + 2, "Exif", 4) == 0) {
                    m_summary->isExif = parseExifBlock(section.data + 2, uint32_t(length));
                } else {
                    dropLastSection();
                }
                break;
            case M_COM:
                // findSegment leaves out the last section, which is this one, so it finds just
                // earlier comments: the first comment is parsed and kept, later ones are dropped.
                if ((mode & ReadExif) && !findSegment(M_COM)) parseComment(section);
                else dropLastSection();
                break;
            // Other segments, such as tables, are held unparsed so that writeSegments can
            // reproduce them.
            default: break;
        }
        if (marker == M_SOS) break;
    }
    setError("Too many sections in jpg file");
    return false;
}

void PicExif::parseFrameHeader(const JpegSection& section) {
    // Length (2), precision (1), height (2), width (2), components (1).
    if (section.size < 8) return;
    const uint8_t* d = section.data;
    // Big-endian whatever the EXIF byte order is: 01 2C gives 300.
    m_summary->height = d[3] << 8 | d[4];
    m_summary->width = d[5] << 8 | d[6];
    m_summary->isColor = d[7] == 3 ? 1 : 0;
    m_summary->process = section.marker;
}

void PicExif::parseComment(const JpegSection& section) {
    // At most 998 characters are taken, from bytes 2 to 999, which leaves room for the NUL. A CR
    // directly before an LF is dropped, and other unprintable bytes become '?'.
    const int32_t length = section.size > 1000 ? 1000 : section.size;
    char* out = m_summary->comments;
    int32_t n = 0;
    for (int32_t i = 2; i < length && n < 999; ++i) {
        const uint8_t c = section.data[i];
        if (c == '\r' && i + 1 < length && section.data[i + 1] == '\n') continue;
        out[n++] = (c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\t' ? char(c) : '?';
    }
    out[n] = 0;
}

// block points past the segment's length field, while length still includes those two bytes.
// Flash, comment and image width are reset first, so they do not carry over from an earlier block.
bool PicExif::parseExifBlock(uint8_t* block, uint32_t length) {
    m_summary->flashUsed = 0;
    m_summary->comments[0] = 0;
    m_exifImageWidth = 0;

    // The block holds length - 2 bytes: "Exif\0\0" and the TIFF block.
    const uint32_t held = length >= 2 ? length - 2 : 0;
    if (held < 6 || std::memcmp(block, "Exif\0\0", 6) != 0) {
        setError("Incorrect Exif header");
        return false;
    }
    // Six bytes of identifier and eight of TIFF header are the least that the reads below need.
    if (held < 14) {
        setError("Invalid Exif start (1)");
        return false;
    }
    if (block[6] == 'I' && block[7] == 'I') {
        m_motorolaOrder = 0;
    } else if (block[6] == 'M' && block[7] == 'M') {
        m_motorolaOrder = 1;
    } else {
        setError("Invalid Exif alignment marker.");
        return false;
    }
    // The check already uses the byte order chosen above, so a wrong order mark is caught here as
    // well.
    if (order16(block + 8) != 42) {
        setError("Invalid Exif start (1)");
        return false;
    }
    m_tiff = block + 6;
    // The length field (2) and the identifier (6) come off: a segment length of 100 leaves 92
    // bytes of TIFF data. Offsets in the directories count from m_tiff and are checked against
    // this size.
    m_tiffSize = length - 8;
    const int32_t first = order32s(block + 10);

    // The directory at offset 8 is read whatever the header says.
    if (!parseDirectory(8, 0)) return false;
    // An offset of 8 was covered by the call above. Offsets from 2^31 up are negative as signed
    // numbers and are not followed.
    if (first > 8 && !parseDirectory(uint32_t(first), 0)) return false;

    // Done after all directories, because the tags involved may come in any order. With a factor
    // of 1, a width of 3000 and a resolution of 3000 the result is 1 inch; the test avoids a
    // division by zero.
    if (m_summary->focalPlaneXRes != 0)
        m_summary->ccdWidth = m_summary->focalPlaneUnits * float(m_exifImageWidth) / m_summary->focalPlaneXRes;
    return true;
}

// Reads one directory and, through recursion, those it links to. Entries applied before an error
// stay in the summary.
bool PicExif::parseDirectory(uint32_t start, int32_t level) {
    if (uint64_t(start) + 2 > m_tiffSize) return false;
    // Subdirectories and next links both add a level, so a directory that links back to itself
    // ends here instead of recursing without end.
    if (level > 4) {
        setError("Maximum directory nesting exceeded (corrupt exif header)");
        return false;
    }
    const uint32_t count = order16(m_tiff + start);
    // A 2-byte count and then 12 bytes per entry: 10 entries at offset 8 end at 130. The 64-bit
    // sum cannot wrap past the size check.
    const uint64_t end = uint64_t(start) + 2 + 12 * uint64_t(count);
    if (end > m_tiffSize) {
        setError("Illegally sized directory");
        return false;
    }

    uint32_t thumbnailOffset = 0;
    uint32_t thumbnailSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = m_tiff + start + 2 + 12 * i;
        const uint32_t tag = order16(entry);
        const uint32_t format = order16(entry + 2);
        const uint32_t components = order32u(entry + 4);
        // Guards the index into kFormatSize, which has 13 elements.
        if (format >= 13) {
            setError("Illegal format code in EXIF dir");
            return false;
        }
        const uint64_t byteCount = uint64_t(components) * kFormatSize[format];
        uint8_t* value = entry + 8;
        // Up to four bytes sit in the entry itself; anything longer is stored elsewhere and the
        // entry holds its offset. Four components of format 3 take 8 bytes, so they are found
        // through the offset.
        if (byteCount > 4) {
            const uint32_t offset = order32u(entry + 8);
            if (uint64_t(offset) + byteCount > m_tiffSize) {
                setError("Illegal pointer offset value in EXIF.");
                return false;
            }
            value = m_tiff + offset;
        }

        if (tag == 0x8769 || tag == 0xA005) {
            const uint32_t offset = order32u(value);
            // Offsets up to 8 would lead into the header or back to the directory that
            // parseExifBlock reads first.
            if (offset <= 8) continue;
            if (offset >= m_tiffSize) {
                setError("Illegal subdirectory link");
                return false;
            }
            // The result is ignored on purpose of scope: a broken subdirectory ends its own
            // reading, and the entries after this one are still read.
            parseDirectory(offset, level + 1);
            continue;
        }
        // A value of no components reads as 0 (never past its entry).
        const double number = byteCount >= kFormatSize[format] && byteCount ? valueAsNumber(value, format) : 0.0;
        // Offset and size come as separate entries, so they are collected and checked together
        // after the loop.
        if (tag == 0x0201) thumbnailOffset = uint32_t(toInteger(number));
        else if (tag == 0x0202) thumbnailSize = uint32_t(toInteger(number));
        else applyTag(tag, number, value, uint32_t(byteCount));
    }

    // The link to the next directory is 32 bits wide.
    if (end + 4 <= m_tiffSize) {
        const uint32_t next = order32u(m_tiff + end);
        if (next) {
            if (next >= m_tiffSize) {
                setError("Illegal subdirectory link");
                return false;
            }
            parseDirectory(next, level + 1);
        }
    }

    // A negative number turns into a huge unsigned one and fails the range test. The thumbnail is
    // not copied: it points into the held EXIF section and is valid only as long as that section.
    if (thumbnailOffset && thumbnailSize && uint64_t(thumbnailOffset) + thumbnailSize <= m_tiffSize) {
        m_summary->thumbnail = m_tiff + thumbnailOffset;
        m_summary->thumbnailSize = thumbnailSize;
    }
    return true;
}

// Gives the first component. A double holds any 32-bit integer exactly, so one return type serves
// these formats; a rational such as 10/1250 gives 0.008, and one with denominator 0 gives 0. Text
// and undefined data also give 0 and are read through the raw bytes instead.
double PicExif::valueAsNumber(const uint8_t* value, uint32_t format) const {
    switch (format) {
        case 1: return value[0];
        case 3: return order16(value);
        case 4: return order32u(value);
        case 5: {
            const uint32_t numerator = order32u(value);
            const uint32_t denominator = order32u(value + 4);
            return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
        }
        case 10: {
            const int32_t numerator = order32s(value);
            const int32_t denominator = order32s(value + 4);
            return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
        }
        // The narrow signed cast restores the sign: 0xFF becomes -1.
        case 6: return int8_t(value[0]);
        case 8: return int16_t(order16(value));
        case 9: return order32s(value);
        case 11: {
            float f;
            std::memcpy(&f, value, 4);
            return f;
        }
        case 12: {
            double d;
            std::memcpy(&d, value, 8);
            return d;
        }
        default: return 0;
    }
}

void PicExif::copyText(char* field, uint32_t limit, const uint8_t* value) {
    // Up to the first NUL, the limit or the end of the TIFF block.
    const uint8_t* blockEnd = m_tiff + m_tiffSize;
    uint32_t n = 0;
    while (n < limit && value + n < blockEnd && value[n]) {
        field[n] = char(value[n]);
        ++n;
    }
    // Clears the rest of the field, so nothing remains of a longer earlier text. Exactly limit
    // bytes are written, and text that fills them gets no NUL here.
    for (; n < limit; ++n) field[n] = 0;
}

void PicExif::applyTag(uint32_t tag, double number, uint8_t* value, uint32_t byteCount) {
    ExifSummary& s = *m_summary;
    const int32_t integer = toInteger(number);
    // ln 2 as a single-precision value.
    const double ln2 = double(0.693147180559945f);
    float factor = 0;
    switch (tag) {
        case 0x010F: copyText(s.cameraMake, 31, value); break;
        case 0x0110: copyText(s.cameraModel, 39, value); break;
        case 0x0112:
            if (integer >= 1 && integer <= 8) {
                s.orientation = integer;
            } else {
                s.orientation = 0;
                setError("Undefined rotation value");
            }
            break;
        case 0x011A: s.xResolution = float(number); break;
        case 0x011B: s.yResolution = float(number); break;
        case 0x0128:
            if (unitFactor(integer, factor)) s.resolutionUnit = factor;
            break;
        case 0x829A: s.exposureTime = float(number); break;
        case 0x829D: s.apertureFNumber = float(number); break;
        case 0x8822: s.exposureProgram = integer; break;
        // Values below 50 are scaled, so 2 becomes 400, while 100 stays 100.
        case 0x8827: s.isoEquivalent = integer < 50 ? integer * 200 : integer; break;
        case 0x9000: copyText(s.version, 4, value); break;
        case 0x9003: copyText(s.dateTime, 19, value); break;
        case 0x9102: s.compressionLevel = integer; break;
        case 0x9201:
            // The tag holds a base-2 logarithm: 7 gives 1/128 second. It is used while no exposure
            // time is known; tag 0x829A overwrites it if it comes later.
            if (s.exposureTime == 0) s.exposureTime = float(1.0 / std::exp(number * ln2));
            break;
        case 0x9202:
        case 0x9205:
            // The f-number is 2 to the power of half the value, so 4 gives f/4. The first of these
            // two tags fills the field, and 0x829D overrides both.
            if (s.apertureFNumber == 0) s.apertureFNumber = float(std::exp(number * ln2 * 0.5));
            break;
        case 0x9203: s.brightness = float(number); break;
        case 0x9204: s.exposureBias = float(number); break;
        case 0x9206: s.subjectDistance = float(number); break;
        case 0x9207: s.meteringMode = integer; break;
        case 0x9208: s.whiteBalance = integer; break;
        // Just the low three bits count: 25 gives 1, 16 gives 0.
        case 0x9209: s.flashUsed = (integer & 7) != 0 ? 1 : 0; break;
        case 0x920A: s.focalLength = float(number); break;
        case 0x9286: {
            // Trailing spaces become NULs in the held segment itself.
            for (uint32_t i = byteCount; i > 0 && value[i - 1] == ' '; --i) value[i - 1] = 0;
            if (byteCount >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
                // The character code takes eight bytes, padded with NULs or blanks. The text
                // starts at the first other byte from 5 to 9, so "ASCII", three NULs and "Hello"
                // start at index 8.
                for (uint32_t i = 5; i < 10 && i < byteCount; ++i)
                    if (value[i] != 0 && value[i] != ' ') {
                        copyText(s.comments, kTextLimitUserComment, value + i);
                        break;
                    }
            } else if (byteCount > 0) {
                copyText(s.comments, kTextLimitUserComment, value);
            }
            break;
        }
        case 0xA002:
        case 0xA003:
            // The larger of the two dimensions is kept, so 3000 and 4000 give 4000 in either
            // order.
            if (integer > m_exifImageWidth) m_exifImageWidth = integer;
            break;
        case 0xA20E: s.focalPlaneXRes = float(number); break;
        case 0xA20F: s.focalPlaneYRes = float(number); break;
        case 0xA210:
            if (unitFactor(integer, factor)) s.focalPlaneUnits = factor;
            break;
        default: break;
    }
}

// The last section is left out. readSegments relies on this for the comment it has just added, and
// writeSegments to tell whether image data follows the scan header.
JpegSection* PicExif::findSegment(int32_t marker) {
    for (int32_t i = 0; i + 1 < m_sectionCount; ++i)
        if (m_sections[i].marker == marker) return &m_sections[i];
    return nullptr;
}

bool PicExif::writeSegments(PicFile* file) {
    // Finding the scan header here means that another section follows it, so at least two sections
    // exist and the accesses to the first and last below are valid.
    if (!file || !findSegment(M_SOS)) {
        setError("Can't write exif : didn't read all");
        return false;
    }
    bool written = file->PutChar(0xFF) && file->PutChar(M_SOI);
    if (m_sections[0].marker != M_EXIF && m_sections[0].marker != M_JFIF) {
        // JFIF 1.1, dots per inch, 300 x 300, no thumbnail.
        static const uint8_t jfif[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                         0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
        written = written && file->Write(jfif, 1, sizeof jfif) == sizeof jfif;
    }
    for (int32_t i = 0; written && i + 1 < m_sectionCount; ++i) {
        const JpegSection& s = m_sections[i];
        written = file->PutChar(0xFF) && file->PutChar(uint8_t(s.marker)) &&
                  file->Write(s.data, 1, size_t(s.size)) == size_t(s.size);
    }
    // The last section is the image data, which has no marker or length of its own and is written
    // bare.
    const JpegSection& last = m_sections[m_sectionCount - 1];
    written = written && (last.size == 0 || file->Write(last.data, 1, size_t(last.size)) == size_t(last.size));
    if (!written) {
        setError("Can't write exif : write error");
        return false;
    }
    return true;
}

// Keeps the first EXIF and the first comment section and frees the others. The kept buffers change
// slots without being copied, so pointers into them stay valid.
void PicExif::keepExifAndComment() {
    JpegSection exif, comment;
    for (int32_t i = 0; i < m_sectionCount; ++i) {
        JpegSection& s = m_sections[i];
        if (s.marker == M_EXIF && !exif.data) {
            exif = s;
        } else if (s.marker == M_COM && !comment.data) {
            comment = s;
        } else {
            std::free(s.data);
        }
        // Empties the slot in all cases, so that no buffer is held in two slots and freed twice.
        s = JpegSection{};
    }
    m_sectionCount = 0;
    // EXIF goes first, because writeSegments adds a JFIF header unless the first section is EXIF
    // or JFIF.
    if (exif.data) m_sections[m_sectionCount++] = exif;
    if (comment.data) m_sections[m_sectionCount++] = comment;
}

}  // namespace PicImage
