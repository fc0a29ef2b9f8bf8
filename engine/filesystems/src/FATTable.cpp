#include "filesystems/FATTable.h"

#include <algorithm>
#include <unordered_set>

#include "OnDiskLayout.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

namespace {

// No volume has more copies than this; a damaged count is held to it.
constexpr uint32_t maxCopies = 16;

// Marks the bytes of `bytes` that lie in a run of 0xFF a sector long or
// more: erased flash (one-cluster files in a row end in all-ones marks too,
// but seldom 256 of them).
void markErasedRuns(const std::vector<uint8_t>& bytes, std::vector<bool>& erased) {
    constexpr size_t minRun = 512;
    erased.assign(bytes.size(), false);
    for (size_t at = 0; at < bytes.size();) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] == 0xFF) ++end;
        if (end - at >= minRun) std::fill(erased.begin() + std::ptrdiff_t(at), erased.begin() + std::ptrdiff_t(end), true);
        at = std::max(end, at + 1);
    }
}

}  // namespace

namespace {

std::vector<uint32_t> otherCopies(const FileSystemInfo* fileSystem, uint32_t copyIndex) {
    std::vector<uint32_t> others;
    const uint32_t copies = std::min(fileSystem->getNumberOfFATs(), maxCopies);
    for (uint32_t k = 0; k < copies; ++k)
        if (k != copyIndex) others.push_back(k);
    return others;
}

}  // namespace

FATTable::FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view)
    : FATTable(fileSystem, copyIndex, view, otherCopies(fileSystem, copyIndex)) {}

FATTable::FATTable(const FileSystemInfo* fileSystem, uint32_t copyIndex, Utils::DataView* view,
                   const std::vector<uint32_t>& others, bool freeOverErased)
    : DataViewDelegate(view), m_fileSystem(fileSystem), m_copyIndex(copyIndex) {
    const uint64_t length = fileSystem->getLengthOfFAT();
    const uint64_t offset = fileSystem->getOffsetOfFirstFAT();
    m_copyStart = (uint64_t(copyIndex) * length + offset) / 512;
    m_copySectors = length / 512;
    // The copy asked for first; a sector it cannot give is taken from the
    // others in their order.
    std::vector<uint64_t> starts{m_copyStart};
    for (uint32_t k : others)
        if (k != copyIndex && k < maxCopies) starts.push_back((uint64_t(k) * length + offset) / 512);

    switch (fileSystem->type) {
    case fstFAT12:
        m_endFirst = fat12EndFirst;
        m_endLast = fat12EndLast;
        // The length is held to what 12-bit links can address, so a damaged
        // sectors-per-FAT never sizes the table.
        m_copySectors = std::min<uint64_t>(m_copySectors, fat12MaxSectors);
        m_copies = std::make_unique<FATCopies>(*this, std::move(starts), m_copySectors, freeOverErased ? 12 : 0);
        decodeFAT1X(12);
        break;
    case fstFAT16:
        m_endFirst = fat16EndFirst;
        m_endLast = fat16EndLast;
        m_copySectors = std::min<uint64_t>(m_copySectors, fat16MaxSectors);
        m_copies = std::make_unique<FATCopies>(*this, std::move(starts), m_copySectors, freeOverErased ? 16 : 0);
        decodeFAT1X(16);
        break;
    case fstFAT32: {
        m_endFirst = fat32EndFirst;
        m_endLast = fat32EndLast;
        // Entries past the last cluster are never links: the copy is held to
        // what the volume's clusters use, whatever its recorded length.
        const uint64_t usedSectors = ((fileSystem->BlockCount + 2) * 4 + 511) / 512;
        m_copySectors = std::min(m_copySectors, usedSectors);
        m_copies = std::make_unique<FATCopies>(*this, std::move(starts), m_copySectors, freeOverErased ? 32 : 0);
        break;
    }
    default:
        break;
    }
}

FATTable::~FATTable() = default;

void FATTable::decodeFAT1X(uint32_t bits) {
    // The copy is read whole, each sector from a copy that could give it; an
    // entry with a byte in a sector none could give is unknown.
    const uint64_t sectors = m_copySectors;
    std::vector<uint8_t> bytes(sectors * 512 + 2, 0);
    std::vector<bool> known(sectors + 1, false);
    bool anyKnown = false;
    for (uint64_t s = 0; s < sectors; ++s)
        if (const uint8_t* data = m_copies->sector(s)) {
            std::copy(data, data + 512, bytes.begin() + std::ptrdiff_t(s * 512));
            known[s] = anyKnown = true;
        }
    if (!anyKnown) return;
    std::vector<bool> erasedByte;
    markErasedRuns(bytes, erasedByte);
    const uint64_t count = sectors * 512 * 8 / bits;
    m_entries.resize(count);
    m_entryErased.assign(count, false);
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t at = bits == 12 ? k * 3 / 2 : k * 2;
        if (!known[at / 512] || !known[(at + 1) / 512]) {
            m_entries[k] = unknownEntry;
            continue;
        }
        m_entryErased[k] = erasedByte[at] && erasedByte[at + 1];
        const uint32_t pair = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
        m_entries[k] = bits == 16 ? pair : (k % 2 == 0 ? pair & 0xFFF : pair >> 4);
    }
}

bool FATTable::isValid() {
    if (m_checked) return m_valid;
    m_checked = true;
    switch (m_fileSystem->type) {
    case fstFAT12:
    case fstFAT16: {
        m_anyKnown = !m_entries.empty();
        if (!m_anyKnown) break;
        // Unknown entries start no chain and end a walk uncounted; the counts
        // take 16-bit values.
        std::vector<uint16_t> values(m_entries.size());
        for (size_t k = 0; k < m_entries.size(); ++k) values[k] = m_entries[k] == unknownEntry ? 0 : uint16_t(m_entries[k]);
        m_valid = (m_fileSystem->type == fstFAT12 ? countFAT12Chains(values, false) : countFAT16Chains(values, false))
                      .plausible();
        const uint64_t clusters = std::min<uint64_t>(m_entries.size(), m_fileSystem->BlockCount + 2);
        bool seen = false;
        bool allOnes = true;
        bool allZero = true;
        for (uint64_t k = 2; k < clusters && (allOnes || allZero); ++k)
            if (m_entries[k] != unknownEntry) {
                seen = true;
                allOnes = allOnes && m_entries[k] == m_endLast;
                allZero = allZero && m_entries[k] == 0;
            }
        m_erased = seen && allOnes;
        m_blank = seen && allZero;
        break;
    }
    case fstFAT32: {
        // Held to the sectors the view has: those past its end can never be read.
        const uint64_t viewSectors = getSize() / 512;
        const uint64_t sectors = m_copyStart >= viewSectors ? 0 : std::min(m_copySectors, viewSectors - m_copyStart);
        const uint64_t clusters = m_fileSystem->BlockCount + 2;
        bool seen = false;
        bool allOnes = true;
        bool allZero = true;
        const ChainCounts counts = countFAT32Chains(
            [&](uint64_t i) {
                const uint64_t value = getEntry(uint32_t(i));
                m_anyKnown = m_anyKnown || value != unknownEntry;
                if (i >= 2 && i < clusters && value != unknownEntry) {
                    seen = true;
                    allOnes = allOnes && value == m_endLast;
                    allZero = allZero && value == 0;
                }
                return value;
            },
            sectors * 128, false);
        m_valid = m_anyKnown && counts.plausible();
        // The chain count stops at its bound on chain heads: a copy is called
        // erased or blank only on every entry of its clusters, read here past
        // where the count stopped (a sound copy shows itself at its first
        // entry that is neither an end mark nor free).
        const uint64_t entries = std::min(clusters, sectors * 128);
        for (uint64_t i = 2; i < entries && (allOnes || allZero); ++i) {
            const uint64_t value = getEntry(uint32_t(i));
            if (value == unknownEntry) continue;
            m_anyKnown = true;
            seen = true;
            allOnes = allOnes && value == m_endLast;
            allZero = allZero && value == 0;
        }
        m_erased = seen && allOnes;
        m_blank = seen && allZero;
        break;
    }
    default:
        break;
    }
    return m_valid;
}

uint64_t FATTable::countInUse() {
    const uint64_t entryBits = m_fileSystem->type == fstFAT12 ? 12 : m_fileSystem->type == fstFAT16 ? 16 : 32;
    const uint64_t clusters = std::min(m_fileSystem->BlockCount + 2, m_copySectors * 512 * 8 / entryBits);
    uint64_t inUse = 0;
    for (uint64_t i = 2; i < clusters; ++i) {
        const uint64_t value = getEntry(uint32_t(i));
        inUse += value != 0 && value != unknownEntry;
    }
    return inUse;
}

bool FATTable::isErasedEntry(uint32_t cluster) {
    if (getEntry(cluster) == 0) return false;
    const uint64_t at = cluster - m_windowBase;
    return at < m_entryErased.size() && m_entryErased[at];
}

uint64_t FATTable::getEntry(uint32_t cluster) {
    if (cluster < m_windowBase || cluster - m_windowBase >= m_entries.size()) {
        if (m_fileSystem->type != fstFAT32) return 0;
        const uint64_t base = cluster - cluster % 128;
        loadFAT32Window(base);
        if (cluster - m_windowBase >= m_entries.size()) return 0;
    }
    return m_entries[cluster - m_windowBase];
}

void FATTable::loadFAT32Window(uint64_t base) {
    m_entries.clear();
    m_entryErased.clear();
    m_windowBase = base;
    const uint64_t entryCount = m_copySectors * 128;
    const uint64_t end = std::min(base + windowEntries, entryCount);
    std::vector<uint8_t> bytes;
    bytes.reserve(windowEntries * 4);
    for (uint64_t i = base; i < end; i += 128) {
        const uint8_t* data = m_copies->sector(i / 128);
        if (!data) {
            m_entries.insert(m_entries.end(), 128, unknownEntry);
            bytes.insert(bytes.end(), 512, 0);
            continue;
        }
        bytes.insert(bytes.end(), data, data + 512);
        // An entry is its low 28 bits; the top 4 are reserved and may hold anything.
        for (uint32_t k = 0; k < 128; ++k) m_entries.push_back(le32(data + 4 * k) & fat32EntryMask);
    }
    std::vector<bool> erased;
    markErasedRuns(bytes, erased);
    m_entryErased.resize(m_entries.size());
    for (size_t k = 0; k < m_entries.size(); ++k) m_entryErased[k] = erased[4 * k] && erased[4 * k + 3];
}

bool FATTable::followChain(uint32_t firstCluster, uint64_t fileSize, std::vector<uint32_t>& clusters,
                           int32_t& status, int32_t& comparison, uint64_t maxClusters) {
    clusters.clear();
    const uint64_t clusterBytes = m_fileSystem->BlockSize;
    const uint64_t expected = clusterBytes ? (fileSize + clusterBytes - 1) / clusterBytes : 0;
    const uint64_t limit = m_fileSystem->BlockCount + 2;
    if (firstCluster < 2 || firstCluster >= limit) {
        status = chainOutOfRange;
        comparison = chainShorter;
        return true;
    }
    std::unordered_set<uint32_t> visited;
    uint64_t c = firstCluster;
    for (;;) {
        if (!visited.insert(uint32_t(c)).second) {
            status = chainLoop;
            break;
        }
        clusters.push_back(uint32_t(c));
        if (clusters.size() >= maxClusters) {
            status = chainOutOfRange;
            break;
        }
        c = getEntry(uint32_t(c));
        if (c == unknownEntry) {
            status = chainUnknown;
            break;
        }
        if (inEndRange(c)) {
            status = chainEnded;
            break;
        }
        if (c == 0) {
            status = clusters.size() == 1 ? chainFreeFirst : chainFreeLater;
            break;
        }
        if (c < 2 || c >= limit) {
            status = chainOutOfRange;
            break;
        }
    }
    const uint64_t count = clusters.size();
    comparison = count == expected ? chainLengthMatches : count < expected ? chainShorter : chainLonger;
    return true;
}

}  // namespace FileSystems
