#include "fileinf/PDFParser.h"

#include <algorithm>
#include <cstring>

#include "fileinf/FindPattern.h"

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

constexpr const char* documentHeaders[] = {"%PDF-", "%!PS-Adobe"};
// Files start at sector boundaries of the medium; a header elsewhere is one
// embedded in this document (an EPS placed in PostScript).
constexpr uint64_t sectorSize = 512;

}  // namespace

PDFParser::PDFParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

PDFParser::~PDFParser() = default;

void PDFParser::reset() {}

uint64_t PDFParser::find(const char* text, uint64_t begin, uint64_t end) {
    return findForward(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), begin, end);
}

// Just past the last line end of the run of text that starts the file, read
// up to limit: where a PostScript file without an end marker stops.
uint64_t PDFParser::textEnd(uint64_t limit) {
    uint64_t lineEnd = 0;
    for (uint64_t position = 0; position < limit;) {
        // Up to the next granule boundary: a read never straddles one.
        const uint64_t boundary = alignOffset(position + getMaxDataLength());
        const uint64_t step = boundary > position ? boundary - position : getMaxDataLength();
        const uint32_t length = uint32_t(std::min<uint64_t>(limit - position, step));
        const uint8_t* bytes = DataView::fetch(*this, length, position);
        if (!bytes) break;
        for (uint32_t i = 0; i < length; ++i) {
            if (!isText(bytes[i])) return lineEnd;
            if (bytes[i] == '\n' || bytes[i] == '\r') lineEnd = position + i + 1;
        }
        position += length;
    }
    return lineEnd;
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
    uint64_t position = 0;
    for (;;) {
        uint64_t at = find(eofMarker, position, limit);
        uint64_t length = sizeof eofMarker - 1;
        if (at == Utils::patternNotFound) {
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
            if (m_fileType == ftPDF) return prNotThisFormat;
            // PostScript without a marker: its text, up to the next document.
            position = textEnd(limit);
            const uint64_t header = nextHeader(1, position);
            if (header != Utils::patternNotFound) position = header;
            if (position == 0) return prNotThisFormat;
            m_endOffset = position;
            return prEndFound;
        }
        position = at + length;
        uint8_t byte = *DataView::fetchExact(*this, 1, position);
        while (byte == '\r' || byte == '\n' || byte == ' ') byte = *DataView::fetchExact(*this, 1, ++position);
        if (!continuesDocument(byte) || !startsWithText(*this, position)) {
            m_endOffset = position;
            return prEndFound;
        }
    }
}

}  // namespace FileInf
