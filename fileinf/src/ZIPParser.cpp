#include "fileinf/ZIPParser.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <functional>
#include <string>

#include "Bytes.h"
#include "fileinf/RangeRead.h"
#include "fileinf/FindPattern.h"
#include "framework/CaseMap.h"
#include "framework/LogEntry.h"

namespace FileInf {

using Bytes::le16;
using Bytes::le32;
using Utils::DataView;

namespace {

const uint8_t localHeader[4] = {0x50, 0x4B, 0x03, 0x04};
const uint8_t centralHeader[4] = {0x50, 0x4B, 0x01, 0x02};
const uint8_t endRecord[4] = {0x50, 0x4B, 0x05, 0x06};
const uint8_t descriptor[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr uint32_t maxNameLength = 2048;
// Files start at sector boundaries of the medium.
constexpr uint64_t sectorSize = 512;

bool startsWith(const uint8_t* data, const uint8_t (&signature)[4]) {
    return std::memcmp(data, signature, 4) == 0;
}

// Entry names that make the archive an office document or a Java archive.
uint32_t typeOfEntry(const std::string& lowerName) {
    if (lowerName == "word/document.xml") return ftDOCX;
    if (lowerName == "ppt/presentation.xml") return ftPPTX;
    if (lowerName == "xl/workbook.xml") return ftXLSX;
    if (lowerName == "meta-inf/manifest.mf") return ftJAR;
    return ftCount;
}

// The type an OpenDocument package's "mimetype" entry names; ftCount for
// any other content (templates and other packages stay plain archives).
uint32_t typeOfMimeType(const std::string& mimeType) {
    static const struct {
        const char* mimeType;
        uint32_t type;
    } known[] = {
        {"application/vnd.oasis.opendocument.text", ftODT},
        {"application/vnd.oasis.opendocument.spreadsheet", ftODS},
        {"application/vnd.oasis.opendocument.presentation", ftODP},
        {"application/vnd.oasis.opendocument.graphics", ftODG},
        {"application/vnd.sun.xml.calc", ftSXC},
    };
    for (const auto& k : known)
        if (mimeType == k.mimeType) return k.type;
    return ftCount;
}

// For an entry whose content is text (the XML of office documents): accepts
// decoded pieces without control characters. Another file's bytes decoded
// as if they were the entry's data give them at once. Empty (every piece
// accepted) for other entries.
std::function<bool(const uint8_t*, size_t)> decodesAsText(const std::string& name) {
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) return {};
    return [](const uint8_t* data, size_t length) {
        return std::none_of(data, data + length, [](uint8_t b) { return b < 0x20 && b != '\t' && b != '\n' && b != '\r'; });
    };
}

// The highest "version needed to extract" of the format so far is 6.3.
constexpr uint16_t maxVersionNeeded = 100;

// Stored, the legacy methods, deflate and its variants, bzip2, LZMA, zstd,
// MP3, xz, JPEG, WavPack, PPMd and AES.
bool isKnownMethod(uint16_t method) {
    return method <= 20 || (method >= 93 && method <= 99);
}

// The longest archive comment that proves the archive's end.
constexpr uint32_t maxCommentLength = 4096;

// A stored "mimetype" entry is at most this long to be read.
constexpr uint32_t maxMimeTypeLength = 128;

}  // namespace

ZIPParser::ZIPParser(DataView* view, uint64_t end) : Parser(view, 0, end) {}

ZIPParser::~ZIPParser() = default;

uint64_t ZIPParser::streamedEntryEnd(uint64_t dataStart, bool& cut) {
    const uint64_t size = getSize();
    uint64_t from = dataStart;
    for (;;) {
        // The nearest descriptor, local header or central header.
        const uint64_t d = findForward(descriptor, 4, from, size);
        const auto past = [](uint64_t at) { return at == Utils::patternNotFound ? at : at + 4; };
        const uint64_t l = findForward(localHeader, 4, from, std::min(size, past(d)));
        const uint64_t c = findForward(centralHeader, 4, from, std::min({size, past(d), past(l)}));
        const uint64_t next = std::min({d, l, c});
        if (next == Utils::patternNotFound) {
            // Nothing closes the data before the data's end: the archive was
            // cut in it.
            cut = true;
            return size;
        }
        if (next == d) {
            // A descriptor whose compressed size is the data before it; 64-bit
            // sizes when their high halves match too and a header follows.
            const uint64_t length = d - dataStart;
            const uint8_t* fields = DataView::fetch(*this, 12, d + 4);
            if (fields && le32(fields + 4) == uint32_t(length)) {
                const uint8_t* after = le32(fields + 8) == length >> 32 ? DataView::fetch(*this, 4, d + 24) : nullptr;
                if (after && (startsWith(after, localHeader) || startsWith(after, centralHeader))) return d + 24;
                if (length >> 32 == 0) return d + 16;
            }
        } else {
            // A header right behind a descriptor without its signature.
            if (next >= dataStart + 12 && le32(DataView::fetchExact(*this, 4, next - 8)) == next - 12 - dataStart)
                return next;
            // A local header at a sector start with no descriptor before it:
            // another archive begins there.
            if (next == l && (next + origin()) % sectorSize == 0) {
                cut = true;
                return next;
            }
        }
        from = next + 1;
    }
}

uint32_t ZIPParser::descriptorPrefix(uint64_t at, uint64_t consumed, uint64_t produced, uint32_t crc) {
    uint8_t expected[16];
    std::copy(descriptor, descriptor + 4, expected);
    for (int i = 0; i < 4; ++i) {
        expected[4 + i] = uint8_t(crc >> 8 * i);
        expected[8 + i] = uint8_t(consumed >> 8 * i);
        expected[12 + i] = uint8_t(produced >> 8 * i);
    }
    const uint32_t length = uint32_t(std::min<uint64_t>(sizeof expected, getSize() > at ? getSize() - at : 0));
    const uint8_t* bytes = length ? DataView::fetch(*this, length, at) : nullptr;
    if (!bytes) return 0;
    const auto matching = [&](const uint8_t* from, uint32_t most) {
        uint32_t n = 0;
        while (n < most && n < length && bytes[n] == from[n]) ++n;
        return n;
    };
    return std::max(matching(expected, 16), matching(expected + 4, 12));
}

void ZIPParser::reset() {
    m_statistics = ArchiveStatistics{};
    m_directoryStart = m_directoryEnd = 0;
}

int ZIPParser::doParse() {
    uint64_t lastMember = 0;
    const int result = walk(lastMember);
    // Broken off: another archive's first member at a sector start after
    // this one's last header is no part of it (a cut one's last recorded
    // length or directory runs into it).
    if (result == prNoEndMark && m_endOffset > lastMember + 1)
        m_endOffset = std::min(m_endOffset, nextArchive(lastMember + 1, m_endOffset));
    return result;
}

uint64_t ZIPParser::nextArchive(uint64_t from, uint64_t to) {
    for (uint64_t at = findForward(localHeader, 4, from, to); at != Utils::patternNotFound;
         at = findForward(localHeader, 4, at + 1, to))
        if ((at + origin()) % sectorSize == 0) return at;
    return to;
}

int ZIPParser::walk(uint64_t& lastMember) {
    m_fileType = ftZIP;
    uint64_t position = 0;
    // The last entry's header: where an entry that runs past the data (cut
    // by the data's end, or sized by bytes that are not the archive's) ends
    // what is kept of it.
    uint64_t entryStart = 0;
    uint64_t cutHeaderEnd = 0;
    bool packageTyped = false;
    try {
        for (;;) {
            const uint8_t* header = DataView::fetch(*this, 30, position);
            if (!header) {
                // The data ends inside the last entry or before the next
                // header: what the medium holds of it is kept.
                if (position == 0) return prNotThisFormat;
                m_endOffset = getSize();
                return prNoEndMark;
            }
            entryStart = position;
            if (!startsWith(header, localHeader)) break;
            // A header whose fields below turn out to be no writer's was cut
            // in them: its bytes up to its name's end are kept.
            cutHeaderEnd = position + 30 + std::min<uint32_t>(le16(header + 26), maxNameLength);
            // `header` points into the view: its fields are taken before the
            // next read.
            const uint16_t flags = le16(header + 6);
            const uint16_t method = le16(header + 8);
            const uint32_t compressed = le32(header + 18);
            const uint32_t uncompressed = le32(header + 22);
            const uint32_t nameLength = le16(header + 26);
            const uint32_t extraLength = le16(header + 28);
            if (nameLength > maxNameLength) break;
            // A header cut by the data's end and filled with other bytes
            // claims nothing: its fields must be ones writers use.
            if (le16(header + 4) > maxVersionNeeded || !isKnownMethod(method)) break;

            std::string name;
            if (nameLength) {
                const uint8_t* bytes = DataView::fetchExact(*this, nameLength, position + 30);
                name.assign(reinterpret_cast<const char*>(bytes), nameLength);
            }
            if (std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x20; })) break;
            lastMember = position;
            if (flags & 0x0001) m_statistics.encrypted = true;
            m_statistics.compressedTotal += compressed;
            m_statistics.uncompressedTotal += uncompressed;
            KX_LOG(Log::llDebug) << "FileName " << name;
            const uint32_t type = typeOfEntry(Utils::toLowerUnicode(name));
            if (type != ftCount && !packageTyped) m_fileType = type;
            if (name == "mimetype" && method == 0 && compressed == uncompressed && compressed > 0 &&
                compressed <= maxMimeTypeLength) {
                // An OpenDocument package names its content in its stored
                // "mimetype" entry; that decides over the names of later entries.
                const uint8_t* text = DataView::fetch(*this, compressed, position + 30 + nameLength + extraLength);
                if (text) {
                    packageTyped = true;
                    const uint32_t named = typeOfMimeType(std::string(reinterpret_cast<const char*>(text), compressed));
                    if (named != ftCount) m_fileType = named;
                }
            }
            if (!name.empty() && name.back() == '/')
                ++m_statistics.directoryCount;
            else
                ++m_statistics.fileCount;

            const uint64_t dataStart = position + 30 + nameLength + extraLength;
            if (!(flags & 0x0008)) {
                position = dataStart + compressed;
                continue;
            }
            const uint64_t p = dataStart + compressed;
            uint32_t descriptorLength = 12;
            if (startsWith(DataView::fetchExact(*this, 4, p), descriptor))
                descriptorLength = 16;
            else if (startsWith(DataView::fetchExact(*this, 4, p + 2), descriptor))
                descriptorLength = 18;
            position = p + descriptorLength;
            if (compressed == 0) {
                // A streamed entry: its size is known only to the descriptor after
                // the data.
                if (name == "content.xml" && !packageTyped) m_fileType = ftSXC;
                bool cut = false;
                position = streamedEntryEnd(dataStart, cut);
                if (cut) {
                    // No descriptor closes the data before another archive (or
                    // the end of the data). Its own directory further on: the
                    // data was overwritten in place, every byte up to there
                    // its own. Else it was cut short, kept up to there, or,
                    // deflated, as far as its data decodes.
                    if (const uint64_t behind = directoryBehind(dataStart)) {
                        m_endOffset = behind;
                        return prNoEndMark;
                    }
                    // Another archive starting there ends it where that one
                    // starts: every byte before is this one's.
                    const uint8_t* next = position < getSize() ? DataView::fetch(*this, 4, position) : nullptr;
                    if (method == 8 && position > dataStart && !(next && startsWith(next, localHeader))) {
                        const Utils::Inflated data = Utils::inflateRange(*this, dataStart, position - dataStart, true,
                                                                         decodesAsText(name));
                        position = dataStart + data.consumed;
                        // Its data ended: cut in the descriptor behind it.
                        if (data.ended)
                            position += descriptorPrefix(position, data.consumed, data.produced, data.crc);
                    }
                    m_endOffset = position;
                    return prNoEndMark;
                }
            }
        }
    } catch (const Utils::DataAccessError& error) {
        // An entry runs past the data (an archive cut short, kept up to the
        // data's end) or into bytes that cannot be read (kept up to them).
        if (entryStart == 0) return prNotThisFormat;
        m_endOffset = error.offset + error.length > getSize() ? getSize() : std::max(entryStart, error.offset);
        return prNoEndMark;
    }
    if (position == 0) return prNotThisFormat;

    const uint8_t* central = DataView::fetch(*this, 46, position);
    if (!central || !startsWith(central, centralHeader)) {
        // The walk broke off: bytes overwritten in place, or the archive cut
        // there. Its own directory further on tells which.
        m_endOffset = central ? directoryBehind(position) : 0;
        if (m_endOffset == 0) {
            m_endOffset = std::min(position, getSize());
            // Cut inside a member's header: what the medium holds of it.
            if (entryStart == position && cutHeaderEnd > position) m_endOffset = std::min(cutHeaderEnd, getSize());
        }
        return prNoEndMark;
    }
    const uint64_t directoryStart = position;
    uint64_t entries = 0;
    bool directoryCut = false;
    try {
        do {
            ++entries;
            position += 46 + uint64_t(le16(central + 28)) + le16(central + 30) + le16(central + 32);
            central = DataView::fetchExact(*this, 46, position);
        } while (startsWith(central, centralHeader));
    } catch (const Utils::DataAccessError&) {
        // The directory runs to the end of the data: the end record follows
        // in the few bytes left, or the archive was cut in its directory.
        directoryCut = true;
    }
    const uint64_t directoryEnd = position;
    try {
        // A 64-bit end record and its locator may come first.
        const uint8_t* record = DataView::fetchExact(*this, 12, position);
        if (std::memcmp(record, "PK\x06\x06", 4) == 0) {
            position += 12 + (uint64_t(le32(record + 4)) | uint64_t(le32(record + 8)) << 32);
            if (std::memcmp(DataView::fetchExact(*this, 20, position), "PK\x06\x07", 4) == 0) position += 20;
        }
        const uint8_t* end = DataView::fetchExact(*this, 22, position);
        if (startsWith(end, endRecord)) {
            // The end record holds only when it describes the directory walked
            // (or leaves a count to the 64-bit record): another archive's end
            // record, met after a cut one's entries, does not.
            const auto agrees = [](uint64_t field, uint64_t all, uint64_t walked) {
                return field == all || field == walked;
            };
            // Fields too narrow for the walked values hold them wrapped.
            const bool holds = agrees(le16(end + 8), 0xFFFF, entries & 0xFFFF) &&
                               agrees(le16(end + 10), 0xFFFF, entries & 0xFFFF) &&
                               agrees(le32(end + 12), 0xFFFFFFFF, (directoryEnd - directoryStart) & 0xFFFFFFFF) &&
                               agrees(le32(end + 16), 0xFFFFFFFF, directoryStart & 0xFFFFFFFF);
            if (holds) {
                m_directoryStart = directoryStart;
                m_directoryEnd = directoryEnd;
                const uint32_t commentLength = le16(end + 20);
                m_endOffset = position + 22 + commentLength;
                // A comment is a short text: a length cut off and read from
                // other bytes claims a long one, or one that is no text.
                if (commentLength == 0) return prEndFound;
                if (commentLength > maxCommentLength) return prNoEndMark;
                const uint8_t* comment = DataView::fetch(*this, commentLength, position + 22);
                const bool text = comment && std::none_of(comment, comment + commentLength, [](uint8_t b) {
                    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
                });
                return text ? prEndFound : prNoEndMark;
            }
            // The archive's own end record cut short, other bytes in its
            // later fields: kept up to the first byte that does not agree
            // with the directory walked (another archive's record agrees in
            // its signature and disk numbers only).
            struct Field {
                uint32_t at, width;
                uint64_t walked;
            };
            const Field fields[] = {{4, 4, 0},
                                    {8, 2, entries},
                                    {10, 2, entries},
                                    {12, 4, directoryEnd - directoryStart},
                                    {16, 4, directoryStart}};
            uint32_t kept = 4;
            for (const Field& field : fields) {
                bool allOnes = true;  // the 64-bit record's placeholder so far
                uint32_t i = 0;
                for (; i < field.width; ++i) {
                    const uint8_t byte = end[field.at + i];
                    allOnes = allOnes && byte == 0xFF && field.at >= 8;
                    if (byte != uint8_t(field.walked >> (8 * i)) && !allOnes) break;
                }
                kept = field.at + i;
                if (i < field.width) break;
            }
            m_endOffset = position + kept;
            return prNoEndMark;
        }
    } catch (const Utils::DataAccessError&) {
        m_endOffset = getSize();
        return prNoEndMark;
    }
    m_endOffset = directoryCut ? getSize() : directoryEnd;
    return prNoEndMark;
}

uint64_t ZIPParser::directoryBehind(uint64_t from) {
    const uint64_t end = std::min(getSize(), from + damageWindow);
    for (uint64_t at = findForward(endRecord, 4, from, end); at != Utils::patternNotFound;
         at = findForward(endRecord, 4, at + 1, end)) {
        const uint8_t* record = DataView::fetch(*this, 22, at);
        if (!record) return 0;
        const uint64_t directory = le32(record + 16), length = le32(record + 12);
        const uint64_t commentEnd = at + 22 + le16(record + 20);
        if (directory < from || directory + length != at) continue;
        // The record places the directory where the walk broke off (its
        // first entries overwritten), or its first entry is the archive's
        // first member.
        if (directory == from) return commentEnd;
        const uint8_t* first = DataView::fetch(*this, 46, directory);
        if (first && startsWith(first, centralHeader) && le32(first + 42) == 0) return commentEnd;
    }
    return 0;
}

uint64_t ZIPParser::firstFailingMember() {
    m_uncheckedMembers = false;
    for (uint64_t at = m_directoryStart; at < m_directoryEnd;) {
        const uint8_t* central = DataView::fetch(*this, 46, at);
        if (!central || !startsWith(central, centralHeader)) return m_directoryStart;
        const uint16_t flags = le16(central + 8), method = le16(central + 10);
        const uint32_t crc = le32(central + 16);
        uint64_t compressed = le32(central + 20), uncompressed = le32(central + 24), local = le32(central + 42);
        const uint32_t nameLength = le16(central + 28), extraLength = le16(central + 30);
        const uint64_t next = at + 46 + nameLength + extraLength + le16(central + 32);
        if (compressed == 0xFFFFFFFF || uncompressed == 0xFFFFFFFF || local == 0xFFFFFFFF) {
            // The 64-bit values stand in the extra field's record 1, in this
            // order, each only when its 32-bit field is all ones.
            const uint8_t* extra = extraLength ? DataView::fetch(*this, extraLength, at + 46 + nameLength) : nullptr;
            if (!extra) return m_directoryStart;
            for (uint32_t e = 0; e + 4 <= extraLength;) {
                const uint32_t id = le16(extra + e), size = le16(extra + e + 2);
                if (e + 4 + size > extraLength) break;
                if (id == 1) {
                    uint32_t field = e + 4;
                    const auto take = [&](uint64_t& value) {
                        if (value != 0xFFFFFFFF || field + 8 > e + 4 + size) return;
                        value = uint64_t(le32(extra + field)) | uint64_t(le32(extra + field + 4)) << 32;
                        field += 8;
                    };
                    take(uncompressed);
                    take(compressed);
                    take(local);
                    break;
                }
                e += 4 + size;
            }
        }
        if ((flags & 0x0001) || (method != 0 && method != 8))
            m_uncheckedMembers = true;
        else if (!memberHolds(local, method, crc, compressed, uncompressed))
            return local;
        at = next;
    }
    return noFailingMember;
}

bool ZIPParser::memberHolds(uint64_t local, uint16_t method, uint32_t crc, uint64_t compressed,
                            uint64_t uncompressed) {
    const uint8_t* header = DataView::fetch(*this, 30, local);
    if (!header || !startsWith(header, localHeader)) return false;
    const uint64_t dataStart = local + 30 + le16(header + 26) + le16(header + 28);
    uint32_t value = 0;
    if (method == 0) {
        return compressed == uncompressed && Utils::crc32OfRange(*this, dataStart, compressed, value) &&
               value == crc;
    }
    // More output than recorded fails the member: the decoding stops there.
    const Utils::Inflated inflated = Utils::inflateRange(*this, dataStart, compressed, true, {}, uncompressed);
    return inflated.ended && inflated.consumed == compressed && inflated.produced == uncompressed &&
           inflated.crc == crc;
}

}  // namespace FileInf
