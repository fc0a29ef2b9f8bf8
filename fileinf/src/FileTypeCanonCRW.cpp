/*
 * Checks that the end of the file leads to a plausible entry table, then walks a tree of heaps and
 * copies camera, exposure, size and time data into m_info. analyze validates the root heap and
 * resets the per-file counters before it calls walkHeap, which calls itself for nested heaps and
 * hands known records to the read and set helpers. Offsets inside a heap count from that heap's
 * own start, not from the file's. A required read that fails throws, so values stored before it
 * may already be in m_info.
 */
#include "FileTypeCanonCRW.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/TimeUtils.h"

namespace FileInf {

using Utils::DataView;

namespace {

// CIFF heaps start after the 26-byte file header.
constexpr uint32_t rootHeapStart = 26;

// The mask keeps only the three kind bits: 0x300A gives 0x3000 and is a heap, while 0x102A gives
// 0x1000 and is data.
bool isSubHeap(uint16_t tag) {
    const uint16_t kind = tag & 0x3800;
    return kind == 0x2800 || kind == 0x3000;
}

// The text of `length` bytes up to the first zero byte, starting at `from`;
// `next` receives the position after that zero byte.
std::string zeroEnded(const uint8_t* bytes, uint32_t length, uint32_t from, uint32_t& next) {
    uint32_t end = from;
    while (end < length && bytes[end] != 0) ++end;
    // Without a zero byte the text runs to the end and next becomes length, so a following call
    // returns an empty string instead of reading past the buffer.
    next = end < length ? end + 1 : length;
    return std::string(reinterpret_cast<const char*>(bytes + from), end - from);
}

// 1 / (t x scale) seconds, t reduced below 101 by rounding or truncating
// divisions. Values too large for a 64-bit denominator give nothing.
bool exposureFromRaw(uint16_t raw, bool rounding, ExposureTime& time) {
    const double exponent = raw * 0.03125;
    // Raw values count in 1/32 steps of a power of two, so 1920 gives exponent 60 and is the last
    // one accepted.
    if (exponent > 60) return false;
    uint64_t t = uint64_t(std::floor(std::pow(2.0, exponent) + 0.5));
    uint64_t scale = 1;
    // Leaves at most two significant digits, or 100 itself. Raw 224 gives t = 128: rounding makes
    // it 13 with scale 10, so 1/130 s, while truncating makes it 12, so 1/120 s.
    while (t > 100) {
        t = rounding ? (t + 5) / 10 : t / 10;
        scale *= 10;
    }
    time = ExposureTime{1, t * scale};
    return true;
}

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeCanonCRW::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeCanonCRW>(view, size, info);
}

bool FileTypeCanonCRW::analyze() {
    // The minimum leaves room for the header and a four-byte table offset, and the maximum lets
    // the later 32-bit casts and subtractions hold.
    if (m_size < rootHeapStart + 4 || m_size > 0xFFFFFFFFu) return false;
    const uint32_t size = uint32_t(m_size);
    const uint32_t table = Bytes::le32(DataView::fetchExact(*this, 4, size - 4));
    if (table >= size - 4) return false;
    const uint32_t entries = Bytes::le16(DataView::fetchExact(*this, 2, uint64_t(rootHeapStart) + table));
    if (uint64_t(entries) * 10 + 6 > size) return false;

    m_info->setFileType(ftCRW);
    m_info->setByteOrder(boLSB);
    // Both members must start from zero here, because walkHeap adds to m_heapsRead across the
    // whole recursion.
    m_baseISO = 0;
    m_heapsRead = 0;
    walkHeap(rootHeapStart, size - rootHeapStart);
    return true;
}

void FileTypeCanonCRW::walkHeap(uint32_t start, uint32_t length, uint32_t depth) {
    // A heap too short for its own table offset, or past the limits that keep
    // self-referring heaps from recursing without end, is left out.
    if (length < 4 || depth >= maxHeapDepth || m_heapsRead >= maxHeaps) return;
    ++m_heapsRead;
    const uint64_t heapEnd = uint64_t(start) + length;
    // A heap ends with the offset of its entry table, so the walk starts from the back.
    const uint32_t table = Bytes::le32(DataView::fetchExact(*this, 4, heapEnd - 4));
    if (table >= length - 4) return;
    const uint64_t tableAt = uint64_t(start) + table;
    const uint32_t entries = Bytes::le16(DataView::fetchExact(*this, 2, tableAt));
    if (uint64_t(table) + 10ull * entries + 6 > heapEnd) return;

    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = DataView::fetchExact(*this, 10, tableAt + 2 + 10ull * i);
        const uint16_t tag = Bytes::le16(entry);
        const uint32_t size = Bytes::le32(entry + 2);
        const uint32_t offset = Bytes::le32(entry + 6);
        // Added in 64 bits, since start plus offset can exceed 32 bits; the sub-heap test below
        // relies on seeing the true sum.
        const uint64_t at = uint64_t(start) + offset;
        if (isSubHeap(tag)) {
            // Only a heap strictly inside this one is walked.
            if (uint64_t(offset) + size <= length && size < length && at <= 0xFFFFFFFFu)
                walkHeap(uint32_t(at), size, depth + 1);
        }
        switch (tag) {
        case 0x080A: {  // make, zero, model, zero
            if (size == 0) break;
            const uint8_t* text = DataView::fetchExact(*this, size, at);
            uint32_t next = 0;
            const std::string make = zeroEnded(text, size, 0, next);
            // next is passed by value as the start and by reference as the result, so the model
            // search begins just after the make's zero byte.
            const std::string model = zeroEnded(text, size, next, next);
            if (!make.empty()) m_info->setDeviceBrand(make);
            if (!model.empty()) m_info->setDeviceModel(model);
            break;
        }
        case 0x0816: {  // file name the camera gave
            if (size == 0) break;
            uint32_t next = 0;
            const std::string name = zeroEnded(DataView::fetchExact(*this, size, at), size, 0, next);
            if (!name.empty()) m_info->setOriginalFileName(name);
            break;
        }
        case 0x101C:
            m_baseISO = Bytes::le16(DataView::fetchExact(*this, 2, at));
            break;
        case 0x102A:
            // The length is fixed at what readShotInfo may index, whatever size the entry
            // declares.
            readShotInfo(DataView::fetchExact(*this, 68, at));
            break;
        case 0x1031:
            readSensorInfo(DataView::fetchExact(*this, 26, at));
            break;
        case 0x180E:
            setCaptureTime(Bytes::le32(DataView::fetchExact(*this, 4, at)));
            break;
        case 0x580E:  // the seconds are kept in the size field
            setCaptureTime(size);
            break;
        default:
            break;
        }
    }
}

void FileTypeCanonCRW::readShotInfo(const uint8_t* shot) {
    // Damaged values can make both figures too large for their fields; they
    // are then left out.
    if (const uint16_t iso = Bytes::le16(shot + 4)) {
        // Raw 160 gives 2^(5 - 4) x 50 = ISO 100.
        const double speed = std::floor(std::pow(2.0, iso * 0.03125 - 4) * 50 + 0.5);
        if (speed <= double(std::numeric_limits<uint32_t>::max())) m_info->setISOSpeedRatings(uint32_t(speed));
    }
    uint16_t aperture = Bytes::le16(shot + 8);
    // The value at 42 stands in only when the one at 8 is zero; exposure uses 10 and 44 in the
    // same way, but truncates the second.
    if (aperture == 0) aperture = Bytes::le16(shot + 42);
    if (aperture != 0) {
        // Raw 128 gives 2^(128 / 64) = f/4; from 8192 on the result no longer fits a float.
        const double fNumber = std::pow(2.0, aperture * 0.015625);
        if (fNumber <= double(std::numeric_limits<float>::max())) m_info->setFNumber(float(fNumber));
    }
    ExposureTime time;
    if (const uint16_t exposure = Bytes::le16(shot + 10)) {
        if (exposureFromRaw(exposure, true, time)) m_info->setExposureTime(time);
    } else if (const uint16_t other = Bytes::le16(shot + 44)) {
        if (exposureFromRaw(other, false, time)) m_info->setExposureTime(time);
    }
}

void FileTypeCanonCRW::readSensorInfo(const uint8_t* sensor) {
    const uint32_t sensorWidth = Bytes::le16(sensor + 2);
    const uint32_t sensorHeight = Bytes::le16(sensor + 4);
    const uint32_t left = Bytes::le16(sensor + 10);
    const uint32_t top = Bytes::le16(sensor + 12);
    const uint32_t right = Bytes::le16(sensor + 14);
    const uint32_t bottom = Bytes::le16(sensor + 16);
    // Both borders belong to the picture, hence the + 1: left 84 and right 3155 give 3072 columns.
    // Width and height are checked separately, so one can be set without the other.
    if (left < right && right < sensorWidth) m_info->setWidth(right - left + 1);
    if (top < bottom && bottom < sensorHeight) m_info->setHeight(bottom - top + 1);
}

void FileTypeCanonCRW::setCaptureTime(uint32_t seconds) {
    // Widened before multiplying, because the microseconds would overflow 32 bits. The month field
    // counts from zero, hence the + 1 below.
    const Utils::TimeFields fields = Utils::toUTCFields(int64_t(seconds) * 1000000);
    char text[64];
    std::snprintf(text, sizeof text, "%04i:%02i:%02i %02i:%02i:%02i", fields.year, fields.month + 1, fields.day,
                  fields.hour, fields.minute, fields.second);
    m_info->setTimeStamp(text);
}

}  // namespace FileInf
