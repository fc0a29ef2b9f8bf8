/*
 * Walks the chain of ASF objects, each led by a GUID and a 64-bit size, to find where the file
 * ends and collect its properties. doParse steps through the objects inside the Header Object and
 * the one after it, passes four kinds to the read methods, then goes on over further objects if
 * the end offset is wanted. noteTopLevelObject keeps a verdict on the last object passed, while
 * the Data Object's packet and byte counts stay in members for checking an index that follows.
 * Order matters: the file id must be known before the Data Object, and the stream kinds before the
 * bit rates.
 */
#include "fileinf/ASFParser.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ASFGuids.h"
#include "Bytes.h"
#include "framework/Utf.h"

namespace FileInf {

namespace {

// A 16-byte GUID and the 8-byte size, which counts the header itself.
constexpr uint32_t objectHeaderSize = 24;
constexpr uint32_t headerObjectFixedSize = 30;
// 100-nanosecond units from 1601-01-01 to 1970-01-01.
constexpr uint64_t fileTime1970 = 116444736000000000ull;

uint64_t le64(const uint8_t* p) { return (uint64_t(Bytes::le32(p + 4)) << 32) | Bytes::le32(p); }

// The position after an object of `size` bytes at `at`, or 0 when the size
// cannot be that of an object (smaller than its own header, or wrapping):
// such an object would keep a walk on the spot.
uint64_t objectEnd(uint64_t at, uint64_t size) {
    if (size < objectHeaderSize || size > ~uint64_t(0) - at) return 0;
    return at + size;
}

}  // namespace

ASFParser::ASFParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

ASFParser::~ASFParser() = default;

void ASFParser::reset() {
    m_recordedSize = 0;
    m_endsWithData = false;
    m_endsWithCheckedIndex = false;
    // An all-zero id stands until a File Properties Object has been read.
    std::fill(std::begin(m_fileId), std::end(m_fileId), 0);
    m_dataPackets = m_dataBytes = 0;
    m_title.clear();
    m_author.clear();
    m_copyright.clear();
    m_description.clear();
    m_videoStreams.clear();
    m_audioStreams.clear();
    m_maxBitRate = 0;
    m_duration = 0;
    m_timeStamp = 0;
    m_encrypted = false;
    m_audioBitRate = m_videoBitRate = 0;
    m_width = m_height = m_bitsPerPixel = 0;
    m_audioChannels = 0;
    m_horizontalPixelsPerMeter = m_verticalPixelsPerMeter = 0;
}

int ASFParser::doParse() {
    const uint8_t* header = Utils::DataView::fetch(*this, headerObjectFixedSize, 0);
    if (!header || !isKnownASFGuid(header)) return prNotThisFormat;
    // The walk runs 30 bytes past the Header Object's own end, so the object
    // that follows it (normally the Data Object) is stepped over too.
    const uint64_t headerSize = le64(header + 16);
    // Saturates instead of wrapping. A header size of 5000 gives 5030, so an object at 5000 is
    // still walked, and the loop ends once an object reaches 5030 or beyond.
    const uint64_t headerEnd = headerSize > ~uint64_t(0) - headerObjectFixedSize ? ~uint64_t(0)
                                                                                  : headerSize + headerObjectFixedSize;
    uint64_t position = headerObjectFixedSize;
    bool ok = true;
    while (position < headerEnd) {
        const uint8_t* object = Utils::DataView::fetch(*this, objectHeaderSize, position);
        if (!object || !isKnownASFGuid(object)) {
            ok = false;
            break;
        }
        const uint64_t next = objectEnd(position, le64(object + 16));
        if (!next) {
            ok = false;
            break;
        }
        // The read methods throw when their bytes cannot be fetched. This walk then stops, keeps
        // what was gathered so far and leaves m_endOffset at the end of the previous object.
        try {
            if (ASFGuids::equals(object, ASFGuids::filePropertiesObject)) {
                // Its file size follows the object header and a file id.
                const uint8_t* fileId = Utils::DataView::fetchExact(*this, 24, position + objectHeaderSize);
                std::copy(fileId, fileId + 16, m_fileId);
                // Stored whatever the caller asked for, like the file id, which the Data Object
                // and simple index checks need.
                m_recordedSize = le64(fileId + 16);
                if (wantsMetadata()) readFileProperties(position);
            } else if (ASFGuids::equals(object, ASFGuids::streamPropertiesObject)) {
                // The file type also depends on this object, because it is chosen from the two
                // stream sets filled here.
                if (wantsMetadata() || wantsFileType()) readStreamProperties(position);
            } else if (ASFGuids::equals(object, ASFGuids::contentDescriptionObject)) {
                if (wantsMetadata()) readContentDescription(position);
            } else if (ASFGuids::equals(object, ASFGuids::streamBitratePropertiesObject)) {
                // Rates are matched to streams by number, so only streams whose properties came
                // earlier in the header count.
                if (wantsMetadata()) readStreamBitrates(position);
            }
        } catch (const Utils::DataAccessError&) {
            ok = false;
            break;
        }
        noteTopLevelObject(object, position, next);
        position = next;
        m_endOffset = position;
    }

    if (wantsEndOffset()) {
        // Continues from where the first walk stopped. Here an unreadable or unknown object simply
        // marks the end: ok is left alone, so trailing foreign data does not turn prEndFound into
        // prNoEndMark.
        for (;;) {
            const uint8_t* object = Utils::DataView::fetch(*this, objectHeaderSize, position);
            if (!object || !isKnownASFGuid(object)) break;
            const uint64_t next = objectEnd(position, le64(object + 16));
            if (!next) break;
            noteTopLevelObject(object, position, next);
            position = next;
            m_endOffset = position;
        }
    }
    // One video stream is enough for WMV, even beside audio; a file with neither kind stays plain
    // ASF.
    if (wantsFileType()) m_fileType = !m_videoStreams.empty() ? ftWMV : !m_audioStreams.empty() ? ftWMA : ftASF;
    return ok ? prEndFound : prNoEndMark;
}

// Runs for each object stepped over, including those inside the header. Both flags are overwritten
// every time, so after the walk they describe the last object only.
void ASFParser::noteTopLevelObject(const uint8_t* object, uint64_t at, uint64_t next) {
    m_endsWithData = ASFGuids::equals(object, ASFGuids::dataObject);
    const bool simpleIndex = ASFGuids::equals(object, ASFGuids::simpleIndexObject);
    const bool index = ASFGuids::equals(object, ASFGuids::indexObject);
    if (m_endsWithData) {
        // Its file id, then its count of packets; the packets follow 26 bytes on.
        if (const uint8_t* counts = Utils::DataView::fetch(*this, 24, at + objectHeaderSize); counts && next - at >= 50) {
            // A Data Object with another file id counts as having no packets, which makes
            // isSimpleIndexHeld refuse any index after it.
            m_dataPackets = std::equal(counts, counts + 16, m_fileId) ? le64(counts + 16) : 0;
            // The 50 bytes are the 24-byte object header and 26 bytes of fixed fields: an object
            // of 3250 bytes holds 3200 bytes of packets.
            m_dataBytes = next - at - 50;
        }
    }
    m_endsWithCheckedIndex = (simpleIndex && isSimpleIndexHeld(at, next - at)) || (index && isIndexHeld(at, next - at));
}

// Its file id, the time between entries, the most packets an entry spans
// and the count of entries, then per entry a packet's number and how many
// packets from there hold the key frame (0 where a writer leaves it unset).
bool ASFParser::isSimpleIndexHeld(uint64_t at, uint64_t size) {
    // The piece is a whole number of entries (4092 bytes), so no entry is split between two
    // fetches.
    constexpr uint32_t fixed = 56, entrySize = 6, piece = 682 * entrySize;
    const uint8_t* head = size >= fixed ? Utils::DataView::fetch(*this, fixed, at) : nullptr;
    // A zero packet count means no matching Data Object came before, so there is nothing to check
    // the entries against.
    if (!head || m_dataPackets == 0 || !std::equal(head + 24, head + 40, m_fileId)) return false;
    const uint32_t maxPackets = Bytes::le32(head + 48);
    const uint64_t count = Bytes::le32(head + 52);
    // The size must fit the count exactly: 10 entries need 56 + 60 = 116 bytes. The count is held
    // in 64 bits so that the product cannot wrap.
    if (size != fixed + entrySize * count) return false;
    uint64_t previous = 0;
    for (uint64_t done = 0; done < count * entrySize;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, count * entrySize - done));
        const uint8_t* entries = Utils::DataView::fetch(*this, length, at + fixed + done);
        if (!entries) return false;
        for (uint32_t i = 0; i < length; i += entrySize) {
            const uint32_t packet = Bytes::le32(entries + i);
            const uint32_t spans = Bytes::le16(entries + i + 4);
            // Packet numbers may repeat but not fall, must lie inside the Data Object, and no
            // entry may span more packets than the stated maximum.
            if (packet < previous || packet >= m_dataPackets || spans > maxPackets) return false;
            previous = packet;
        }
        done += length;
    }
    return true;
}

// The time between entries, the count of index specifiers and of blocks,
// the specifiers (4 bytes each), then blocks: a count of entries, a base
// position per specifier, and per entry an offset per specifier from that
// base into the Data Object's packets.
bool ASFParser::isIndexHeld(uint64_t at, uint64_t size) {
    constexpr uint32_t fixed = 34;
    const uint8_t* head = size >= fixed ? Utils::DataView::fetch(*this, fixed, at) : nullptr;
    if (!head || m_dataBytes == 0) return false;
    const uint32_t specifiers = Bytes::le16(head + 28);
    const uint32_t blocks = Bytes::le32(head + 30);
    // Without specifiers the entries would have no width, and the modulo below would divide by
    // zero.
    if (specifiers == 0) return false;
    const uint64_t end = at + size;
    uint64_t position = at + fixed + 4 * uint64_t(specifiers);
    std::vector<uint64_t> bases(specifiers);
    for (uint32_t b = 0; b < blocks; ++b) {
        // Ensures that the block's fixed part ends within the object, which also keeps end -
        // position below from wrapping.
        if (position + 4 + 8 * uint64_t(specifiers) > end) return false;
        const uint8_t* block = Utils::DataView::fetch(*this, 4 + 8 * specifiers, position);
        if (!block) return false;
        const uint64_t count = Bytes::le32(block);
        for (uint32_t s = 0; s < specifiers; ++s) bases[s] = le64(block + 4 + 8 * s);
        position += 4 + 8 * uint64_t(specifiers);
        // Each entry has one 4-byte offset per specifier. The 64-bit count keeps the product from
        // wrapping.
        const uint64_t bytes = count * 4 * specifiers;
        if (bytes > end - position) return false;
        // A multiple of 4, so an offset never straddles two pieces.
        constexpr uint32_t piece = 4096;
        for (uint64_t done = 0; done < bytes;) {
            const uint32_t length = uint32_t(std::min<uint64_t>(piece, bytes - done));
            const uint8_t* offsets = Utils::DataView::fetch(*this, length, position + done);
            if (!offsets) return false;
            for (uint32_t i = 0; i < length; i += 4) {
                // Offsets are stored entry by entry, so the specifier follows from the running
                // index across pieces. With 3 specifiers, byte 4104 of the block's offsets is
                // index 1026, which belongs to specifier 0.
                const uint32_t offset = Bytes::le32(offsets + i);
                // All ones: no entry for that time.
                const uint64_t base = bases[((done + i) / 4) % specifiers];
                // The base is tested first, so the subtraction cannot go below zero; adding base
                // and offset instead could wrap.
                if (offset != ~uint32_t(0) && (base >= m_dataBytes || offset >= m_dataBytes - base)) return false;
            }
            done += length;
        }
        position += bytes;
    }
    // The blocks must fill the object exactly; bytes left over mean the index does not hold.
    return position == end;
}

void ASFParser::readFileProperties(uint64_t at) {
    const uint8_t* p = Utils::DataView::fetchExact(*this, 104, at);
    // A date before 1970 cannot be told as a time stamp: none.
    const uint64_t created = le64(p + 48);
    // FILETIME counts 100-nanosecond units, so dividing by 10 gives microseconds since 1970.
    m_timeStamp = created > fileTime1970 ? (created - fileTime1970) / 10 : 0;
    // The integer division cuts to tenths of a second before the conversion to float: 1234567890
    // units become 1234, then 123.4 seconds.
    m_duration = float(le64(p + 64) / 1000000) / 10;
    m_maxBitRate = Bytes::le32(p + 100);
}

void ASFParser::readStreamProperties(uint64_t at) {
    const uint8_t* p = Utils::DataView::fetchExact(*this, 78, at);
    const uint16_t flags = Bytes::le16(p + 72);
    // The low 7 bits are the stream number; the top bit of the same field marks encrypted content.
    const uint32_t stream = flags & 0x7F;
    if (wantsMetadata() && (flags & 0x8000)) m_encrypted = true;
    if (ASFGuids::equals(p + 24, ASFGuids::videoMedia)) {
        m_videoStreams.insert(stream);
        // For the file type alone the stream's kind is enough, so a truncated format block does no
        // harm in that case.
        if (!wantsMetadata()) return;
        // Encoded width and height, a reserved byte, the format data size,
        // then a bitmap info header.
        const uint8_t* bitmap = Utils::DataView::fetchExact(*this, 51, at + 78) + 11;
        // Each maximum is taken on its own over all video streams, so width and height may come
        // from different streams.
        m_width = std::max(m_width, Bytes::le32(bitmap + 4));
        m_height = std::max(m_height, Bytes::le32(bitmap + 8));
        m_bitsPerPixel = std::max<uint32_t>(m_bitsPerPixel, Bytes::le16(bitmap + 14));
        m_horizontalPixelsPerMeter = std::max(m_horizontalPixelsPerMeter, Bytes::le32(bitmap + 24));
        m_verticalPixelsPerMeter = std::max(m_verticalPixelsPerMeter, Bytes::le32(bitmap + 28));
    } else if (ASFGuids::equals(p + 24, ASFGuids::audioMedia)) {
        m_audioStreams.insert(stream);
        if (!wantsMetadata()) return;
        const uint8_t* format = Utils::DataView::fetchExact(*this, 18, at + 78);
        // With several audio streams, the last one read sets the channels and this rate.
        m_audioChannels = Bytes::le16(format + 2);
        // The format stores bytes per second: 16000 becomes 128000 bits per second. A Stream
        // Bitrate Properties Object read later replaces it if it has a nonzero audio rate.
        m_audioBitRate = Bytes::le32(format + 8) * 8;
    }
}

void ASFParser::readContentDescription(uint64_t at) {
    // Five 16-bit lengths follow the object header. The fifth is not used, and as its text comes
    // last it need not be stepped over.
    const uint8_t* p = Utils::DataView::fetchExact(*this, 34, at);
    uint16_t lengths[4];
    for (int i = 0; i < 4; ++i) lengths[i] = Bytes::le16(p + 24 + 2 * i);
    std::string* texts[4] = {&m_title, &m_author, &m_copyright, &m_description};
    uint64_t position = at + 34;
    for (int i = 0; i < 4; ++i) {
        // Lengths are in bytes. An odd length such as 7 yields 3 units, yet the position still
        // moves on by 7 so that the next text starts in the right place.
        const uint32_t units = lengths[i] / 2;
        if (units) {
            const uint8_t* bytes = Utils::DataView::fetchExact(*this, units * 2, position);
            std::u16string text;
            for (uint32_t u = 0; u < units; ++u) {
                const char16_t unit = char16_t(Bytes::le16(bytes + 2 * u));
                // The stored length may include a terminator; the text ends before the first zero
                // unit.
                if (!unit) break;
                text.push_back(unit);
            }
            *texts[i] = Utils::toUTF8(text);
        }
        position += lengths[i];
    }
}

// Takes the highest rate per kind, not the sum. Streams found in neither set are ignored.
void ASFParser::readStreamBitrates(uint64_t at) {
    const uint8_t* p = Utils::DataView::fetchExact(*this, 26, at);
    const uint16_t count = Bytes::le16(p + 24);
    uint32_t videoMaximum = 0, audioMaximum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = Utils::DataView::fetchExact(*this, 6, at + 26 + 6 * uint64_t(i));
        const uint32_t stream = Bytes::le16(record) & 0x7F;
        const uint32_t rate = Bytes::le32(record + 2);
        if (m_videoStreams.count(stream))
            videoMaximum = std::max(videoMaximum, rate);
        else if (m_audioStreams.count(stream))
            audioMaximum = std::max(audioMaximum, rate);
    }
    // Assigned only after all records were read, so a truncated list changes nothing. A zero
    // maximum keeps the rate taken from the audio format.
    if (audioMaximum) m_audioBitRate = audioMaximum;
    if (videoMaximum) m_videoBitRate = videoMaximum;
}

}  // namespace FileInf
