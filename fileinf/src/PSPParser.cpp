/*
 * Recognises an image by its signature, then walks the chain of blocks to find where the file
 * ends. On the way it takes the dimensions and bit depth from the attributes block and hands a
 * creator block to a second walk that gathers texts and times. Parser::parse resets the state,
 * runs doParse and turns a throw from fetchExact into prNotThisFormat, while a null from fetch
 * merely ends a walk.
 */
#include "fileinf/PSPParser.h"

#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

using Utils::DataView;

namespace {

// File header: 32 signature bytes and a version. Blocks: "~BK\0", a 16-bit
// type, two 32-bit length fields; creator fields: "~FL\0", a 16-bit keyword,
// a 32-bit data length, the data.
constexpr char fileSignature[32] = "Paint Shop Pro Image File\n\x1a\0\0\0\0";
constexpr uint8_t blockIdentifier[4] = {0x7E, 0x42, 0x4B, 0x00};
constexpr uint8_t fieldIdentifier[4] = {0x7E, 0x46, 0x4C, 0x00};
constexpr uint32_t fileHeaderSize = 36;
constexpr uint32_t blockHeaderSize = 14;
constexpr uint32_t fieldHeaderSize = 10;
constexpr uint32_t attributesSize = 38;
// The bound matters only when the second length begins with 0x7E. A field identifier read there as
// a little-endian number gives 0x004C467E, which is above it, so the first length is used.
constexpr uint32_t largeLength = 0x100000;

enum BlockType : uint16_t { btImageAttributes = 0, btCreator = 1 };
enum CreatorKeyword : uint16_t {
    ckTitle = 0,
    ckCreationTime = 1,
    ckModificationTime = 2,
    ckArtist = 3,
    ckCopyright = 4,
    ckDescription = 5
};

}  // namespace

PSPParser::PSPParser(Utils::DataView* view, uint64_t end) : Parser(view, 0, end) {}

void PSPParser::reset() {
    m_width = 0;
    m_height = 0;
    m_bitDepth = 0;
}

int PSPParser::doParse() {
    const uint8_t* header = DataView::fetchExact(*this, fileHeaderSize, 0);
    if (std::memcmp(header, fileSignature, sizeof fileSignature) != 0) return prNotThisFormat;

    uint64_t position = fileHeaderSize;
    for (;;) {
        // The walk stays inside the range it was given, even where the view
        // could serve more.
        if (position + blockHeaderSize > getEnd()) break;
        const uint8_t* block = DataView::fetch(*this, blockHeaderSize, position);
        // An unreadable or foreign header ends the chain normally, with position left just past
        // the last accepted block.
        if (block == nullptr || std::memcmp(block, blockIdentifier, 4) != 0) break;
        const uint16_t type = Bytes::le16(block + 4);
        const uint32_t idcl = Bytes::le32(block + 6);
        const uint32_t tbl = Bytes::le32(block + 10);
        KX_LOG(Log::llDebug) << std::hex << "At 0x" << position << " BlockType 0x" << type << " IDCL 0x" << idcl
                             << " TBL 0x" << tbl;
        // A field header right after the first length field means the second
        // one is not a length; a huge value there is not trusted.
        const uint32_t length = block[10] == 0x7E && tbl > largeLength ? idcl : std::max(idcl, tbl);
        if (type == btImageAttributes) {
            // A cut attributes block throws and so rejects the whole file, unlike a short block
            // header, which only stops the walk.
            const uint8_t* attributes = DataView::fetchExact(*this, attributesSize, position + blockHeaderSize);
            m_width = Bytes::le32(attributes);
            m_height = Bytes::le32(attributes + 4);
            m_bitDepth = Bytes::le16(attributes + 19);
        } else if (type == btCreator) {
            // Byte 10 is where the first field header stands when the second length is absent.
            readCreatorFields(position + 10);
        }
        // Stopping before the addition leaves position at this block's start, so the block is not
        // counted in the end offset.
        if (length == 0) break;
        // Lengths count from byte 10 of a block: one at 36 with length 46 puts the next at 92.
        // Widening first keeps a length near 2^32 from wrapping.
        position += 10 + uint64_t(length);
    }
    m_endOffset = position;
    m_fileType = ftPSP;
    return prEndFound;
}

void PSPParser::readCreatorFields(uint64_t from) {
    // No block end is passed in, so the first header without the identifier closes the list. Each
    // pass moves on by at least 10 bytes.
    for (uint64_t field = from;;) {
        const uint8_t* header = DataView::fetch(*this, fieldHeaderSize, field);
        if (header == nullptr || std::memcmp(header, fieldIdentifier, 4) != 0) return;
        const uint16_t keyword = Bytes::le16(header + 4);
        const uint32_t length = Bytes::le32(header + 6);
        const uint64_t dataAt = field + fieldHeaderSize;
        std::string* text = nullptr;
        uint64_t* time = nullptr;
        switch (keyword) {
        case ckTitle: text = &m_title; break;
        case ckArtist: text = &m_artist; break;
        case ckCopyright: text = &m_copyright; break;
        case ckDescription: text = &m_description; break;
        case ckCreationTime: time = &m_creationTime; break;
        case ckModificationTime: time = &m_modificationTime; break;
        default: break;
        }
        if (text != nullptr && length == 0) {
            text->clear();
        } else if (text != nullptr) {
            if (const uint8_t* data = DataView::fetch(*this, length, dataAt)) {
                const char* chars = reinterpret_cast<const char*>(data);
                // The text stops at its first zero, so the five bytes "Bob\0\0" give "Bob".
                text->assign(chars, strnlen(chars, length));
            }
        } else if (time != nullptr) {
            // Of the 16 bytes only the first four are used, scaled by a million in 64 bits.
            if (const uint8_t* data = DataView::fetch(*this, 16, dataAt))
                *time = uint64_t(Bytes::le32(data)) * 1000000;
        }
        field = dataAt + length;
    }
}

}  // namespace FileInf
