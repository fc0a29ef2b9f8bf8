/*
 * Reads the ID3 tag at the start of the view and works out where it ends. doParse tells two forms
 * apart by the first three bytes: a fixed 128-byte record, read in place, and a frame-based tag,
 * copied into m_body and then walked frame by frame. The copy drops the stuffed zero bytes, so
 * walkFrames, applyFrame and frameText take offsets into m_body, not into the view, and copyBody
 * has to succeed before the walk starts. When no metadata is wanted, only the end offset is set.
 */
#include "fileinf/ID3Parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Bytes.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "framework/TimeUtils.h"
#include "framework/Utf.h"

namespace FileInf {

namespace {

// The position is the genre number stored in a tag (17 is "Rock"), so entries must not be sorted,
// removed or inserted in the middle.
const char* const genreNames[126] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Brass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Poweer Ballad", "Rhytmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Capela", "Euro-House", "Dance Hall",
};

// The bytes are not validated: a set top bit falls on the lowest bit of the
// byte before it.
uint32_t synchsafe(const uint8_t* p) {
    // Seven bits count per byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
    return (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
}

// strtol with base 0 over the whole text: white space, sign, 0x and octal.
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

// Cut at the first zero byte.
std::string cString(const uint8_t* p, size_t size) {
    // Without a zero byte std::find returns p + size, so a field filled to its last byte is kept
    // whole.
    return std::string(reinterpret_cast<const char*>(p), std::find(p, p + size, 0) - p);
}

// Unlike leadingNumber this takes digits only, with no sign or white space. There is no overflow
// check: callers pass pieces of two or four characters, so the value stays below 10000. On failure
// value may hold the digits read so far.
bool decimal(const std::string& piece, int32_t& value) {
    if (piece.empty()) return false;
    value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// The end is open because the tag states its own length; doParse sets m_endOffset from it.
ID3Parser::ID3Parser(Utils::DataView* view, uint64_t begin) : Parser(view, begin, ~uint64_t(0)) {}

ID3Parser::~ID3Parser() = default;

// Gives an empty string, not null, for a number outside the table; callers test the first
// character.
const char* ID3Parser::getGenreName(uint8_t index) { return index < std::size(genreNames) ? genreNames[index] : ""; }

// Returns 0 for "no date". "2004-05-17T10:30:00" splits into six pieces: the year, then one for
// each row of the table below. A shorter text such as "2004-05" is accepted too.
uint64_t ID3Parser::parseDate(const std::string& text) {
    std::vector<std::string> pieces;
    // The time of day is written hh:mm:ss, so ":" separates as well.
    Utils::split(text, "-T:", "", pieces);
    if (pieces.empty() || pieces[0].size() != 4) return 0;
    Utils::TimeFields fields;
    // Days count from 1, so a text that stops at the year or month still needs a valid day.
    fields.day = 1;
    if (!decimal(pieces[0], fields.year)) return 0;
    struct Range {
        int32_t Utils::TimeFields::*field;
        int32_t low, high, bias;
    };
    // The rows stand in the order of the pieces after the year. The bias makes the month
    // zero-based: "05" is stored as 4.
    const Range ranges[] = {{&Utils::TimeFields::month, 1, 12, -1}, {&Utils::TimeFields::day, 1, 31, 0},
                            {&Utils::TimeFields::hour, 0, 23, 0},   {&Utils::TimeFields::minute, 0, 59, 0},
                            {&Utils::TimeFields::second, 0, 59, 0}};
    for (size_t i = 1; i < pieces.size() && i <= std::size(ranges); ++i) {
        // A piece that is not two characters long is passed over and its field keeps its initial
        // value, whereas a two-character piece that is no number or out of range rejects the whole
        // date.
        if (pieces[i].size() != 2) continue;
        const Range& range = ranges[i - 1];
        int32_t value = 0;
        if (!decimal(pieces[i], value) || value < range.low || value > range.high) return 0;
        fields.*range.field = value + range.bias;
    }
    int64_t time = 0;
    // Dates before 1970 have no place in the unsigned time stamp: none.
    if (!Utils::fieldsToTime(fields, time) || time < 0) return 0;
    return uint64_t(time);
}

// m_body is not cleared here; copyBody empties it before filling it.
void ID3Parser::reset() {
    m_duration = 0;
    m_timeStamp = 0;
    m_title.clear();
    m_artist.clear();
    m_album.clear();
    m_genre.clear();
    m_copyright.clear();
    m_originalFileName.clear();
    m_trackNumber = 0;
}

int ID3Parser::doParse() {
    // fetchExact throws when the bytes cannot be read, so the pointer needs no null check.
    const uint8_t* magic = fetchExact(*this, 3, 0);
    if (std::memcmp(magic, "ID3", 3) == 0 || std::memcmp(magic, "3DI", 3) == 0)
        return readVersion2() ? prEndFound : prNotThisFormat;
    if (std::memcmp(magic, "TAG", 3) == 0) return readVersion1() ? prEndFound : prNotThisFormat;
    return prNotThisFormat;
}

// Fields sit at fixed offsets: title at 3, artist at 33, album at 63, 30 bytes each, and the genre
// number in the last byte. A short view makes fetchExact throw, so this does not return false.
bool ID3Parser::readVersion1() {
    const uint8_t* tag = fetchExact(*this, 128, 0);
    if (wantsMetadata()) {
        m_title = cString(tag + 3, 30);
        m_artist = cString(tag + 33, 30);
        m_album = cString(tag + 63, 30);
        const char* genre = getGenreName(tag[127]);
        if (*genre) m_genre = genre;
    }
    m_endOffset = 128;
    return true;
}

bool ID3Parser::readVersion2() {
    const uint8_t* header = fetch(*this, 10, 0);
    if (!header) return false;
    const uint8_t major = header[3], revision = header[4], flags = header[5];
    const uint32_t size = synchsafe(header + 6);
    // Anything that is neither 2.0 to 2.2 nor major version 3 is read with the 2.4 layout.
    const Layout layout = major == 2 && revision <= 2 ? Layout::v22 : major == 3 ? Layout::v23 : Layout::v24;
    // The size leaves out the 10-byte header: a size of 257 ends the tag at 267. It is set before
    // the metadata check, so a caller that wants only the end causes no read of the body.
    m_endOffset = 10 + uint64_t(size);
    if (!wantsMetadata()) return true;
    if (!copyBody(size, flags & 0x80)) return false;
    walkFrames(layout, flags & 0x40);
    return true;
}

// Copies size bytes from behind the header into m_body and, if the tag is unsynchronised, drops
// the zero stuffed after each 0xFF. Returns false as soon as a single byte cannot be read.
bool ID3Parser::copyBody(uint64_t size, bool unsynchronised) {
    m_body.clear();
    // The size field allows up to 512 MiB: reserve no more than the view can
    // still supply, so a short view with a hostile size allocates little.
    const uint64_t available = getSize() > 10 ? getSize() - 10 : 0;
    m_body.reserve(size_t(std::min(size, available)));
    // Kept across pieces, so an 0xFF that ends one piece still pairs with a zero that opens the
    // next.
    bool afterFF = false;
    const uint32_t granule = std::max<uint32_t>(getMaxDataLength(), 1);
    for (uint64_t done = 0; done < size;) {
        const uint64_t offset = 10 + done;
        // Up to the next granule boundary (alignOffset may wrap in a window
        // whose begin is unaligned; the sum wraps back).
        uint64_t length = alignOffset(offset) + granule - offset;
        // In an aligned window with a granule of 4096, the first piece is 4086 bytes (offset 10 up
        // to 4096) and the following ones are 4096.
        if (length == 0 || length > granule) length = granule;
        length = std::min(length, size - done);
        const uint8_t* bytes = fetch(*this, uint32_t(length), offset);
        if (!bytes) {
            // The view may serve the range in smaller pieces; take one byte.
            length = 1;
            bytes = fetch(*this, 1, offset);
            if (!bytes) return false;
        }
        for (uint64_t i = 0; i < length; ++i) {
            const uint8_t b = bytes[i];
            if (unsynchronised && afterFF && b == 0) {
                // Cleared here because continue skips the update below. Only one zero is dropped:
                // FF 00 00 becomes FF 00.
                afterFF = false;
                continue;
            }
            m_body.push_back(b);
            afterFF = b == 0xFF;
        }
        // Counts bytes read, not bytes kept, so m_body may end up shorter than size.
        done += length;
    }
    return true;
}

void ID3Parser::walkFrames(Layout layout, bool extendedHeader) {
    const uint64_t bodyLength = m_body.size();
    // Version 2.2 has a 3-byte id and a 3-byte size; later ones have 4 and 4, then 2 bytes of
    // flags.
    const uint64_t headerLength = layout == Layout::v22 ? 6 : 10;
    uint64_t o = 0;
    if (extendedHeader) {
        // A version-2.2 tag with this flag is compressed, by no defined scheme:
        // its frames are not read.
        if (layout == Layout::v22 || bodyLength < 4) return;
        // The 2.4 size includes the extended header's own size field, the 2.3 size does not: a 2.3
        // size of 6 puts the first frame at 10. An offset past the body simply ends the loop
        // before it starts.
        o = layout == Layout::v24 ? synchsafe(m_body.data()) : 4 + uint64_t(Bytes::be32(m_body.data()));
    }
    while (o + headerLength < bodyLength) {
        const uint8_t* h = m_body.data() + o;
        // A zero byte is the start of padding, "3DI" that of the footer.
        if (h[0] == 0 || std::memcmp(h, "3DI", 3) == 0) break;
        // Zero-filled with one byte to spare, so both 3- and 4-character ids end as C strings.
        char id[5] = {};
        uint64_t size = 0;
        if (layout == Layout::v22) {
            std::memcpy(id, h, 3);
            size = (uint64_t(h[3]) << 16) | (uint64_t(h[4]) << 8) | h[5];
        } else {
            std::memcpy(id, h, 4);
            // The same bytes differ by version: 00 00 02 01 is 257 in 2.4 but 513 in 2.3.
            size = layout == Layout::v24 ? synchsafe(h + 4) : Bytes::be32(h + 4);
        }
        // The loop condition keeps this subtraction from wrapping. A frame that overruns the body
        // ends the walk, and the fields already set stay.
        if (size > bodyLength - o - headerLength) break;
        applyFrame(layout, id, o + headerLength, size);
        o += headerLength + size;
    }
}

// A repeated text frame overwrites the earlier one. For dates, TDOR replaces whatever is set,
// while TDRC and TDRL only fill a gap.
void ID3Parser::applyFrame(Layout layout, const char* id, uint64_t data, uint64_t size) {
    const bool v22 = layout == Layout::v22;
    auto is = [&](const char* longId, const char* shortId) {
        return std::strcmp(id, v22 ? shortId : longId) == 0;
    };
    if (is("TIT2", "TT2")) {
        m_title = frameText(data, size);
    } else if (is("TPE1", "TP1")) {
        m_artist = frameText(data, size);
    } else if (is("TALB", "TAL")) {
        m_album = frameText(data, size);
    } else if (is("TCON", "TCO")) {
        const std::string text = frameText(data, size);
        const long n = leadingNumber(text);
        // Text that is no number also yields 0, so 0 counts as text and is stored as written. "17"
        // becomes "Rock"; a number without a name, such as 200, leaves m_genre alone.
        if (n >= 1 && n <= 255) {
            const char* name = getGenreName(uint8_t(n));
            if (*name) m_genre = name;
        } else {
            m_genre = text;
        }
    } else if (is("TRCK", "TRK")) {
        // strtol stops at the slash, so "3/12" gives track 3.
        m_trackNumber = int32_t(leadingNumber(frameText(data, size)));
    } else if (is("TLEN", "TLE")) {
        // The frame holds milliseconds: "215000" becomes 215 seconds.
        m_duration = float(leadingNumber(frameText(data, size))) / 1000;
    } else if (is("TCOP", "TCR")) {
        m_copyright = frameText(data, size);
    } else if (is("TOFN", "TOF")) {
        m_originalFileName = frameText(data, size);
    } else if (!v22 && std::strcmp(id, "TDOR") == 0) {
        m_timeStamp = parseDate(frameText(data, size));
    } else if (!v22 && (std::strcmp(id, "TDRC") == 0 || std::strcmp(id, "TDRL") == 0)) {
        // A date already set (one second or more) is kept.
        if (m_timeStamp < 1000000) m_timeStamp = parseDate(frameText(data, size));
    } else if (v22 && (std::strcmp(id, "TYE") == 0 || std::strcmp(id, "TDA") == 0 || std::strcmp(id, "TIM") == 0)) {
        KX_LOG(Log::llDebug) << id << "='" << frameText(data, size) << "'";
    }
}

std::string ID3Parser::frameText(uint64_t data, uint64_t size) const {
    // Only the frame's own bytes are read (the frame lies inside the body): an
    // empty frame at the end of the body is an empty text, not a broken tag.
    if (size == 0) return {};
    const uint8_t* p = m_body.data() + data;
    const uint8_t encoding = p[0];
    // Collects 16-bit units from offset `from` of the frame up to a zero unit or the frame's end;
    // an odd last byte is ignored.
    auto units = [&](uint64_t from, bool bigEndian) {
        std::u16string text;
        for (uint64_t u = from; u + 2 <= size; u += 2) {
            const char16_t unit = bigEndian ? char16_t((p[u] << 8) | p[u + 1]) : char16_t(p[u] | (p[u + 1] << 8));
            if (unit == 0) break;
            text.push_back(unit);
        }
        return Utils::toUTF8(text);
    };
    switch (encoding) {
    case 0:
    case 3: return cString(p + 1, size - 1);
    // Bytes 1 and 2 are the byte order mark and the text starts at 3. Any mark but FE FF is read
    // as little-endian: 01 FF FE 41 00 gives "A".
    case 1: return size < 3 ? std::string() : units(3, p[1] == 0xFE && p[2] == 0xFF);
    case 2: return units(1, true);
    default:
        KX_LOG(Log::llError) << "Unsupported ID3 string encoding " << int(encoding);
        return {};
    }
}

}  // namespace FileInf
