#include "fileinf/OGGParser.h"

#include <cstring>
#include <set>

#include "Bytes.h"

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

    // Logical streams are told by their serial numbers: the walk ends with
    // the page that closes the last stream still open, so that a multiplexed
    // file (video and sound) keeps the other streams' final pages.
    std::set<uint32_t> open;
    uint64_t offset = 0;
    for (;;) {
        const uint8_t* header = DataView::fetchExact(*this, pageHeaderSize, offset);
        if (!isPage(header)) break;
        const uint8_t flags = header[5];
        const uint32_t serial = Bytes::le32(header + 14);
        if (flags == firstPage) open.insert(serial);
        const bool closes = flags == lastPage && open.erase(serial) > 0;
        const uint32_t segments = header[26];
        uint64_t body = 0;
        if (segments) {
            const uint8_t* lacing = DataView::fetchExact(*this, segments, offset + pageHeaderSize);
            for (uint32_t i = 0; i < segments; ++i) body += lacing[i];
        }
        offset += pageHeaderSize + segments + body;
        // Page offsets are 32-bit in the format's tools; stop rather than wrap.
        if ((closes && open.empty()) || offset >= positionLimit) break;
    }
    m_fileType = ftOGG;
    m_endOffset = offset;
    return prEndFound;
}

}  // namespace FileInf
