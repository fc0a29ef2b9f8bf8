/*
 * Reads a TIFF structure into a tree of files, IFDs and tags, and works out from that tree where
 * the data ends. readIFDChain reads linked IFDs, then follows pointer tags back into itself or
 * into a nested parser. A parser is itself a view whose offset 0 is its header, so a nested one
 * reads through its outer one. Parse steps return 0 for no failure, 1 for a partly usable result
 * and 2 for failure. The visited set stops cycles within one parser, while the budget shared with
 * nested parsers limits the total work. Cached ends must be forgotten when the tree grows.
 */
#include "fileinf/TiffParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "TiffBytes.h"
#include "framework/LogEntry.h"

namespace FileInf {

namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// Gives lower-case digits without a 0x prefix. 64 bits need at most 16 digits and the terminator,
// so the buffer cannot overflow.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Compares as many bytes as the prefix has, without a length check: data must hold at least that
// many. The longest prefix used here has 9 characters, against the 12 bytes readMakerNote copies.
bool startsWith(const uint8_t* data, const char* prefix) {
    return std::memcmp(data, prefix, std::strlen(prefix)) == 0;
}


// Counts one level of pointer recursion for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(uint32_t& depth) : m_depth(depth) { ++m_depth; }
    // Runs on early returns and on exceptions too, so a failed nested structure leaves the shared
    // depth as it found it.
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    uint32_t& m_depth;
};

}  // namespace

TiffParser::TiffParser(Utils::DataView* view, uint64_t headerOffset)
    : TiffParser(view, headerOffset, nullptr, 0) {}

// With a null budget the parser counts in its own. A nested parser gets the budget of its outer
// one, so that depth, IFDs and pointer visits add up over the whole tree instead of starting again
// at each nested header.
TiffParser::TiffParser(Utils::DataView* view, uint64_t headerOffset, Budget* budget, uint32_t nesting)
    : m_view(view), m_headerOffset(headerOffset), m_budget(budget ? budget : &m_ownBudget),
      m_nesting(nesting) {}

TiffParser::~TiffParser() = default;

void TiffParser::setReadAhead(uint64_t bytes) { m_view->setReadAhead(bytes); }

uint32_t TiffParser::getBlockSize() const { return m_view->getBlockSize(); }

// Leaves out the whole blocks before the header. With a header at 1000 and blocks of 512 bytes one
// block is skipped, so 10 blocks become 9; the block that holds the header still counts.
uint64_t TiffParser::getBlockCount() const {
    const uint32_t blockSize = m_view->getBlockSize();
    const uint64_t count = m_view->getBlockCount();
    if (blockSize == 0) return 0;
    const uint64_t skipped = m_headerOffset / blockSize;
    return skipped < count ? count - skipped : 0;
}

uint32_t TiffParser::getMaxDataLength() const { return m_view->getMaxDataLength(); }

// Alignment applies to positions in the underlying view, so the header offset is added first and
// taken off again afterwards.
uint64_t TiffParser::alignOffset(uint64_t offset) const {
    return m_view->alignOffset(offset + m_headerOffset) - m_headerOffset;
}

const uint8_t* TiffParser::getData(uint64_t offset, uint32_t length) {
    // An offset that would wrap past 64 bits counts as unreadable instead of landing near the
    // start of the view.
    if (offset > ~uint64_t(0) - m_headerOffset) return nullptr;
    return m_view->getData(offset + m_headerOffset, length);
}

// The strip and tile caches are keyed by IFD address, so they must go together with the tree: a
// later IFD could get the address of a freed one.
void TiffParser::resetTree() {
    m_root.reset();
    m_byteOrder = 0;
    m_visited.clear();
    m_lastZeroLink = 0;
    m_stripsCache.clear();
    m_tilesCache.clear();
    forgetEnds();
    // A borrowed budget is left alone, or each nested parse would wipe what the outer parser has
    // counted so far.
    if (m_budget == &m_ownBudget) m_ownBudget = Budget{};
}

void TiffParser::forgetEnds() {
    m_knownEnd.reset();
    m_structureEnd.reset();
}

int TiffParser::parse() {
    resetTree();
    try {
        const uint8_t* header = fetchExact(*this, 4, 0);
        // Read big-endian whatever the file's order, so that the constants below show the bytes as
        // they stand in the file: 49 49 2A 00 is "II", 42, little-endian. Only the fields after it
        // use the detected order.
        const uint32_t signature = TiffBytes::u32(header, 2);
        TiffHeaderKind kind;
        uint32_t order;
        switch (signature) {
        case 0x49492A00: kind = thkII; order = 1; break;
        case 0x4D4D002A: kind = thkMM; order = 2; break;
        case 0x49495253:  // "IIRS"
        case 0x4949524F: kind = thkIIRO; order = 1; break;  // "IIRO"
        case 0x4D4D4F52: kind = thkMMOR; order = 2; break;  // "MMOR"
        case 0x49495500: kind = thkIIU; order = 1; break;
        default:
            KX_LOG(Log::llWarning) << "Couldn't parse TIFF header";
            return 2;
        }
        const uint32_t firstIFD = TiffBytes::u32(fetchExact(*this, 4, 4), order);
        return buildUnguarded(kind, order, firstIFD);
    } catch (...) {
        // An exception leaves an empty tree, not a half-built one, and the caller sees the same
        // result 2 as for an unknown header.
        resetTree();
        return 2;
    }
}

// Starts at a given IFD without reading a header, for structures whose byte order and first IFD
// are known from elsewhere. Exceptions become result 2 here as in parse.
int TiffParser::build(TiffHeaderKind headerKind, uint32_t byteOrder, uint32_t ifdOffset) {
    try {
        return buildUnguarded(headerKind, byteOrder, ifdOffset);
    } catch (...) {
        resetTree();
        return 2;
    }
}

int TiffParser::buildUnguarded(TiffHeaderKind headerKind, uint32_t byteOrder, uint32_t ifdOffset) {
    resetTree();
    m_byteOrder = byteOrder;
    m_root = std::make_unique<TiffFile>(byteOrder, headerKind);

    int result = readIFDChain(ifdOffset, m_root.get(), false);
    if (result == 2) {
        resetTree();
        return 2;
    }
    // IFDs may follow the image data without being linked: look for one where
    // the known data ends.
    for (uint32_t round = 0; round < maxProbeRounds; ++round) {
        const uint32_t end = knownDataEnd();
        // An end already visited means that the last round added nothing beyond it, so probing
        // stops.
        if (m_visited.count(end) || !looksLikeIFD(end)) break;
        // The cached ends do not cover the IFDs about to be read. Without this the next round
        // would see the old end again and stop.
        forgetEnds();
        const int probed = readIFDChain(end, m_root.get(), true);
        // A failed probe ends the search only; the tree and the result from the linked IFDs stand.
        if (probed == 2) break;
        if (probed == 1) result = 1;
    }
    return result;
}

size_t TiffParser::rootIFDCount() const { return m_root ? m_root->getIFDs().size() : 0; }

// Reads the IFD at offset and those linked after it into parent, then follows the pointer tags of
// parent's IFDs. Only a failure of the first IFD gives 2; a bad later link just ends the list.
// With check the first IFD must pass looksLikeIFD, which later ones must do in any case.
int TiffParser::readIFDChain(uint32_t offset, TiffNode* parent, bool check) {
    // An IFD that was read before is no failure: nothing is added and the caller goes on.
    if (m_visited.count(offset)) return 0;
    DepthGuard depth(m_budget->depth);
    if (m_budget->depth > maxIFDDepth) return 2;
    if (check && !looksLikeIFD(offset)) return 2;

    // Marked before it is read, so that a link or pointer leading back here finds it visited.
    m_visited.insert(offset);
    auto first = std::make_unique<TiffIFD>(parent, offset);
    int result = readEntries(*first);
    if (result == 2) return 2;
    // The link to the next IFD follows the 2-byte count and the 12-byte entries. An IFD at 8 with
    // 10 entries has it at 8 + 2 + 120 = 130. Invalid entries are kept as tags, so the tag count
    // still gives the right place.
    uint64_t link = uint64_t(offset) + 2 + 12 * uint64_t(first->getTags().size());
    parent->addIFD(std::move(first));

    while (link <= kMaxU32) {
        const uint8_t* data = getData(link, 4);
        if (!data) break;
        const uint32_t next = TiffBytes::u32(data, m_byteOrder);
        if (next == 0xFFFFFFFF) break;
        if (next == 0) {
            // Remembers the furthest terminating link. The computed ends stop before the link
            // field, and getEndOffset uses this to add its 4 bytes.
            m_lastZeroLink = std::max(m_lastZeroLink, uint32_t(link));
            break;
        }
        if (m_visited.count(next)) {
            KX_LOG(Log::llNotice) << "Already seen IFD at 0x" << hex(next) << " - something is cyclic";
            break;
        }
        m_visited.insert(next);
        if (!looksLikeIFD(next)) {
            KX_LOG(Log::llNotice) << "IFD at 0x" << hex(next) << " after file IFD "
                                  << int64_t(rootIFDCount()) - 1 << " doesn't look like an IFD";
            break;
        }
        auto ifd = std::make_unique<TiffIFD>(parent, next);
        const int entries = readEntries(*ifd);
        if (entries == 2) {
            KX_LOG(Log::llNotice) << "IFD at 0x" << hex(next) << " after file IFD "
                                  << int64_t(rootIFDCount()) - 1
                                  << " didn't parse - Stopping file IFD list now";
            break;
        }
        if (entries == 1) result = 1;
        link = uint64_t(next) + 2 + 12 * uint64_t(ifd->getTags().size());
        parent->addIFD(std::move(ifd));
    }

    // By index: following pointers may append to this very list.
    for (size_t i = 0; i < parent->getIFDs().size(); ++i)
        if (followPointerTags(*parent->getIFDs()[i])) result = 1;
    return result;
}

// Returns 0 if all entries are valid, 1 if some are and 2 if none is, or if the count or the IFD
// budget rules the IFD out. A count must lie in 1 to 1023.
int TiffParser::readEntries(TiffIFD& ifd) {
    if (m_budget->ifdsRead >= maxIFDs) return 2;
    ++m_budget->ifdsRead;
    const uint32_t offset = ifd.getOffset();
    const uint16_t count = TiffBytes::u16(fetchExact(*this, 2, offset), m_byteOrder);
    if (count == 0 || count >= 1024) {
        KX_LOG(Log::llNotice) << "IFD at 0x" << hex(offset) << " tag count " << count
                              << " failed sanity check";
        return 2;
    }
    uint32_t valid = 0;
    uint32_t invalid = 0;
    ifd.reserveTags(count);
    // All entries in one read; entry by entry where they cannot all be read.
    const uint8_t* entries = getData(uint64_t(offset) + 2, 12u * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry =
            entries != nullptr ? entries + 12 * i : fetchExact(*this, 12, uint64_t(offset) + 2 + 12 * uint64_t(i));
        TiffTag* tag = ifd.addTag(std::make_unique<TiffTag>(&ifd, entry));
        if (tag->isValid())
            ++valid;
        else
            ++invalid;
    }
    if (invalid == 0) return 0;
    return valid > 0 ? 1 : 2;
}

// Stricter than readEntries: one entry with a bad type or element count rejects the whole block.
// It adds nothing to the tree and does not mark the offset as visited, so it can be used on a
// guess.
bool TiffParser::looksLikeIFD(uint32_t offset) {
    if (m_byteOrder != 1 && m_byteOrder != 2) return false;
    const uint8_t* data = getData(offset, 2);
    if (!data) return false;
    const uint16_t count = TiffBytes::u16(data, m_byteOrder);
    if (count == 0 || count >= 1024) {
        KX_LOG(Log::llDebug) << "Doesn't look like an IFD: TagCount " << count;
        return false;
    }
    const uint8_t* entries = getData(uint64_t(offset) + 2, 12u * count);
    if (!entries) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * i;
        const uint16_t type = TiffBytes::u16(entry + 2, m_byteOrder);
        if (type > TiffTag::maxValidType) {
            KX_LOG(Log::llDebug) << "Doesn't look like an IFD: Entry " << i << " data type: " << type;
            return false;
        }
        const uint32_t elements = TiffBytes::u32(entry + 4, m_byteOrder);
        if (elements == 0 || elements > TiffTag::maxValidCount) {
            KX_LOG(Log::llDebug) << "Doesn't look like an IFD: Entry " << i
                                 << " element count: " << elements;
            return false;
        }
    }
    return true;
}

bool TiffParser::followPointerTags(TiffIFD& ifd) {
    bool failed = false;
    for (const auto& owned : ifd.getTags()) {
        // Hostile trees can make the same pointers be followed over and over;
        // past the budget they count as failed.
        if (m_budget->pointerVisits >= maxPointerVisits) return true;
        ++m_budget->pointerVisits;
        TiffTag& tag = *owned;
        int result = 0;
        // The IFD type decides before the id does, so such a tag is read as a list of offsets even
        // where its id has a case below.
        if (tag.getType() == 13) {
            result = readSubIFDs(tag, false);
        } else {
            switch (tag.getId()) {
            case 330: case 34665: case 34853: case 40965: result = readSubIFDs(tag, false); break;
            case 34954: result = readSubIFDs(tag, true); break;
            case 46: result = readEmbeddedExif(tag); break;
            case 37500: result = readMakerNote(tag); break;
            default: break;
            }
        }
        if (result != 0) failed = true;
    }
    return failed;
}

// Treats the value as an array of 32-bit IFD offsets and hangs the chains below the tag. With
// check, a first offset that is no IFD fails the tag, while one after a success only ends the list
// with 1.
int TiffParser::readSubIFDs(TiffTag& tag, bool check) {
    const uint64_t bytes = tag.getByteSize64();
    // Rounded down to whole offsets, so at most 256 of them: 1027 bytes pass as 1024, 1028 do not.
    // The loop below ignores the odd bytes at the end.
    if ((bytes & ~uint64_t(3)) > 1024) return 2;
    if (bytes < 4) return 2;
    const uint8_t* data = tag.getData(*this, 0, uint32_t(bytes));
    if (!data) return 2;
    // Copy: reading the sub-IFDs invalidates the pointer.
    std::vector<uint32_t> offsets;
    for (uint64_t i = 0; i + 4 <= bytes; i += 4) offsets.push_back(TiffBytes::u32(data + i, m_byteOrder));

    bool anySuccess = false;
    int result = 0;
    for (uint32_t offset : offsets) {
        if (m_budget->pointerVisits >= maxPointerVisits) return anySuccess ? 1 : 2;
        ++m_budget->pointerVisits;
        if (m_visited.count(offset)) continue;
        if (check && !looksLikeIFD(offset)) {
            if (!anySuccess) return 2;
            result = 1;
            break;
        }
        const int chain = readIFDChain(offset, &tag, check);
        if (chain == 0) {
            anySuccess = true;
        } else if (chain == 1) {
            anySuccess = true;
            result = 1;
        } else {
            result = 1;
        }
    }
    return anySuccess ? result : 2;
}

int TiffParser::readEmbeddedExif(TiffTag& tag) {
    if (!tag.isOutOfLine() || tag.getByteSize64() <= 17) return 0;
    // Relative to this parser's header, which getData adds itself.
    const uint64_t value = tag.getBaseOffset() + tag.getValueOffset();
    const uint8_t* data = getData(value, 20);
    if (!data) return 0;
    static const uint8_t app1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
    if (std::memcmp(data, app1, 4) != 0 || std::memcmp(data + 6, "Exif", 4) != 0) return 0;
    // The TIFF header comes after the 4 marker bytes, a 2-byte length and the 6 bytes of "Exif"
    // with its two zeros: 4 + 2 + 6 = 12.
    const int result = readNested(tag, value + 12, false);
    // A block that does not parse is passed over like a value that holds no Exif, so it does not
    // mark the file as damaged.
    return result == 2 ? 0 : result;
}

int TiffParser::readIFDChainAt(uint64_t offset, TiffTag& tag) {
    if (offset > kMaxU32) return 2;
    return readIFDChain(uint32_t(offset), &tag, true);
}

// Picks the layout by the first bytes. Each attempt that returns 2 falls through to the next, down
// to a plain IFD at the start of the value, so the order of the tests matters. An unknown note is
// logged and returns 0, as it says nothing against the rest of the file.
int TiffParser::readMakerNote(TiffTag& tag) {
    if (!tag.isOutOfLine()) return 0;
    const uint64_t v = tag.getBaseOffset() + tag.getValueOffset();
    uint8_t prefix[12];
    // Copied because the attempts below read more data, after which the view's pointer may no
    // longer hold.
    std::memcpy(prefix, fetchExact(*this, 12, v), 12);

    int result;
    if (startsWith(prefix, "Nikon")) {
        const uint8_t* order = fetchExact(*this, 2, v + 10);
        if ((order[0] == 'I' && order[1] == 'I') || (order[0] == 'M' && order[1] == 'M')) {
            // The note has its own TIFF header at byte 10, and its offsets count from there.
            // Without a byte-order mark the IFD is tried at byte 8 instead, with offsets relative
            // to this parser's header.
            result = readNested(tag, v + 10, false);
            if (result != 2) return result;
        }
        if ((result = readIFDChainAt(v + 8, tag)) != 2) return result;
    }
    if (startsWith(prefix, "OLYMPUS")) {
        // No TIFF header here: the IFD starts 12 bytes into the note and uses the outer byte
        // order, with offsets counted from the start of the note.
        if ((result = readNested(tag, v, true)) != 2) return result;
    }
    if (startsWith(prefix, "OLYMP") || startsWith(prefix, "EPSON")) {
        if ((result = readIFDChainAt(v + 8, tag)) != 2) return result;
    }
    if (startsWith(prefix, "AOC")) {
        if ((result = readIFDChainAt(v + 6, tag)) != 2) return result;
    }
    if (startsWith(prefix, "SONY DSC ")) {
        if ((result = readIFDChainAt(v + 12, tag)) != 2) return result;
    }
    for (const char* skipped : {"FUJIFILM", "MMMMRawC", "IIIICwaR", "MMMMRawT", "IIIITwaR"})
        if (startsWith(prefix, skipped)) return 0;
    if (startsWith(prefix, "Panasoni")) {
        if ((result = readIFDChainAt(v + 12, tag)) != 2) return result;
    }
    if ((result = readIFDChainAt(v, tag)) != 2) return result;

    KX_LOG(Log::llNotice) << "Unsupported MakerNote: " << std::string(reinterpret_cast<const char*>(prefix), 6);
    return 0;
}

int TiffParser::readNested(TiffTag& tag, uint64_t headerOffset, bool olympus) {
    // Nested structures carry their position in 32 bits, and a structure that
    // nests itself must end somewhere.
    if (headerOffset > kMaxU32 || m_nesting >= maxNesting) return 2;
    TiffParser nested(this, headerOffset, m_budget, m_nesting + 1);
    const int result = olympus ? nested.build(thkNoHeader, m_byteOrder, 12) : nested.parse();
    // A failed parse has dropped its tree, so there is no root to release.
    if (result == 2) return 2;
    std::unique_ptr<TiffFile> root = nested.releaseRoot();
    // Set only after parsing. The nested parser adds its header offset in getData, so a base in
    // the tree would have counted twice; from now on this parser reads the tags and needs it.
    root->setOwnBaseOffset(uint32_t(headerOffset));
    tag.addFile(std::move(root));
    return result;
}

// Decodes count elements from index first into out. The caller must keep the range within the
// tag's value, as nothing here compares it with the tag's count.
bool TiffParser::readElements(const TiffTag& tag, uint64_t first, uint32_t count, uint64_t* out) {
    const uint32_t size = TiffTag::getElementSize(tag.getType());
    const uint32_t order = tag.getByteOrder();
    if (!tag.isOutOfLine()) {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = TiffBytes::element(tag.getRawValue() + (first + i) * size, size, order);
        return true;
    }
    const uint64_t start = tag.getBaseOffset() + tag.getValueOffset() + first * size;
    const uint8_t* data = getData(start, count * size);
    if (!data) return false;
    for (uint32_t i = 0; i < count; ++i) out[i] = TiffBytes::element(data + i * size, size, order);
    return true;
}

uint64_t TiffParser::pairExtent(const TiffIFD& ifd, uint16_t offsetsId, uint16_t lengthsId) {
    return pairExtent(ifd.findTag(offsetsId, false), ifd.findTag(lengthsId, false));
}

// Returns the largest offset + length over the pairs, or 0 if there is none. Offsets 8 and 1008
// with lengths 1000 and 500 give 1508. The result is relative to the header the offsets count
// from.
uint64_t TiffParser::pairExtent(const TiffTag* offsets, const TiffTag* lengths) {
    // Offsets and byte counts may each be SHORT or LONG (writers pick the
    // smallest type that holds the counts); each is read by its own type.
    if (!offsets || !lengths || offsets->getCount() != lengths->getCount()) return 0;

    // Only elements that lie inside the data can be read; the rest count as
    // 0 + 0, so a huge count costs no more than the bytes really there.
    const uint64_t size = getSize();
    uint64_t count = offsets->getCount();
    for (const TiffTag* tag : {offsets, lengths}) {
        if (!tag->isOutOfLine()) continue;
        const uint64_t start = tag->getBaseOffset() + tag->getValueOffset();
        const uint32_t elementSize = TiffTag::getElementSize(tag->getType());
        // With the data ending at 110, 4-byte elements starting at 100 leave (110 - 100) / 4 = 2
        // to read.
        count = std::min(count, start < size ? (size - start) / elementSize : 0);
    }

    // An element has at most 8 bytes, so a chunk of this many fits in one read of the view.
    const uint32_t chunk = std::clamp<uint32_t>(getMaxDataLength() / 8, 1, 1024);
    std::vector<uint64_t> a(chunk), b(chunk);
    uint64_t best = 0;
    for (uint64_t first = 0; first < count; first += chunk) {
        const uint32_t n = uint32_t(std::min<uint64_t>(chunk, count - first));
        const bool bulk = readElements(*offsets, first, n, a.data()) && readElements(*lengths, first, n, b.data());
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t offset, length;
            if (bulk) {
                offset = a[i];
                length = b[i];
            } else {
                // Near the end of the data: element by element.
                if (!readElements(*offsets, first + i, 1, &offset) || !readElements(*lengths, first + i, 1, &length))
                    continue;
            }
            // A pair whose sum would wrap is left out, or it would pass for a small end.
            if (offset > ~uint64_t(0) - length) continue;
            best = std::max(best, offset + length);
        }
    }
    return best;
}

std::vector<TiffIFD*> TiffParser::allIFDs() const {
    std::vector<TiffIFD*> ifds;
    if (m_root) m_root->collectIFDs(ifds);
    return ifds;
}

// Each IFD's extent is read once and kept, since probing asks again after each round. Extents
// beyond 32 bits stay in the cache but do not count.
uint32_t TiffParser::pairsEnd(const std::vector<TiffIFD*>& ifds, uint16_t offsetsId, uint16_t lengthsId,
                              std::unordered_map<const TiffIFD*, uint64_t>& cache) {
    uint32_t best = 0;
    for (const TiffIFD* ifd : ifds) {
        // Most IFDs have no such pair: nothing to read and nothing to keep.
        if (!ifd->findTag(offsetsId, false)) continue;
        auto found = cache.find(ifd);
        if (found == cache.end())
            found = cache.emplace(ifd, pairExtent(*ifd, offsetsId, lengthsId)).first;
        if (found->second <= kMaxU32) best = std::max(best, uint32_t(found->second));
    }
    return best;
}

uint32_t TiffParser::getStripsEnd() { return pairsEnd(allIFDs(), 273, 279, m_stripsCache); }

uint32_t TiffParser::getTilesEnd() { return pairsEnd(allIFDs(), 324, 325, m_tilesCache); }

uint32_t TiffParser::getThumbnailEnd() { return thumbnailEnd(allIFDs()); }

// The largest of the tile, strip, thumbnail and structure ends. Image data comes from collectIFDs,
// which leaves out maker notes, while the structure end covers the nested trees too.
uint32_t TiffParser::knownDataEnd() {
    if (!m_knownEnd) {
        const std::vector<TiffIFD*> ifds = allIFDs();
        m_knownEnd = std::max({pairsEnd(ifds, 324, 325, m_tilesCache), pairsEnd(ifds, 273, 279, m_stripsCache),
                               thumbnailEnd(ifds), getStructureEnd()});
    }
    return *m_knownEnd;
}

uint32_t TiffParser::thumbnailEnd(const std::vector<TiffIFD*>& ifds) {
    uint32_t best = 0;
    for (const TiffIFD* ifd : ifds) {
        const TiffTag* offset = ifd->findTag(513, false);
        const TiffTag* length = ifd->findTag(514, false);
        if (!offset || !length) continue;
        // Takes only a matching pair stored inside the entries, so the values come from the tags
        // without reading the view.
        if (offset->getType() != length->getType() || offset->getCount() != length->getCount()) continue;
        if (offset->isOutOfLine() || length->isOutOfLine()) continue;
        uint32_t a, n;
        if (!offset->getUInt(*this, a) || !length->getUInt(*this, n)) continue;
        const uint64_t end = uint64_t(a) + n;
        if (end <= kMaxU32) best = std::max(best, uint32_t(end));
    }
    return best;
}

// Furthest end of an IFD's entries or an out-of-line value. The base travels along with each
// queued node, which saves a walk up to the root for each tag; only a nested file changes it.
uint32_t TiffParser::getStructureEnd() {
    if (!m_root) return 0;
    if (m_structureEnd) return *m_structureEnd;
    uint64_t best = 0;
    auto consider = [&best](uint64_t end) {
        if (end <= kMaxU32) best = std::max(best, end);
    };
    std::deque<std::pair<const TiffNode*, uint64_t>> pending{{m_root.get(), 0}};
    while (!pending.empty()) {
        const auto [node, base] = pending.front();
        pending.pop_front();
        for (const auto& ifd : node->getIFDs()) {
            consider(base + ifd->getOffset() + 2 + 12 * uint64_t(ifd->getTags().size()));
            pending.emplace_back(ifd.get(), base);
        }
        for (const auto& file : node->getFiles()) pending.emplace_back(file.get(), base + file->getOwnBaseOffset());
        for (const auto& tag : node->getTags()) {
            if (tag->isOutOfLine()) consider(base + tag->getValueOffset() + tag->getByteSize64());
            if (!tag->getIFDs().empty() || !tag->getFiles().empty() || !tag->getTags().empty())
                pending.emplace_back(tag.get(), base);
        }
    }
    m_structureEnd = uint32_t(best);
    return uint32_t(best);
}

// Index of the first invalid entry, or the tag count if there is none. With the fourth entry
// invalid it is 3, even if later ones are valid.
size_t TiffParser::soundEntries(const TiffIFD& ifd) {
    const auto& tags = ifd.getTags();
    return size_t(std::find_if(tags.begin(), tags.end(), [](const auto& tag) { return !tag->isValid(); }) -
                  tags.begin());
}

// Like knownDataEnd, but trusts only the entries before the first invalid one, takes in the images
// of nested files and caches nothing. An IFD whose first entry is invalid is skipped with all
// below it.
uint32_t TiffParser::getSoundEnd() {
    uint64_t best = 0;
    const auto consider = [&best](uint64_t end) {
        if (end <= kMaxU32) best = std::max(best, end);
    };
    std::deque<const TiffNode*> pending;
    if (m_root) pending.push_back(m_root.get());
    while (!pending.empty()) {
        const TiffNode* node = pending.front();
        pending.pop_front();
        for (const auto& file : node->getFiles()) pending.push_back(file.get());
        for (const auto& owned : node->getIFDs()) {
            const TiffIFD& ifd = *owned;
            const size_t sound = soundEntries(ifd);
            if (sound == 0) continue;
            const uint64_t base = ifd.getBaseOffset();
            consider(base + ifd.getOffset() + 2 + 12 * uint64_t(ifd.getTags().size()));
            // The first of each id among the sound entries.
            std::unordered_map<uint16_t, const TiffTag*> first;
            for (size_t i = 0; i < sound; ++i) {
                const TiffTag& tag = *ifd.getTags()[i];
                // emplace keeps an existing key, so a repeated id does not replace the first,
                // which matches what findTag returns.
                first.emplace(tag.getId(), &tag);
                if (tag.isOutOfLine()) consider(base + tag.getValueOffset() + tag.getByteSize64());
                pending.push_back(&tag);
            }
            const auto tagOf = [&first](uint16_t id) -> const TiffTag* {
                const auto found = first.find(id);
                return found == first.end() ? nullptr : found->second;
            };
            for (const auto& [offsetsId, lengthsId] : {std::pair<uint16_t, uint16_t>{273, 279}, {324, 325}}) {
                const uint64_t extent = pairExtent(tagOf(offsetsId), tagOf(lengthsId));
                // 0 means no usable pair, so the base must not be added to it. Other extents count
                // from the nested header and need it.
                if (extent != 0) consider(base + extent);
            }
            const TiffTag* offset = tagOf(513);
            const TiffTag* length = tagOf(514);
            uint32_t a, n;
            if (offset && length && !offset->isOutOfLine() && !length->isOutOfLine() && offset->getUInt(*this, a) &&
                length->getUInt(*this, n))
                consider(base + a + n);
        }
    }
    return uint32_t(best);
}

uint32_t TiffParser::getEndOffset() {
    const uint32_t end = knownDataEnd();
    // The entries end where the last link starts, so data ending exactly there still has the 4
    // zero bytes of the link to come: 130 becomes 134. The second test keeps the sum within 32
    // bits.
    if (end == m_lastZeroLink && end <= kMaxU32 - 4) return end + 4;
    return end;
}

}  // namespace FileInf
