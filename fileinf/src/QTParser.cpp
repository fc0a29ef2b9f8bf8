#include "fileinf/QTParser.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/RangeRead.h"
#include "framework/CaseMap.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint32_t fourCC(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Seconds from 1904-01-01 (QuickTime's epoch) to 1970-01-01.
constexpr uint64_t epoch1970 = 2082844800;

uint64_t be64(const uint8_t* p) { return (uint64_t(Bytes::be32(p)) << 32) | Bytes::be32(p + 4); }

std::string fourCCText(uint32_t type) {
    const char text[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
    return std::string(text, 4);
}

// Atoms that stand at the top of a file: only these are taken as running
// past the data (a cut file) rather than as bytes that follow the file.
bool isTopLevelAtomType(uint32_t type) {
    switch (type) {
    case fourCC("moov"): case fourCC("mdat"): case fourCC("free"): case fourCC("skip"):
    case fourCC("wide"): case fourCC("moof"): case fourCC("mfra"): case fourCC("meta"):
    case fourCC("uuid"): case fourCC("sidx"): case fourCC("jp2c"): case fourCC("jp2h"):
        return true;
    default:
        return false;
    }
}

// Containers inside a movie's index whose children the walk checks too, so
// that their sizes tile the index to its last byte.
bool isMovieContainerType(uint32_t type) {
    switch (type) {
    case fourCC("stbl"): case fourCC("edts"): case fourCC("dinf"): case fourCC("mvex"):
    case fourCC("tref"): case fourCC("meta"): case fourCC("ilst"): case fourCC("sinf"):
    case fourCC("schi"): case fourCC("gmhd"): case fourCC("tapt"): case fourCC("clip"):
    case fourCC("matt"):
        return true;
    default:
        return false;
    }
}

// Containers inside an image's index (a top-level meta: HEIF, AVIF).
bool isImageContainerType(uint32_t type) {
    switch (type) {
    case fourCC("iinf"): case fourCC("iprp"): case fourCC("ipco"): case fourCC("iref"):
    case fourCC("dinf"): case fourCC("grpl"):
        return true;
    default:
        return false;
    }
}

// A child atom's type inside a container: letters, digits and a few signs
// ("XMP_", "----"), or "\xA9" and three of them (QuickTime's user data); in
// a metadata item list also a key's index (ilst after keys).
bool isPlausibleChildType(uint32_t type, bool inItemList) {
    if (inItemList && type != 0 && type < 0x10000) return true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(type >> shift);
        if (shift == 24 && c == 0xA9) continue;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '@' ||
              c == '_' || c == '-' || c == '.' || c == '#' || c == '$' || c == '!'))
            return false;
    }
    return true;
}

// The bytes a table of entries (a full atom with a count) takes past its
// header, for the tables an index ends with; 0 for other atoms.
uint64_t tableLength(uint32_t type, const uint8_t* head) {
    const uint32_t version = head[0];
    const uint64_t count = Bytes::be32(head + 4);
    switch (type) {
    case fourCC("stco"): case fourCC("stss"): case fourCC("stps"): return 8 + count * 4;
    case fourCC("co64"): case fourCC("stts"): case fourCC("ctts"): return 8 + count * 8;
    case fourCC("stsc"): return 8 + count * 12;
    case fourCC("elst"): return 8 + count * (version == 1 ? 20 : 12);
    case fourCC("stsz"): return Bytes::be32(head + 4) != 0 ? 12 : 12 + uint64_t(Bytes::be32(head + 8)) * 4;
    case fourCC("sbgp"):
        return version == 1 ? 16 + uint64_t(Bytes::be32(head + 12)) * 8 : 12 + uint64_t(Bytes::be32(head + 8)) * 8;
    default: return 0;
    }
}

// The atoms a metadata item holds.
bool isItemPartType(uint32_t type) {
    return type == fourCC("data") || type == fourCC("mean") || type == fourCC("name") || type == fourCC("itif") ||
           type == fourCC("flag");
}

// Text of a metadata item: without control characters but tab and line
// breaks, and with `utf8` UTF-8 (bytes that followed a cut rarely are).
bool isPlainText(const uint8_t* text, uint64_t length, bool utf8 = true) {
    uint64_t at = 0;
    while (at < length) {
        const uint8_t c = text[at];
        if (c < 0x80 || !utf8) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
            ++at;
            continue;
        }
        const uint32_t more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (more == 0 || c > 0xF4 || length - at <= more) return false;
        for (uint32_t i = 1; i <= more; ++i)
            if ((text[at + i] & 0xC0) != 0x80) return false;
        at += 1 + more;
    }
    return true;
}

// A UTF-16 code unit sequence, big-endian: text without control characters
// but tab and line breaks, its surrogates in pairs.
bool isPlainUtf16(const uint8_t* text, uint64_t length) {
    if (length % 2 != 0) return false;
    for (uint64_t at = 0; at < length; at += 2) {
        const uint32_t unit = Bytes::be16(text + at);
        if ((unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r') || unit == 0x7F || unit == 0xFFFE)
            return false;
        if (unit >= 0xDC00 && unit < 0xE000) return false;
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (length - at < 4) return false;
            const uint32_t low = Bytes::be16(text + at + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            at += 2;
        }
    }
    return true;
}

// The fields of a user data leaf read in order, as 3GPP's asset atoms and
// the chapter list lay them out. Its end is proven when every field was
// read to its last byte and the last text that is not empty is followed by
// nothing but the terminators of empty texts: a number or a text cut short
// and followed by zeros (or any bytes) cannot then pass for the leaf's end.
class LeafFields {
public:
    explicit LeafFields(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool ok() const { return m_ok; }
    uint64_t remaining() const { return m_ok ? m_bytes.size() - m_at : 0; }
    // Every byte read, and a text closes the leaf.
    bool provesEnd() const { return m_ok && m_at == m_bytes.size() && m_provenTo == m_bytes.size(); }

    uint64_t number(uint32_t width) {
        if (!m_ok || m_bytes.size() - m_at < width) return fail();
        uint64_t value = 0;
        for (uint32_t i = 0; i < width; ++i) value = value << 8 | m_bytes[m_at + i];
        m_at += width;
        return value;
    }
    // Version 0 and no flags.
    void fullHeader() {
        if (number(4) != 0) fail();
    }
    // A packed ISO 639-2 code: three letters of five bits, or none (zeros).
    void language() {
        const uint64_t code = number(2);
        if (code == 0) return;
        for (int shift = 0; shift <= 10; shift += 5) {
            const uint64_t letter = (code >> shift) & 0x1F;
            if (letter == 0 || letter > 26) fail();
        }
        if (code & 0x8000) fail();
    }
    // A text closed by a zero: UTF-8, or UTF-16 after its byte order mark.
    void closedText() { closedText(m_bytes.size()); }
    // A text of `length` bytes that are all its characters.
    void sizedText(uint64_t length) {
        if (!m_ok || m_bytes.size() - m_at < length) {
            fail();
            return;
        }
        const uint8_t* text = m_bytes.data() + m_at;
        if (!isPlainText(text, length)) fail();
        m_at += length;
        if (length != 0) m_provenTo = m_at;
    }
    // A closed text that fills the next `length` bytes to its terminator.
    void closedTextIn(uint64_t length) {
        if (!m_ok || m_bytes.size() - m_at < length) {
            fail();
            return;
        }
        const uint64_t end = m_at + length;
        closedText(end);
        if (m_at != end) fail();
    }

private:
    uint64_t fail() {
        m_ok = false;
        return 0;
    }
    void closedText(uint64_t limit) {
        if (!m_ok) return;
        const uint8_t* text = m_bytes.data() + m_at;
        const uint64_t room = limit - m_at;
        const bool utf16 = room >= 2 && text[0] == 0xFE && text[1] == 0xFF;
        const uint64_t unit = utf16 ? 2 : 1, first = utf16 ? 2 : 0;
        uint64_t length = first;
        while (length + unit <= room && (text[length] != 0 || (utf16 && text[length + 1] != 0))) length += unit;
        if (length + unit > room) {
            fail();
            return;
        }
        if (utf16 ? !isPlainUtf16(text + first, length - first) : !isPlainText(text, length)) {
            fail();
            return;
        }
        const bool wasProven = m_provenTo == m_at;
        m_at += length + unit;
        // Its last byte not zero: a cut there followed by a zero differs.
        if (length > first && text[length - 1] != 0)
            m_provenTo = m_at;
        else if (wasProven && length == first)
            m_provenTo = m_at;
    }

    std::vector<uint8_t> m_bytes;
    uint64_t m_at = 0;
    uint64_t m_provenTo = ~uint64_t(0);  // past the last text that closes the fields so far
    bool m_ok = true;
};

// Sequential reads of a table of big-endian fields, a window at a time.
class TableReader {
public:
    TableReader(Utils::DataView& view, uint64_t begin, uint64_t end) : m_view(view), m_at(begin), m_end(end) {}
    // The next field's offset.
    uint64_t at() const { return m_at; }
    // A field of `width` bytes (at most 8; 0 reads 0). False past the
    // table's end or where the data cannot be read.
    bool next(uint32_t width, uint64_t& value) {
        if (m_end - m_at < width) return false;
        if (m_next + width > m_window.size()) {
            const uint64_t length = std::min<uint64_t>({m_end - m_at, 16384, m_view.getMaxDataLength()});
            const uint8_t* bytes = Utils::DataView::fetch(m_view, uint32_t(length), m_at);
            if (!bytes) return false;
            m_window.assign(bytes, bytes + length);
            m_next = 0;
        }
        const uint8_t* p = m_window.data() + m_next;
        value = 0;
        for (uint32_t i = 0; i < width; ++i) value = value << 8 | p[i];
        m_next += width;
        m_at += width;
        return true;
    }

private:
    Utils::DataView& m_view;
    uint64_t m_at;  // the next field's offset
    uint64_t m_end;
    std::vector<uint8_t> m_window;  // holds m_at at m_next
    size_t m_next = 0;
};

}  // namespace

std::string QTAtomHeader::typeText() const { return fourCCText(type); }

uint32_t getAtomType(const QTAtomHeader& header) { return header.type; }

bool isQTFirstAtomType(const QTAtomHeader& header) {
    switch (header.type) {
    case fourCC("moov"): case fourCC("mdat"): case fourCC("pnot"):
    case fourCC("wide"): case fourCC("ftyp"): case fourCC("skip"):
        return true;
    case fourCC("jP  "):  // the JPEG 2000 signature box, 12 bytes long
        return header.size == 12;
    default:
        return false;
    }
}

bool isQTContainerAtom(const QTAtomHeader& header) {
    switch (header.type) {
    case fourCC("moov"): case fourCC("trak"): case fourCC("mdia"):
    case fourCC("minf"): case fourCC("udta"): case fourCC("cmov"):
        return true;
    default:
        return false;
    }
}

bool isPlausibleAtomType(const std::string& type) {
    if (type.size() != 4) return false;
    bool spaces = false;
    for (const char c : type) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (spaces) {
            if (u != ' ') return false;
        } else if (u == ' ') {
            spaces = true;
        } else if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '@')) {
            return false;
        }
    }
    return true;
}

bool isPlausibleAtom(const QTAtomHeader& header, uint64_t remaining) {
    if (!isPlausibleAtomType(header.typeText())) return false;
    if (header.size == 0 || header.size > remaining) return false;
    return header.headerSize == 8 || header.size >= header.headerSize;
}

QTParser::QTParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

QTParser::~QTParser() = default;

void QTParser::reset() {
    m_position = 0;
    m_atomPath.clear();
    m_majorBrand.clear();
    m_compatibleBrands.clear();
    m_creationTime = 0;
    m_duration = 0;
    m_width = m_height = 0;
    m_audioChannels = m_audioSampleRate = 0;
    m_hasVideoTrack = m_hasSoundTrack = false;
    m_tailChecked = false;
    m_tailProven = false;
    m_tailText = false;
    m_trackSamples = ~uint64_t(0);
    m_groupDescriptions.clear();
    m_fragmented = false;
    m_handlerType.clear();
    m_mediaData.clear();
    m_image = false;
    m_itemsRead = false;
    m_itemsPlaced = true;
    m_itemExtents.clear();
    m_inlineExtents.clear();
    m_inlineData = {};
    m_itemIds.clear();
    m_itemsNamedEarly.clear();
    m_itemTypes.clear();
    m_itemPlaces.clear();
    m_itemProperties.clear();
    m_associations = 0;
    m_properties.clear();
    m_propertyCount = 0;
    m_endBySamples = false;
    m_codedTails.clear();
    m_codedTailsTooLong = false;
    m_codedTailMissing = false;
    m_referenceIdWidth = 2;
}

QTAtomHeader QTParser::readHeader(uint64_t offset, bool allowLarge) {
    const uint8_t* bytes = Utils::DataView::fetchExact(*this, 8, offset);
    QTAtomHeader header;
    header.size = Bytes::be32(bytes);
    header.type = Bytes::be32(bytes + 4);
    if (allowLarge && header.size == 1) {
        // The 64-bit size follows the type; a large mdat is common in long
        // recordings.
        header.size = be64(Utils::DataView::fetchExact(*this, 8, offset + 8));
        header.headerSize = 16;
    }
    return header;
}

std::string QTParser::indent() const { return std::string(2 * m_atomPath.size(), ' '); }

int QTParser::doParse() {
    m_position = 0;
    if (!isQTFirstAtomType(readHeader(0))) return prNotThisFormat;

    // The chain of top-level atoms ends the file where it stops, once it
    // holds the file's index (a movie's moov, an image's meta, a JPEG 2000
    // codestream); without it, or when an atom runs past the data or breaks
    // inside, the file was cut there.
    const bool jpeg2000 = readHeader(0).type == fourCC("jP  ");
    bool indexed = false;
    bool cut = false;
    uint64_t movieStart = 0, movieEnd = 0;
    bool movieTailProven = false, movieTailText = false, imageTailProven = false;
    uint32_t lastType = 0;
    // The last top-level atom that is no padding, and whether the padding
    // after it (free or skip atoms) is all zeros.
    uint32_t closingType = 0;
    bool paddingHolds = true;
    bool typed = false;
    const uint64_t size = getSize();
    for (;;) {
        QTAtomHeader header;
        try {
            header = readHeader(m_position);
        } catch (const Utils::DataAccessError&) {
            break;
        }
        if (isTopLevelAtomType(header.type) && header.size > size - m_position &&
            (header.headerSize == 8 || header.size >= header.headerSize)) {
            // Its data runs past what can be read: the medium ends inside it.
            m_position = size;
            cut = true;
            break;
        }
        if (!isPlausibleAtom(header, size - m_position)) break;
        // A file has one type atom: another starts the next file.
        if (header.type == fourCC("ftyp") && typed) break;
        typed = typed || header.type == fourCC("ftyp");
        const uint64_t start = m_position;
        bool processed = false;
        try {
            processed = processAtom(header, size);
        } catch (const Utils::DataAccessError&) {
        }
        if (!processed) {
            // A first atom that is none is no file of the format; a movie
            // index that opens with its header was cut inside.
            if (start == 0 && !(header.type == fourCC("moov") && opensWithMovieHeader())) return prNotThisFormat;
            // Bytes that are no atoms inside it: the file breaks off there.
            m_atomPath.clear();
            m_position = start + header.size;
            cut = true;
            break;
        }
        if (jpeg2000 ? header.type == fourCC("jp2c") : header.type == fourCC("moov") || header.type == fourCC("meta"))
            indexed = true;
        if (header.type == fourCC("moov")) {
            movieStart = start;
            movieEnd = m_position;
            movieTailProven = m_tailProven;
            movieTailText = m_tailText;
        }
        if (header.type == fourCC("meta")) imageTailProven = m_tailProven;
        if (header.type == fourCC("mdat")) m_mediaData.push_back({start + header.headerSize, m_position});
        lastType = header.type;
        if (header.type == fourCC("free") || header.type == fourCC("skip")) {
            paddingHolds = paddingHolds && zeroPadding(start + header.headerSize, m_position, maxPaddingBytes);
        } else {
            closingType = header.type;
            paddingHolds = true;
        }
    }
    // An index that ends the file proves that end when its last atom, at
    // each depth, holds what it must: a text, a table of the length its
    // count gives, padding of zeros.
    // An image's index proves it only once it placed its items.
    // Zero padding after it changes nothing; a text last that runs on into
    // text after the file may have been cut and followed by other text.
    imageTailProven = imageTailProven && m_itemsRead;
    if (movieTailText && lastType == fourCC("moov") && wantsEndOffset() && textFollows(m_position))
        movieTailProven = false;
    m_tailChecked = jpeg2000 ? lastType == fourCC("jp2c")
                             : paddingHolds &&
                                   ((closingType == fourCC("moov") && (movieTailProven || !wantsEndOffset())) ||
                                    (closingType == fourCC("meta") && (imageTailProven || !wantsEndOffset())));
    // The samples the index points at lie inside the file: a movie whose
    // index comes first and was cut in it holds its media data beyond.
    // A fragmented movie's samples are in the fragments after its index.
    if (m_fragmented && lastType == fourCC("moov") && !cut) cut = true;
    bool indexHolds = true;
    // An image's items lie in its media data (or the index's own data);
    // those past the atoms walked were cut off, even from an index that
    // breaks inside. (A movie's top-level meta places none.)
    if (m_image && m_itemsRead && wantsEndOffset()) {
        uint64_t dataEnd = 0;
        if (!itemDataEnd(dataEnd)) indexHolds = false;
        // (Kept up to where the data ends, when that comes first.)
        if (dataEnd > m_position) {
            m_position = std::min(dataEnd, size);
            cut = true;
        }
    }
    if (indexed && !cut && movieEnd != 0 && wantsEndOffset()) {
        uint64_t dataEnd = 0;
        if (!indexedDataEnd(movieStart, movieEnd, dataEnd)) {
            // Tables that do not agree prove nothing of the file's end.
            indexHolds = false;
        } else if (dataEnd > m_position) {
            m_position = std::min(dataEnd, size);
            cut = true;
        }
    }
    // A movie whose index comes first holds its media data to the size its
    // atom records even when cut: its last video samples tell.
    bool samplesWalked = false;
    if (indexed && !cut && movieEnd != 0 && wantsEndOffset() && !lastVideoSamplesHold(movieStart, movieEnd, samplesWalked))
        cut = true;
    // (They prove media data that ends the file, save for zero padding: not
    // an index or other atoms after it.)
    if (samplesWalked && closingType == fourCC("mdat") && paddingHolds) m_tailChecked = true;
    // A photo whose media data ends with its last item's coded picture: a
    // decode of that picture tells.
    if (m_image && indexHolds && !cut && closingType == fourCC("mdat") && paddingHolds && wantsEndOffset() &&
        !m_mediaData.empty()) {
        CodedTail tail;
        if (lastItemTail(m_mediaData.back().second, tail)) {
            m_codedTails.push_back(tail);
            m_tailChecked = true;
        }
    }
    if (!indexHolds || cut) m_tailChecked = false;
    m_endBySamples = m_tailChecked && closingType == fourCC("mdat");
    if (m_position == 0) return prNotThisFormat;
    if (wantsEndOffset()) m_endOffset = m_position;
    if (wantsFileType()) m_fileType = decideFileType();
    return indexed && !cut ? prEndFound : prNoEndMark;
}

namespace {

struct AtomSpan {
    uint64_t begin = 0;  // its data, past its header
    uint64_t end = 0;    // 0: not found
};

// The first child of a type among the atoms in [from, to).
AtomSpan childAtom(Utils::DataView& view, uint64_t from, uint64_t to, uint32_t type) {
    while (from + 8 <= to) {
        const uint8_t* h = Utils::DataView::fetch(view, 8, from);
        if (!h) return AtomSpan{};
        const uint64_t length = Bytes::be32(h);
        if (length < 8 || length > to - from) return AtomSpan{};
        if (Bytes::be32(h + 4) == type) return AtomSpan{from + 8, from + length};
        from += length;
    }
    return AtomSpan{};
}

}  // namespace

bool QTParser::zeroPadding(uint64_t begin, uint64_t end, uint64_t limit) {
    if (end - begin > limit) return false;
    bool zeros = true;
    const bool read = Utils::readRange(*this, begin, end - begin, [&zeros](const uint8_t* data, size_t n) {
        zeros = std::all_of(data, data + n, [](uint8_t b) { return b == 0; });
        return zeros;
    });
    return zeros && read;
}

bool QTParser::textFollows(uint64_t at) {
    constexpr uint64_t window = 16;
    const uint64_t size = getSize();
    if (at >= size) return false;
    const uint64_t length = std::min(window, size - at);
    const uint8_t* p = Utils::DataView::fetch(*this, uint32_t(length), at);
    if (!p) return false;
    // UTF-8 text, the window cut anywhere within a character at either end.
    uint64_t from = 0, to = length;
    while (from < 3 && from < to && (p[from] & 0xC0) == 0x80) ++from;
    for (uint64_t back = 1; back <= 3 && back <= to - from; ++back) {
        const uint8_t c = p[to - back];
        if ((c & 0xC0) == 0x80) continue;
        if (c >= 0xC0 && uint64_t(c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2) > back) to -= back;
        break;
    }
    return to > from && isPlainText(p + from, to - from);
}

bool QTParser::opensWithMovieHeader() {
    const uint8_t* p = Utils::DataView::fetch(*this, 16, 0);
    return p && Bytes::be32(p + 4) == fourCC("moov") && Bytes::be32(p + 12) == fourCC("mvhd") &&
           Bytes::be32(p + 8) >= 108 && Bytes::be32(p + 8) <= Bytes::be32(p) - 8;
}

bool QTParser::indexedDataEnd(uint64_t begin, uint64_t end, uint64_t& dataEnd) {
    dataEnd = 0;
    const auto child = [this](const AtomSpan& in, uint32_t type) { return childAtom(*this, in.begin, in.end, type); };
    const auto field = [this](uint64_t at, uint32_t width, uint64_t& value) {
        TableReader reader(*this, at, at + width);
        return reader.next(width, value);
    };
    const AtomSpan movie{begin + 8, end};
    // The chunks of all tracks, which never share bytes: a table whose last
    // offset was cut and read from other bytes moves its chunk onto another.
    constexpr size_t maxChunksCompared = size_t(1) << 22;
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    bool comparing = true;
    for (AtomSpan trak = child(movie, fourCC("trak")); trak.end != 0;
         trak = childAtom(*this, trak.end, end, fourCC("trak"))) {
        const AtomSpan minf = child(child(trak, fourCC("mdia")), fourCC("minf"));
        const AtomSpan stbl = child(minf, fourCC("stbl"));
        if (stbl.end == 0) continue;
        // Samples in other files (a reference movie) are not this file's.
        const AtomSpan dref = child(child(minf, fourCC("dinf")), fourCC("dref"));
        bool external = false;
        uint64_t count = 0;
        if (dref.end != 0 && field(dref.begin + 4, 4, count)) {
            uint64_t at = dref.begin + 8;
            for (uint64_t i = 0; i < count && at + 12 <= dref.end; ++i) {
                uint64_t size = 0, flags = 0;
                if (!field(at, 4, size) || !field(at + 8, 4, flags) || size < 12) break;
                if ((flags & 1) == 0) external = true;
                at += size;
            }
        }
        if (external) continue;
        const AtomSpan stsz = child(stbl, fourCC("stsz"));
        const AtomSpan stsc = child(stbl, fourCC("stsc"));
        AtomSpan chunks = child(stbl, fourCC("stco"));
        const uint32_t width = chunks.end != 0 ? 4 : 8;
        if (chunks.end == 0) chunks = child(stbl, fourCC("co64"));
        if (chunks.end == 0 && stsz.end == 0 && stsc.end == 0) continue;  // no sample table (a fragmented movie's)
        if (chunks.end == 0 || stsz.end == 0 || stsc.end == 0) return false;
        if (stsz.end - stsz.begin < 12 || stsc.end - stsc.begin < 8 || chunks.end - chunks.begin < 8) return false;
        uint64_t fixedSize = 0, sampleCount = 0, runCount = 0, chunkCount = 0;
        if (!field(stsz.begin + 4, 4, fixedSize) || !field(stsz.begin + 8, 4, sampleCount) ||
            !field(stsc.begin + 4, 4, runCount) || !field(chunks.begin + 4, 4, chunkCount))
            return false;
        // Each table holds the entries it counts.
        if ((fixedSize == 0 && sampleCount * 4 > stsz.end - stsz.begin - 12) ||
            runCount * 12 > stsc.end - stsc.begin - 8 || chunkCount * width > chunks.end - chunks.begin - 8)
            return false;
        // Samples no chunk holds, or chunks without samples.
        if (chunkCount == 0 || runCount == 0) {
            if (sampleCount == 0 && chunkCount == 0) continue;
            return false;
        }
        TableReader offsets(*this, chunks.begin + 8, chunks.end);
        TableReader sizes(*this, stsz.begin + 12, stsz.end);
        TableReader runs(*this, stsc.begin + 8, stsc.end);
        // Runs of chunks: the first chunk of each, then its samples per chunk.
        uint64_t runFirst = 0, perChunk = 0, description = 0, nextFirst = 0;
        if (!runs.next(4, runFirst) || !runs.next(4, perChunk) || !runs.next(4, description) || runFirst != 1)
            return false;
        uint64_t runsLeft = runCount - 1;
        const auto readNextFirst = [&]() {
            nextFirst = ~uint64_t(0);
            if (runsLeft == 0) return true;
            return runs.next(4, nextFirst) && nextFirst > runFirst;
        };
        if (!readNextFirst()) return false;
        uint64_t sample = 0;
        for (uint64_t chunk = 1; chunk <= chunkCount; ++chunk) {
            if (chunk == nextFirst) {
                runFirst = nextFirst;
                --runsLeft;
                if (!runs.next(4, perChunk) || !runs.next(4, description) || !readNextFirst()) return false;
            }
            uint64_t offset = 0;
            if (!offsets.next(width, offset) || perChunk > sampleCount - sample) return false;
            uint64_t bytes = 0;
            if (fixedSize != 0) {
                bytes = perChunk * fixedSize;
            } else {
                for (uint64_t i = 0; i < perChunk; ++i) {
                    uint64_t size = 0;
                    if (!sizes.next(4, size)) return false;
                    bytes += size;
                }
            }
            sample += perChunk;
            if (bytes == 0) continue;
            // Samples inside the index itself: tables that were emptied.
            if (offset + bytes < offset || (offset < end && offset + bytes > begin)) return false;
            // Samples within the atoms walked lie in media data: a table
            // cut and followed by other bytes points elsewhere.
            if (offset + bytes <= m_position && !insideMediaData(offset, offset + bytes)) return false;
            dataEnd = std::max(dataEnd, offset + bytes);
            if (comparing && placed.size() < maxChunksCompared)
                placed.emplace_back(offset, offset + bytes);
            else
                comparing = false;
        }
        if (sample != sampleCount) return false;
    }
    if (comparing) {
        std::sort(placed.begin(), placed.end());
        for (size_t i = 1; i < placed.size(); ++i)
            if (placed[i].first < placed[i - 1].second) return false;
    }
    return true;
}

bool QTParser::insideMediaData(uint64_t begin, uint64_t end) const {
    const auto holds = [&](const std::pair<uint64_t, uint64_t>& data) {
        return begin >= data.first && end <= data.second;
    };
    return std::any_of(m_mediaData.begin(), m_mediaData.end(), holds) || (m_inlineData.second != 0 && holds(m_inlineData));
}

bool QTParser::itemDataEnd(uint64_t& dataEnd) {
    dataEnd = 0;
    bool ok = m_itemsRead && m_itemsPlaced;
    for (const auto& [begin, length] : m_itemExtents) {
        const uint64_t end = begin + length;
        dataEnd = std::max(dataEnd, end);
        if (end <= m_position && !insideMediaData(begin, end)) ok = false;
    }
    for (const uint32_t id : m_itemsNamedEarly)
        if (!m_itemIds.count(id)) ok = false;
    const uint64_t inlineLength = m_inlineData.second - m_inlineData.first;
    for (const auto& [begin, length] : m_inlineExtents)
        if (m_inlineData.second == 0 || begin > inlineLength || length > inlineLength - begin) ok = false;
    return ok;
}

bool QTParser::imageLeafHolds(const QTAtomHeader& header, uint64_t end) {
    const uint64_t begin = m_position + header.headerSize;
    const uint32_t parent = m_atomPath.size() >= 2 ? m_atomPath[m_atomPath.size() - 2].type : 0;
    if (parent == fourCC("meta") && header.type == fourCC("iloc")) return readItemLocations(begin, end);
    if (parent == fourCC("meta") && header.type == fourCC("idat")) m_inlineData = {begin, end};
    if (parent == fourCC("iprp") && header.type == fourCC("ipma")) return itemPropertiesHold(begin, end);
    if (parent == fourCC("iref")) return itemReferenceHolds(begin, end);
    if (parent == fourCC("iinf") && header.type == fourCC("infe")) readItemEntry(begin, end);
    return false;
}

void QTParser::readItemEntry(uint64_t begin, uint64_t end) {
    TableReader table(*this, begin, end);
    uint64_t head = 0, id = 0, protection = 0, type = 0;
    if (!table.next(4, head)) return;
    const uint32_t version = uint32_t(head >> 24);
    if (version < 2 || !table.next(version == 3 ? 4 : 2, id) || !table.next(2, protection) || !table.next(4, type))
        return;
    if (m_itemTypes.size() < maxProperties) m_itemTypes[uint32_t(id)] = uint32_t(type);
}

bool QTParser::lastItemTail(uint64_t dataEnd, CodedTail& tail) {
    // The item whose extent ends there; only one may.
    if (m_itemExtents.size() > maxProperties) return false;
    uint32_t last = 0;
    int ending = 0;
    for (const auto& [id, places] : m_itemPlaces)
        for (const auto& [offset, length] : places)
            if (offset + length == dataEnd) {
                last = id;
                ++ending;
            }
    const auto places = m_itemPlaces.find(last);
    const auto type = m_itemTypes.find(last);
    const auto properties = m_itemProperties.find(last);
    if (ending != 1 || places->second.size() != 1 || type == m_itemTypes.end() || type->second != fourCC("hvc1") ||
        properties == m_itemProperties.end())
        return false;
    tail = CodedTail{};
    tail.codec = CodedTail::Codec::h265;
    for (const uint32_t index : properties->second) {
        if (index == 0 || index > m_properties.size()) continue;
        const ItemProperty& property = m_properties[index - 1];
        if (property.type == fourCC("hvcC")) {
            tail.configBegin = property.begin;
            tail.configEnd = property.end;
        }
        // A full atom: version and flags, then width and height.
        const uint8_t* size = property.type == fourCC("ispe") && property.end - property.begin >= 12
                                  ? Utils::DataView::fetch(*this, 8, property.begin + 4)
                                  : nullptr;
        if (size) {
            tail.width = Bytes::be32(size);
            tail.height = Bytes::be32(size + 4);
        }
    }
    if (tail.configEnd == 0 || tail.width == 0 || tail.height == 0 || tail.width > 65536 || tail.height > 65536)
        return false;
    const auto& [offset, length] = places->second.front();
    if (length > maxDecodedBytes) return false;
    tail.samples.emplace_back(offset, uint32_t(length));
    tail.endsMediaData = true;
    return true;
}

bool QTParser::readItemLocations(uint64_t begin, uint64_t end) {
    constexpr size_t maxExtents = 1u << 20;
    m_itemsRead = true;
    TableReader table(*this, begin, end);
    uint64_t head = 0, sizes = 0, count = 0;
    if (!table.next(4, head) || !table.next(1, sizes) || !table.next(1, count)) return m_itemsPlaced = false;
    const uint32_t version = uint32_t(head >> 24);
    const uint32_t offsetSize = uint32_t(sizes >> 4), lengthSize = uint32_t(sizes & 15);
    const uint32_t baseSize = uint32_t(count >> 4), indexSize = version != 0 ? uint32_t(count & 15) : 0;
    const auto valid = [](uint32_t size) { return size == 0 || size == 4 || size == 8; };
    // Without lengths every extent runs to the end of the file: it cannot
    // be placed.
    if (version > 2 || !valid(offsetSize) || !valid(baseSize) || !valid(indexSize) || lengthSize == 0 ||
        !valid(lengthSize) || !table.next(version < 2 ? 2 : 4, count))
        return m_itemsPlaced = false;
    for (uint64_t item = 0; item < count; ++item) {
        uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0;
        if (!table.next(version < 2 ? 2 : 4, id) || (version != 0 && !table.next(2, method)) ||
            !table.next(2, reference) || !table.next(baseSize, base) || !table.next(2, extents) || id == 0 ||
            (method & 15) > 2)
            return m_itemsPlaced = false;
        m_itemIds.insert(uint32_t(id));
        for (uint64_t i = 0; i < extents; ++i) {
            uint64_t index = 0, offset = 0, length = 0;
            if (!table.next(indexSize, index) || !table.next(offsetSize, offset) || !table.next(lengthSize, length) ||
                length == 0 || base + offset < base || base + offset + length < base + offset ||
                m_itemExtents.size() + m_inlineExtents.size() >= maxExtents)
                return m_itemsPlaced = false;
            // Data in other files is not this file's; an item built from
            // other items holds no bytes of its own.
            if (reference != 0) continue;
            if ((method & 15) == 0) {
                m_itemExtents.emplace_back(base + offset, length);
                // (Past the bound, no item's place is told: see lastItemTail.)
                if (m_itemExtents.size() <= maxProperties)
                    m_itemPlaces[uint32_t(id)].emplace_back(base + offset, length);
            }
            if ((method & 15) == 1) m_inlineExtents.emplace_back(base + offset, length);
        }
    }
    if (table.at() != end || count == 0) m_itemsPlaced = false;
    return m_itemsPlaced;
}

bool QTParser::itemPropertiesHold(uint64_t begin, uint64_t end) {
    TableReader table(*this, begin, end);
    uint64_t head = 0, count = 0;
    if (!table.next(4, head) || !table.next(4, count) || count == 0) return false;
    const uint32_t version = uint32_t(head >> 24);
    const bool wide = (head & 1) != 0;
    for (uint64_t entry = 0; entry < count; ++entry) {
        uint64_t id = 0, associations = 0;
        if (!table.next(version < 1 ? 2 : 4, id) || !itemNamed(uint32_t(id)) || !table.next(1, associations))
            return false;
        for (uint64_t i = 0; i < associations; ++i) {
            uint64_t property = 0;
            if (!table.next(wide ? 2 : 1, property)) return false;
            // Index 0 (no property) is what zeros after a cut read.
            const uint64_t index = property & (wide ? 0x7FFF : 0x7F);
            if (index == 0 || index > m_propertyCount) return false;
            if (m_associations++ < maxProperties) m_itemProperties[uint32_t(id)].push_back(uint32_t(index));
        }
    }
    return table.at() == end;
}

bool QTParser::itemNamed(uint32_t id) {
    if (m_itemsRead) return m_itemIds.count(id) != 0;
    // Some writers put the locations last in the index.
    if (m_itemsNamedEarly.size() >= maxProperties) return m_itemsPlaced = false;
    m_itemsNamedEarly.push_back(id);
    return true;
}

bool QTParser::itemReferenceHolds(uint64_t begin, uint64_t end) {
    TableReader table(*this, begin, end);
    uint64_t from = 0, count = 0;
    if (!table.next(m_referenceIdWidth, from) || !itemNamed(uint32_t(from)) || !table.next(2, count) ||
        count == 0)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t to = 0;
        if (!table.next(m_referenceIdWidth, to) || !itemNamed(uint32_t(to))) return false;
    }
    return table.at() == end;
}

bool QTParser::nalUnitHolds(uint64_t at, uint64_t length, bool slice) {
    // Inside a unit no two zeros are followed by a byte below 3 (emulation
    // prevention). Some encoders pad a unit with a few zeros at its end;
    // zeros written over the rest of a cut unit run longer, or stop before
    // other bytes.
    constexpr uint64_t maxPadding = 64;
    // A slice's coded data reads as random bytes: a run of text in it (some
    // words of it) is text written over a cut unit. Other units (an
    // encoder's settings in a SEI) may hold text.
    constexpr uint64_t textRun = 32, textBreaks = 3;
    uint64_t zeros = 0, text = 0, breaks = 0;
    bool holds = true;
    Utils::readRange(*this, at, length, [&](const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (slice) {
                const uint8_t c = data[i];
                const bool isBreak = c == ' ' || c == '\n' || c == '\r' || c == '\t';
                if ((c >= 0x20 && c < 0x7F) || isBreak) {
                    ++text;
                    breaks += isBreak;
                    if (text >= textRun && breaks >= textBreaks) {
                        holds = false;
                        return false;
                    }
                } else {
                    text = breaks = 0;
                }
            }
            if (data[i] == 0) {
                ++zeros;
                continue;
            }
            if ((zeros >= 2 && data[i] < 3) || zeros > 2) {
                holds = false;
                return false;
            }
            zeros = 0;
        }
        return true;
    });
    return holds && zeros <= maxPadding;
}

bool QTParser::isAacEntry(uint64_t stsdBegin, uint64_t stsdEnd, uint32_t& channels,
                          std::pair<uint64_t, uint64_t>& config) {
    config = {};
    // An mp4a sample entry (36 bytes before its children; a QuickTime
    // entry of version 1 or 2 holds 16 or 36 more, and its esds inside a
    // wave atom) with an esds whose decoder configuration names MPEG-4 or
    // MPEG-2 AAC.
    const uint64_t entry = stsdBegin + 8;
    const uint8_t* head = Utils::DataView::fetch(*this, 18, entry);
    if (!head || Bytes::be32(head + 4) != fourCC("mp4a")) return false;
    const uint64_t entryEnd = std::min<uint64_t>(entry + Bytes::be32(head), stsdEnd);
    const uint32_t version = Bytes::be16(head + 16);
    if (version > 2) return false;
    const uint64_t children = entry + 36 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    AtomSpan esds = childAtom(*this, children, entryEnd, fourCC("esds"));
    if (esds.end == 0 && version != 0) {
        const AtomSpan wave = childAtom(*this, children, entryEnd, fourCC("wave"));
        if (wave.end != 0) esds = childAtom(*this, wave.begin, wave.end, fourCC("esds"));
    }
    if (esds.end == 0 || esds.end - esds.begin > 256) return false;
    const uint8_t* bytes = Utils::DataView::fetch(*this, uint32_t(esds.end - esds.begin), esds.begin);
    if (!bytes) return false;
    const uint64_t length = esds.end - esds.begin;
    // Version and flags, the ES descriptor (tag 3, its size in 1 to 4 bytes,
    // its id, flags and optional fields), then the decoder configuration
    // (tag 4, its size, the object type).
    uint64_t i = 4;
    uint64_t size = 0;
    const auto skipSize = [&] {
        size = 0;
        for (int n = 0; n < 4 && i < length; ++n) {
            size = size << 7 | (bytes[i] & 0x7F);
            if (!(bytes[i++] & 0x80)) return true;
        }
        return false;
    };
    if (i >= length || bytes[i++] != 3 || !skipSize() || i + 3 > length) return false;
    const uint8_t flags = bytes[i + 2];
    i += 3;
    if (flags & 0x80) i += 2;
    if ((flags & 0x40) && i < length) i += 1 + bytes[i];
    if (flags & 0x20) i += 2;
    if (i >= length || bytes[i++] != 4 || !skipSize() || i >= length) return false;
    const uint8_t object = bytes[i];
    if (object != 0x40 && object != 0x66 && object != 0x67 && object != 0x68) return false;
    // The decoder's own configuration (tag 5) after the 13 bytes of the
    // decoder configuration: object type (5 bits), rate index (4, or 24
    // more bits after 15), channels (4).
    channels = 0;
    i += 13;
    if (i < length && bytes[i++] == 5 && skipSize() && i + 2 <= length) {
        const uint32_t head = uint32_t(bytes[i]) << 8 | bytes[i + 1];
        if (((head >> 7) & 15) != 15) channels = (head >> 3) & 15;
        if (size >= 2 && size <= length - i) config = {esds.begin + i, esds.begin + i + size};
    }
    return true;
}

bool QTParser::aacSampleStarts(uint64_t start, uint32_t channels) {
    // Mono or stereo: a block opens with its one channel element (single 0,
    // pair 1) of instance 0, and, after its 8-bit gain (a pair's common
    // window bit first), a reserved bit of 0.
    if (channels != 1 && channels != 2) return true;
    const uint8_t* head = Utils::DataView::fetch(*this, 2, start);
    if (!head) return true;  // past the data: the medium's end, told elsewhere
    const uint32_t bits = uint32_t(head[0]) << 8 | head[1];
    return (bits >> 13) == channels - 1 && ((bits >> 9) & 15) == 0;
}

bool QTParser::aacSampleEnds(uint64_t start, uint64_t end) {
    // A block ends with its end element (three one-bits), then fewer than
    // eight zero bits to the byte's end; zero bytes after it are padding.
    uint64_t last = end;
    for (;;) {
        if (last <= start) return false;
        const uint8_t* byte = Utils::DataView::fetch(*this, 1, last - 1);
        if (!byte) return true;  // past the data: the medium's end, told elsewhere
        if (*byte != 0) break;
        --last;
    }
    const uint8_t* tail = last - start >= 2 ? Utils::DataView::fetch(*this, 2, last - 2) : nullptr;
    if (!tail) return false;
    uint32_t shifted = uint32_t(tail[0]) << 8 | tail[1];
    while (!(shifted & 1)) shifted >>= 1;
    return (shifted & 7) == 7;
}

bool QTParser::lastVideoSamplesHold(uint64_t begin, uint64_t end, bool& walked) {
    walked = false;
    m_codedTails.clear();
    m_codedTailsTooLong = false;
    m_codedTailMissing = false;
    const auto child = [this](uint64_t from, uint64_t to, uint32_t type) { return childAtom(*this, from, to, type); };
    const auto be32At = [this](uint64_t at, bool& ok) -> uint32_t {
        const uint8_t* p = Utils::DataView::fetch(*this, 4, at);
        if (!p) ok = false;
        return p ? Bytes::be32(p) : 0;
    };
    constexpr uint32_t maxSamples = 1u << 24;
    // The sample that ends the media data decides: only one whose codec
    // tells its own end (NAL units) proves it.
    uint64_t lastEnd = 0;
    bool lastChecked = false;
    for (AtomSpan trak = child(begin + 8, end, fourCC("trak")); trak.end != 0;
         trak = child(trak.end, end, fourCC("trak"))) {
        const AtomSpan mdia = child(trak.begin, trak.end, fourCC("mdia"));
        const AtomSpan hdlr = child(mdia.begin, mdia.end, fourCC("hdlr"));
        bool ok = hdlr.end != 0;
        if (!ok) continue;
        const bool video = be32At(hdlr.begin + 8, ok) == fourCC("vide");
        const AtomSpan minf = child(mdia.begin, mdia.end, fourCC("minf"));
        const AtomSpan stbl = child(minf.begin, minf.end, fourCC("stbl"));
        const AtomSpan stsd = child(stbl.begin, stbl.end, fourCC("stsd"));
        const AtomSpan stsz = child(stbl.begin, stbl.end, fourCC("stsz"));
        const AtomSpan stsc = child(stbl.begin, stbl.end, fourCC("stsc"));
        AtomSpan chunks = child(stbl.begin, stbl.end, fourCC("stco"));
        const bool wide = chunks.end == 0;
        if (wide) chunks = child(stbl.begin, stbl.end, fourCC("co64"));
        if (stsd.end == 0 || stsz.end == 0 || stsc.end == 0 || chunks.end == 0) continue;
        // The last sample: the last chunk's offset, past the samples before
        // it in that chunk (the last stsc entry gives their count).
        const uint32_t fixedSize = be32At(stsz.begin + 4, ok);
        const uint32_t count = be32At(stsz.begin + 8, ok);
        const uint32_t stscCount = be32At(stsc.begin + 4, ok);
        const uint32_t chunkCount = be32At(chunks.begin + 4, ok);
        if (!ok || count == 0 || count > maxSamples || stscCount == 0 || chunkCount == 0) continue;
        const uint32_t perChunk = be32At(stsc.begin + 8 + uint64_t(stscCount - 1) * 12 + 4, ok);
        uint64_t offset = 0;
        if (wide) {
            const uint8_t* p = Utils::DataView::fetch(*this, 8, chunks.begin + 8 + uint64_t(chunkCount - 1) * 8);
            if (!p) continue;
            offset = uint64_t(Bytes::be32(p)) << 32 | Bytes::be32(p + 4);
        } else {
            offset = be32At(chunks.begin + 8 + uint64_t(chunkCount - 1) * 4, ok);
        }
        if (!ok || perChunk == 0 || perChunk > count) continue;
        const auto sampleSize = [&](uint32_t index) {
            return fixedSize != 0 ? fixedSize : be32At(stsz.begin + 12 + uint64_t(index) * 4, ok);
        };
        // The samples of the last chunk, each checked where its codec can be.
        const uint32_t firstInChunk = count - perChunk;
        const uint32_t firstChecked = count - std::min<uint32_t>(perChunk, maxSamplesChecked);
        for (uint32_t index = firstInChunk; index < firstChecked; ++index) offset += sampleSize(index);
        // The first sample entry: H.264 or H.265, with the size of its NAL
        // unit lengths in its configuration record; or AAC.
        uint32_t channels = 0;
        std::pair<uint64_t, uint64_t> aacConfig;
        const bool aac = !video && isAacEntry(stsd.begin, stsd.end, channels, aacConfig);
        uint32_t lengthSize = 0;
        bool hevc = false;
        CodedTail tail;
        if (aac) {
            tail.codec = CodedTail::Codec::aac;
            tail.configBegin = aacConfig.first;
            tail.configEnd = aacConfig.second;
        }
        if (video) {
            const uint64_t entry = stsd.begin + 8;
            const uint32_t format = be32At(entry + 4, ok);
            const bool avc = format == fourCC("avc1") || format == fourCC("avc3");
            hevc = format == fourCC("hvc1") || format == fourCC("hev1");
            const uint64_t entryEnd = std::min<uint64_t>(entry + be32At(entry, ok), stsd.end);
            // A visual sample entry holds 78 bytes before its child atoms.
            const AtomSpan config =
                ok && (avc || hevc) ? child(entry + 86, entryEnd, avc ? fourCC("avcC") : fourCC("hvcC")) : AtomSpan{};
            const uint8_t* lengthByte =
                config.end != 0 ? Utils::DataView::fetch(*this, 1, config.begin + (avc ? 4 : 21)) : nullptr;
            if (lengthByte && (*lengthByte & 3) != 2) lengthSize = (*lengthByte & 3) + 1;
            const uint8_t* size = lengthSize != 0 ? Utils::DataView::fetch(*this, 4, entry + 32) : nullptr;
            if (size) {
                tail.codec = hevc ? CodedTail::Codec::h265 : CodedTail::Codec::h264;
                tail.configBegin = config.begin;
                tail.configEnd = config.end;
                tail.width = Bytes::be16(size);
                tail.height = Bytes::be16(size + 2);
            }
        }
        bool checked = lengthSize != 0 || aac;
        uint64_t sampleEnd = offset;
        for (uint32_t index = firstChecked; index < count; ++index) {
            const uint64_t sampleStart = sampleEnd;
            sampleEnd = sampleStart + sampleSize(index);
            if (!ok || sampleEnd <= sampleStart) break;
            if (lengthSize != 0) {
                // Its NAL units: each a length, then a header whose top bit
                // is 0, then bytes that hold as a unit's.
                uint64_t at = sampleStart;
                while (at != sampleEnd) {
                    if (sampleEnd - at < lengthSize + 1) return false;
                    const uint8_t* unit = Utils::DataView::fetch(*this, lengthSize + 1, at);
                    if (!unit) break;  // past the data: the medium's end, told elsewhere
                    uint64_t length = 0;
                    for (uint32_t i = 0; i < lengthSize; ++i) length = length << 8 | unit[i];
                    if (length == 0 || (unit[lengthSize] & 0x80) != 0 || length > sampleEnd - at - lengthSize)
                        return false;
                    // Coded slices: H.264 unit types 1 to 5, H.265 0 to 31.
                    const uint8_t type = hevc ? (unit[lengthSize] >> 1) & 0x3F : unit[lengthSize] & 0x1F;
                    if (!nalUnitHolds(at + lengthSize, length, hevc ? type < 32 : type >= 1 && type <= 5)) return false;
                    at += lengthSize + length;
                }
                if (at != sampleEnd) checked = false;
            } else if (aac && (!aacSampleStarts(sampleStart, channels) || !aacSampleEnds(sampleStart, sampleEnd))) {
                // Not the end of an AAC block: its bytes prove nothing.
                checked = false;
            }
        }
        if (!ok || sampleEnd <= offset) continue;
        // What a decoder takes to check them: video from its last sync
        // sample (every sample is one when the track lists none).
        if (checked && tail.configEnd == 0) m_codedTailMissing = true;
        if (checked && tail.configEnd != 0) {
            uint32_t from = firstChecked;
            const AtomSpan stss = video ? child(stbl.begin, stbl.end, fourCC("stss")) : AtomSpan{};
            if (stss.end != 0) {
                const uint32_t syncCount = be32At(stss.begin + 4, ok);
                const uint32_t lastSync = syncCount != 0 ? be32At(stss.begin + 8 + uint64_t(syncCount - 1) * 4, ok) : 0;
                from = ok && lastSync != 0 && lastSync <= count ? lastSync - 1 : count;
            }
            if (count - from > maxDecodedSamples) {
                m_codedTailsTooLong = true;
            } else if (from >= count) {
                m_codedTailMissing = true;
            } else {
                tail.samples = samplePlaces(stsc.begin, chunks.begin, wide, sampleSize, count, from);
                if (!ok) tail.samples.clear();
                uint64_t bytes = 0;
                for (const auto& sample : tail.samples) bytes += sample.second;
                if (tail.samples.empty())
                    m_codedTailMissing = true;
                else if (bytes > maxDecodedBytes)
                    m_codedTailsTooLong = true;
                else
                    m_codedTails.push_back(std::move(tail));
            }
        }
        if (sampleEnd > lastEnd || (sampleEnd == lastEnd && !checked)) {
            lastEnd = sampleEnd;
            lastChecked = checked;
        }
    }
    walked = lastEnd != 0 && lastChecked;
    for (CodedTail& tail : m_codedTails)
        tail.endsMediaData = tail.samples.back().first + tail.samples.back().second == lastEnd;
    return true;
}

std::vector<std::pair<uint64_t, uint32_t>> QTParser::samplePlaces(uint64_t stsc, uint64_t chunks, bool wide,
                                                                  const std::function<uint32_t(uint32_t)>& sampleSize,
                                                                  uint32_t count, uint32_t from) {
    std::vector<std::pair<uint64_t, uint32_t>> places;
    bool ok = true;
    const auto be32At = [this, &ok](uint64_t at) -> uint32_t {
        const uint8_t* p = Utils::DataView::fetch(*this, 4, at);
        if (!p) ok = false;
        return p ? Bytes::be32(p) : 0;
    };
    const uint32_t runs = be32At(stsc + 4);
    const uint32_t chunkCount = be32At(chunks + 4);
    const auto chunkOffset = [&](uint64_t chunk) -> uint64_t {  // 1-based
        if (!wide) return be32At(chunks + 8 + (chunk - 1) * 4);
        const uint64_t high = be32At(chunks + 8 + (chunk - 1) * 8);
        return high << 32 | be32At(chunks + 12 + (chunk - 1) * 8);
    };
    // Each run of the table: from its first chunk (1-based) up to the next
    // run's, that many samples a chunk.
    const auto runAt = [&](uint32_t run, uint64_t& firstChunk, uint64_t& nextChunk, uint32_t& perChunk) {
        firstChunk = be32At(stsc + 8 + uint64_t(run) * 12);
        perChunk = be32At(stsc + 8 + uint64_t(run) * 12 + 4);
        nextChunk = run + 1 < runs ? be32At(stsc + 8 + uint64_t(run + 1) * 12) : uint64_t(chunkCount) + 1;
        return ok && firstChunk != 0 && nextChunk > firstChunk && nextChunk <= uint64_t(chunkCount) + 1 &&
               perChunk != 0;
    };
    uint64_t firstChunk = 0, nextChunk = 0, chunk = 0;
    uint32_t perChunk = 0, run = 0, inChunk = 0;
    uint64_t sample = 0;  // the first of the run
    for (; run < runs; ++run) {
        if (!runAt(run, firstChunk, nextChunk, perChunk)) return {};
        const uint64_t samples = (nextChunk - firstChunk) * perChunk;
        if (from < sample + samples) {
            chunk = firstChunk + (from - sample) / perChunk;
            inChunk = uint32_t((from - sample) % perChunk);
            break;
        }
        sample += samples;
    }
    // The samples before it in its chunk are summed: no more than a chunk
    // of a real file holds.
    constexpr uint32_t maxBefore = 1u << 16;
    if (run == runs || inChunk > maxBefore) return {};
    uint64_t offset = chunkOffset(chunk);
    for (uint32_t before = from - inChunk; before < from; ++before) offset += sampleSize(before);
    for (uint32_t index = from; index < count; ++index) {
        const uint32_t size = sampleSize(index);
        places.emplace_back(offset, size);
        offset += size;
        if (++inChunk < perChunk || index + 1 == count) continue;
        inChunk = 0;
        if (++chunk == nextChunk &&
            (++run == runs || !runAt(run, firstChunk, nextChunk, perChunk) || firstChunk != chunk))
            return {};
        offset = chunkOffset(chunk);
    }
    if (!ok) return {};
    return places;
}

uint32_t QTParser::decideFileType() const {
    uint32_t type = ftMOV;
    if (hasBrand("mjp2"))
        return ftMJP2;
    if (hasBrand("jpx"))
        return ftJPX;
    if (hasBrand("jpm"))
        return ftJPM;
    if (hasBrand("jp2"))
        return ftJP2;
    // Images of the high-efficiency format (and sequences of them) by their
    // codec's brand; an AV1 image also names the format's own brand.
    if (hasBrand("avif") || hasBrand("avis"))
        return ftAVIF;
    if (hasBrand("heic") || hasBrand("heix") || hasBrand("heim") || hasBrand("heis") || hasBrand("hevc") ||
        hasBrand("hevx"))
        return ftHEIC;
    if (hasBrand("mif1") || hasBrand("msf1"))
        return ftHEIF;
    if (hasBrand("k3g1"))
        type = ftSKM;
    else if (hasBrand("3g2"))
        type = ft3G2;
    else if (hasBrand("3gp"))
        type = ft3GP;
    else if (hasBrand("mp4") || hasBrand("isom") || hasBrand("avc1"))
        type = ftMP4;
    else if (hasBrand("m4a"))
        type = ftM4A;
    else if (hasBrand("msnv"))
        type = ftMSNV;
    if (type == ftMP4) {
        if (m_hasVideoTrack && !m_hasSoundTrack) type = ftM4V;
        if (m_hasSoundTrack && !m_hasVideoTrack) type = ftM4A;
    }
    return type;
}

bool QTParser::hasBrand(const std::string& name) const {
    const std::string major = Utils::toLowerUnicode(m_majorBrand);
    if (major.compare(0, name.size(), name) == 0 && major.size() >= name.size()) return true;
    for (const std::string& brand : m_compatibleBrands)
        if (brand.compare(0, name.size(), name) == 0 && brand.size() >= name.size()) return true;
    return false;
}

bool QTParser::processAtom(const QTAtomHeader& header, uint64_t limit) {
    KX_LOG(Log::llDebug) << indent() << "Processing '" << header.typeText() << "' Size 0x" << std::hex
                         << header.size << " at 0x" << m_position;
    // A chain of nested containers is as deep as the data allows: bounded
    // here, so that hostile data cannot exhaust the stack.
    if (m_atomPath.size() >= maxDepth) return false;
    // Inside a movie's index every container is walked down to its leaves;
    // each item of a metadata list is a container of its values.
    const bool inMovie = !m_atomPath.empty() && m_atomPath.front().type == fourCC("moov");
    const bool inItemList = !m_atomPath.empty() && m_atomPath.back().type == fourCC("ilst");
    // An image's index (a top-level meta) is walked down to its leaves too.
    const bool inImage = !m_atomPath.empty() && m_atomPath.front().type == fourCC("meta");
    const bool imageIndex = m_atomPath.empty() && header.type == fourCC("meta");
    const bool container = isQTContainerAtom(header) || imageIndex ||
                           (inMovie && (isMovieContainerType(header.type) || inItemList)) ||
                           (inImage && isImageContainerType(header.type));
    if (inMovie && header.type == fourCC("mvex")) m_fragmented = true;
    if (imageIndex) m_image = true;
    if (inImage && m_atomPath.back().type == fourCC("ipco")) {
        ++m_propertyCount;
        if (m_properties.size() < maxProperties)
            m_properties.push_back({header.type, m_position + header.headerSize,
                                    header.size ? m_position + header.size : limit});
    }
    if (header.type == fourCC("stbl")) {
        m_trackSamples = ~uint64_t(0);
        m_groupDescriptions.clear();
    }
    m_atomPath.push_back(header);
    m_tailProven = false;
    m_tailText = false;
    const bool ok = container ? processContainer(header, limit) : processLeaf(header, limit);
    m_atomPath.pop_back();
    return ok;
}

bool QTParser::processContainer(const QTAtomHeader& header, uint64_t limit) {
    const uint64_t end = header.size ? m_position + header.size : limit;
    if (wantsMetadata() || wantsFileType() || wantsEndOffset()) {
        m_position += header.headerSize;
        // Without children (or with the closing zero only) it ends where
        // its header says; else its last child tells.
        m_tailProven = true;
        if (header.type == fourCC("meta")) {
            // A version and flags before the children, unless its first
            // child, the handler, follows the header at once (QuickTime's).
            const uint64_t room = end - m_position;
            const uint8_t* p = room >= 12 ? Utils::DataView::fetchExact(*this, 12, m_position) : nullptr;
            if (!p || Bytes::be32(p + 4) != fourCC("hdlr")) m_position += std::min<uint64_t>(room, 4);
        } else if (m_atomPath.front().type == fourCC("meta") &&
                   (header.type == fourCC("iinf") || header.type == fourCC("iref"))) {
            // A full atom: a version and flags, then for the item list a
            // count of 16 bits (version 0) or 32 bits before the children;
            // a reference's item numbers are as wide.
            if (end - m_position < 4) return false;
            const uint8_t version = *Utils::DataView::fetchExact(*this, 1, m_position);
            uint64_t skip = 4;
            if (header.type == fourCC("iinf"))
                skip += version == 0 ? 2 : 4;
            else
                m_referenceIdWidth = version == 0 ? 2 : 4;
            if (end - m_position < skip) return false;
            m_position += skip;
        }
        while (m_position < end) {
            // Old files close a list with a 32-bit zero.
            if (end - m_position < 8 && header.type == fourCC("udta")) {
                m_tailProven =
                    end - m_position == 4 && Bytes::be32(Utils::DataView::fetchExact(*this, 4, m_position)) == 0;
                break;
            }
            const QTAtomHeader child = readHeader(m_position);
            // Only a top-level atom may run to the end of the file (size 0).
            if (child.size < 8 || child.size > end - m_position) return false;
            if (!isPlausibleChildType(child.type, header.type == fourCC("ilst"))) return false;
            // A metadata item holds its values, with their mean and name.
            if (m_atomPath.size() >= 2 && m_atomPath[m_atomPath.size() - 2].type == fourCC("ilst") &&
                !isItemPartType(child.type))
                return false;
            if (child.headerSize == 16 && child.size < 16) return false;
            if (!processAtom(child, end)) return false;
        }
    }
    m_position = end;
    return true;
}

bool QTParser::processLeaf(const QTAtomHeader& header, uint64_t limit) {
    const uint64_t end = header.size ? m_position + header.size : limit;
    bool ok = true;
    const bool typeOrMetadata = wantsMetadata() || wantsFileType();
    switch (header.type) {
    case fourCC("ftyp"): if (typeOrMetadata) ok = parseFileType(header, end); break;
    case fourCC("hdlr"): if (typeOrMetadata) ok = parseHandler(header); break;
    case fourCC("mvhd"): if (wantsMetadata()) ok = parseMovieHeader(header); break;
    case fourCC("tkhd"): if (wantsMetadata()) ok = parseTrackHeader(header); break;
    case fourCC("stsd"): if (wantsMetadata()) ok = parseSampleDescriptions(header, end); break;
    case fourCC("data"): if (wantsEndOffset()) ok = itemValueHolds(header, end); break;
    default:
        if (wantsEndOffset() && m_atomPath.size() >= 2 && m_atomPath[m_atomPath.size() - 2].type == fourCC("udta") &&
            m_atomPath.front().type == fourCC("moov"))
            m_tailText = m_tailProven =
                (header.type >> 24) == 0xA9 ? textListProvesEnd(header, end) : userDataProvesEnd(header, end);
        break;
    }
    if (ok && !m_tailProven && wantsEndOffset() && !m_atomPath.empty() && m_atomPath.front().type == fourCC("moov"))
        m_tailProven = leafHolds(header, end);
    if (ok && wantsEndOffset() && !m_atomPath.empty() && m_atomPath.front().type == fourCC("meta"))
        m_tailProven = imageLeafHolds(header, end);
    m_position = end;
    return ok;
}

bool QTParser::leafHolds(const QTAtomHeader& header, uint64_t end) {
    const uint64_t start = m_position + header.headerSize;
    const uint64_t length = end - start;
    if (header.type == fourCC("free") || header.type == fourCC("skip")) return zeroPadding(start, end, maxTextBytes);
    if (length < 8) return false;
    if (header.type == fourCC("sgpd")) {
        // A version and flags, its grouping type, then (by version) a
        // length or an index, and its count of descriptions.
        const uint8_t* p = Utils::DataView::fetchExact(*this, 8, start);
        const uint32_t grouping = Bytes::be32(p + 4);
        const uint64_t countAt = p[0] == 0 ? 8 : 12;
        if (length >= countAt + 4)
            m_groupDescriptions.emplace_back(grouping, Bytes::be32(Utils::DataView::fetchExact(*this, 4, start + countAt)));
        return false;
    }
    uint8_t head[16] = {};
    std::memcpy(head, Utils::DataView::fetchExact(*this, uint32_t(std::min<uint64_t>(length, 16)), start),
                size_t(std::min<uint64_t>(length, 16)));
    const uint64_t table = tableLength(header.type, head);
    if (table == 0 || table != length) return false;
    // A table's last entry is numbers: one the cut left short and other bytes
    // completed reads as well as any. Where the track's other tables count
    // what it holds, they check it.
    if (header.type == fourCC("stsz")) m_trackSamples = Bytes::be32(head + 8);
    if (header.type == fourCC("sbgp")) return sampleGroupsHold(start, end, head[0]);
    return true;
}

bool QTParser::sampleGroupsHold(uint64_t begin, uint64_t end, uint8_t version) {
    // The groups' runs cover the track's samples, the last naming one of the
    // descriptions its group's sgpd holds (never 0, what zeros read).
    const uint32_t grouping = Bytes::be32(Utils::DataView::fetchExact(*this, 4, begin + 4));
    const auto description = std::find_if(m_groupDescriptions.begin(), m_groupDescriptions.end(),
                                          [grouping](const auto& entry) { return entry.first == grouping; });
    if (description == m_groupDescriptions.end() || m_trackSamples == ~uint64_t(0)) return false;
    TableReader table(*this, begin + (version == 1 ? 12 : 8), end);
    uint64_t count = 0, samples = 0, index = 0;
    if (!table.next(4, count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t run = 0;
        if (!table.next(4, run) || !table.next(4, index)) return false;
        samples += run;
    }
    return count != 0 && samples == m_trackSamples && index != 0 && index <= description->second;
}

bool QTParser::itemValueHolds(const QTAtomHeader& header, uint64_t end) {
    // Only a value of a metadata item: its kind, its locale, then the value.
    if (m_atomPath.size() < 3 || m_atomPath[m_atomPath.size() - 3].type != fourCC("ilst")) return true;
    const uint64_t start = m_position + header.headerSize;
    if (end - start < 8) return false;
    const uint32_t kind = Bytes::be32(Utils::DataView::fetchExact(*this, 4, start));
    if (kind >> 24 != 0) return false;
    // UTF-8 text proves where the value ends, and so does a cover image
    // that closes as its format says; other kinds do not.
    const uint64_t length = end - start - 8;
    if (kind == 13) {
        // A JPEG stream walked to its end of image.
        JPEGParser image(this, start + 8, end);
        m_tailProven = image.parse(Parser::pfEndOffset) == Parser::prEndFound && image.getEndOffset() == length;
    } else if (kind == 14) {
        // A PNG signature, then its end chunk last.
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        static const uint8_t closing[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        m_tailProven = length >= 20 &&
                       std::memcmp(Utils::DataView::fetchExact(*this, 8, start + 8), signature, 8) == 0 &&
                       std::memcmp(Utils::DataView::fetchExact(*this, 12, end - 12), closing, 12) == 0;
    } else {
        // A text's locale is 0 as writers leave it: text read over a cut
        // there is not.
        const uint32_t locale = Bytes::be32(Utils::DataView::fetchExact(*this, 4, start + 4));
        m_tailText = m_tailProven =
            kind == 1 && locale == 0 && length <= maxTextBytes &&
            (length == 0 || isPlainText(Utils::DataView::fetchExact(*this, uint32_t(length), start + 8), length));
    }
    return true;
}

bool QTParser::textListProvesEnd(const QTAtomHeader& header, uint64_t end) {
    // QuickTime's user data text: a list of a 16-bit length, a language
    // code and the text, filling the atom exactly.
    uint64_t at = m_position + header.headerSize;
    if (end - at > maxTextBytes) return false;
    bool lastUnicode = false;
    while (at < end) {
        if (end - at < 4) return false;
        const uint8_t* p = Utils::DataView::fetchExact(*this, 4, at);
        const uint32_t length = Bytes::be16(p), language = Bytes::be16(p + 2);
        at += 4;
        if (length > end - at) return false;
        // Text in a Macintosh language code may be in a Macintosh script.
        lastUnicode = language >= 0x400 && language != 0x7FFF;
        if (length && !isPlainText(Utils::DataView::fetchExact(*this, length, at), length, lastUnicode)) return false;
        at += length;
    }
    // Only a Unicode text shows where it ends.
    return lastUnicode;
}

bool QTParser::userDataProvesEnd(const QTAtomHeader& header, uint64_t end) {
    const uint64_t start = m_position + header.headerSize;
    if (end - start > maxTextBytes) return false;
    const uint32_t type = header.type;
    switch (type) {
    case fourCC("titl"): case fourCC("dscp"): case fourCC("cprt"): case fourCC("perf"): case fourCC("auth"):
    case fourCC("gnre"): case fourCC("albm"): case fourCC("rtng"): case fourCC("clsf"): case fourCC("loci"):
    case fourCC("kywd"): case fourCC("chpl"):
        break;
    default:
        return false;
    }
    const uint8_t* p = end > start ? Utils::DataView::fetchExact(*this, uint32_t(end - start), start) : nullptr;
    LeafFields fields(p ? std::vector<uint8_t>(p, p + (end - start)) : std::vector<uint8_t>());
    if (type == fourCC("chpl")) {
        // Chapters: a start time and a text of the length before it each.
        const uint64_t version = fields.number(1);
        if (fields.number(3) != 0 || version > 1) return false;
        if (version == 1) fields.number(4);
        for (uint64_t count = fields.number(1); count != 0 && fields.ok(); --count) {
            fields.number(8);
            fields.sizedText(fields.number(1));
        }
        return fields.provesEnd();
    }
    // 3GPP asset information: a full atom, then its fields.
    fields.fullHeader();
    if (type == fourCC("rtng")) {
        fields.number(4);  // the rating's entity and criteria
        fields.number(4);
    } else if (type == fourCC("clsf")) {
        fields.number(4);  // the classification's entity and table
        fields.number(2);
    }
    fields.language();
    if (type == fourCC("kywd")) {
        // Keywords, each a closed text filling the size before it.
        for (uint64_t count = fields.number(1); count != 0 && fields.ok(); --count)
            fields.closedTextIn(fields.number(1));
        return fields.provesEnd();
    }
    fields.closedText();
    if (type == fourCC("loci")) {
        // A place: its name, role, longitude, latitude and altitude in
        // 16.16 fixed point, then the astronomical body and notes.
        if (fields.number(1) > 2) return false;
        const auto degrees = [&](int32_t limit) {
            const int32_t value = int32_t(uint32_t(fields.number(4)));
            return value >= -(limit << 16) && value <= (limit << 16);
        };
        if (!degrees(180) || !degrees(90)) return false;
        fields.number(4);
        fields.closedText();
        fields.closedText();
    } else if (type == fourCC("albm") && fields.remaining() != 0) {
        // An album text may be followed by its track number, which
        // proves nothing.
        fields.number(1);
    }
    return fields.provesEnd();
}

bool QTParser::parseFileType(const QTAtomHeader& header, uint64_t end) {
    const uint64_t start = m_position + header.headerSize;
    m_majorBrand.assign(reinterpret_cast<const char*>(Utils::DataView::fetchExact(*this, 4, start)), 4);
    if (!isPlausibleAtomType(m_majorBrand)) m_majorBrand.clear();
    m_compatibleBrands.clear();
    // A real ftyp holds a handful of brands; a huge one is not read to its end.
    size_t read = 0;
    for (uint64_t at = start + 8; at < end && read < maxBrands; at += 4, ++read) {
        const std::string brand(reinterpret_cast<const char*>(Utils::DataView::fetchExact(*this, 4, at)), 4);
        if (isPlausibleAtomType(brand)) m_compatibleBrands.insert(brand);
    }
    return true;
}

bool QTParser::parseMovieHeader(const QTAtomHeader& header) {
    const uint64_t start = m_position + header.headerSize;
    const uint8_t version = *Utils::DataView::fetchExact(*this, 1, start);
    uint64_t created, modified, timeScale, duration;
    if (version == 1) {
        const uint8_t* p = Utils::DataView::fetchExact(*this, 28, start + 4);
        created = be64(p);
        modified = be64(p + 8);
        timeScale = Bytes::be32(p + 16);
        duration = be64(p + 20);
    } else {
        const uint8_t* p = Utils::DataView::fetchExact(*this, 16, start + 4);
        created = Bytes::be32(p);
        modified = Bytes::be32(p + 4);
        timeScale = Bytes::be32(p + 8);
        duration = Bytes::be32(p + 12);
    }
    const uint64_t time = created > epoch1970 ? created : modified > epoch1970 ? modified : 0;
    if (time) m_creationTime = (time - epoch1970) * 1000000;
    if (timeScale && duration) m_duration = float(double(duration) / double(timeScale));
    return true;
}

bool QTParser::parseTrackHeader(const QTAtomHeader& header) {
    const uint64_t start = m_position + header.headerSize;
    const uint8_t version = *Utils::DataView::fetchExact(*this, 1, start);
    // Version and flags, times, identifiers and duration, then reserved,
    // layer, group, volume and matrix.
    const uint64_t at = start + 4 + (version == 1 ? 32 : 20) + 52;
    const uint8_t* p = Utils::DataView::fetchExact(*this, 8, at);
    const uint32_t width = Bytes::be16(p);
    const uint32_t height = Bytes::be16(p + 4);
    if (!m_width && width) m_width = width;
    if (!m_height && height) m_height = height;
    return true;
}

bool QTParser::parseHandler(const QTAtomHeader& header) {
    const uint64_t at = m_position + header.headerSize + 8;
    m_handlerType.assign(reinterpret_cast<const char*>(Utils::DataView::fetchExact(*this, 4, at)), 4);
    if (m_handlerType == "vide") m_hasVideoTrack = true;
    if (m_handlerType == "soun") m_hasSoundTrack = true;
    return true;
}

bool QTParser::parseSampleDescriptions(const QTAtomHeader& header, uint64_t end) {
    const uint64_t start = m_position + header.headerSize;
    const uint32_t count = Bytes::be32(Utils::DataView::fetchExact(*this, 4, start + 4));
    uint64_t position = start + 8;
    for (uint32_t index = 0; index < count; ++index) {
        const QTAtomHeader entry = readHeader(position, false);
        if (position > end || !isPlausibleAtom(entry, end - position)) return false;
        const uint64_t entryEnd = position + entry.size;
        position += 8;
        KX_LOG(Log::llDebug) << indent() << "Processing Entry " << index << "'" << entry.typeText() << "' Size 0x"
                             << std::hex << entry.size << " at 0x" << position;
        if (m_handlerType == "soun") {
            const uint8_t* p = Utils::DataView::fetchExact(*this, 10, position + 16);
            m_audioChannels = Bytes::be16(p);
            m_audioSampleRate = Bytes::be16(p + 8);
        }
        position = entryEnd;
    }
    return true;
}

}  // namespace FileInf
