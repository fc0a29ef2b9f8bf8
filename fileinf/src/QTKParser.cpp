/*
 * Tells two kinds of camera raw file apart by their first four bytes and sets model and dimensions
 * accordingly. The end offset is worked out only on request, from a directory if the header points
 * to one, else from a marker near the start. Without either the file type stands, but the result
 * is prNoEndMark.
 */
#include "fileinf/QTKParser.h"

#include <cstring>

#include "Bytes.h"
#include "fileinf/FindPattern.h"

namespace FileInf {

QTKParser::QTKParser(Utils::DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

QTKParser::~QTKParser() = default;

void QTKParser::reset() {
    m_width = m_height = 0;
    m_deviceBrand.clear();
    m_deviceModel.clear();
}

int QTKParser::doParse() {
    const uint8_t* magic = Utils::DataView::fetchExact(*this, 4, 0);
    if (std::memcmp(magic, "qktk", 4) == 0) {
        m_deviceBrand = "Apple";
        m_deviceModel = "QuickTake 100";
        const uint8_t* size = Utils::DataView::fetchExact(*this, 4, 544);
        // Height is stored before width.
        m_height = Bytes::be16(size);
        m_width = Bytes::be16(size + 2);
    } else if (std::memcmp(magic, "qktn", 4) == 0) {
        m_deviceBrand = "Apple";
        m_deviceModel = *Utils::DataView::fetchExact(*this, 1, 5) ? "QuickTake 200" : "QuickTake 150";
        m_width = 640;
        m_height = 480;
    } else {
        return prNotThisFormat;
    }
    m_fileType = ftQTK;
    if (!wantsEndOffset()) return prEndFound;

    const uint32_t directory = Bytes::be32(Utils::DataView::fetchExact(*this, 4, 8));
    if (directory) {
        const uint32_t length = Bytes::be32(Utils::DataView::fetchExact(*this, 4, uint64_t(directory) + 8));
        // The length does not count the 12 bytes up to its own end: directory 1000 and length 500
        // give 1512. The sum is 64-bit, so it cannot wrap.
        m_endOffset = uint64_t(directory) + length + 12;
        return prEndFound;
    }
    static constexpr uint8_t marker[] = {0x7F, 0xFF, 0x7F, 0xFF};
    const uint64_t found = Utils::findPattern(*this, marker, sizeof marker, 560, 576);
    if (found == Utils::patternNotFound) return prNoEndMark;
    m_endOffset = uint64_t(Bytes::be32(Utils::DataView::fetchExact(*this, 4, found + 6))) + 700;
    return prEndFound;
}

}  // namespace FileInf
