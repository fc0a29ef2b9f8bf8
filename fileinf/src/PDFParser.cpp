#include "fileinf/PDFParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "fileinf/FindPattern.h"
#include "fileinf/PDFCrossReference.h"

namespace FileInf {

using Utils::DataView;

namespace {

bool continuesDocument(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           byte == '%' || byte == ')';
}

bool isText(uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
}

// What follows a marker is taken as more of the document only when it starts
// like PDF text (a revision, a new header or a comment): 8 bytes of text, or
// a shorter line. On a medium the bytes after a file's last marker are often
// random, and one letter or digit among them would otherwise send the search
// on into whatever file comes next.
constexpr uint32_t continuationTextLength = 8;

bool startsWithText(DataView& view, uint64_t position) {
    const uint64_t size = view.getSize();
    const uint32_t length = uint32_t(std::min<uint64_t>(continuationTextLength, size - position));
    const uint8_t* bytes = DataView::fetchExact(view, length, position);
    // A short line (a second marker) counts as text up to its end.
    const uint8_t* end = std::find_if(bytes, bytes + length, [](uint8_t b) { return b == '\r' || b == '\n'; });
    return std::all_of(bytes, end, isText);
}

// PostScript text: printable bytes, white space, end of transmission and
// escape; bytes from 0x80 on too (comments and XMP packets hold UTF-8).
bool isPostScriptText(uint8_t b) {
    return b >= 0x20 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == 0x04 || b == 0x1B;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendUTF8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A string's bytes as UTF-8: UTF-16BE after its byte-order mark, else
// single bytes taken as Latin-1 (which PDFDocEncoding matches for letters).
std::string stringText(const std::string& bytes) {
    std::string out;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            uint32_t code = uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]);
            if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
                const uint32_t low = uint32_t(uint8_t(bytes[i + 2])) << 8 | uint8_t(bytes[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
            appendUTF8(out, code);
        }
    } else {
        for (const char c : bytes) appendUTF8(out, uint8_t(c));
    }
    return out;
}

// The string object at text[at]: a literal "(...)" with nested parentheses
// and escapes, or a hexadecimal "<...>". Empty when it is neither or is cut.
std::string parseString(const std::string& text, size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at >= text.size()) return {};
    std::string bytes;
    if (text[at] == '<') {
        int high = -1;
        for (++at; at < text.size() && text[at] != '>'; ++at) {
            const char c = text[at];
            int digit = -1;
            if (isDigit(c)) digit = c - '0';
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (isSpace(c)) continue;
            else return {};
            if (high < 0) {
                high = digit;
            } else {
                bytes += char(high << 4 | digit);
                high = -1;
            }
        }
        if (at >= text.size()) return {};
        if (high >= 0) bytes += char(high << 4);
        return stringText(bytes);
    }
    if (text[at] != '(') return {};
    int depth = 1;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '\\') {
            if (++at >= text.size()) return {};
            c = text[at];
            static const char escapes[] = "n\nr\rt\tb\bf\f";
            if (const char* found = std::strchr(escapes, c); found && c && (found - escapes) % 2 == 0) {
                bytes += found[1];
            } else if (c >= '0' && c <= '7') {
                int value = 0;
                for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits)
                    value = value * 8 + (text[at++] - '0');
                --at;
                bytes += char(value & 0xFF);
            } else if (c == '\r') {
                if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
            } else if (c != '\n') {
                bytes += c;
            }
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return stringText(bytes);
        bytes += c;
    }
    return {};
}

// The value of a dictionary key in text, as a string object; empty when
// absent. "/Author" is not taken for "/AuthorX".
std::string keyString(const std::string& text, const std::string& key) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const size_t after = at + key.size();
        if (after < text.size() && (std::isalnum(uint8_t(text[after])) || text[after] == '_')) continue;
        return parseString(text, after);
    }
    return {};
}

// The object number and generation of "/Info N G R" in text.
bool infoReference(const std::string& text, uint64_t& number, uint64_t& generation) {
    const size_t at = text.rfind("/Info");
    if (at == std::string::npos) return false;
    size_t i = at + 5;
    auto readNumber = [&](uint64_t& value) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || !isDigit(text[i])) return false;
        value = 0;
        for (int digits = 0; i < text.size() && isDigit(text[i]); ++i)
            if (++digits <= 10) value = value * 10 + uint64_t(text[i] - '0');
        return true;
    };
    if (!readNumber(number) || !readNumber(generation)) return false;
    while (i < text.size() && isSpace(text[i])) ++i;
    return i < text.size() && text[i] == 'R';
}

constexpr const char* documentHeaders[] = {"%PDF-", "%!PS-Adobe"};
// Files start at sector boundaries of the medium; a header elsewhere is one
// embedded in this document (an EPS placed in PostScript).
constexpr uint64_t sectorSize = 512;

}  // namespace

PDFParser::PDFParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

PDFParser::~PDFParser() = default;

void PDFParser::reset() {
    m_author.clear();
    m_title.clear();
}

uint64_t PDFParser::find(const char* text, uint64_t begin, uint64_t end) {
    return findForward(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), begin, end);
}

// The first byte in [from, limit) for which `isTextByte` is false, or limit.
uint64_t PDFParser::textStop(uint64_t from, uint64_t limit, bool (*isTextByte)(uint8_t)) {
    for (uint64_t position = from; position < limit;) {
        const uint64_t boundary = alignOffset(position + getMaxDataLength());
        const uint64_t step = boundary > position ? boundary - position : getMaxDataLength();
        const uint32_t length = uint32_t(std::min<uint64_t>(limit - position, step));
        const uint8_t* bytes = DataView::fetch(*this, length, position);
        if (!bytes) return position;
        const uint8_t* stop = std::find_if_not(bytes, bytes + length, isTextByte);
        if (stop != bytes + length) return position + uint64_t(stop - bytes);
        position += length;
    }
    return limit;
}

// Just past the last "endobj" before limit: where a cut document's last
// whole object ends; 0 when none does.
uint64_t PDFParser::lastObjectEnd(uint64_t limit) {
    static const char endObject[] = "endobj";
    uint64_t last = 0;
    for (uint64_t at = find(endObject, 0, limit); at != Utils::patternNotFound; at = find(endObject, at + 1, limit))
        last = at + sizeof endObject - 1;
    return last;
}

// The first document header at a sector start in [from, to), or not found.
uint64_t PDFParser::nextHeader(uint64_t from, uint64_t to) {
    uint64_t first = Utils::patternNotFound;
    for (const char* header : documentHeaders) {
        uint64_t at = find(header, from, to);
        while (at != Utils::patternNotFound && (at + origin()) % sectorSize != 0) at = find(header, at + 1, to);
        first = std::min(first, at);
    }
    return first;
}

int PDFParser::doParse() {
    m_fileType = ftPDF;
    if (find("%!PS-Adobe", 0, 4096) != Utils::patternNotFound)
        m_fileType = find(" EPSF", 0, 48) != Utils::patternNotFound ? ftEPS : ftAI;

    static const char eofMarker[] = "%%EOF";
    static const char aiEnd[] = "%AI9_PrivateDataEnd";
    // A marker past the next document's header is that document's: the
    // search ends there once one is met.
    uint64_t limit = getSize();
    // A byte, or -1 past the data (a marker may end the data).
    const auto byteAt = [this](uint64_t at) {
        const uint8_t* p = DataView::fetch(*this, 1, at);
        return p ? int(*p) : -1;
    };
    // PostScript is text: a marker past its text is another file's.
    const bool postScript = m_fileType != ftPDF;
    if (postScript) limit = textStop(0, limit, isPostScriptText);
    uint64_t position = 0;
    for (;;) {
        uint64_t at = find(eofMarker, position, limit);
        uint64_t length = sizeof eofMarker - 1;
        if (at == Utils::patternNotFound && postScript) {
            at = find(aiEnd, position, limit);
            length = sizeof aiEnd - 1;
        }
        if (at != Utils::patternNotFound) {
            const uint64_t header = nextHeader(std::max<uint64_t>(position, 1), at);
            if (header != Utils::patternNotFound) {
                limit = header;
                continue;
            }
        } else {
            if (position != 0) {
                m_endOffset = position;
                return prEndFound;
            }
            if (!postScript) {
                // A document cut before its marker: up to its last whole
                // object before the next document, and on to where the
                // object after it claims to run (its stream's length), as
                // far as the data goes. Without a whole object, no document.
                uint64_t objectEnd = lastObjectEnd(limit);
                if (objectEnd == 0) return prNotThisFormat;
                if (const uint64_t next = nextHeader(1, objectEnd); next != Utils::patternNotFound)
                    objectEnd = lastObjectEnd(next);
                if (objectEnd == 0) return prNotThisFormat;
                // Text after the last object (an object's header, the
                // cross-reference table, the trailer) is the document's too.
                const uint64_t claimed = std::max(pdfObjectClaimedEnd(*this, objectEnd), textStop(objectEnd, limit, isText));
                uint64_t end = std::min(limit, std::max(objectEnd, claimed));
                if (end > objectEnd) end = std::min(end, nextHeader(objectEnd, end));
                m_endOffset = end;
                return prNoEndMark;
            }
            // A Type 1 font ends with its "cleartomark" line.
            static const char fontEnd[] = "cleartomark";
            if (find("%!PS-AdobeFont", 0, 16) != Utils::patternNotFound) {
                const uint64_t mark = find(fontEnd, 0, limit);
                if (mark != Utils::patternNotFound) {
                    position = mark + sizeof fontEnd - 1;
                    // Its line, and the "{restore}if" some fonts close with.
                    static const char restore[] = "{restore}if";
                    const auto skipLineEnd = [&] {
                        for (int b = byteAt(position); b == '\r' || b == '\n'; b = byteAt(position)) ++position;
                    };
                    skipLineEnd();
                    if (find(restore, position, std::min(limit, position + sizeof restore - 1)) == position) {
                        position += sizeof restore - 1;
                        skipLineEnd();
                    }
                    m_endOffset = position;
                    return prEndFound;
                }
            }
            // PostScript without a marker: cut, its text kept up to the next
            // document or the first byte that is not text (the medium holds
            // the last line's start too).
            position = limit;
            const uint64_t header = nextHeader(1, position);
            if (header != Utils::patternNotFound) position = header;
            if (position == 0) return prNotThisFormat;
            m_endOffset = position;
            return prNoEndMark;
        }
        position = at + length;
        int byte = byteAt(position);
        while (byte == '\r' || byte == '\n' || byte == ' ') byte = byteAt(++position);
        if (byte < 0 || !continuesDocument(uint8_t(byte)) || !startsWithText(*this, position)) {
            m_endOffset = position;
            if (wantsMetadata() && m_fileType == ftPDF) readInformation();
            return prEndFound;
        }
    }
}

}  // namespace FileInf

namespace FileInf {

std::string PDFParser::readText(uint64_t from, uint32_t length) {
    if (from >= m_endOffset) return {};
    length = uint32_t(std::min<uint64_t>({length, m_endOffset - from, getMaxDataLength()}));
    if (length == 0) return {};
    const uint8_t* bytes = DataView::fetch(*this, length, from);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}

void PDFParser::readInformation() {
    // The last trailer (or cross-reference stream dictionary) lies near the
    // end and names the information dictionary.
    constexpr uint32_t tailLength = 64 * 1024;
    const uint64_t tailStart = m_endOffset > tailLength ? m_endOffset - tailLength : 0;
    const uint64_t info = find("/Info", tailStart, m_endOffset);
    if (info == Utils::patternNotFound) return;
    uint64_t last = info;
    for (uint64_t at = info; at != Utils::patternNotFound; at = find("/Info", at + 1, m_endOffset)) last = at;
    uint64_t number = 0, generation = 0;
    if (!infoReference(readText(last, 64), number, generation)) return;

    // The object's last definition (an update replaces earlier ones), not one
    // whose number only ends with the same digits.
    const std::string header = std::to_string(number) + " " + std::to_string(generation) + " obj";
    uint64_t object = Utils::patternNotFound;
    for (uint64_t at = find(header.c_str(), 0, m_endOffset); at != Utils::patternNotFound;
         at = find(header.c_str(), at + 1, m_endOffset)) {
        const std::string before = at > 0 ? readText(at - 1, 1) : std::string(" ");
        if (!before.empty() && !isDigit(before[0])) object = at;
    }
    if (object == Utils::patternNotFound) return;
    std::string text = readText(object + header.size(), 4096);
    if (const size_t end = text.find("endobj"); end != std::string::npos) text.resize(end);
    m_author = keyString(text, "/Author");
    m_title = keyString(text, "/Title");
}

}  // namespace FileInf
