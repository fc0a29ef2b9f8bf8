#include "fileinf/OLEStreamParser.h"

#include <algorithm>
#include <set>
#include <string>

#include "Bytes.h"
#include "framework/LogEntry.h"
#include "framework/Utf.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

constexpr uint32_t headerSize = 512;
constexpr uint32_t headerDIFATEntries = 109;
constexpr uint32_t entrySize = 128;

int32_t sectorAt(const uint8_t* p) { return int32_t(le32(p)); }

// The directory entry's name: UTF-16 up to the first zero unit, at most 64.
std::string entryName(const uint8_t* entry) {
    std::u16string units;
    for (uint32_t i = 0; i < 64; ++i) {
        const char16_t unit = char16_t(le16(entry + 2 * i));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utils::toUTF8(units);
}

uint32_t typeOfStream(const std::string& name) {
    if (name == "WordDocument") return ftDOC;
    if (name == "PowerPoint Document" || name == "PP40") return ftPPT;
    if (name == "Quill") return ftPUB;
    if (name == "Book" || name == "Workbook") return ftXLS;
    if (name.find("JSRV_SummaryInformation") != std::string::npos) return ftJTD;
    return ftOLEStream;
}

}  // namespace

OLEStreamParser::OLEStreamParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

OLEStreamParser::~OLEStreamParser() = default;

void OLEStreamParser::reset() {}

uint64_t OLEStreamParser::sectorOffset(uint32_t sector) const {
    // The header fills sector -1 (512 bytes of it in use when sectors are
    // larger). 32-bit arithmetic, as the format's own offsets are.
    return uint32_t((sector + 1) * m_sectorSize);
}

bool OLEStreamParser::walkChain(int32_t start, SectorList& out) {
    if (start < 0) return false;
    const uint32_t perSector = m_sectorSize / 4;
    std::set<int32_t> visited;
    int32_t sector = start;
    for (;;) {
        if (!visited.insert(sector).second) return false;
        const uint32_t fatIndex = uint32_t(sector) / perSector;
        if (fatIndex >= m_fatSectors.size()) return false;
        const uint8_t* fat = DataView::fetchExact(*this, m_sectorSize, sectorOffset(m_fatSectors[fatIndex]));
        const int32_t next = sectorAt(fat + 4 * (uint32_t(sector) % perSector));
        out.push_back(sector);
        if (next < 0) return true;
        sector = next;
    }
}

bool OLEStreamParser::readFATSectorList(const uint8_t* header) {
    m_fatSectors.clear();
    bool negativeMet = false;
    for (uint32_t i = 0; i < headerDIFATEntries; ++i) {
        const int32_t sector = sectorAt(header + 76 + 4 * i);
        if (sector < 0) {
            negativeMet = true;
            break;
        }
        m_fatSectors.push_back(sector);
    }
    const uint32_t difatCount = le32(header + 72);
    if (negativeMet) return difatCount == 0;
    if (difatCount == 0) return true;

    int32_t difat = sectorAt(header + 68);
    if (difat < 0) return false;
    const uint32_t fatCount = le32(header + 44);
    const uint32_t perSector = m_sectorSize / 4 - 1;
    std::set<int32_t> visited;
    uint32_t read = 0;
    for (;;) {
        // A chain longer than announced, one that comes back to a sector it
        // has read (the count in the header may be huge), or one that lists
        // more FAT sectors than the header counts is damage: stop before
        // reading or keeping more.
        if (read == difatCount || !visited.insert(difat).second || m_fatSectors.size() > fatCount) return false;
        const uint8_t* sector = DataView::fetchExact(*this, m_sectorSize, sectorOffset(difat));
        ++read;
        bool ended = false;
        for (uint32_t i = 0; i < perSector; ++i) {
            const int32_t fat = sectorAt(sector + 4 * i);
            if (fat < 0) {
                ended = true;
                break;
            }
            m_fatSectors.push_back(fat);
        }
        difat = sectorAt(sector + 4 * perSector);
        if (ended || difat < 0) break;
    }
    return read == difatCount;
}

int OLEStreamParser::doParse() {
    const uint8_t* header = DataView::fetchExact(*this, headerSize, 0);
    if (le16(header + 28) != 0xFFFE) return prNotThisFormat;
    const uint32_t shift = le16(header + 30);
    if (shift < 7 || shift > 16) return prNotThisFormat;
    m_sectorSize = uint32_t(1) << shift;

    // Header fields, kept before the header's pointer goes stale.
    const uint32_t fatCount = le32(header + 44);
    const int32_t firstDirectory = sectorAt(header + 48);
    const uint32_t miniStreamCutoff = le32(header + 56);
    const int32_t firstMiniFAT = sectorAt(header + 60);
    const uint32_t miniFATCount = le32(header + 64);
    const int32_t firstDIFAT = sectorAt(header + 68);
    int32_t largest = std::max({int32_t(0), firstDirectory, firstDIFAT, firstMiniFAT});
    for (uint32_t i = 0; i < headerDIFATEntries; ++i) largest = std::max(largest, sectorAt(header + 76 + 4 * i));

    if (!readFATSectorList(header)) return prNotThisFormat;
    if (m_fatSectors.size() != fatCount) return prNotThisFormat;

    m_miniFATChain.clear();
    if (firstMiniFAT >= 0 && !walkChain(firstMiniFAT, m_miniFATChain)) return prNotThisFormat;
    if (m_miniFATChain.size() != miniFATCount) return prNotThisFormat;

    m_fileType = ftOLEStream;
    m_rootStart = -2;
    SectorList directory;
    if (!walkChain(firstDirectory, directory)) return prNotThisFormat;

    int32_t wordStart = -1;
    uint32_t wordSize = 0;
    for (const int32_t sector : directory) {
        const uint8_t* entries = DataView::fetchExact(*this, m_sectorSize, sectorOffset(sector));
        for (uint32_t e = 0; e < m_sectorSize / entrySize; ++e) {
            const uint8_t* entry = entries + e * entrySize;
            const uint8_t objectType = entry[66];
            if (objectType == 0) continue;
            const int32_t start = sectorAt(entry + 116);
            const uint32_t size = le32(entry + 120);
            const std::string name = entryName(entry);
            KX_LOG(Log::llDebug) << "Name: " << name << " Size " << size << " First SecID 0x" << std::hex
                                 << uint32_t(start);
            if (m_fileType == ftOLEStream) m_fileType = typeOfStream(name);
            if (name == "WordDocument") {
                wordStart = start;
                wordSize = size;
            }
            if (objectType == 5) m_rootStart = start;
            // A stream outside the mini stream starts in a sector of its own
            // that no FAT link names when it is one sector long.
            if (objectType == 2 && size >= miniStreamCutoff) largest = std::max(largest, start);
        }
    }
    for (const int32_t sector : directory) largest = std::max(largest, sector);
    for (const int32_t sector : m_miniFATChain) largest = std::max(largest, sector);

    m_miniStreamChain.clear();
    if (m_rootStart >= 0 && !walkChain(m_rootStart, m_miniStreamChain)) return prNotThisFormat;

    // The end: past the highest sector the header, the FAT sectors, the
    // directory, the mini FAT, the mini stream, a large stream's start or any
    // FAT link names. FAT sectors listed in DIFAT sectors count too, or a large
    // file whose last FAT sector sits at its end is cut.
    for (const int32_t sector : m_miniStreamChain) largest = std::max(largest, sector);
    for (const int32_t fatSector : m_fatSectors) {
        largest = std::max(largest, fatSector);
        const uint8_t* fat = DataView::fetchExact(*this, m_sectorSize, sectorOffset(fatSector));
        for (uint32_t k = 0; k < m_sectorSize / 4; ++k) largest = std::max(largest, sectorAt(fat + 4 * k));
    }
    m_endOffset = sectorOffset(uint32_t(largest) + 1);

    if (wordSize != 0 && wordSize >= miniStreamCutoff) {
        const uint8_t* fib = DataView::fetchExact(*this, m_sectorSize, sectorOffset(wordStart));
        if (fib[0] == 0xEC && fib[1] == 0xA5 && (fib[10] & 1)) m_fileType = ftDOT;
    }
    return prEndFound;
}

}  // namespace FileInf
