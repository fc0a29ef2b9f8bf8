#pragma once
// Walks the marker structure of a JPEG stream to find where it ends, its
// dimensions and the positions of its JFIF, Exif and MPF segments. Decodes
// nothing, but checks the entropy-coded data as it passes it: a 0xFF there
// may only be followed by a stuffed zero, the restart marker next in sequence
// (none without a restart interval), fill bytes or a marker that may follow a
// scan (tables, arithmetic-coding conditions, a restart interval, another
// scan, APPn, COM, EOI). Anything else ends the structure at that 0xFF (a
// start-of-image there is another file's start).
// A start-of-image before any table, frame or scan (only APPn and COM segments
// so far) starts the image proper and the walk goes on.
//
// Positions are relative to the parser's begin and 32-bit: a stream is
// followed only within its first 4 GiB, and a walk that would pass that point
// stops as incomplete (result 1). Runs of fill bytes (0xFF, as erased flash
// reads) are skipped in bulk. The view is not owned and must outlive the
// parser. One thread at a time.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class JPEGParser : public Parser {
public:
    // The walk stays below this position.
    static constexpr uint64_t positionLimit = uint64_t(1) << 32;

    // end ~0 means the end of the view. The data must begin with SOI unless
    // disableSOICheck is called.
    JPEGParser(Utils::DataView* view, uint64_t begin, uint64_t end);
    ~JPEGParser() override;

    // For a stream whose SOI marker was replaced.
    void disableSOICheck() { m_expectSOI = false; }
    bool isSOIExpected() const { return m_expectSOI; }

    // Of the last SOF segment; 0 when none was seen.
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitsPerPixel() const { return m_bitsPerPixel; }
    // Position of the marker of the last APP1 "Exif", APP0 "JFIF" and APP2
    // "MPF" segment; 0 when none was seen.
    uint32_t getExifOffset() const { return m_exifOffset; }
    uint32_t getJFIFOffset() const { return m_jfifOffset; }
    uint32_t getMPFOffset() const { return m_mpfOffset; }
    // After a walk without EOI (result 1): where the data it needed ran out,
    // the range's end or the first byte that could not be read; 0 when it
    // stopped for another reason (a broken structure, the position limit).
    uint64_t getDataEnd() const { return m_dataEnd; }
    // After a walk without EOI: where it stopped, at a byte that is not the
    // marker it needed or where its data ran out.
    uint64_t getStopOffset() const { return m_stopOffset; }
    // Where the image proper starts: 0, or the start-of-image marker that
    // followed the first one's APPn and COM segments.
    uint64_t getImageStart() const { return m_imageStart; }
    // Scans (SOS segments) entered by the walk.
    uint32_t getScanCount() const { return m_scanCount; }
    // After a walk without EOI: true when it stopped at a start-of-image
    // marker after a scan (at getStopOffset()), another file's start.
    bool stoppedAtAnotherImage() const { return m_anotherImage; }

protected:
    // 0 EOI found (end offset set), 1 the data ended or the walk stopped
    // without EOI, 2 not a JPEG stream.
    int doParse() override;
    void reset() override;

private:
    bool readMarker(uint8_t& code);
    bool skipSegment();
    bool parseSOF();
    bool parseAPP(uint8_t code);
    bool skipScan();
    // Whether the marker `code` may end a scan's entropy-coded data.
    bool followsScan(uint8_t code);
    bool parseDRI();
    // The walk needs `length` bytes at `offset` and cannot have them: records
    // where the data ran out; false.
    bool ranOut(uint64_t offset, uint64_t length);
    // The `length` bytes at `offset` inside the range; null (the data's end
    // recorded) when the range ends first or they cannot be read.
    const uint8_t* take(uint64_t offset, uint32_t length);
    // First position in [from, limit) whose byte is not 0xFF; limit when the
    // run reaches it or the data cannot be read.
    uint64_t skipFillRun(uint64_t from, uint64_t limit);

    bool m_expectSOI = true;
    bool m_anotherImage = false;
    bool m_tablesSeen = false;  // a segment other than APPn or COM
    uint32_t m_scanCount = 0;
    uint64_t m_imageStart = 0;
    uint32_t m_restartInterval = 0;
    uint64_t m_position = 0;
    uint64_t m_dataEnd = 0;
    uint64_t m_stopOffset = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitsPerPixel = 0;
    uint32_t m_exifOffset = 0;
    uint32_t m_jfifOffset = 0;
    uint32_t m_mpfOffset = 0;
};

// True for 0xC0..0xFE except 0xC8.
bool isJPEGMarkerCode(uint8_t code);
// "SOF0 (C0)", "DHT (C4)", "APP13 (ED)", "??? (C8)", ...
std::string getJPEGMarkerName(uint8_t code);

}  // namespace FileInf
