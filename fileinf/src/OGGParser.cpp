#include "fileinf/OGGParser.h"

#include <cstring>

namespace FileInf {

using Utils::DataView;

namespace {

constexpr uint32_t pageHeaderSize = 27;
constexpr uint8_t firstPage = 2;
constexpr uint8_t lastPage = 4;
constexpr uint64_t positionLimit = uint64_t(1) << 32;

bool isPage(const uint8_t* header) { return std::memcmp(header, "OggS", 4) == 0; }

}  // namespace

OGGParser::OGGParser(DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

OGGParser::~OGGParser() = default;

void OGGParser::reset() {}

int OGGParser::doParse() {
    const uint8_t* first = DataView::fetchExact(*this, pageHeaderSize, 0);
    if (!isPage(first) || first[5] != firstPage) return prNotThisFormat;

    uint64_t offset = 0;
    bool last = false;
    while (!last) {
        const uint8_t* header = DataView::fetchExact(*this, pageHeaderSize, offset);
        if (!isPage(header)) break;
        last = header[5] == lastPage;
        const uint32_t segments = header[26];
        uint64_t body = 0;
        if (segments) {
            const uint8_t* lacing = DataView::fetchExact(*this, segments, offset + pageHeaderSize);
            for (uint32_t i = 0; i < segments; ++i) body += lacing[i];
        }
        const uint64_t next = offset + pageHeaderSize + segments + body;
        // Page offsets are 32-bit in the format's tools; stop rather than wrap.
        if (next >= positionLimit) {
            offset = next;
            break;
        }
        offset = next;
    }
    m_fileType = ftOGG;
    m_endOffset = offset;
    return prEndFound;
}

}  // namespace FileInf
