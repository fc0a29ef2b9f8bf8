#include "fileinf/RARParser.h"

#include "Bytes.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint8_t markerBlock = 0x72;
constexpr uint8_t fileBlock = 0x74;
constexpr uint8_t endBlock = 0x7B;

}  // namespace

RARParser::RARParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

RARParser::~RARParser() = default;

void RARParser::reset() { m_statistics = ArchiveStatistics{}; }

int RARParser::doParse() {
    uint64_t position = 0;
    uint32_t blocks = 0;
    for (;;) {
        const uint8_t* header = DataView::fetchExact(*this, 7, position);
        const uint8_t type = header[2];
        const uint16_t flags = le16(header + 3);
        const uint32_t headerSize = le16(header + 5);
        bool last = false;
        if (type == fileBlock) {
            const uint8_t* file = DataView::fetchExact(*this, 32, position);
            if (file[3] & 0x04) m_statistics.encrypted = true;
            m_statistics.compressedTotal += le32(file + 7);
            m_statistics.uncompressedTotal += le32(file + 11);
            if (le32(file + 28) & 0x10)
                ++m_statistics.directoryCount;
            else
                ++m_statistics.fileCount;
        } else if (type == endBlock) {
            last = true;  // the end-of-archive block belongs to the archive
        } else if ((type == markerBlock && blocks > 0) || type < markerBlock || type > 0x77) {
            // A block this walk does not know (or the marker of another
            // archive): the archive ends where it starts.
            break;
        }
        ++blocks;
        uint32_t length = headerSize;
        if (flags & 0x8000) length += le32(DataView::fetchExact(*this, 4, position + 7));
        if (length < 7) break;
        position += length;
        if (last) break;
    }
    m_endOffset = position;
    return blocks <= 1 ? prNoEndMark : prEndFound;
}

}  // namespace FileInf
