/*
 * Reads the fixed start of an RA file, picks one of two layouts by the version at byte 4, and
 * works out the end offset and the metadata only when they are wanted. The texts have no fixed
 * place, so doParse hands one running position through readText calls that must stay in file
 * order.
 */
#include "fileinf/RAParser.h"

#include <cstring>

#include "ByteText.h"
#include "Bytes.h"

namespace FileInf {

RAParser::RAParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

RAParser::~RAParser() = default;

void RAParser::reset() {
    m_channels = m_sampleRate = 0;
    m_title.clear();
    m_author.clear();
    m_copyright.clear();
}

std::string RAParser::readText(uint64_t& position) {
    // A single length byte caps a text at 255 bytes. The position moves by the full length even
    // when the text stops at an earlier zero, so the next read starts in the right place.
    const uint8_t length = *Utils::DataView::fetchExact(*this, 1, position);
    ++position;
    if (!length) return {};
    const uint8_t* bytes = Utils::DataView::fetchExact(*this, length, position);
    position += length;
    return textUpToZero(bytes, length);
}

int RAParser::doParse() {
    const uint8_t* header = Utils::DataView::fetchExact(*this, 56, 0);
    const uint16_t version = Bytes::be16(header + 4);
    uint64_t position;
    if (version == 3) {
        if (wantsEndOffset()) {
            const uint8_t* p = Utils::DataView::fetchExact(*this, 22, 0);
            m_endOffset = uint64_t(Bytes::be16(p + 6)) + Bytes::be32(p + 18) + 8;
        }
        position = 22;
    } else {
        if (std::memcmp(header + 8, ".ra4", 4) != 0) return prNotThisFormat;
        if (wantsEndOffset()) m_endOffset = uint64_t(Bytes::be32(header + 12)) + 40;
        if (wantsMetadata()) {
            m_channels = Bytes::be16(header + 54);
            m_sampleRate = Bytes::be16(header + 48);
        }
        position = 56;
    }
    m_fileType = ftRA;
    if (!wantsMetadata()) return prEndFound;
    // Both results are dropped; the calls only move position past these texts.
    if (version != 3) {
        readText(position);  // interleaver
        readText(position);  // codec, then three bytes
        position += 3;
    }
    m_title = readText(position);
    m_author = readText(position);
    m_copyright = readText(position);
    if (version != 3) Utils::DataView::fetchExact(*this, 1, position);  // the comment's length
    return prEndFound;
}

}  // namespace FileInf
