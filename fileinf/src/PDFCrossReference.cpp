/*
 * Decides whether a PDF taken to end at a given offset is whole, and works out where one object's
 * data should end. The check begins at the last "startxref" near the end, follows the
 * cross-reference sections back through /Prev, and looks up each object a section lists as lying
 * at an offset; the first mismatch fails the document. Sections may be plain tables or compressed
 * streams, and both lead to the same test of the object's header and stream data. The end estimate
 * shares the text helpers but needs no earlier check. A fresh checker serves each call, so nothing
 * is remembered between calls.
 */
#include "fileinf/PDFCrossReference.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "fileinf/FindPattern.h"
#include "fileinf/RangeRead.h"

namespace FileInf {

using Utils::DataView;

namespace {
namespace crossReference {

// Sections followed back from the last one; a chain longer is taken as a loop.
constexpr int maxSections = 256;
// The dictionary of a cross-reference stream is read up to this length.
constexpr uint32_t dictionaryLength = 4096;
// An object's dictionary is looked for its stream up to this length.
constexpr uint32_t objectLength = 2048;
// A decoded cross-reference stream is at most this long.
constexpr uint64_t maxDecoded = 64 << 20;

// Not the same set as std::isspace: a zero byte counts as white space here and a vertical tab does
// not.
bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Treats m_end as the document's end whatever the view holds beyond it: text is cut there and
// searches stop there. It keeps a reference to the view, which must outlive it.
class Checker {
public:
    Checker(DataView& view, uint64_t end) : m_view(view), m_end(end) {}

    bool run() {
        static const char keyword[] = "startxref";
        // Only the last 4096 bytes are searched, or the whole document when it is shorter; the
        // subtraction is guarded because the offsets are unsigned.
        const uint64_t tail = m_end > 4096 ? m_end - 4096 : 0;
        uint64_t last = Utils::patternNotFound;
        // The last match wins: a PDF updated by appending has one "startxref" per update, and the
        // newest section is the one that leads back to the others.
        for (uint64_t at = find(keyword, tail); at != Utils::patternNotFound; at = find(keyword, at + 1)) last = at;
        if (last == Utils::patternNotFound) return false;
        // An encrypted document's streams decode only with its key: their
        // lengths are checked, their data not.
        m_encrypted = find("/Encrypt", 0) != Utils::patternNotFound;
        // The 64 bytes must hold the offset, the "%%EOF" line and any blanks after it, since
        // endsAtMarker has to reach m_end within this text.
        const std::string text = readText(last + sizeof keyword - 1, 64);
        size_t i = 0;
        uint64_t section = 0;
        if (!number(text, i, section) || !endsAtMarker(text, i, last + sizeof keyword - 1)) return false;
        std::set<uint64_t> seen;
        for (int n = 0; n < maxSections; ++n) {
            // A /Prev that points outside the document or back to a section already visited fails
            // the check, so a loop ends at its first repeat and not only at maxSections.
            if (section >= m_end || !seen.insert(section).second) return false;
            uint64_t previous = 0;
            if (!checkSection(section, previous)) return false;
            // Zero stands for "no /Prev". Reaching it is the one way to succeed: each section on
            // the chain has held by then.
            if (previous == 0) return true;
            section = previous;
        }
        return false;
    }

private:
    uint64_t find(const char* text, uint64_t from) { return findWithin(text, from, m_end); }
    uint64_t findWithin(const char* text, uint64_t from, uint64_t to) {
        return Utils::findPattern(m_view, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), from,
                                  to);
    }
    // The largest image side a stream's extent is estimated from.
    static constexpr uint64_t maxImageSide = 65536;

    // Up to `length` bytes at `from`, cut to the document.
    std::string readText(uint64_t from, uint32_t length) {
        // Returns a copy, so later reads through the view cannot disturb it. A start past the end
        // and a failed fetch both give an empty string, which callers see as text that does not
        // match.
        if (from >= m_end) return {};
        length = uint32_t(std::min<uint64_t>({length, m_end - from, m_view.getMaxDataLength()}));
        const uint8_t* bytes = length ? DataView::fetch(m_view, length, from) : nullptr;
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
    }

    // Comments count as white space, up to but not including their line end, which the next pass
    // takes. So "%%EOF" would be skipped as a comment here, which is why endsAtMarker compares it
    // directly and not through word().
    static void skipSpace(const std::string& text, size_t& i) {
        while (i < text.size()) {
            if (text[i] == '%') {
                while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
            } else if (isSpace(uint8_t(text[i]))) {
                ++i;
            } else {
                break;
            }
        }
    }

    // Skips white space, then needs at least one digit; on success `i` rests on the first
    // character after the number. On failure `i` may have moved and `value` may hold a partial
    // number.
    static bool number(const std::string& text, size_t& i, uint64_t& value) {
        skipSpace(text, i);
        if (i >= text.size() || !isDigit(uint8_t(text[i]))) return false;
        value = 0;
        for (int digits = 0; i < text.size() && isDigit(uint8_t(text[i])); ++i) {
            // At most 18 digits keeps the value below 10^18, so it fits a signed 64-bit integer
            // too and adding it to a file offset cannot wrap.
            if (++digits > 18) return false;
            value = value * 10 + uint64_t(text[i] - '0');
        }
        return true;
    }

    // The line end at text[i]: "\r\n", "\n" or "\r"; empty when none.
    static std::string lineEnd(const std::string& text, size_t i) {
        if (text.compare(i, 2, "\r\n") == 0) return "\r\n";
        if (i < text.size() && (text[i] == '\n' || text[i] == '\r')) return text.substr(i, 1);
        return {};
    }

    // Whether the document ends with the "%%EOF" line right after the last
    // section's offset (text[i], text lying at `at`), closed by a line end
    // as the offset's own line: a document cut in its last line (the line
    // end lost, or the "\n" of a "\r\n") proves no end. Blank lines after
    // it are the document's too.
    bool endsAtMarker(const std::string& text, size_t i, uint64_t at) const {
        const std::string offsetEnd = lineEnd(text, i);
        if (offsetEnd.empty()) return false;
        i += offsetEnd.size();
        if (text.compare(i, 5, "%%EOF") != 0) return false;
        i += 5;
        const std::string markerEnd = lineEnd(text, i);
        // With "\r\n" after the offset and a lone "\r" after the marker, 1 < 2 fails: the "\n" is
        // taken as cut off. The reverse, "\n" and then "\r\n", passes.
        if (markerEnd.empty() || markerEnd.size() < offsetEnd.size()) return false;
        i += markerEnd.size();
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == ' ')) ++i;
        // For "\n116\n%%EOF\n" the index goes 4 after the number, 5, 10 and then 11, so the
        // document must end exactly 11 bytes after `at`.
        return at + i == m_end;
    }

    // What follows the word is not looked at, so "obj<<" matches "obj". On a mismatch `i` has
    // still moved past the white space.
    static bool word(const std::string& text, size_t& i, const char* expected) {
        skipSpace(text, i);
        const size_t length = std::strlen(expected);
        if (text.compare(i, length, expected) != 0) return false;
        i += length;
        return true;
    }

    // "N G obj" at `at`; the generation is not compared when `generation`
    // is negative.
    bool objectAt(uint64_t at, uint64_t number, int64_t generation) {
        const std::string text = readText(at, 48);
        size_t i = 0;
        uint64_t n = 0, g = 0;
        // The parameter `number` hides the static method of that name, hence the qualified calls.
        if (!Checker::number(text, i, n) || n != number || !Checker::number(text, i, g)) return false;
        if (generation >= 0 && g != uint64_t(generation)) return false;
        // From here `at + i` is the first byte after "obj", where streamHolds expects the
        // dictionary. A repeated offset can be accepted without a second look because a stream
        // that failed has already ended the whole run.
        if (!word(text, i, "obj")) return false;
        // A stream listed again (under another number it fails above) is
        // decoded once.
        return !m_streamsChecked.insert(at).second || streamHolds(at + i);
    }

    // The stream of the object whose dictionary starts at `from`, if it has
    // one: "endstream" where its direct /Length ends it, and deflated data
    // that decodes to its end (its Adler-32 right).
    bool streamHolds(uint64_t from) {
        // An object with no "stream" before its "endobj", or none within objectLength bytes, has
        // nothing to check and counts as holding.
        const std::string text = readText(from, objectLength);
        const size_t streamWord = text.find("stream");
        const size_t objectEnd = text.find("endobj");
        if (streamWord == std::string::npos || (objectEnd != std::string::npos && objectEnd < streamWord))
            return true;
        const std::string dictionary = text.substr(0, streamWord);
        uint64_t data = from + streamWord + 6;
        const std::string eol = readText(data, 2);
        if (eol.compare(0, 2, "\r\n") == 0) data += 2;
        else if (!eol.empty() && (eol[0] == '\n' || eol[0] == '\r')) data += 1;
        else return false;
        uint64_t length = 0;
        if (keyNumber(dictionary, "/Length", length)) {
            // The inner min makes the room left zero when `data` lies past the end, where a plain
            // subtraction would wrap to a huge number. With m_end 1000 and data 900, a length of
            // 150 exceeds the 100 left and fails.
            if (length > m_end - std::min(m_end, data)) return false;
            const std::string after = readText(data + length, 32);
            size_t i = 0;
            if (!word(after, i, "endstream")) return false;
        } else {
            // Without a direct length the data is taken to run to the next "endstream", which
            // leaves the line end before that word inside `length`.
            const uint64_t stop = find("endstream", data);
            if (stop == Utils::patternNotFound) return false;
            length = stop - data;
        }
        if (m_encrypted || !flateOnly(dictionary)) return true;
        const Utils::Inflated inflated = Utils::inflateRange(m_view, data, length, false);
        // The deflated data may stop short of `length`, as a line end can follow it, but it has to
        // reach its own end within those bytes.
        return inflated.ended && inflated.consumed <= length;
    }

public:
    // See pdfObjectClaimedEnd.
    uint64_t claimedEnd(uint64_t from) {
        // Returns 0 when the object makes no claim. A direct /Length is taken at its word, so the
        // result may lie past the end of the view.
        const std::string text = readText(from, objectLength);
        size_t i = text.find(" obj");
        if (i == std::string::npos) return 0;
        i += 4;
        const size_t streamWord = text.find("stream", i);
        const size_t objectEnd = text.find("endobj", i);
        if (streamWord == std::string::npos || (objectEnd != std::string::npos && objectEnd < streamWord)) return 0;
        const std::string dictionary = text.substr(i, streamWord - i);
        // The line end after "stream", the data, a line end and "endstream".
        uint64_t data = from + streamWord + 6;
        data += text.compare(streamWord + 6, 2, "\r\n") == 0 ? 2 : 1;
        static const char closing[] = "\nendstream";
        uint64_t length = 0;
        // The sum allows one line-end byte and the nine letters of "endstream": data at 100 with
        // /Length 50 gives 100 + 50 + 10 = 160.
        if (keyNumber(dictionary, "/Length", length)) return data + length + sizeof closing - 1;
        // Comes after the direct length, which needs no data to be present; the steps below
        // subtract `data` from m_end and would wrap without this.
        if (data >= m_end) return 0;
        // A length kept elsewhere: deflated data runs as far as it decodes.
        if (flateOnly(dictionary)) return data + Utils::inflateRange(m_view, data, m_end - data, false).consumed;
        // An image's data (a JPEG's, say) runs to its "endstream", or to a
        // JPEG's end marker; no further than its pixels uncompressed would
        // take. Not found there, it runs on that far as far as anyone can
        // tell (a document cut in it keeps what the medium holds of it).
        uint64_t width = 0, height = 0;
        if (!keyNumber(dictionary, "/Width", width) || !keyNumber(dictionary, "/Height", height) || width == 0 ||
            height == 0 || width > maxImageSide || height > maxImageSide)
            return 0;
        // Four bytes a pixel plus 64 KiB of slack: a 100 by 50 image is searched for 20000 + 65536
        // bytes. The side limit keeps the product at 2^34 or less, so it cannot overflow.
        const uint64_t window = std::min(m_end, data + width * height * 4 + 65536);
        if (const uint64_t stop = findWithin("endstream", data, window); stop != Utils::patternNotFound)
            return stop + 9;
        if (dictionary.find("/DCTDecode") != std::string::npos) {
            static const uint8_t endMarker[2] = {0xFF, 0xD9};
            const uint64_t mark = Utils::findPattern(m_view, endMarker, 2, data, window);
            if (mark != Utils::patternNotFound) return mark + 2;
        }
        return window;
    }

private:
    // Whether the dictionary's only filter is /FlateDecode.
    static bool flateOnly(const std::string& dictionary) {
        // Accepts "/FlateDecode" alone or as the single element of an array. "[/FlateDecode
        // /DCTDecode]" fails at the missing "]", since inflating undoes only the first of several
        // filters.
        const size_t filter = dictionary.find("/Filter");
        if (filter == std::string::npos) return false;
        size_t i = filter + 7;
        skipSpace(dictionary, i);
        if (i < dictionary.size() && dictionary[i] == '[') {
            ++i;
            if (!word(dictionary, i, "/FlateDecode")) return false;
            return word(dictionary, i, "]");
        }
        return word(dictionary, i, "/FlateDecode");
    }

    // The integer after `key` in a dictionary's text; false when absent or
    // not a direct number.
    static bool keyNumber(const std::string& text, const char* key, uint64_t& value) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            size_t i = at + std::strlen(key);
            // Skips longer names that begin with the key: in "/Length1 500 /Length 80" the first
            // match is followed by "1" and passed over, and the second gives 80.
            if (i < text.size() && (std::isalnum(uint8_t(text[i])))) continue;
            if (!number(text, i, value)) return false;
            // "N 0 R" is a reference, not the number.
            size_t j = i;
            uint64_t generation = 0;
            // For "/Length 12 0 R" this returns false with 12 already stored in `value`, so a
            // caller must not use `value` after a failure.
            if (Checker::number(text, j, generation) && word(text, j, "R")) return false;
            return true;
        }
        return false;
    }

    // The numbers of the array after `key`; empty when absent.
    static std::vector<uint64_t> keyArray(const std::string& text, const char* key) {
        std::vector<uint64_t> values;
        size_t at = text.find(key);
        if (at == std::string::npos) return values;
        size_t i = at + std::strlen(key);
        if (!word(text, i, "[")) return values;
        uint64_t value = 0;
        while (number(text, i, value)) values.push_back(value);
        // An array that does not close, for instance because the text was cut inside it, is
        // dropped whole so that it is not mistaken for a shorter one.
        if (!word(text, i, "]")) values.clear();
        return values;
    }

    bool checkSection(uint64_t at, uint64_t& previous) {
        // The keyword must lie exactly at the offset; anything else has to be a cross-reference
        // stream object.
        const std::string head = readText(at, 4);
        if (head == "xref") return checkTable(at + 4, previous);
        return checkStream(at, previous);
    }

    bool checkTable(uint64_t at, uint64_t& previous) {
        // Each pass handles one subsection or the trailer that ends the table. A subsection header
        // needs digits, so `at` moves forward each time, and at the document's end the empty text
        // fails the parse.
        for (;;) {
            const std::string line = readText(at, 64);
            size_t i = 0;
            skipSpace(line, i);
            if (line.compare(i, 7, "trailer") == 0) {
                const uint64_t start = at + i + 7;
                const uint64_t stop = find("startxref", start);
                // The trailer's text stops at the next "startxref", so that a /Prev belonging to a
                // later part of the file is not picked up.
                const std::string trailer = readText(start, uint32_t(std::min<uint64_t>(
                                                                 dictionaryLength, stop == Utils::patternNotFound
                                                                                       ? dictionaryLength
                                                                                       : stop - start)));
                // Reset explicitly, as a failed keyNumber may have left a number behind.
                if (!keyNumber(trailer, "/Prev", previous)) previous = 0;
                return true;
            }
            uint64_t first = 0, count = 0;
            if (!number(line, i, first) || !number(line, i, count)) return false;
            // The entries: 20 bytes each, after the line end.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\r' || line[i] == '\n')) ++i;
            uint64_t entry = at + i;
            // Divides rather than multiplying: a count of 18 digits times 20 could overflow 64
            // bits.
            if (count > (m_end - std::min(m_end, entry)) / 20) return false;
            for (uint64_t k = 0; k < count; ++k, entry += 20) {
                const std::string fields = readText(entry, 20);
                // Eighteen bytes reach through the type letter: ten digits, a space, five digits,
                // a space and the letter.
                if (fields.size() < 18) return false;
                size_t j = 0;
                uint64_t offset = 0, generation = 0;
                if (!number(fields, j, offset) || !number(fields, j, generation)) return false;
                skipSpace(fields, j);
                if (j >= fields.size()) return false;
                if (fields[j] == 'n') {
                    // Offset 0 with generation 65535 is how the head of the free list is written;
                    // it names no object even when marked as in use.
                    if (offset == 0 && generation == 65535) continue;
                    // Entries number their objects from the subsection's first: under "3 2" they
                    // are objects 3 and 4.
                    if (offset >= m_end || !objectAt(offset, first + k, int64_t(generation))) return false;
                } else if (fields[j] != 'f') {
                    return false;
                }
            }
            at = entry;
        }
    }

    bool checkStream(uint64_t at, uint64_t& previous) {
        const std::string text = readText(at, dictionaryLength);
        size_t i = 0;
        uint64_t number = 0, generation = 0;
        if (!Checker::number(text, i, number) || !Checker::number(text, i, generation) || !word(text, i, "obj"))
            return false;
        const size_t streamWord = text.find("stream", i);
        if (streamWord == std::string::npos) return false;
        const std::string dictionary = text.substr(i, streamWord - i);
        if (dictionary.find("/XRef") == std::string::npos) return false;
        const std::vector<uint64_t> widths = keyArray(dictionary, "/W");
        if (widths.size() != 3) return false;
        // A field of at most 8 bytes fits the 64-bit value it is gathered into below.
        for (uint64_t w : widths)
            if (w > 8) return false;
        const uint64_t entryLength = widths[0] + widths[1] + widths[2];
        if (entryLength == 0) return false;
        uint64_t size = 0;
        if (!keyNumber(dictionary, "/Size", size)) return false;
        std::vector<uint64_t> index = keyArray(dictionary, "/Index");
        // Without /Index the stream covers objects 0 up to /Size; otherwise it holds pairs of
        // first number and count.
        if (index.empty()) index = {0, size};
        if (index.size() % 2 != 0) return false;
        if (!keyNumber(dictionary, "/Prev", previous)) previous = 0;

        // The data starts after "stream" and its line end.
        uint64_t data = at + streamWord + 6;
        // Stricter than streamHolds: a lone "\r" after "stream" is refused here.
        const std::string eol = readText(data, 2);
        if (eol.compare(0, 2, "\r\n") == 0) data += 2;
        else if (!eol.empty() && eol[0] == '\n') data += 1;
        else return false;
        uint64_t length = 0;
        if (!keyNumber(dictionary, "/Length", length)) {
            const uint64_t stop = find("endstream", data);
            if (stop == Utils::patternNotFound) return false;
            length = stop - data;
        }
        if (length > m_end - std::min(m_end, data)) return false;

        // Decoded even when m_encrypted is set, because the PDF format leaves cross-reference
        // streams unencrypted.
        std::vector<uint8_t> decoded;
        const bool flate = dictionary.find("/FlateDecode") != std::string::npos;
        if (dictionary.find("/Filter") != std::string::npos && !flate) return false;
        if (!(flate ? inflate(data, length, decoded) : copy(data, length, decoded))) return false;

        uint64_t predictor = 1, columns = 1;
        // An absent key leaves the default: 1 means no prediction. From 10 up each row names its
        // own PNG filter, so the exact number does not matter, but a row must be exactly one
        // entry.
        keyNumber(dictionary, "/Predictor", predictor);
        keyNumber(dictionary, "/Columns", columns);
        if (predictor >= 10) {
            if (columns != entryLength || !unpredict(decoded, columns)) return false;
        } else if (predictor != 1) {
            return false;
        }

        // `entry` runs on through all subsections while `k` restarts: with /Index [0 1 7 2],
        // entries 0, 1 and 2 describe objects 0, 7 and 8.
        uint64_t entry = 0;
        for (size_t s = 0; s + 1 < index.size(); s += 2) {
            for (uint64_t k = 0; k < index[s + 1]; ++k, ++entry) {
                // Also bounds the loop when /Index announces far more entries than were decoded.
                if ((entry + 1) * entryLength > decoded.size()) return false;
                const uint8_t* fields = decoded.data() + entry * entryLength;
                // Big-endian, so the bytes 01 2C give 300; a width of 0 gives 0.
                const auto field = [&](uint64_t from, uint64_t width) {
                    uint64_t value = 0;
                    for (uint64_t b = 0; b < width; ++b) value = value << 8 | fields[from + b];
                    return value;
                };
                // A type field of width 0 means type 1, an object at a file offset. Other types,
                // such as free entries and objects packed in object streams, have no offset to
                // check.
                const uint64_t type = widths[0] ? field(0, widths[0]) : 1;
                if (type != 1) continue;
                const uint64_t offset = field(widths[0], widths[1]);
                const int64_t objectGeneration = widths[2] ? int64_t(field(widths[0] + widths[1], widths[2])) : 0;
                if (offset >= m_end || !objectAt(offset, index[s] + k, objectGeneration)) return false;
            }
        }
        return true;
    }

    bool copy(uint64_t from, uint64_t length, std::vector<uint8_t>& out) {
        // Checked before reserving, so a huge /Length cannot ask for that much memory. It also
        // keeps inflate's input small enough for zlib's uInt count.
        if (length > maxDecoded) return false;
        out.clear();
        out.reserve(size_t(length));
        return Utils::readRange(m_view, from, length, [&out](const uint8_t* data, size_t n) {
            out.insert(out.end(), data, data + n);
            return true;
        });
    }

    bool inflate(uint64_t from, uint64_t length, std::vector<uint8_t>& out) {
        std::vector<uint8_t> in;
        if (!copy(from, length, in)) return false;
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return false;
        stream.next_in = in.data();
        stream.avail_in = uInt(in.size());
        uint8_t buffer[16384];
        int status = Z_OK;
        // Truncated input ends the loop as well: once zlib can make no progress it returns
        // Z_BUF_ERROR, not Z_OK.
        while (status == Z_OK) {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = ::inflate(&stream, Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
            // Tested after each buffer, so the output passes the limit by at most 16384 bytes
            // before the data is refused.
            if (out.size() > maxDecoded) status = Z_DATA_ERROR;
        }
        inflateEnd(&stream);
        return status == Z_STREAM_END;
    }

    // PNG row filters, one type byte before each row of `columns` bytes.
    static bool unpredict(std::vector<uint8_t>& data, uint64_t columns) {
        // For 4-byte entries a row is 5 bytes, so 15 decoded bytes are 3 rows and leave 12; a
        // partial row fails.
        const uint64_t row = columns + 1;
        if (data.size() % row != 0) return false;
        std::vector<uint8_t> out;
        out.reserve(data.size() / row * columns);
        std::vector<uint8_t> above(columns, 0);
        for (size_t r = 0; r < data.size(); r += row) {
            const uint8_t filter = data[r];
            std::vector<uint8_t> line(data.begin() + r + 1, data.begin() + r + row);
            for (uint64_t c = 0; c < columns; ++c) {
                // `line` is decoded in place, so `left` is already a decoded byte; the first row
                // has zeros above it.
                const uint8_t left = c ? line[c - 1] : 0, up = above[c], upLeft = c ? above[c - 1] : 0;
                switch (filter) {
                case 0: break;
                case 1: line[c] = uint8_t(line[c] + left); break;
                case 2: line[c] = uint8_t(line[c] + up); break;
                case 3: line[c] = uint8_t(line[c] + (left + up) / 2); break;
                case 4: {
                    // The Paeth predictor picks the neighbour nearest to left + up - upLeft. For
                    // left 10, up 20, upLeft 12, p is 18 with distances 8, 2 and 6, so `up` is
                    // added. Ties go to left, then up.
                    const int p = left + up - upLeft;
                    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                    line[c] = uint8_t(line[c] + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft));
                    break;
                }
                default: return false;
                }
            }
            out.insert(out.end(), line.begin(), line.end());
            above = line;
        }
        data = std::move(out);
        return true;
    }

    DataView& m_view;
    uint64_t m_end;
    // Offsets of objects whose header has matched, kept across all sections of the chain.
    std::set<uint64_t> m_streamsChecked;
    // Set by run() before the first section is followed, because streamHolds depends on it.
    bool m_encrypted = false;
};

}  // namespace crossReference
}  // namespace

// Takes the view's whole size as the end. Running out of memory says nothing about the document,
// so it is passed on; any other exception, a failed read for example, becomes "no claim". The
// bad_alloc handler has to stand before the catch-all.
uint64_t pdfObjectClaimedEnd(DataView& view, uint64_t from) {
    try {
        return crossReference::Checker(view, view.getSize()).claimedEnd(from);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return 0;
    }
}

// `end` is the candidate end to test and may lie before the view's own. An exception other than
// bad_alloc means the references could not be confirmed, and gives false.
bool pdfCrossReferenceHolds(DataView& view, uint64_t end) {
    try {
        return crossReference::Checker(view, end).run();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}

}  // namespace FileInf
