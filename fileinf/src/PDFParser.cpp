#include "fileinf/PDFParser.h"

#include <algorithm>
#include <cstring>

#include "fileinf/FindPattern.h"

namespace FileInf {

using Utils::DataView;

namespace {

bool found(DataView& view, const char* text, uint64_t begin, uint64_t end) {
    return Utils::findPattern(view, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), begin,
                              end) != Utils::patternNotFound;
}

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

}  // namespace

PDFParser::PDFParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

PDFParser::~PDFParser() = default;

void PDFParser::reset() {}

int PDFParser::doParse() {
    m_fileType = ftPDF;
    if (found(*this, "%!PS-Adobe", 0, 4096)) m_fileType = found(*this, " EPSF", 0, 48) ? ftEPS : ftAI;

    static const uint8_t eofMarker[] = {'%', '%', 'E', 'O', 'F'};
    static const char aiEnd[] = "%AI9_PrivateDataEnd";
    uint64_t position = 0;
    for (;;) {
        uint64_t at = Utils::findPattern(*this, eofMarker, sizeof eofMarker, position, getSize());
        if (at != Utils::patternNotFound) {
            position = at + sizeof eofMarker;
        } else {
            at = Utils::findPattern(*this, reinterpret_cast<const uint8_t*>(aiEnd), sizeof aiEnd - 1, position,
                                    getSize());
            if (at == Utils::patternNotFound) {
                if (position == 0) return prNotThisFormat;
                m_endOffset = position;
                return prEndFound;
            }
            position = at + sizeof aiEnd - 1;
        }
        uint8_t byte = *DataView::fetchExact(*this, 1, position);
        while (byte == '\r' || byte == '\n' || byte == ' ') byte = *DataView::fetchExact(*this, 1, ++position);
        if (!continuesDocument(byte) || !startsWithText(*this, position)) {
            m_endOffset = position;
            return prEndFound;
        }
    }
}

}  // namespace FileInf
