/*
 * Decides which TIFF-based format a parsed file has and where the file ends. The constructor does
 * all the work: it reads the make, model and software texts, identify picks m_fileType from the
 * header kind or a table of tag answers, and computeSize then runs the step for that type. The
 * steps share m_size as a running end, which searches and calculations move on from the parser's
 * figures, so their order matters. A step that returns false, a read error that escapes it or a
 * size beyond 32 bits leaves the size marked as not computed.
 */
#include "fileinf/TiffAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "TiffBytes.h"
#include "fileinf/FindPattern.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffParser.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"

namespace FileInf {

namespace {

constexpr uint64_t max32 = 0xFFFFFFFF;

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Exact multiples stay as they are; 1000 rounded to 512 gives 1024. The multiple must not be zero.
uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }


const std::map<std::string, FileType>& decisionTable() {
    // Keys are the answers of decidePath joined in level order. The lookup runs after each answer,
    // so a key that is the beginning of a longer one would hide the longer one. Changing an
    // answer's wording or level means changing the keys with it.
    static const std::map<std::string, FileType> table = [] {
        const std::string p = "NoDNGVersion::NoC5D8::NoC515::NoDNGPD::NoDSLR::NoRoot888ASI";
        const std::string q = "NoDNGVersion::NoC5D8::NoC515::NoDNGPD::NoDSLR::Root888ASI";
        const std::string noMakeImage = "::NoMake::1::RootImage::No9003::NoDC25::";
        return std::map<std::string, FileType>{
            {"DNGVersion", ftDNG},
            {"NoDNGVersion::C5D8", ftCR2},
            {"NoDNGVersion::NoC5D8::C515", ftSTI},
            {"NoDNGVersion::NoC5D8::NoC515::DNGPD::DSLR", ftARW},
            {"NoDNGVersion::NoC5D8::NoC515::DNGPD::NoDSLR", ftSR2},
            {p + "::Canon", ftTIFF},
            {p + "::Eastman Kodak Company::1::NoRootImage", ftKDC},
            {p + "::Eastman Kodak Company::1::RootImage::9003::DC25", ftK25},
            {p + "::Eastman Kodak Company::1::RootImage::9003::NoDC25", ftKDC},
            {p + "::Eastman Kodak Company::1::RootImage::No9003", ftKDC},
            {p + "::Hasselblad::1", ft3FR},
            {p + "::Hasselblad::2", ftFFF},
            {p + "::JVC", ftTIFF},
            {p + "::Kodak::1::RootImage::9003", ftDCR},
            {p + "::Kodak::1::RootImage::No9003", ftTIFF},
            {p + "::Konica Minolta", ftTIFF},
            {p + "::Mamiya", ftMEF},
            {p + "::Minolta", ftTIFF},
            {p + "::Nikon::1::NoRootImage", ftNRW},
            {p + "::Nikon::1::RootImage", ftNEF},
            {p + "::Nikon::2", ftTIFF},
            {p + noMakeImage + "NoRoot8606PKTS::NoRoot85FF", ftTIFF},
            {p + noMakeImage + "NoRoot8606PKTS::Root85FF", ftTIFF},
            {p + noMakeImage + "Root8606PKTS", ftMOS},
            {p + "::NoMake::2", ftTIFF},
            {p + "::NoMake::3", ftFFF},
            {p + "::Olympus", ftTIFF},
            {p + "::Pentax", ftPEF},
            {p + "::Phase One", ftTIFF},
            {p + "::Samsung", ftPEF},
            {p + "::Seiko", ftERF},
            {p + "::Sony::1", ftTIFF},
            {p + "::Sony::2", ftSRF},
            {q + noMakeImage + "NoRoot8606PKTS", ftHDR},
            {q + noMakeImage + "Root8606PKTS::Root85FF::NoRoot8602", ftHDR},
            {q + noMakeImage + "Root8606PKTS::Root85FF::Root8602", ftMOS},
        };
    }();
    return table;
}

}  // namespace

TiffAnalyzer::TiffAnalyzer(TiffParser& parser) : m_parser(parser) {
    m_model = getTagText(272);
    m_make = getTagText(271);
    m_software = getTagText(305);
    // identify needs this value, so it must be set before the call; a missing make becomes a word
    // the table knows.
    m_normalizedMake = m_make.empty() ? "NoMake" : normalizeMake(m_make);
    try {
        m_identified = identify();
        // Some searches drop the result of setSize and their step still returns true, so the
        // overflow flag is tested separately.
        if (m_identified) m_sizeComputed = computeSize() && !m_overflowed;
    } catch (const Utils::DataAccessError&) {
        // A tag value the walk could not read: the size stays unknown.
        m_sizeComputed = false;
    }
}

std::string TiffAnalyzer::normalizeMake(const std::string& make) {
    const std::string lower = Utils::toLowerASCII(Utils::trim(make));
    // The first matching rule wins, after trimming and lower-casing. "NIKON CORPORATION" becomes
    // "Nikon" by its start, while "kodak" must be the whole text.
    static const struct {
        const char* text;
        bool whole;  // compare the whole text, not only its start
        const char* result;
    } rules[] = {
        {"mamiya", false, "Mamiya"},
        {"canon", false, "Canon"},
        {"eastman kodak company", true, "Eastman Kodak Company"},
        {"hasselblad", true, "Hasselblad"},
        {"jvc", true, "JVC"},
        {"kodak", true, "Kodak"},
        {"konica minolta", true, "Konica Minolta"},
        {"leica", false, "Leica"},
        {"minolta", false, "Minolta"},
        {"nikon", false, "Nikon"},
        {"olympus", false, "Olympus"},
        {"pentax", false, "Pentax"},
        {"phase one", false, "Phase One"},
        {"ricoh", false, "Ricoh"},
        {"samsung", false, "Samsung"},
        {"seiko", false, "Seiko"},
        {"si0", true, "SI0"},
        {"sony", true, "Sony"},
        {"sinar", false, "Sinar"},
    };
    for (const auto& rule : rules)
        if (rule.whole ? lower == rule.text : startsWith(lower, rule.text)) return rule.result;
    // No table key contains this text, so such a make ends as plain TIFF unless an answer before
    // the make has already decided.
    return "UNHANDLED: " + lower;
}

std::string TiffAnalyzer::getTagText(uint16_t id) const {
    const TiffFile* root = m_parser.getRoot();
    const TiffTag* tag = root ? root->findTag(id, false) : nullptr;
    std::string text;
    // A missing root, missing tag or unreadable text all give an empty string, which callers treat
    // as absent.
    if (!tag || !tag->getString(m_parser, 128, text)) return {};
    return Utils::trim(text);
}

bool TiffAnalyzer::hasTag(uint16_t id) const {
    const TiffFile* root = m_parser.getRoot();
    return root && root->findTag(id, false);
}

bool TiffAnalyzer::identify() {
    const TiffFile* root = m_parser.getRoot();
    const TiffHeaderKind kind = root ? root->getHeaderKind() : 0;
    switch (kind) {
    case thkII:
    case thkMM:
        decidePath();
        return true;
    case thkIIRO:
    case thkMMOR:
        m_fileType = ftORF;
        return true;
    case thkIIU: {
        const std::string version = getTagText(1);
        // The second character decides: "0300" gives ftRW2, "0220" does not. The signed cast makes
        // bytes from 0x80 up negative on any platform, so they never count as greater than '2'.
        m_fileType = version.size() >= 2 && static_cast<signed char>(version[1]) > '2' ? ftRW2 : ftLeicaPanasonicRAW;
        return true;
    }
    default:
        KX_LOG(Log::llError) << "Unhandled signature type " << kind;
        return false;
    }
}

void TiffAnalyzer::decidePath() {
    const std::map<std::string, FileType>& table = decisionTable();
    const TiffFile* root = m_parser.getRoot();
    std::string path;
    // Each round adds one answer and looks the path up, so later tags are consulted only while the
    // type is open. A Nikon file with one root IFD and strips, and none of the earlier tags, is
    // settled at level 8 by "...::Nikon::1::RootImage" as ftNEF.
    for (int level = 0; level < 14; ++level) {
        std::string answer;
        switch (level) {
        case 0: answer = hasTag(50706) ? "DNGVersion" : "NoDNGVersion"; break;
        case 1: answer = hasTag(50648) ? "C5D8" : "NoC5D8"; break;
        case 2: answer = hasTag(50453) ? "C515" : "NoC515"; break;
        case 3: answer = hasTag(50740) ? "DNGPD" : "NoDNGPD"; break;
        case 4: answer = startsWith(Utils::toLowerASCII(m_model), "dslr") ? "DSLR" : "NoDSLR"; break;
        case 5: {
            const TiffTag* tag = root->findTag(34954, false);
            // The tag alone is not enough; it must have led to at least one IFD.
            answer = tag && !tag->getIFDs().empty() ? "Root888ASI" : "NoRoot888ASI";
            break;
        }
        case 6: answer = m_normalizedMake; break;
        case 7: answer = std::to_string(root->getIFDs().size()); break;
        case 8: answer = hasTag(273) || hasTag(324) ? "RootImage" : "NoRootImage"; break;
        case 9: answer = hasTag(36867) ? "9003" : "No9003"; break;
        case 10: answer = startsWith(Utils::toLowerASCII(m_software), "dc25") ? "DC25" : "NoDC25"; break;
        case 11: {
            const std::string text = Utils::toLowerASCII(getTagText(34310));
            // Both byte orders of the same four letters are accepted.
            answer = startsWith(text, "pkts") || startsWith(text, "stkp") ? "Root8606PKTS" : "NoRoot8606PKTS";
            break;
        }
        case 12: answer = hasTag(34303) ? "Root85FF" : "NoRoot85FF"; break;
        default: answer = hasTag(34306) ? "Root8602" : "NoRoot8602"; break;
        }
        path += (level ? "::" : "") + answer;
        const auto found = table.find(path);
        if (found != table.end()) {
            m_fileType = found->second;
            return;
        }
    }
    // No path matched after the last level: treat the file as plain TIFF.
    m_fileType = ftTIFF;
}

bool TiffAnalyzer::setSize(uint64_t size) {
    if (size > max32) {
        // m_size keeps its last valid value, and nothing here clears the flag again, so one
        // overflow makes the whole result count as not computed.
        m_overflowed = true;
        return false;
    }
    m_size = uint32_t(size);
    return true;
}

bool TiffAnalyzer::computeSize() {
    // Set before the dispatch because several steps use it as a lower limit or starting point.
    m_structureEnd = m_parser.getStructureEnd();
    m_size = m_structureEnd;
    const uint32_t end = m_parser.getEndOffset();
    switch (m_fileType) {
    case ftTIFF:
        m_size = end;
        // Each of the three calls starts from the m_size the one before it left, so swapping them
        // changes where they look.
        if (!canonStep()) return false;
        markerSearch(8192);
        return phaseOneStep();
    case ftDNG:
        m_size = end;
        jpegSearch(512, 1);
        return true;
    case ftCR2:
        m_size = end;
        return cr2Step();
    case ftNEF:
        m_size = end;
        markerSearch(32768);
        return true;
    case ftSRF: {
        const TiffTag* counts = m_parser.getRoot()->findTag(279, false);
        uint32_t count;
        if (!counts || !counts->getUInt(m_parser, count)) return false;
        // The data is taken to follow the TIFF structure directly: a structure ending at 1000 with
        // a count of 5000 gives 6000.
        return setSize(uint64_t(m_structureEnd) + count);
    }
    case ftSR2:
    case ftARW:
        return sonyStep();
    case ftKDC:
        kdcStep();
        return true;
    case ftDCR:
        m_size = end;
        return dcrStep();
    case ft3FR:
        return threeFRStep();
    case ftORF:
        m_size = end;
        return orfStep();
    case ftRW2:
    case ftLeicaPanasonicRAW:
        return panasonicStep();
    default:
        m_size = end;
        return true;
    }
}

// Extends m_size over up to atMost JPEG streams that begin within window bytes of the current end.
// True means at least one was added and no read failed.
bool TiffAnalyzer::jpegSearch(uint32_t window, uint32_t atMost) {
    static const uint8_t soi[3] = {0xFF, 0xD8, 0xFF};
    uint32_t found = 0;
    try {
        for (uint32_t round = 0; round < atMost; ++round) {
            // m_size moves with each stream found, so the next search starts behind it. From 1000
            // with a window of 512, a stream at 1100 that is 3000 bytes long moves the end to
            // 4100, and the next search covers 4100 to 4612.
            const uint64_t at = Utils::findPattern(m_parser, soi, 3, m_size, uint64_t(m_size) + window);
            if (at == Utils::patternNotFound) break;
            JPEGParser jpeg(&m_parser, at, ~uint64_t(0));
            if (jpeg.parse(Parser::pfEndOffset) == 2) break;
            // The parser's end offset counts from the start of the stream, hence the added
            // position.
            if (!setSize(at + jpeg.getEndOffset())) break;
            ++found;
        }
    } catch (...) {
        // Streams taken before the failure stay in m_size although the answer is false.
        return false;
    }
    return atMost > 0 && found > 0;
}

void TiffAnalyzer::markerSearch(uint32_t window) {
    static const uint8_t marker[8] = {'c', 'b', 'i', 'p', 'c', 'b', 'b', 'l'};
    const uint64_t at = Utils::findPattern(m_parser, marker, 8, m_size, uint64_t(m_size) + window);
    // The marker belongs to the file, so its 8 bytes are included; without a marker the size stays
    // as it was.
    if (at != Utils::patternNotFound) setSize(at + 8);
}

bool TiffAnalyzer::canonStep() {
    if (m_normalizedMake != "Canon") return true;
    // The rounding to 16 applies only when a JPEG was added; otherwise the end is left alone.
    if (jpegSearch(512, 2)) return setSize(roundUp(m_size, 16));
    return true;
}

bool TiffAnalyzer::phaseOneStep() {
    if (m_normalizedMake != "Phase One") return true;
    // The 16 bytes read here would be the last of the file, which is why the final size adds
    // 538324, that is 538308 + 16. Unless they are fifteen zeros and a '>', the size is unchanged.
    const uint8_t* tail = m_parser.getData(uint64_t(m_size) + 538308, 16);
    if (!tail || tail[15] != '>') return true;
    for (int i = 0; i < 15; ++i)
        if (tail[i] != 0) return true;
    return setSize(uint64_t(m_size) + 538324);
}

bool TiffAnalyzer::cr2Step() {
    static const char optional[] = "CANON OPTIONAL DATA";
    const uint8_t* data = m_parser.getData(m_size, 19);
    if (!data) return true;
    // Without the block's text at the known end, only the marker search can extend the size.
    if (std::memcmp(data, optional, 19) != 0) {
        markerSearch(32768);
        return true;
    }
    const uint8_t* length = m_parser.getData(uint64_t(m_size) + 24, 4);
    if (!length) return true;
    // The length field sits at 24 and takes 4 bytes, so the contents start at 28: a block at 1000
    // with length 500 ends at 1528.
    if (!setSize(uint64_t(m_size) + 28 + TiffBytes::u32(length, 2))) return false;
    // A second block may follow directly. Its length is not read; the end is put behind the first
    // FF D9 in its first 256 bytes, or stays at its start if there is none.
    data = m_parser.getData(m_size, 19);
    if (data && std::memcmp(data, optional, 19) == 0) {
        static const uint8_t eoi[2] = {0xFF, 0xD9};
        const uint64_t at = Utils::findPattern(m_parser, eoi, 2, m_size, uint64_t(m_size) + 256);
        if (at != Utils::patternNotFound) return setSize(at + 2);
    }
    return true;
}

bool TiffAnalyzer::sonyStep() {
    const TiffFile* root = m_parser.getRoot();
    const TiffTag* subIFDs = root->findTag(330, false);
    const TiffTag* privateData = root->findTag(50740, false);
    // Both tags are required; without them the size is reported as unknown rather than guessed.
    if (!subIFDs || !privateData) return false;

    uint64_t size;
    // When the sub-IFDs were walked, the parser already knows where their strips end. Otherwise
    // the end is worked out from the block that the private data tag points to.
    if (!subIFDs->getIFDs().empty()) {
        size = m_parser.getStripsEnd();
    } else {
        uint32_t base;
        if (subIFDs->isOutOfLine())
            base = subIFDs->getValueOffset();
        else if (!subIFDs->getUInt(m_parser, base))
            return false;
        const uint32_t order = root->getByteOrder();
        uint32_t block;
        try {
            const uint8_t* pointer = privateData->getData(m_parser, 0, 4);
            if (!pointer) return false;
            block = TiffBytes::u32(pointer, order);
        } catch (const Utils::DataAccessError&) {
            return false;
        }
        const uint8_t* head = m_parser.getData(block, 512);
        static const uint8_t mark[4] = {0x00, 0x4D, 0x52, 0x49};
        if (!head || std::memcmp(head, mark, 4) != 0) return false;
        const uint32_t skip = TiffBytes::u32(head + 4, order);
        // The value may lie past the 512 bytes just read: read it on its own.
        const uint8_t* value = m_parser.getData(uint64_t(block) + 4 + skip, 4);
        if (!value) return false;
        size = uint64_t(TiffBytes::u32(value, order)) + base;
        // Caps the calculated end at 256 MiB; the strip end from the parser does not pass through
        // this check.
        if (size > 0x10000000) return false;
    }
    if (m_model == "DSLR-A380") size = roundUp(size, 32768);
    // The file cannot end before the structure already parsed from it, so a smaller result is
    // rejected.
    if (size < m_structureEnd) return false;
    return setSize(size);
}

void TiffAnalyzer::kdcStep() {
    try {
        std::vector<TiffIFD*> ifds;
        m_parser.getRoot()->collectIFDs(ifds);
        uint64_t best = 0;
        for (const TiffIFD* ifd : ifds) {
            const TiffTag* offsets = ifd->findTag(273, false);
            const TiffTag* counts = ifd->findTag(279, false);
            // Only IFDs with strip offsets stored out of line and a byte count stored in the tag
            // itself are considered.
            if (!offsets || !counts || !offsets->isOutOfLine() || counts->isOutOfLine()) continue;
            uint32_t first;
            // The byte count must equal the entry count of the offsets tag; the tag's value offset
            // is then used as the start of the data. With both at 5000 and a value offset of 2000,
            // the candidate end is 7000.
            if (!counts->getUInt(m_parser, first) || first != offsets->getCount()) continue;
            const uint64_t candidate = uint64_t(offsets->getValueOffset()) + first;
            // Candidates beyond 32 bits are passed over without setting the overflow flag, and the
            // furthest of the rest wins.
            if (candidate <= max32) best = std::max(best, candidate);
        }
        // If reading throws before this line, m_size stays at the structure end set by
        // computeSize.
        m_size = best != 0 ? uint32_t(best) : m_parser.getEndOffset();
    } catch (...) {
    }
}

namespace {

// The IFD of the collected ones whose strip 0 ends last, among those with the
// compression given; false when none qualifies.
bool lastStripWithCompression(TiffParser& parser, uint32_t compression, uint64_t& offset, uint64_t& length) {
    std::vector<TiffIFD*> ifds;
    parser.getRoot()->collectIFDs(ifds);
    bool found = false;
    for (const TiffIFD* ifd : ifds) {
        const TiffTag* offsets = ifd->findTag(273, false);
        const TiffTag* counts = ifd->findTag(279, false);
        const TiffTag* method = ifd->findTag(259, false);
        uint32_t a, n, c;
        if (!offsets || !counts || !method) continue;
        if (!offsets->getUInt(parser, a) || !counts->getUInt(parser, n) || !method->getUInt(parser, c)) continue;
        if (c != compression) continue;
        // offset and length mean something only once found is set, so that is tested first. On a
        // tie the earlier IFD stays.
        if (!found || uint64_t(a) + n > offset + length) {
            offset = a;
            length = n;
            found = true;
        }
    }
    return found;
}

}  // namespace

bool TiffAnalyzer::dcrStep() {
    try {
        uint64_t offset = 0, length = 0;
        if (!lastStripWithCompression(m_parser, 65000, offset, length) || length == 0) return true;
        // Rounds up to whole 512-byte blocks and adds eight more: a length of 1000 becomes 2 + 8
        // blocks, 5120 bytes.
        const uint64_t padded = ((length + 511) / 512 + 8) * 512;
        // The larger value is taken so that the strip never pulls the end back below the parser's.
        return setSize(std::max<uint64_t>(m_size, offset + padded));
    } catch (...) {
        return true;
    }
}

bool TiffAnalyzer::threeFRStep() {
    m_size = m_structureEnd;
    try {
        uint64_t offset = 0, length = 0;
        if (!lastStripWithCompression(m_parser, 7, offset, length) || length == 0) return true;
        JPEGParser jpeg(&m_parser, offset, ~uint64_t(0));
        // A complete JPEG gives the most exact end, so it is tried before the padding patterns,
        // and those before the strip's announced length.
        if (jpeg.parse(Parser::pfEndOffset) == 0)
            return setSize(std::max<uint64_t>(m_size, roundUp(offset + jpeg.getEndOffset(), 512)));
        static const uint8_t paddedFF[6] = {0xFF, 0xD9, 0xFF, 0xFF, 0xFF, 0xFF};
        static const uint8_t padded00[6] = {0xFF, 0xD9, 0x00, 0x00, 0x00, 0x00};
        // The FF padding is looked for through the whole strip first, so it wins even if zero
        // padding comes earlier.
        for (const uint8_t* pattern : {paddedFF, padded00}) {
            const uint64_t at = Utils::findPattern(m_parser, pattern, 6, offset, offset + length);
            // Keeps the two bytes of the end marker and rounds up to 2048: a match at 5000 gives
            // 7049 / 2048 = 3 blocks, 6144.
            if (at != Utils::patternNotFound) return setSize((at + 2049) / 2048 * 2048);
        }
        return setSize(std::max<uint64_t>(m_size, offset + length));
    } catch (...) {
        return true;
    }
}

bool TiffAnalyzer::orfStep() {
    // Also guards front() and back() below, which need a non-empty string.
    if (m_model.size() < 2) return true;
    if (!startsWith(m_model, "SP") && !(m_model.front() == 'C' && m_model.back() == 'Z')) return true;
    const TiffTag* offsets = m_parser.getRoot()->findTag(273, false);
    if (!offsets || !offsets->isOutOfLine()) return true;
    const uint8_t* first = offsets->getData(m_parser, 0, 4);
    if (!first) return true;
    const uint64_t data = TiffBytes::u32(first, m_parser.getRoot()->getByteOrder());
    // Raw data that starts past the known end leaves nothing to round.
    if (data > m_size) return false;
    // Only the length of the raw data is rounded, not its position: data at 1000 with an end of
    // 9000 gives 1000 + 8192 = 9192. Software not starting with "v5" adds another 4096.
    uint64_t size = data + roundUp(m_size - data, 4096);
    if (!startsWith(m_software, "v5")) size += 4096;
    if (!setSize(size)) return false;
    // Must come after setSize, because the search begins at the new end.
    jpegSearch(256, 1);
    return true;
}

bool TiffAnalyzer::panasonicStep() {
    m_size = m_parser.getEndOffset();
    std::string text = getTagText(1);
    // A missing or too short version is handled as version 1, which keeps the parser's end offset.
    if (text.size() < 2) text = "0100";
    const int version = std::atoi(text.substr(0, 2).c_str());
    const TiffFile* root = m_parser.getRoot();
    uint64_t size;
    if (version >= 3) {
        const TiffTag* offset = root->findTag(280, false);
        const TiffTag* width = root->findTag(2, false);
        const TiffTag* height = root->findTag(3, false);
        uint32_t a, w, h;
        if (!offset || !width || !height) return false;
        // All three values must sit in the tags themselves; otherwise the size is unknown.
        if (offset->isOutOfLine() || width->isOutOfLine() || height->isOutOfLine()) return false;
        if (!offset->getUInt(m_parser, a) || !width->getUInt(m_parser, w) || !height->getUInt(m_parser, h))
            return false;
        // The cast makes the product 64-bit before it can overflow. For 7000 by 1000, 8,000,000
        // bytes round up to 8,011,776, and the start offset is added after the rounding.
        size = roundUp(uint64_t(w) * h * 8 / 7, 16384) + a;
    } else if (version == 2) {
        const TiffTag* kind = root->findTag(45, false);
        const TiffTag* offsets = root->findTag(273, false);
        const TiffTag* counts = root->findTag(279, false);
        uint32_t k, a, n;
        // Without the expected kind or readable strip tags the parser's end stands, and this still
        // counts as success.
        if (!kind || !kind->getUInt(m_parser, k) || k != 3 || !offsets || !counts ||
            !offsets->getUInt(m_parser, a) || !counts->getUInt(m_parser, n))
            return true;
        // The count is scaled down by 1.75: 7000 becomes 4000, which with a start of 1000 ends at
        // 5000. Here the rounding covers the end position, giving 5120, except for the two models
        // named.
        size = a + uint64_t(n / 1.75);
        if (m_model != "DMC-LX2" && m_model != "DMC-FZ50") size = roundUp(size, 512);
    } else {
        return true;
    }
    if (size < m_structureEnd) return false;
    return setSize(size);
}

}  // namespace FileInf
