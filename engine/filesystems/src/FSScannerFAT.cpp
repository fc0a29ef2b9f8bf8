#include "filesystems/FSScannerFAT.h"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "OnDiskLayout.h"
#include "filesystems/ClusterClaims.h"
#include "filesystems/DeletedFolderWalk.h"
#include "filesystems/DirectoryEntry.h"
#include "filesystems/FreeClusterSearch.h"
#include "filesystems/KnownDirectoryReader.h"
#include "filesystems/LongNameAccumulator.h"
#include "filesystems/VolumeImpl.h"
#include "framework/Log.h"

namespace FileSystems {

namespace {

bool isLongNamePart(const RawDirectoryEntry& entry) {
    return (entry[DirEntry::attributes] & 0x3F) == DirEntry::attrLongName;
}

// Stands for a directory sector passed over in a directory's entry list (the
// validator hands out no all-zero entries).
const RawDirectoryEntry gapEntry{};

// Takes one sector of a folder known by its chain, entry by entry: a sector
// that could not be read (`data` null) costs only its own entries. False then.
bool takeKnownSector(const uint8_t* data, KnownDirectoryReader& reader, std::vector<RawDirectoryEntry>& entries) {
    if (data) {
        reader.read(data, entries);
        return true;
    }
    reader.skipSector();
    entries.push_back(gapEntry);
    return false;
}

bool isLabel(const RawDirectoryEntry& entry) {
    return !isLongNamePart(entry) && (entry[DirEntry::attributes] & DirEntry::attrLabel) != 0;
}

// The "." or ".." entry of a directory: such a short name with no long name. A
// folder whose long name is "." or ".." is a folder of its own.
bool isDotEntry(const VolumeObjectImpl& node, const char* name) {
    return node.name == name && node.secondName.empty();
}

// Sectors of a view read for a walk in ascending order, in chunks: one read
// of the view for many sectors, of which the sectors asked for (every
// `stride`th from `phase` on: the first of each cluster) are copied out, since
// other reads through the view may come between. A chunk that cannot be read
// whole, or in which the view served unreadable blocks as zeros, is read
// sector by sector through `single`; so is a sector off the stride.
class ChunkedSectors {
public:
    ChunkedSectors(Utils::DataView& view, uint64_t endSector, uint64_t stride, uint64_t phase,
                   std::function<const uint8_t*(uint64_t)> single)
        : m_view(view),
          m_endSector(endSector),
          m_stride(std::max<uint64_t>(stride, 1)),
          m_phase(phase % m_stride),
          m_single(std::move(single)) {}

    // The sector's bytes, valid until the next call; null when it cannot be read.
    const uint8_t* sector(uint64_t sector) {
        if (sector >= m_endSector) return nullptr;
        if (sector % m_stride != m_phase) return m_single(sector);
        if (sector < m_first || sector >= m_end) {
            m_bytes.clear();
            m_first = sector;
            // Up to the end of the view's granule: a read across two would be
            // copied together first.
            const uint64_t granuleEnd = m_view.alignOffset(sector * 512) + m_view.getMaxDataLength();
            const uint64_t count =
                std::min<uint64_t>(granuleEnd > sector * 512 ? std::max<uint64_t>((granuleEnd - sector * 512) / 512, 1) : 1,
                                   m_endSector - sector);
            m_end = sector + count;
            const uint64_t defects = m_view.getDefectiveBlocksServed();
            const uint8_t* data = m_view.getData(sector * 512, uint32_t(count * 512));
            if (data && m_view.getDefectiveBlocksServed() == defects)
                for (uint64_t k = 0; k < count; k += m_stride)
                    m_bytes.insert(m_bytes.end(), data + k * 512, data + k * 512 + 512);
        }
        if (m_bytes.empty()) return m_single(sector);
        return m_bytes.data() + (sector - m_first) / m_stride * 512;
    }

private:
    Utils::DataView& m_view;
    uint64_t m_endSector;
    uint64_t m_stride;
    uint64_t m_phase;
    std::function<const uint8_t*(uint64_t)> m_single;
    uint64_t m_first = 0;
    uint64_t m_end = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace

FSScannerFAT::FSScannerFAT(Utils::DataView* window, const VolumeScanSettings& settings,
                           const FileSystemInfo& fileSystem)
    : FSScanner(window, settings, fileSystem) {}

FSScannerFAT::~FSScannerFAT() = default;

const uint8_t* FSScannerFAT::getData(uint64_t offset, uint32_t length) {
    m_sectorsRequested += (uint64_t(length) + 511) / 512;
    return DataViewDelegate::getData(offset, length);
}

const uint8_t* FSScannerFAT::readDirectorySector(uint64_t sector) {
    // A sector the medium ends inside holds zeros in place of its entries.
    const uint64_t first = m_fileSystem.firstSector;
    if (sector >= ~uint64_t(0) / 512 - first || (first + sector + 1) * 512 > m_settings.mediumBytes) return nullptr;
    const uint64_t defects = getDefectiveBlocksServed();
    const uint8_t* data = readSector(*this, sector);
    // Unreadable blocks come as zeros: such a sector was not read.
    return data && getDefectiveBlocksServed() == defects ? data : nullptr;
}

uint32_t FSScannerFAT::clusterToSector(uint32_t cluster) const {
    if (cluster < 2 || uint64_t(cluster) > m_fileSystem.BlockCount + 1 || m_sectorsPerCluster == 0)
        return invalidSector;
    const uint64_t sector = uint64_t(cluster - 2) * m_sectorsPerCluster + m_fileSystem.RelativeDataSector;
    return sector >= invalidSector ? invalidSector : uint32_t(sector);
}

uint32_t FSScannerFAT::sectorToCluster(uint64_t sector) const {
    const uint64_t r = m_fileSystem.RelativeDataSector;
    if (m_sectorsPerCluster == 0 || sector < r || (sector - r) % m_sectorsPerCluster != 0) return invalidSector;
    const uint64_t cluster = (sector - r) / m_sectorsPerCluster + 2;
    return cluster >= invalidSector ? invalidSector : uint32_t(cluster);
}

uint64_t FSScannerFAT::fatCopyStart(uint32_t copy) const {
    return m_fileSystem.getLengthOfFAT() / 512 * copy + m_fileSystem.getOffsetOfFirstFAT() / 512;
}

FATTable* FSScannerFAT::firstFAT() {
    // Settled with the copies the pass has reached: all of them, unless the
    // medium ends before the last.
    if (!m_fatSettled && m_fatsJudged != 0) settleFAT();
    for (const auto& fat : m_fats)
        if (fat) return fat.get();
    return nullptr;
}

ResultCode FSScannerFAT::prepare() {
    m_rootStart = m_rootLength = 0;
    m_scanSet.clear();
    m_doneSet.clear();
    m_directorySectors.clear();
    m_fats.clear();
    m_found.clear();
    m_namedFolders.clear();
    m_rootDone = false;
    m_knownTreeRead = false;
    m_fatsLoaded = 0;
    m_clustersPassedOver = 0;
    m_chainSteps = 0;
    m_fatImplausible = false;
    m_fatSettled = false;
    m_fatsJudged = 0;
    m_acceptedFATs.clear();
    m_choice = {};
    m_judged.clear();
    m_agreements.clear();
    m_otherCopies.clear();
    m_copyMerges.clear();
    m_compareSteps.clear();
    m_merges.reset();
    m_tailClaims.clear();
    m_folderEntry.clear();
    m_loopEntries.clear();
    m_folderOfCluster.clear();
    m_orphans.clear();
    m_freeSpaceFolders.clear();
    m_freeSpace = false;
    m_madeUpEntries = 0;
    m_deletedData.clear();
    m_deletedEntries.clear();
    m_freeSpaceSectors.clear();
    m_freeSpaceFiles.clear();
    m_sectorsPerCluster = m_fileSystem.BlockSize / 512;
    const uint64_t r = m_fileSystem.RelativeDataSector;
    if (m_settings.scanDirectoryRanges != 0) {
        m_scanSet = m_fileSystem.SR;
    } else if (m_settings.scanDataArea != 0) {
        if (endSector() > r) m_scanSet.insert({r, endSector() - r});
    }
    // A FAT32 root lies in the data area and is named by no entry: it is
    // examined whatever the settings (the ranges a layout recorded from a boot
    // sector are empty, and without it no file would be found).
    if (m_fileSystem.type == fstFAT32) {
        const uint32_t root = clusterToSector(m_fileSystem.fat32.RootDirectoryCluster);
        if (root != invalidSector) m_scanSet.insert({root, m_sectorsPerCluster});
    }
    if ((m_fileSystem.type == fstFAT12 || m_fileSystem.type == fstFAT16) &&
        m_fileSystem.fat1x.OffsetOfRootDirectory != 0 && m_fileSystem.fat1x.LengthOfRootDirectory != 0) {
        m_rootStart = m_fileSystem.fat1x.OffsetOfRootDirectory / 512;
        m_rootLength = m_fileSystem.fat1x.LengthOfRootDirectory / 512;
    }
    m_rootDone = m_rootLength == 0;
    return resOK;
}

void FSScannerFAT::visitSector(uint64_t s) {
    const uint64_t r = m_fileSystem.RelativeDataSector;
    if (s >= r) {
        if (!m_knownTreeRead) readKnownTree();
        uint64_t d = m_scanSet.nextStart(0);
        if (d == SectorRangeSet::none) {
            m_nextSector = endSector();
            return;
        }
        if (d > s) {
            m_nextSector = d;
            return;
        }
        for (;;) {
            if (!m_doneSet.contains({d, 1})) examineCandidate(d);
            // A sector that could not be read, or was read before, leaves the
            // set too: otherwise it would be offered again for ever.
            m_scanSet.erase({d, 1});
            m_nextSector = std::max(m_nextSector, d + m_sectorsPerCluster);
            d = m_scanSet.nextStart(0);
            if (d == SectorRangeSet::none) {
                m_nextSector = endSector();
                return;
            }
            if (d > s) return;
        }
    }
    if (m_fatsLoaded < m_fileSystem.getNumberOfFATs() && s >= fatCopyStart(m_fatsLoaded)) {
        loadFAT(m_fatsLoaded);
        m_nextSector = fatCopyStart(m_fatsLoaded) + m_fileSystem.getLengthOfFAT() / 512;
        ++m_fatsLoaded;
    } else if (!m_rootDone && s >= m_rootStart) {
        readFixedRoot();
        m_nextSector = m_rootStart + m_rootLength;
        m_rootDone = true;
    } else {
        m_nextSector = s + 1;
    }
}

void FSScannerFAT::loadFAT(uint32_t copy) {
    if (m_fatSettled) return;
    // Each copy is judged alone: a sector one cannot give is unknown there,
    // never filled from a copy that may itself be refused.
    auto fat = std::make_unique<FATTable>(&m_fileSystem, copy, this, std::vector<uint32_t>{});
    bool valid = fat->isValid();
    using Why = FATCopyPassedOver::Why;
    if (!valid) m_choice.passedOver.push_back({copy, fat->wasRead() ? Why::implausible : Why::unreadable, 0, 0});
    if (!valid && fat->wasRead()) m_fatImplausible = true;
    // Every entry an end mark, or every entry free while the entries name
    // chains: the copy was erased, it holds no file system.
    if (valid && (fat->isErased() || (fat->isBlank() && agreementOf(copy, *fat).all != 0))) {
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": FAT copy " << copy + 1
                              << " is erased (every entry " << (fat->isErased() ? "an end mark" : "free")
                              << "), not used";
        m_fatImplausible = true;
        m_choice.passedOver.push_back({copy, fat->isErased() ? Why::erased : Why::blank, 0, 0});
        valid = false;
    }
    ++m_fatsJudged;
    if (valid) {
        m_acceptedFATs.push_back(copy);
        if (m_judged.size() <= copy) m_judged.resize(copy + 1);
        m_judged[copy] = std::move(fat);
    }
    if (copy + 1 == m_fileSystem.getNumberOfFATs()) settleFAT();
}

const CopyAgreement& FSScannerFAT::agreementOf(uint32_t copy, FATTable& fat) {
    if (m_agreements.size() <= copy) m_agreements.resize(copy + 1);
    if (!m_agreements[copy]) {
        const FATCopyAgreement judge(m_fileSystem, m_rootStart, m_rootLength, endSector(),
                                     [this](uint64_t sector) { return readDirectorySector(sector); });
        m_agreements[copy] = judge.judge(fat);
    }
    return *m_agreements[copy];
}

void FSScannerFAT::settleFAT() {
    m_fatSettled = true;
    m_fats.clear();
    if (m_acceptedFATs.empty()) {
        const FATUse use = m_fatImplausible ? FATUse::implausible : FATUse::unreadable;
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": its FAT "
                              << (use == FATUse::implausible ? "does not hold together" : "could not be read")
                              << ", not used";
        m_volume->setFATUse(use);
        return;
    }
    const int32_t active = m_fileSystem.type == fstFAT32 ? m_fileSystem.fat32.ActiveFAT : -1;
    uint32_t chosen = m_acceptedFATs.front();
    std::vector<uint32_t> others;
    if (active >= 0 && std::count(m_acceptedFATs.begin(), m_acceptedFATs.end(), uint32_t(active)) != 0) {
        // Mirroring off: the other copies are stale, never asked.
        chosen = uint32_t(active);
    } else {
        // A walk stopped at its bound has compared nothing: the first copy
        // is used and the others are told as not compared.
        // Told by the bound that stopped a walk: its directory sectors, or
        // the most chain steps taken.
        bool compared = true;
        bool sectorBound = false;
        uint64_t stepsTaken = 0;
        if (m_acceptedFATs.size() > 1)
            for (uint32_t copy : m_acceptedFATs) {
                const CopyAgreement& agreement = agreementOf(copy, *m_judged[copy]);
                if (agreement.complete) continue;
                compared = false;
                if (agreement.sectorBound)
                    sectorBound = true;
                else
                    stepsTaken = std::max(stepsTaken, agreement.steps);
            }
        if (!compared) {
            using Why = FATCopyPassedOver::Why;
            const Why why = sectorBound ? Why::notComparedSectors : Why::notCompared;
            const uint64_t bound = sectorBound ? FATCopyAgreement::maxSectors : stepsTaken;
            for (uint32_t copy : m_acceptedFATs) {
                if (copy == chosen) continue;
                m_choice.passedOver.push_back({copy, why, bound, 0});
                KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": FAT copies "
                                      << chosen + 1 << " and " << copy + 1 << " not compared, the walk stopped at "
                                      << bound << (sectorBound ? " directory sectors" : " chain steps") << "; copy "
                                      << chosen + 1 << " used";
            }
        } else if (m_acceptedFATs.size() > 1) {
            // The copy that holds most of the tree's chains.
            uint64_t best = 0;
            for (uint32_t copy : m_acceptedFATs) {
                const uint64_t agreeing = agreementOf(copy, *m_judged[copy]).agreeing;
                if (agreeing > best) best = agreeing, chosen = copy;
            }
            // Of those holding as many, the one that holds more of the volume:
            // fewest clusters in use (a copy erased over free or deleted space
            // holds every chain of the tree and marks that space taken).
            std::vector<uint32_t> tied;
            for (uint32_t copy : m_acceptedFATs)
                if (agreementOf(copy, *m_judged[copy]).agreeing == best) tied.push_back(copy);
            std::map<uint32_t, uint64_t> inUse;
            if (tied.size() > 1) {
                for (uint32_t copy : tied) inUse[copy] = m_judged[copy]->countInUse();
                chosen = tied.front();
                for (uint32_t copy : tied)
                    if (inUse[copy] < inUse[chosen]) chosen = copy;
            }
            for (uint32_t copy : m_acceptedFATs) {
                if (copy == chosen) continue;
                const CopyAgreement& agreement = agreementOf(copy, *m_judged[copy]);
                if (agreement.agreeing != best) {
                    m_choice.passedOver.push_back({copy, FATCopyPassedOver::Why::fewerChains, agreement.agreeing, best});
                    KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": FAT copy "
                                          << copy + 1 << " holds together but gives " << agreement.agreeing << " of "
                                          << agreement.all << " chains of the tree as its entries describe them, copy "
                                          << chosen + 1 << " " << best << "; copy " << copy + 1 << " passed over";
                } else if (inUse[copy] != inUse[chosen]) {
                    m_choice.passedOver.push_back(
                        {copy, FATCopyPassedOver::Why::moreInUse, inUse[copy], inUse[chosen]});
                    KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": FAT copy "
                                          << copy + 1 << " gives " << inUse[copy] << " clusters in use, copy "
                                          << chosen + 1 << " " << inUse[chosen] << "; copy " << copy + 1
                                          << " passed over";
                }
            }
        }
        for (uint32_t copy : m_acceptedFATs)
            if (copy != chosen) others.push_back(copy);
    }
    if (chosen != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": FAT copy " << chosen + 1
                              << " used";
    m_choice.used = chosen;
    if (m_volume) m_volume->setFATCopyChoice(m_choice);
    if (m_fats.size() <= chosen) m_fats.resize(chosen + 1);
    // Alone, a copy stands as it was judged; with others, a sector it cannot
    // give and an entry it holds erased that another gives free come from them.
    if (others.empty())
        m_fats[chosen] = std::move(m_judged[chosen]);
    else
        m_fats[chosen] = std::make_unique<FATTable>(&m_fileSystem, chosen, this, others, true);
    // The others stay, each alone: a live file's chain is asked of them too.
    for (uint32_t copy : others) {
        if (m_otherCopies.size() <= copy) m_otherCopies.resize(copy + 1);
        m_otherCopies[copy] = std::move(m_judged[copy]);
    }
    m_judged.clear();
    m_agreements.clear();
}

void FSScannerFAT::readFixedRoot() {
    m_scanSet.erase({m_rootStart, m_rootLength});
    m_doneSet.insert({m_rootStart, m_rootLength});
    std::vector<RawDirectoryEntry> entries;
    KnownDirectoryReader reader(true, 0, m_validator.getLatestYear());
    uint64_t unreadable = 0;
    for (uint64_t i = 0; i < m_rootLength; ++i) {
        // A root sector that cannot be read costs its own entries, not the
        // rest of the root; an odd entry costs only itself.
        if (!takeKnownSector(readDirectorySector(m_rootStart + i), reader, entries)) ++unreadable;
    }
    if (unreadable != 0)
        KX_LOG(Log::llNotice) << "FAT root at sector " << m_rootStart << ": " << unreadable
                              << " sectors unreadable, passed over";
    m_found.push_back(buildDirectory(m_rootStart, entries, reader.getPassedOver()));
    m_found.back()->sectorsUnreadable = unreadable;
}

uint64_t FSScannerFAT::clusterLimit(FATTable& fat) const {
    const uint64_t entryBits = m_fileSystem.type == fstFAT12 ? 12 : m_fileSystem.type == fstFAT16 ? 16 : 32;
    return std::min({m_fileSystem.BlockCount + 2, fat.getCopySectors() * 512 * 8 / entryBits,
                     endSector() / std::max<uint32_t>(m_sectorsPerCluster, 1) + 2});
}

void FSScannerFAT::readKnownTree() {
    m_knownTreeRead = true;
    // Without a FAT no chain is known: folders are found by the sweep.
    FATTable* fat = firstFAT();
    if (!fat) return;
    m_merges = std::make_unique<ChainMerges>(*fat, clusterLimit(*fat));
    // Breadth first, with a queue: a nest may be thousands of folders deep.
    std::deque<std::pair<VolumeObjectImpl*, size_t>> queue;
    if (m_fileSystem.type == fstFAT32) {
        if (auto root = readKnownFolder(m_fileSystem.fat32.RootDirectoryCluster, true)) {
            queue.emplace_back(root.get(), 0);
            m_found.push_back(std::move(root));
        }
    } else {
        for (const auto& folder : m_found)
            if (folder->dataPosition == m_rootStart * 512) queue.emplace_back(folder.get(), 0);
    }
    for (;;) {
        while (!queue.empty()) {
            const auto [folder, firstChild] = queue.front();
            queue.pop_front();
            const auto& children = folder->getChildren();
            for (size_t i = firstChild; i < children.size(); ++i) {
                const VolumeObjectImpl* child = children[i].get();
                if (!child->isDirectory() || child->Deleted || isDotEntry(*child, ".") || isDotEntry(*child, ".."))
                    continue;
                const uint32_t cluster = sectorToCluster(child->dataPosition / 512);
                if (cluster == invalidSector) continue;
                if (m_directorySectors.contains({child->dataPosition / 512, 1})) {
                    // Leads back into the tree: costs only itself.
                    m_loopEntries.insert(child);
                    ++folder->entriesPassedOver;
                    KX_LOG(Log::llNotice) << "FAT directory at sector " << folder->dataPosition / 512
                                          << ": a folder entry leads to cluster " << cluster
                                          << ", read already as a folder's, passed over";
                    continue;
                }
                if (auto sub = readKnownFolder(cluster, false)) {
                    m_folderEntry[sub.get()] = child;
                    queue.emplace_back(sub.get(), 0);
                    m_found.push_back(std::move(sub));
                }
            }
        }
        uint32_t merge = 0;
        std::vector<FolderTailClaims::Claim> claims;
        if (!m_tailClaims.takeNext(merge, claims)) break;
        size_t losers = 0;
        uint64_t readAs = 0;
        if (!m_directorySectors.contains({clusterToSector(merge), 1})) {
            readAs = claims.front().folder->dataPosition;
            readClaimedTail(claims.front(), merge, queue);
            losers = 1;
        } else if (const auto other = m_folderOfCluster.find(merge); other != m_folderOfCluster.end()) {
            readAs = other->second;
        }
        for (; losers < claims.size(); ++losers) {
            claims[losers].folder->tailNotRead = true;
            claims[losers].folder->tailWhy = FolderTail::intoAnother;
            claims[losers].folder->tailReadAs = readAs;
            KX_LOG(Log::llNotice) << "FAT directory at sector " << claims[losers].folder->dataPosition / 512
                                  << ": its chain runs into another folder's at cluster " << merge << " after "
                                  << claims[losers].own.size() << " clusters, the rest not read";
        }
    }
    m_merges.reset();
}

void FSScannerFAT::readClaimedTail(FolderTailClaims::Claim& winner, uint32_t merge,
                                   std::deque<std::pair<VolumeObjectImpl*, size_t>>& queue) {
    std::vector<uint32_t> tail;
    int32_t status = chainOutOfRange;
    int32_t comparison = 0;
    firstFAT()->followChain(merge, 0, tail, status, comparison,
                            std::max<uint64_t>(maxChainStepsTotal - std::min(m_chainSteps, maxChainStepsTotal), 1));
    m_chainSteps += tail.size();
    // A tail that leads back into the folder's own clusters ends there.
    const std::unordered_set<uint32_t> own(winner.own.begin(), winner.own.end());
    const auto back = std::find_if(tail.begin(), tail.end(), [&](uint32_t c) { return own.count(c) != 0; });
    if (back != tail.end()) {
        tail.erase(back, tail.end());
        status = chainLoop;
    }
    VolumeObjectImpl& folder = *winner.folder;
    const uint64_t sector = folder.dataPosition / 512;
    const uint64_t passedOverBefore = winner.reader.getPassedOver();
    std::vector<RawDirectoryEntry> entries;
    uint64_t unreadable = 0;
    size_t k = 0;
    const ClustersRead how = readFolderClusters(tail, k, winner.reader, entries, unreadable);
    if (unreadable != 0)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << sector << ": " << unreadable
                              << " sectors of its chain unreadable, passed over";
    const bool tailNotRead =
        how == ClustersRead::pastTheVolume || how == ClustersRead::intoAnother ||
        (how == ClustersRead::toTheEnd && status != chainEnded && status != chainLoop);
    if (tailNotRead)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << sector << ": its chain breaks off after "
                              << winner.own.size() + k << " clusters, the rest not read";
    auto part = buildDirectory(sector, entries, winner.reader.getPassedOver() - passedOverBefore);
    part->sectorsUnreadable = unreadable;
    part->tailNotRead = tailNotRead;
    if (tailNotRead) part->tailWhy = tailOf(how, status);
    for (size_t i = 0; i < k; ++i) m_folderOfCluster.emplace(tail[i], folder.dataPosition);
    if (how == ClustersRead::intoAnother)
        if (const auto other = m_folderOfCluster.find(tail[k]); other != m_folderOfCluster.end())
            part->tailReadAs = other->second;
    const size_t firstNew = folder.getChildren().size();
    folder.adoptChildren(*part);
    queue.emplace_back(&folder, firstNew);
    if (how == ClustersRead::atAMerge) {
        winner.own.insert(winner.own.end(), tail.begin(), tail.begin() + long(k));
        m_tailClaims.add(tail[k], std::move(winner));
    }
}

FolderTail FSScannerFAT::tailOf(ClustersRead how, int32_t status) const {
    if (how == ClustersRead::pastTheVolume) return FolderTail::pastTheVolume;
    if (how == ClustersRead::intoAnother) return FolderTail::intoAnother;
    if (status == chainUnknown) return FolderTail::fatUnread;
    // A walk held to the steps left stops as at a bad link.
    if (m_chainSteps >= maxChainStepsTotal) return FolderTail::notFollowed;
    return FolderTail::linkUnknown;
}

FSScannerFAT::ClustersRead FSScannerFAT::readFolderClusters(const std::vector<uint32_t>& chain, size_t& k,
                                                            KnownDirectoryReader& reader,
                                                            std::vector<RawDirectoryEntry>& entries,
                                                            uint64_t& unreadable) {
    for (const size_t from = k; k < chain.size(); ++k) {
        const uint32_t first = clusterToSector(chain[k]);
        if (first == invalidSector || first + uint64_t(m_sectorsPerCluster) > endSector())
            return ClustersRead::pastTheVolume;
        // A cluster another folder was read from ends the chain: its entries
        // are that folder's.
        if (m_directorySectors.contains({first, 1})) return ClustersRead::intoAnother;
        if (k > from && m_merges && m_merges->isMerge(chain[k])) return ClustersRead::atAMerge;
        for (uint32_t i = 0; i < m_sectorsPerCluster; ++i) {
            if (!takeKnownSector(readDirectorySector(first + i), reader, entries)) ++unreadable;
        }
        m_directorySectors.insert({first, m_sectorsPerCluster});
        m_scanSet.erase({first, m_sectorsPerCluster});
        m_doneSet.insert({first, m_sectorsPerCluster});
    }
    return ClustersRead::toTheEnd;
}

std::unique_ptr<VolumeObjectImpl> FSScannerFAT::readKnownFolder(uint32_t cluster, bool root) {
    const uint32_t start = clusterToSector(cluster);
    FATTable* fat = firstFAT();
    if (start == invalidSector || !fat || m_directorySectors.contains({start, 1}) ||
        m_chainSteps >= maxChainStepsTotal)
        return nullptr;
    std::vector<uint32_t> chain;
    int32_t status = 0;
    int32_t comparison = 0;
    fat->followChain(cluster, 0, chain, status, comparison, maxChainStepsTotal - m_chainSteps);
    m_chainSteps += chain.size();
    if (chain.empty()) return nullptr;
    KnownDirectoryReader reader(root, cluster, m_validator.getLatestYear());
    std::vector<RawDirectoryEntry> entries;
    uint64_t unreadable = 0;
    size_t k = 0;
    const ClustersRead how = readFolderClusters(chain, k, reader, entries, unreadable);
    if (how == ClustersRead::toTheEnd) readOtherCopiesOfFolder(chain, reader, entries, unreadable, start);
    // A chain that breaks off (a free or impossible link, the first one too,
    // or the step budget) leaves the rest of the folder unread, and so does
    // one that runs into a cluster another folder was read from.
    const bool tailNotRead = how == ClustersRead::pastTheVolume || how == ClustersRead::intoAnother ||
                             (how == ClustersRead::toTheEnd && status != chainEnded && status != chainLoop);
    if (unreadable != 0)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << start << ": " << unreadable
                              << " sectors of its chain unreadable, passed over";
    if (tailNotRead)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << start << ": its chain breaks off after " << k
                              << " clusters, the rest not read";
    auto folder = buildDirectory(start, entries, reader.getPassedOver());
    folder->sectorsUnreadable = unreadable;
    folder->tailNotRead = tailNotRead;
    if (tailNotRead) folder->tailWhy = tailOf(how, status);
    for (size_t i = 0; i < k; ++i) m_folderOfCluster.emplace(chain[i], folder->dataPosition);
    if (how == ClustersRead::intoAnother)
        if (const auto other = m_folderOfCluster.find(chain[k]); other != m_folderOfCluster.end())
            folder->tailReadAs = other->second;
    if (how == ClustersRead::atAMerge)
        m_tailClaims.add(chain[k],
                         {folder.get(), std::vector<uint32_t>(chain.begin(), chain.begin() + long(k)), reader});
    return folder;
}

void FSScannerFAT::readOtherCopiesOfFolder(const std::vector<uint32_t>& chain, KnownDirectoryReader& reader,
                                          std::vector<RawDirectoryEntry>& entries, uint64_t& unreadable,
                                          uint64_t folderSector) {
    if (!m_merges || chain.empty() || m_otherCopies.empty() || m_sectorsPerCluster == 0) return;
    const std::unordered_set<uint32_t> own(chain.begin(), chain.end());
    const uint64_t cap = maxDirectoryEntries * 32 / (uint64_t(m_sectorsPerCluster) * 512) + 1;
    if (m_compareSteps.size() < m_otherCopies.size()) m_compareSteps.resize(m_otherCopies.size(), 0);
    std::vector<uint32_t> given;
    for (uint32_t copy = 0; copy < m_otherCopies.size(); ++copy) {
        if (!m_otherCopies[copy] || m_compareSteps[copy] >= maxChainStepsTotal) continue;
        int32_t status = 0;
        int32_t comparison = 0;
        m_otherCopies[copy]->followChain(chain.front(), 0, given, status, comparison,
                                         std::min(cap, maxChainStepsTotal - m_compareSteps[copy]));
        m_compareSteps[copy] += given.size();
        // Its clusters past the copy used's: the folder's while no link of the
        // copy used leads to them but from the cluster before (as this copy
        // gives it) and they hold its entries.
        for (size_t i = 1; i < given.size(); ++i) {
            const uint32_t cluster = given[i];
            if (own.count(cluster) != 0) continue;
            const bool reachedElsewhere =
                m_merges->isReached(cluster) &&
                (m_merges->isMerge(cluster) || firstFAT()->getEntry(given[i - 1]) != cluster);
            const uint32_t first = clusterToSector(cluster);
            if (first == invalidSector || first + uint64_t(m_sectorsPerCluster) > endSector() ||
                m_directorySectors.contains({first, 1}) || reachedElsewhere)
                break;
            const uint8_t* data = readDirectorySector(first);
            if (!data || m_dataCheck.validate(data) != dsContinuation) break;
            KX_LOG(Log::llNotice) << "FAT directory at sector " << folderSector << ": FAT copy " << copy + 1
                                  << " gives it cluster " << cluster << " too, read";
            const std::vector<uint32_t> one{cluster};
            size_t at = 0;
            readFolderClusters(one, at, reader, entries, unreadable);
            m_folderOfCluster.emplace(cluster, folderSector * 512);
        }
    }
}

void FSScannerFAT::examineCandidate(uint64_t s) {
    const uint32_t c = sectorToCluster(s);
    // A FAT32 root has no "." and, without a label, starts like any
    // continuation: it is known by where it lies.
    const bool fat32Root =
        m_fileSystem.type == fstFAT32 && s == clusterToSector(m_fileSystem.fat32.RootDirectoryCluster);
    const uint8_t* data = readDirectorySector(s);
    const int32_t result = data ? m_validator.validate(data) : dsInvalid;
    // The root, or a folder a live entry of a folder found by the sweep leads
    // to, is read along its chain when the FAT gives one; a first sector of
    // entries whose "." names another cluster belongs to another folder.
    if ((fat32Root || m_namedFolders.count(s) != 0) && c != invalidSector) {
        bool crosses = false;
        if (!fat32Root && data && result != dsInvalid) {
            std::vector<RawDirectoryEntry> first;
            KnownDirectoryReader probe(false, c, m_validator.getLatestYear());
            probe.read(data, first);
            crosses = !probe.foundDot();
        }
        if (crosses) {
            m_scanSet.erase({s, m_sectorsPerCluster});
            m_doneSet.insert({s, m_sectorsPerCluster});
            return;
        }
        if (auto folder = readKnownFolder(c, fat32Root)) {
            m_found.push_back(std::move(folder));
            return;
        }
    }
    if (!data) return;
    m_scanSet.erase({s, m_sectorsPerCluster});
    m_doneSet.insert({s, m_sectorsPerCluster});
    if (c == invalidSector) return;
    if (result == dsInvalid || result == dsEmpty) return;
    if (m_validator.getDotIndex() >= 0) {
        if (entryFirstCluster(m_validator.getEntries()[size_t(m_validator.getDotIndex())].data()) != c) return;
    } else if (result != dsRootStart && !(fat32Root && result == dsContinuation)) {
        return;
    }
    // The folder's chain, when the FAT gives one that ends; followed only for
    // a candidate that starts a directory (every cluster of the data area may
    // be a candidate).
    std::vector<uint32_t> chain;
    bool chainUnread = false;
    // A folder whose first cluster is free (deleted, its chain freed) is read
    // on over the free clusters that follow and hold its entries.
    std::optional<DeletedFolderWalk> walk;
    if (FATTable* fat = firstFAT(); fat && m_chainSteps < maxChainStepsTotal) {
        int32_t status = 0;
        int32_t comparison = 0;
        fat->followChain(c, 0, chain, status, comparison, maxChainStepsTotal - m_chainSteps);
        m_chainSteps += chain.size();
        // A link no FAT copy gives: the clusters before it are the folder's,
        // and the rest of it is not read.
        chainUnread = status == chainUnknown;
        // No folder an entry names starts here: a first link erased shows no
        // chain of it, read as a deleted folder's.
        const bool erasedStart = status == chainEnded && chain.size() == 1 && fat->isErasedEntry(c);
        if (status == chainFreeFirst || erasedStart)
            walk.emplace(*fat, c, uint64_t(m_sectorsPerCluster) * 512, m_fileSystem.BlockCount + 2,
                         maxSkippedClusters, [this](uint32_t other) {
                             const uint32_t sector = clusterToSector(other);
                             return sector != invalidSector && m_deletedData.contains({sector, 1});
                         });
        if ((status != chainEnded && !chainUnread) || erasedStart) chain.clear();
    }
    const char* stopped = "the end of the volume";

    // A folder no known entry leads to ends where another directory begins;
    // along its chain each entry is judged alone, read cluster after cluster
    // without one it ends at the first sector that is no directory sector.
    KnownDirectoryReader reader(fat32Root, c, m_validator.getLatestYear());
    std::vector<RawDirectoryEntry> entries;
    std::vector<RawDirectoryEntry> clusterEntries;
    uint64_t sectorsRead = 0;
    uint64_t unreadable = 0;
    uint64_t entriesPassedOver = 0;
    // Read cluster after cluster, a directory holds at most 65,536 entries (the
    // format's limit). A chain is read as far as it goes, whatever its length,
    // up to a cluster another directory was read from: chains that run into
    // one another cost each cluster once.
    const uint64_t maxSectors = maxDirectoryEntries / 16;
    uint32_t cluster = c;
    size_t firstClusterEntries = 0;
    for (size_t k = 0; chain.empty() ? sectorsRead < maxSectors : k < chain.size(); ++k) {
        if (walk && k != 0) {
            cluster = m_clustersPassedOver < maxPassedOverTotal ? walk->next(m_clustersPassedOver)
                                                                : DeletedFolderWalk::none;
            if (cluster == DeletedFolderWalk::none) break;
        } else {
            cluster = chain.empty() ? c + uint32_t(k) : chain[k];
        }
        const uint32_t first = clusterToSector(cluster);
        if (first == invalidSector || first + uint64_t(m_sectorsPerCluster) > endSector()) break;
        if (m_directorySectors.contains({first, 1})) {
            stopped = "a cluster another folder was read from";
            break;
        }
        clusterEntries.clear();
        uint64_t clusterUnreadable = 0;
        const uint64_t passedOverBefore = reader.getPassedOver();
        bool complete = true;
        bool missed = false;
        bool ended = false;
        for (uint32_t i = 0; i < m_sectorsPerCluster && complete && !ended; ++i) {
            const uint8_t* sector = readDirectorySector(first + i);
            const int32_t kind = sector ? m_validator.validate(sector) : dsInvalid;
            const bool start = k == 0 && i == 0;
            if ((kind == dsRootStart || kind == dsSubdirStart) && !start) {
                complete = false;  // another directory begins
                stopped = "another folder's start";
            } else if (chain.empty() && !walk && kind == dsEmpty) {
                // Entries are written in order: read without a chain, a
                // blank sector is past the folder's last entry, and the
                // blank space after it is no part of it.
                ended = true;
                complete = i != 0;
                stopped = "a blank sector past its entries";
            } else if (chain.empty()) {
                // A deleted folder's cluster holds its entries from its start.
                if (kind == dsInvalid || (walk && k != 0 && i == 0 && kind != dsContinuation)) {
                    complete = false;
                    missed = walk && k != 0;
                    stopped = "a cluster that holds no entries of it";
                } else {
                    clusterEntries.insert(clusterEntries.end(), m_validator.getEntries().begin(),
                                          m_validator.getEntries().end());
                }
            } else if (!takeKnownSector(sector, reader, clusterEntries)) {
                ++clusterUnreadable;  // a chain names the folder's clusters
            }
        }
        if (missed && walk->passOver()) continue;
        if (!complete) break;
        sectorsRead += m_sectorsPerCluster;
        unreadable += clusterUnreadable;
        entriesPassedOver += reader.getPassedOver() - passedOverBefore;
        m_directorySectors.insert({first, m_sectorsPerCluster});
        // Clusters the search found, or a deleted folder's read on past its
        // first: entries found in free space.
        if (m_search || (walk && k != 0)) m_freeSpaceSectors.insert({first, m_sectorsPerCluster});
        m_scanSet.erase({first, m_sectorsPerCluster});
        m_doneSet.insert({first, m_sectorsPerCluster});
        entries.insert(entries.end(), clusterEntries.begin(), clusterEntries.end());
        if (k == 0) firstClusterEntries = entries.size();
        if (walk) walk->take(clusterEntries);
        if (ended) break;
    }
    const bool cut = chain.empty() && sectorsRead >= maxSectors;
    if (walk && !cut)
        KX_LOG(Log::llNotice) << "FAT deleted directory at sector " << s << ": read over "
                              << sectorsRead / std::max<uint32_t>(m_sectorsPerCluster, 1)
                              << " clusters, stopped at cluster " << cluster << " (" << stopped << ")";
    if (cut)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << s << ": read without a chain, cut at "
                              << maxDirectoryEntries << " entries";
    if (unreadable != 0)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << s << ": " << unreadable
                              << " sectors of its chain unreadable, passed over";
    // A folder whose chain was freed names deleted files only.
    const bool wasFreeSpace = m_freeSpace;
    m_freeSpace = m_freeSpace || walk.has_value();
    m_found.push_back(buildDirectory(s, entries, entriesPassedOver, walk ? firstClusterEntries : SIZE_MAX));
    if (m_freeSpace) m_freeSpaceFolders.insert(m_found.back().get());
    m_freeSpace = wasFreeSpace;
    m_found.back()->sectorsUnreadable = unreadable;
    m_found.back()->tailNotRead = cut || chainUnread;
    if (cut || chainUnread) m_found.back()->tailWhy = cut ? FolderTail::entryLimit : FolderTail::fatUnread;
}

std::unique_ptr<VolumeObjectImpl> FSScannerFAT::buildDirectory(uint64_t sector,
                                                               const std::vector<RawDirectoryEntry>& entries,
                                                               uint64_t entriesPassedOver, size_t freeSpaceFrom) {
    auto directory = std::make_unique<VolumeObjectImpl>(m_volume, true);
    directory->dataPosition = sector * 512;
    directory->entriesPassedOver = entriesPassedOver;
    if (entriesPassedOver != 0)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << sector << ": " << entriesPassedOver
                              << " entries that name no file or folder passed over";
    LongNameAccumulator longName;
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawDirectoryEntry& entry = entries[i];
        m_inFreeSpace = m_freeSpace && (m_search || i >= freeSpaceFrom);
        if (entry == gapEntry) {
            longName.clear();  // no name runs across a sector passed over
            continue;
        }
        if (isLongNamePart(entry)) {
            longName.add(entry.data());
            continue;
        }
        if (!isLabel(entry)) {
            auto node = decodeDirectoryEntry(sector * 512, entry.data(), longName.getName());
            if (m_freeSpace && namesNoData(*node)) {
                ++m_madeUpEntries;
            } else {
                // Of a file named in a free cluster only the free clusters
                // that follow its first are known: those the FAT gives to
                // other files now were written over, and what lies past them
                // is not known to be its own (partial).
                if (m_freeSpace && node->isFile() && node->runs.size() > 1) node->runs.resize(1);
                // A deleted file holds the clusters read for it, in however
                // many runs: directory sectors inside them (a disk image's)
                // are its bytes.
                if (m_inFreeSpace && node->isFile()) m_freeSpaceFiles.insert(node.get());
                if (node->Deleted && node->isFile() && !node->runs.empty()) {
                    for (const DataRun& run : node->runs)
                        m_deletedData.insert({run.position / 512, (run.length + 511) / 512});
                    m_deletedEntries.emplace(node->runs.front().position / 512, node->writtenAt, node->Size);
                }
                directory->addChild(std::move(node));
            }
        }
        longName.clear();
    }
    return directory;
}

std::unique_ptr<VolumeObjectImpl> FSScannerFAT::decodeDirectoryEntry(uint64_t position, const uint8_t* entry,
                                                                     const std::string& longName) {
    const bool directory = (entry[DirEntry::attributes] & DirEntry::attrDirectory) != 0;
    auto node = std::make_unique<VolumeObjectImpl>(m_volume, directory);
    node->Size = le32(entry + DirEntry::fileSize);
    std::string shortName = cleanShortName(entry, shortNameText(entry));
    // Case flags (byte 12): bit 3 a lower-case base name, bit 4 a lower-case
    // extension, as systems store "notes.txt" without a long name.
    const uint8_t caseFlags = entry[DirEntry::reserved];
    if (caseFlags & 0x18) {
        const size_t dot = shortName.find('.');
        for (size_t i = 0; i < shortName.size(); ++i) {
            const bool inBase = dot == std::string::npos || i < dot;
            if ((caseFlags & (inBase ? 0x08 : 0x10)) && shortName[i] >= 'A' && shortName[i] <= 'Z')
                shortName[i] = char(shortName[i] - 'A' + 'a');
        }
    }
    if (!shortName.empty()) {
        if (uint8_t(shortName[0]) == 0x05)
            shortName[0] = char(0xE5);  // the stored form of a leading 0xE5
        else if (uint8_t(shortName[0]) == 0xE5)
            shortName[0] = '?';
    }
    shortName = oemToUtf8(shortName);
    if (!longName.empty()) {
        node->name = longName;
        node->secondName = shortName;
    } else {
        node->name = shortName;
    }
    // An entry read from a free cluster names no live file, whatever its
    // first byte says (a folder from before a quick format).
    const bool deleted = entry[0] == 0xE5 || m_freeSpace;
    const uint32_t cluster = entryFirstCluster(entry);
    if (cluster != 0) {
        const uint32_t sector = clusterToSector(cluster);
        node->dataPosition = uint64_t(sector) * 512;
        // A cluster outside the volume names nothing to read or copy.
        if (sector != invalidSector) {
            if (!directory)
                buildRuns(cluster, node->Size, node->runs, deleted, node.get());
            else if (!m_doneSet.contains({sector, m_sectorsPerCluster}))
                m_scanSet.insert({sector, m_sectorsPerCluster});
            if (directory && !deleted && entry[0] != '.') m_namedFolders.insert(sector);
        }
    } else if (!directory && !deleted && node->Size == 0) {
        // An empty file names no cluster: still a file, offered with no bytes
        // where its entry lies.
        node->runs.push_back({position, 0});
    }
    if (deleted) {
        node->Deleted = true;
        node->Score = 0.5f;
    } else {
        node->Score = 1.0f;
    }
    node->containerPosition = position;
    const auto stamp = [&](uint32_t date, uint32_t time) {
        return uint32_t(le16(entry + date)) << 16 | le16(entry + time);
    };
    node->writtenAt = std::max(stamp(DirEntry::createDate, DirEntry::createTime),
                               stamp(DirEntry::writeDate, DirEntry::writeTime));
    return node;
}

void FSScannerFAT::buildRuns(uint32_t firstCluster, uint64_t size, std::vector<DataRun>& runs, bool deleted,
                             VolumeObjectImpl* into) {
    ChainBreak broken = ChainBreak::none;
    bool withoutChain = false;
    uint64_t skipped = 0;
    struct Tell {
        VolumeObjectImpl* node;
        ChainBreak& broken;
        bool& withoutChain;
        uint64_t& skipped;
        ~Tell() {
            if (!node) return;
            node->chainBreak = broken;
            node->readWithoutChain = withoutChain;
            node->passesClustersInUse = skipped != 0;
        }
    } tell{into, broken, withoutChain, skipped};
    const uint64_t clusterBytes = uint64_t(m_sectorsPerCluster) * 512;
    const uint32_t firstSector = clusterToSector(firstCluster);
    // Data past the medium's end (a volume larger than its image, a damaged
    // geometry) is nothing to copy: a file that starts there gets one run of
    // no bytes, so that its loss is told.
    const uint64_t availableBytes = std::min(endSector(), getBlockCount() * getBlockSize() / 512) * 512;
    if (firstSector == invalidSector || clusterBytes == 0) return;
    if (uint64_t(firstSector) * 512 >= availableBytes) {
        runs.push_back({uint64_t(firstSector) * 512, 0});
        return;
    }
    const uint64_t start = uint64_t(firstSector) * 512;
    const auto append = [&](uint64_t at, uint64_t length) {
        length = std::min(length, availableBytes - at);
        if (!runs.empty() && runs.back().position + runs.back().length == at)
            runs.back().length += length;
        else
            runs.push_back({at, length});
    };
    std::vector<uint32_t> chain;
    int32_t status = chainOutOfRange;
    int32_t comparison = chainShorter;
    FATTable* fat = firstFAT();
    bool followed = !fat;
    ChainBreak copies = ChainBreak::none;
    CopiesApart apart;
    if (fat && m_chainSteps < maxChainStepsTotal) {
        // One cluster past the size tells a chain longer than the file: a walk
        // costs at most the file's own clusters, however long the chain runs.
        const uint64_t budget = maxChainStepsTotal - m_chainSteps;
        const uint64_t cap = std::min(budget, (size + clusterBytes - 1) / clusterBytes + 1);
        fat->followChain(firstCluster, size, chain, status, comparison, cap);
        m_chainSteps += chain.size();
        followed = chain.size() < budget;
        if (followed && !deleted && size != 0 && status != chainUnknown)
            copies = compareCopies(firstCluster, size, cap, chain, status, comparison, apart);
    }
    // The chain's clusters in its order, up to the size.
    const auto appendChain = [&] {
        uint64_t left = size;
        for (uint32_t cluster : chain) {
            const uint32_t sector = clusterToSector(cluster);
            if (left == 0 || sector == invalidSector || uint64_t(sector) * 512 >= availableBytes) break;
            append(uint64_t(sector) * 512, std::min(left, clusterBytes));
            left -= std::min(left, clusterBytes);
        }
    };
    // The volume's chain steps are spent, or those of comparing the copies:
    // its first cluster is all that is known to be the file's, kept as partial.
    if (!followed || copies == ChainBreak::notCompared) {
        KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster << ": its chain was not "
                              << (followed ? "compared across the FAT copies" : "followed");
        if (size > clusterBytes) broken = followed ? ChainBreak::notCompared : ChainBreak::notFollowed;
        append(start, std::min(size, clusterBytes));
        return;
    }
    // Copies that give the chain apart, none shown right: the clusters both
    // give are the file's, the rest is not known.
    if (copies == ChainBreak::copiesDisagree) {
        broken = ChainBreak::copiesDisagree;
        if (into) into->copiesApart = apart;
        appendChain();
        return;
    }
    // A link no copy of the FAT could give: the clusters before it are the
    // file's; a file they do not cover is partial.
    if (status == chainUnknown) {
        if (uint64_t(chain.size()) * clusterBytes < size) broken = ChainBreak::fatUnread;
        appendChain();
        return;
    }
    if (size == 0) {
        // An empty file is still a file: offered, and finished without a write.
        runs.push_back({start, 0});
        return;
    }
    // A live file's bytes are its chain's, in the chain's order, whatever the
    // clusters that follow on the volume hold: a chain longer than the size
    // gives its first bytes (a write cut before the size was updated), one that
    // ends, loops back or breaks off at a free or invalid link before the size
    // gives what it holds (partial). A first cluster whose own entry is free
    // names no chain: only that cluster is known to be the file's.
    if (!deleted && fat && status == chainFreeFirst) {
        KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster
                              << ": the FAT gives its first cluster as free, only that cluster kept";
        if (size > clusterBytes) broken = ChainBreak::freeFirst;
        append(start, std::min(size, clusterBytes));
        return;
    }
    if (!deleted && fat) {
        if (comparison == chainShorter) {
            broken = status == chainLoop        ? ChainBreak::loop
                     : status == chainFreeLater ? ChainBreak::freeLink
                     : status == chainEnded     ? ChainBreak::ended
                                                : ChainBreak::badLink;
            KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster << ": its chain stops after "
                                  << chain.size() << " clusters, short of its " << size << " bytes";
        }
        appendChain();
        return;
    }
    // A deleted file's chain is used when it fits its size exactly.
    if (deleted && fat && (status == chainEnded || status == chainLoop || status == chainFreeLater) &&
        comparison == chainLengthMatches) {
        appendChain();
        return;
    }
    if (!deleted || !fat) {
        // Contiguous: held to the volume, never past its end. Past its first
        // cluster that is a guess, deleted or not.
        withoutChain = deleted || size > clusterBytes;
        append(start, size);
        return;
    }
    withoutChain = true;
    // A deleted file's chain is gone: its data is taken from the first cluster
    // on, passing over the clusters the FAT gives to other files.
    const uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
    uint64_t taken = 0;
    for (uint64_t cluster = firstCluster;
         taken < needed && skipped <= needed + maxSkippedClusters && m_clustersPassedOver < maxPassedOverTotal;
         ++cluster) {
        const uint32_t sector = clusterToSector(uint32_t(std::min<uint64_t>(cluster, invalidSector)));
        if (sector == invalidSector || uint64_t(sector) * 512 >= availableBytes) break;
        const uint64_t entry = cluster == firstCluster ? 0 : fat->getEntry(uint32_t(cluster));
        // Whether a cluster whose entry no copy gives is free is unknown: the
        // search stops there.
        if (entry == FATTable::unknownEntry) break;
        // An erased entry is no evidence the cluster is taken: read, as a
        // free one is (the file's type, and the claims of live chains, judge).
        if (entry != 0 && !fat->isErasedEntry(uint32_t(cluster))) {
            ++skipped;
            ++m_clustersPassedOver;
            continue;
        }
        append(uint64_t(sector) * 512, clusterBytes);
        ++taken;
    }
}

ChainBreak FSScannerFAT::compareCopies(uint32_t firstCluster, uint64_t size, uint64_t cap,
                                       std::vector<uint32_t>& chain, int32_t& status, int32_t& comparison,
                                       CopiesApart& apart) {
    FATTable* used = firstFAT();
    const uint64_t clusterBytes = uint64_t(m_sectorsPerCluster) * 512;
    if (!used || m_otherCopies.empty() || clusterBytes == 0) return ChainBreak::none;
    const uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
    // Over the file's clusters: those a chain gives past its size hold none of its bytes.
    const auto same = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        const size_t n = size_t(std::min<uint64_t>(a.size(), needed));
        return n == size_t(std::min<uint64_t>(b.size(), needed)) && std::equal(a.begin(), a.begin() + long(n), b.begin());
    };
    struct Given {
        uint32_t copy;
        FATTable* table;
        std::vector<uint32_t> chain;
        int32_t status;
        int32_t comparison;
    };
    const uint32_t usedCopy = m_choice.used;
    // Every copy with a say, the one used first.
    std::vector<Given> given{{usedCopy, used, chain, status, comparison}};
    if (m_compareSteps.size() < m_otherCopies.size()) m_compareSteps.resize(m_otherCopies.size(), 0);
    for (uint32_t copy = 0; copy < m_otherCopies.size(); ++copy) {
        if (!m_otherCopies[copy]) continue;
        // A copy whose steps are spent was not compared: what it gives is not known.
        uint64_t& steps = m_compareSteps[copy];
        if (steps >= maxChainStepsTotal) return ChainBreak::notCompared;
        const uint64_t left = maxChainStepsTotal - steps;
        Given other{copy, m_otherCopies[copy].get(), {}, chainOutOfRange, chainShorter};
        other.table->followChain(firstCluster, size, other.chain, other.status, other.comparison, std::min(cap, left));
        steps += other.chain.size();
        if (left < cap && other.chain.size() >= left) return ChainBreak::notCompared;
        if (other.status != chainUnknown) given.push_back(std::move(other));
    }
    if (std::all_of(given.begin() + 1, given.end(), [&](const Given& g) { return same(g.chain, chain); }))
        return ChainBreak::none;
    // A copy's chain is shown wrong when it does not end at exactly the
    // file's size, or runs into a chain every copy gives: a cluster past its
    // first that another link leads to too, which every copy gives so. A link
    // into it that the copies give apart is another file's damage, no
    // evidence for this one.
    std::vector<uint32_t> from;
    const auto shownWrong = [&](const Given& g) {
        if (g.status != chainEnded || g.comparison != chainLengthMatches) return true;
        if (m_copyMerges.size() <= g.copy) m_copyMerges.resize(g.copy + 1);
        if (!m_copyMerges[g.copy])
            m_copyMerges[g.copy] = std::make_unique<ChainMerges>(*g.table, clusterLimit(*g.table), true);
        const ChainMerges& merges = *m_copyMerges[g.copy];
        for (size_t i = 1; i < g.chain.size(); ++i) {
            if (!merges.isMerge(g.chain[i]) || !merges.linksInto(g.chain[i], from)) continue;
            for (uint32_t link : from)
                if (link != g.chain[i - 1] && std::all_of(given.begin(), given.end(), [&](const Given& each) {
                        return each.table->getEntry(link) == g.chain[i];
                    }))
                    return true;
        }
        return false;
    };
    std::vector<const Given*> left;
    for (const Given& g : given)
        if (!shownWrong(g)) left.push_back(&g);
    const bool oneLeft = !left.empty() && std::all_of(left.begin(), left.end(), [&](const Given* g) {
        return same(g->chain, left.front()->chain);
    });
    if (oneLeft) {
        const Given& right = *left.front();
        if (!same(right.chain, chain)) {
            KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster << ": FAT copy " << usedCopy + 1
                                  << " gives a chain shown wrong for it, copy " << right.copy + 1
                                  << " one that ends at its size; that one followed";
            chain = right.chain;
            status = right.status;
            comparison = right.comparison;
        }
        return ChainBreak::none;
    }
    // None left, or two apart: nothing read shows which is right.
    const Given& other =
        *std::find_if(given.begin() + 1, given.end(), [&](const Given& g) { return !same(g.chain, chain); });
    size_t part = 0;
    while (part < chain.size() && part < other.chain.size() && chain[part] == other.chain[part]) ++part;
    if (part == 0) return ChainBreak::none;
    apart = {usedCopy, other.copy, chain[part - 1]};
    KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster << ": FAT copies " << usedCopy + 1 << " and "
                          << other.copy + 1 << " give its chain apart after cluster " << chain[part - 1] << ", "
                          << (left.size() > 1 ? "each ending at its size" : "none shown right")
                          << "; its first " << part << " clusters kept";
    chain.resize(part);
    return ChainBreak::copiesDisagree;
}

bool FSScannerFAT::isBareSector(uint64_t sector) {
    const uint8_t* data = readDirectorySector(sector);
    if (!data) return false;
    if (std::all_of(data, data + 512, [](uint8_t b) { return b == 0; })) return false;
    const int32_t kind = m_dataCheck.validate(data);
    return kind == dsContinuation || kind == dsSubdirStart || kind == dsRootStart;
}

bool FSScannerFAT::namesNoData(const VolumeObjectImpl& file) {
    if (!file.isFile() || file.runs.empty() || file.runs.front().length == 0) return false;
    const uint64_t sector = file.runs.front().position / 512;
    // A copy of the entry of a deleted file read already: the same first
    // cluster, stamp and size name that file again. Data other deleted files
    // hold is weighed with every claim once all are read (see
    // cutOverwrittenFiles).
    if (m_deletedEntries.count({sector, file.writtenAt, file.Size}) != 0) return true;
    if (const uint32_t cluster = sectorToCluster(sector); cluster != invalidSector)
        if (FATTable* fat = firstFAT()) {
            const uint64_t link = fat->getEntry(cluster);
            // A first cluster a file or folder holds now was written over; an
            // erased entry shows no owner.
            if (link != 0 && link != FATTable::unknownEntry && !fat->isErasedEntry(cluster)) return true;
            // A free cluster's first sector was read by the survey.
            if (link == 0 && m_search) return m_search->holdsEntries(cluster);
        }
    // Files whose first sector is blank (an image's, a file of zeros first)
    // name data all the same, in whatever folder: one blank sector is no
    // evidence either way.
    return isBareSector(sector);
}

uint32_t FSScannerFAT::parentOfSubfolder(const RawDirectoryEntry& entry) {
    const uint32_t cluster = entryFirstCluster(entry.data());
    const uint32_t sector = clusterToSector(cluster);
    if (sector == invalidSector || uint64_t(sector) >= endSector()) return 0;
    const uint8_t* data = readDirectorySector(sector);
    if (!data || m_validator.validate(data) != dsSubdirStart) return 0;
    const auto& entries = m_validator.getEntries();
    if (entryFirstCluster(entries[size_t(m_validator.getDotIndex())].data()) != cluster) return 0;
    const uint32_t parent = entryFirstCluster(entries[size_t(m_validator.getDotDotIndex())].data());
    return parent >= 2 && parent != cluster ? parent : 0;
}

void FSScannerFAT::searchOrphanClusters() {
    FATTable* fat = firstFAT();
    if (!fat || m_sectorsPerCluster == 0 || !m_knownTreeRead) return;
    const uint64_t r = m_fileSystem.RelativeDataSector;
    // Every free cluster of the volume: a folder whose entry slot new files
    // took is named by nothing, and a folder's later cluster may follow a
    // large file's data anywhere on the card.
    FreeClusterSearch search(*fat, clusterLimit(*fat), [&](uint32_t cluster) {
        const uint32_t sector = clusterToSector(cluster);
        return sector == invalidSector || m_directorySectors.contains({sector, 1}) ||
               m_deletedData.contains({sector, 1});
    });
    // The survey walks the free clusters in order: their sectors are read in
    // chunks, one read of the view for many clusters.
    ChunkedSectors chunks(*this, std::min<uint64_t>(endSector(), m_settings.mediumBytes / 512 > m_fileSystem.firstSector
                                                                     ? m_settings.mediumBytes / 512 - m_fileSystem.firstSector
                                                                     : 0),
                          m_sectorsPerCluster, m_fileSystem.RelativeDataSector,
                          [this](uint64_t sector) { return readDirectorySector(sector); });
    // Ranges the medium holds as zeros without storing them (the holes of a
    // sparse image) are blank without a read: found one at a time, ahead.
    uint64_t zerosFirst = 0;
    uint64_t zerosEnd = 0;
    search.survey([&](uint32_t cluster) {
        using First = FreeClusterSearch::FirstSector;
        const uint32_t sector = clusterToSector(cluster);
        if (sector == invalidSector || sector + uint64_t(m_sectorsPerCluster) > endSector()) return First::other;
        const uint64_t at = uint64_t(sector) * 512;
        if (at >= zerosEnd && !findKnownZeros(at, zerosFirst, zerosEnd)) zerosFirst = zerosEnd = ~uint64_t(0);
        if (at >= zerosFirst && zerosEnd - at >= 512) return First::blank;
        const uint8_t* data = chunks.sector(sector);
        if (!data) return First::other;
        if (std::all_of(data, data + 512, [](uint8_t b) { return b == 0; })) return First::blank;
        const int32_t kind = m_dataCheck.validate(data);
        return kind == dsContinuation || kind == dsSubdirStart || kind == dsRootStart ? First::directory
                                                                                       : First::other;
    });
    m_search = &search;
    // The directories read from `from` on go to the unknown folder unless
    // placed; every entry read counts, those passed over too.
    const auto kept = [&](size_t from, uint64_t madeUpBefore) {
        uint64_t entries = m_madeUpEntries - madeUpBefore;
        for (size_t i = from; i < m_found.size(); ++i) {
            m_orphans.insert(m_found[i].get());
            m_freeSpaceFolders.insert(m_found[i].get());
            entries += m_found[i]->getChildren().size();
        }
        return entries;
    };
    FreeClusterSearch::Reader reader;
    reader.firstSector = [&](uint32_t cluster) {
        const uint32_t sector = clusterToSector(cluster);
        return sector == invalidSector ? FreeClusterSearch::invalid : uint64_t(sector);
    };
    reader.sector = [&](uint64_t sector) { return readDirectorySector(sector); };
    reader.folderStart = [&](uint64_t sector) {
        // A deleted folder's start no entry leads to.
        const size_t before = m_found.size();
        const uint64_t madeUpBefore = m_madeUpEntries;
        examineCandidate(sector);
        return kept(before, madeUpBefore);
    };
    reader.laterCluster = [&](uint64_t first, const std::vector<RawDirectoryEntry>& entries) {
        uint32_t parent = 0;
        for (const RawDirectoryEntry& entry : entries)
            if (parent == 0 && !isLongNamePart(entry) && !isLabel(entry) && entry[0] != '.' &&
                (entry[DirEntry::attributes] & DirEntry::attrDirectory) != 0)
                parent = parentOfSubfolder(entry);
        m_directorySectors.insert({first, m_sectorsPerCluster});
        m_freeSpaceSectors.insert({first, m_sectorsPerCluster});
        m_scanSet.erase({first, m_sectorsPerCluster});
        m_doneSet.insert({first, m_sectorsPerCluster});
        const uint64_t madeUpBefore = m_madeUpEntries;
        auto directory = buildDirectory(first, entries, 0);
        if (parent != 0 && clusterToSector(parent) != invalidSector) {
            // Tied to its folder as a nameless part of it.
            auto dotDot = std::make_unique<VolumeObjectImpl>(m_volume, true);
            dotDot->name = "..";
            dotDot->dataPosition = uint64_t(clusterToSector(parent)) * 512;
            dotDot->containerPosition = first * 512;
            directory->addChild(std::move(dotDot));
        }
        // The folders it names are read as deleted ones.
        std::vector<uint64_t> subfolders;
        for (const auto& child : directory->getChildren())
            if (child->isDirectory() && !isDotEntry(*child, "..") && child->dataPosition / 512 >= r)
                subfolders.push_back(child->dataPosition / 512);
        const size_t before = m_found.size();
        m_found.push_back(std::move(directory));
        for (uint64_t sector : subfolders)
            if (!m_doneSet.contains({sector, 1}) && !m_directorySectors.contains({sector, 1}))
                examineCandidate(sector);
        return kept(before, madeUpBefore);
    };
    const bool wasFreeSpace = m_freeSpace;
    m_freeSpace = true;
    const uint64_t found = search.run(reader, m_sectorsPerCluster, endSector(), m_validator);
    m_freeSpace = wasFreeSpace;
    m_search = nullptr;
    if (m_madeUpEntries != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << m_madeUpEntries
                              << " entries read from free clusters name no data of their own (a blank or "
                                 "directory sector, data another file holds), passed over";
    if (found != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << found
                              << " directory clusters no folder reached found in free space";
    if (search.spent()) {
        // What lies past the budget is not read: told with the folder of
        // files whose folder is unknown.
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": the search of free "
                              << "clusters for folders stopped after " << search.getKept() << " entries";
        if (m_volume) m_volume->setFreeSearchStoppedAt(std::max<uint64_t>(search.getKept(), 1));
    }
}

void FSScannerFAT::cutOverwrittenFiles() {
    FATTable* fat = firstFAT();
    if (!fat || m_sectorsPerCluster == 0) return;
    using Evidence = ClusterClaims::Evidence;
    const uint64_t clusterSectors = m_sectorsPerCluster;
    ClusterClaims claims;
    // The clusters live entries hold along the FAT, each with when it was
    // written (a folder grows at any time: taken as written last).
    std::map<uint64_t, std::pair<uint64_t, uint32_t>> writtenAt;  // first sector -> end, stamp
    // An erased entry shows no owner: such a folder cluster is live when
    // the known tree holds it.
    const auto inUse = [&](uint64_t position) {
        const uint32_t cluster = sectorToCluster(position / 512);
        const uint64_t entry = cluster == invalidSector ? 0 : fat->getEntry(cluster);
        return entry != 0 && entry != FATTable::unknownEntry &&
               (!fat->isErasedEntry(cluster) || m_folderOfCluster.count(cluster) != 0);
    };
    for (const auto& [first, end] : m_directorySectors.ranges())
        for (uint64_t sector = first; sector < end; sector += clusterSectors) {
            const uint64_t to = std::min(sector + clusterSectors, end);
            if (inUse(sector * 512)) {
                claims.holdLive(sector, to);
                writtenAt[sector] = {to, UINT32_MAX};
            } else {
                claims.holdFolder(sector, to, m_freeSpaceSectors.contains({sector, 1}));
            }
        }
    // A live entry names its first cluster: a link there that looks erased
    // (one-cluster files in a row end in all-ones marks too) still holds it.
    const auto linked = [&](uint64_t position) {
        const uint32_t cluster = sectorToCluster(position / 512);
        const uint64_t entry = cluster == invalidSector ? 0 : fat->getEntry(cluster);
        return entry != 0 && entry != FATTable::unknownEntry;
    };
    std::vector<VolumeObjectImpl*> deleted;
    for (const auto& directory : m_found)
        for (const auto& child : directory->getChildren()) {
            if (!child->isFile() || child->runs.empty()) continue;
            // A live file whose first cluster the FAT gives as free holds no chain.
            if (child->Deleted) {
                deleted.push_back(child.get());
            } else if (linked(child->runs.front().position)) {
                for (const DataRun& run : child->runs) {
                    // Its last cluster's slack is its cluster too.
                    const uint64_t first = run.position / 512;
                    const uint64_t clusters = (run.length + clusterSectors * 512 - 1) / (clusterSectors * 512);
                    const uint64_t end = first + clusters * clusterSectors;
                    claims.holdLive(first, end);
                    writtenAt[first] = {end, child->writtenAt};
                }
            }
        }
    if (deleted.empty()) return;
    // Whether clusters in use in sectors [first, end) were written after
    // `stamp`: a live file written later, a folder, or clusters no live entry
    // names. At one stamp which came first is not known: the file's bytes
    // around them are judged by what they hold.
    const auto writtenLater = [&](uint64_t first, uint64_t end, uint32_t stamp) {
        uint64_t covered = 0;
        auto it = writtenAt.upper_bound(first);
        if (it != writtenAt.begin()) --it;
        for (; it != writtenAt.end() && it->first < end; ++it) {
            const uint64_t from = std::max(it->first, first), to = std::min(it->second.first, end);
            if (from >= to) continue;
            if (it->second.second > stamp) return true;
            covered += to - from;
        }
        return covered < end - first;
    };
    // Whether the entry's first cluster, at byte `position`, starts a file of
    // a known type: without that look its first cluster is no more than the
    // first of its chain or guessed run.
    const auto borneOut = [&](uint64_t position) {
        if (!m_settings.startsKnownType) return false;
        return m_settings.startsKnownType(m_fileSystem.firstSector * 512 + position, clusterSectors * 512);
    };
    // Each piece of a file: its run and the byte of the run it starts at.
    std::vector<std::vector<std::pair<size_t, uint64_t>>> places(deleted.size());
    for (size_t f = 0; f < deleted.size(); ++f) {
        const VolumeObjectImpl& file = *deleted[f];
        // Entries of directories found in free space are the weakest claims:
        // no file read from a folder is cut by them.
        const bool foundInFreeSpace = m_freeSpaceFiles.count(&file) != 0;
        const Evidence rest = foundInFreeSpace       ? Evidence::freeSpace
                              : file.readWithoutChain ? Evidence::guessedRun
                                                      : Evidence::chain;
        std::vector<ClusterClaims::Piece> pieces;
        std::optional<size_t> keptPieces;
        for (size_t k = 0; k < file.runs.size(); ++k) {
            const DataRun& run = file.runs[k];
            const uint64_t first = run.position / 512;
            const uint64_t end = (run.position + run.length + 511) / 512;
            if (k != 0 && file.passesClustersInUse && !keptPieces) {
                // Read without a chain, it passed over clusters in use: written
                // after it, they lie where its bytes lay (a new file over its
                // middle or end), and what follows is not known to be its own.
                const DataRun& before = file.runs[k - 1];
                const uint64_t gapFirst = (before.position + before.length + 511) / 512;
                if (gapFirst < first && writtenLater(gapFirst, first, file.writtenAt)) keptPieces = pieces.size();
            }
            if (k == 0 && !foundInFreeSpace) {
                const uint64_t split = std::min(first + clusterSectors, end);
                pieces.push_back({first, split, borneOut(run.position) ? Evidence::ownFirst : rest});
                places[f].emplace_back(k, 0);
                if (split < end) {
                    pieces.push_back({split, end, rest});
                    places[f].emplace_back(k, (split - first) * 512);
                }
            } else {
                pieces.push_back({first, end, rest});
                places[f].emplace_back(k, 0);
            }
        }
        claims.addFile(std::move(pieces), file.writtenAt, keptPieces);
    }
    const ClusterClaims::Result result = claims.cuts();
    uint64_t byLive = 0;
    uint64_t byDeleted = 0;
    uint64_t overlapping = 0;
    for (size_t f = 0; f < deleted.size(); ++f) {
        VolumeObjectImpl* file = deleted[f];
        if (const auto& overlap = result.overlaps[f]) {
            ++overlapping;
            file->overlapsWith = deleted[overlap->other];
            file->overlapCluster = sectorToCluster(overlap->sector);
            KX_LOG(Log::llNotice) << "FAT deleted file '" << file->name << "' at byte " << file->runs.front().position
                                  << ": shares clusters with '" << file->overlapsWith->name
                                  << "', a deleted file of the same stamp, from cluster " << file->overlapCluster
                                  << "; which came last is not known, both kept";
        }
        if (!result.cuts[f]) continue;
        const ClusterClaims::Cut& cut = *result.cuts[f];
        const auto [run, offset] = places[f][cut.piece];
        const uint64_t firstByte = file->runs.front().position;
        file->runs[run].length = std::min(file->runs[run].length, offset + cut.sectorsKept * 512);
        file->runs.resize(run + 1);
        std::erase_if(file->runs, [](const DataRun& kept) { return kept.length == 0; });
        uint64_t kept = 0;
        for (const DataRun& each : file->runs) kept += each.length;
        if (kept == 0 && m_freeSpaceFiles.count(file) != 0) {
            // Found in free space, it names nothing that is its own.
            ++m_madeUpEntries;
            KX_LOG(Log::llNotice) << "FAT entry '" << file->name << "' read from a free cluster names data a file "
                                  << "read from a folder, or one written later, holds; passed over";
            file->getParent()->removeChild(file);
            continue;
        }
        // Nothing left is still told: one run of no bytes where it began.
        if (file->runs.empty()) file->runs.push_back({firstByte, 0});
        const bool live = cut.by == ClusterClaims::CutBy::live;
        const bool start = cut.by == ClusterClaims::CutBy::anotherStart;
        file->chainBreak = live ? ChainBreak::overwritten
                           : start ? ChainBreak::anotherStartsThere
                                   : ChainBreak::overwrittenByDeleted;
        ++(live ? byLive : byDeleted);
        KX_LOG(Log::llNotice) << "FAT deleted file '" << file->name << "' at byte " << firstByte << ": " << kept
                              << " of its " << file->Size << " bytes read before a cluster "
                              << (live    ? "a live file or folder holds, or written after it"
                                  : start ? "where another entry's chain starts, its bytes bearing it out"
                                          : "a stronger claim, or a deleted file or folder written later, holds");
    }
    if (byLive != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << byLive
                              << " deleted files overwritten by live files or folders, cut there";
    if (byDeleted != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << byDeleted
                              << " deleted files overwritten by deleted files or folders, cut there";
    if (overlapping != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << overlapping
                              << " deleted files share clusters with others of the same stamp, each kept with "
                                 "every byte";
}

void FSScannerFAT::scanDirectories() {
    // A medium that ends before the pass reached the FAT copies, the root or
    // the data area: they are judged and read now, and what lies past its end
    // is told as not read.
    while (m_fatsLoaded < m_fileSystem.getNumberOfFATs()) loadFAT(m_fatsLoaded++);
    if (!m_rootDone) {
        readFixedRoot();
        m_rootDone = true;
    }
    if (!m_knownTreeRead) readKnownTree();
    if (FATTable* fat = firstFAT(); fat && fat->getSectorsUnread() != 0) {
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": "
                              << fat->getSectorsUnread() << " sectors of its FAT unreadable in every copy";
        m_volume->setFATSectorsUnread(fat->getSectorsUnread());
    }
    searchOrphanClusters();
    cutOverwrittenFiles();
    std::map<uint64_t, VolumeObjectImpl*> index;
    std::multimap<uint64_t, VolumeObjectImpl*> references;
    // Which tree each directory node belongs to, as a union-find over the
    // found directories: a link that would make a directory its own ancestor
    // joins two nodes of one tree. Walking up the parents instead costs the
    // depth for every directory, the square of the depth for a deep nest.
    std::unordered_map<const VolumeObjectImpl*, size_t> treeOf;
    std::vector<size_t> trees(m_found.size());
    std::iota(trees.begin(), trees.end(), size_t(0));
    const auto treeRoot = [&](size_t tree) {
        while (trees[tree] != tree) tree = trees[tree] = trees[trees[tree]];
        return tree;
    };
    const uint64_t rootPosition =
        m_fileSystem.type == fstFAT32 ? uint64_t(clusterToSector(m_fileSystem.fat32.RootDirectoryCluster)) * 512
                                      : m_rootStart * 512;
    const bool rootKnown = m_fileSystem.type != fstFAT32 || rootPosition != uint64_t(invalidSector) * 512;
    for (size_t i = 0; i < m_found.size(); ++i) {
        const VolumeObjectImpl* directory = m_found[i].get();
        index.emplace(directory->dataPosition, m_found[i].get());
        treeOf[directory] = i;
        for (const auto& child : directory->getChildren()) {
            // A folder entry naming the root (known from the boot sector) is a
            // loop, as one naming its parent is: the root stays the root.
            if (!child->isDirectory() || isDotEntry(*child, ".") || isDotEntry(*child, "..") ||
                (rootKnown && child->dataPosition == rootPosition) || m_loopEntries.count(child.get()) != 0)
                continue;
            references.emplace(child->dataPosition, child.get());
            treeOf[child.get()] = i;
        }
    }

    std::vector<std::pair<std::unique_ptr<VolumeObjectImpl>, size_t>> remaining;
    for (size_t i = 0; i < m_found.size(); ++i) {
        std::unique_ptr<VolumeObjectImpl>& h = m_found[i];
        auto [first, last] = references.equal_range(h->dataPosition);
        std::vector<VolumeObjectImpl*> referring;
        for (auto it = first; it != last; ++it) referring.push_back(it->second);
        references.erase(first, last);
        // An entry inside h's own subtree would make h its own ancestor.
        std::erase_if(referring, [&](VolumeObjectImpl* entry) { return treeRoot(treeOf.at(entry)) == treeRoot(i); });
        if (!referring.empty()) {
            // A known folder is the first entry's that reached it from the root.
            const auto known = m_folderEntry.find(h.get());
            VolumeObjectImpl* winner = referring.front();
            for (VolumeObjectImpl* entry : referring)
                if (known != m_folderEntry.end() ? entry == known->second : entry->Score >= winner->Score)
                    winner = entry;
            for (VolumeObjectImpl* entry : referring)
                if (entry != winner) entry->duplicateOf = winner;
            winner->adoptChildren(*h);
            trees[treeRoot(i)] = treeRoot(treeOf.at(winner));
            auto slot = index.find(h->dataPosition);
            if (slot != index.end() && slot->second == h.get()) slot->second = winner;
            h.reset();
            continue;
        }
        if (!m_volume->getRoot() && h->dataPosition == rootPosition && rootKnown) {
            m_volume->setRoot(std::move(h));
            continue;
        }
        remaining.emplace_back(std::move(h), i);
    }
    m_found.clear();
    m_folderEntry.clear();
    m_loopEntries.clear();

    std::unique_ptr<VolumeObjectImpl> unknown;
    for (auto& [o, tree] : remaining) o->Deleted = true;
    for (auto& [o, tree] : remaining) {
        const auto& children = o->getChildren();
        auto dotDot =
            std::find_if(children.begin(), children.end(), [](const auto& c) { return isDotEntry(*c, ".."); });
        VolumeObjectImpl* parent = nullptr;
        if (dotDot != children.end()) {
            auto target = index.find((*dotDot)->dataPosition);
            if (target != index.end()) parent = target->second;
        }
        // A ".." that leads into o's own subtree is ignored, and so is one of
        // a folder read from free clusters naming a live folder: that folder
        // may stand where o's deleted parent stood, and no entry of it names o.
        if (parent && (treeRoot(treeOf.at(parent)) == treeRoot(tree) ||
                       (!parent->Deleted && m_freeSpaceFolders.count(o.get()) != 0)))
            parent = nullptr;
        if (parent && parent->isDirectory() && (*dotDot)->dataPosition != 0) {
            o->containerPosition = parent->dataPosition;
            trees[treeRoot(tree)] = treeRoot(treeOf.at(parent));
            parent->addChild(std::move(o));
        } else if (m_orphans.count(o.get()) != 0) {
            if (!unknown) {
                unknown = std::make_unique<VolumeObjectImpl>(m_volume, true);
                unknown->name = unknownFolderName;
                unknown->Deleted = true;
            }
            unknown->addChild(std::move(o));
        } else {
            m_volume->addDetachedDirectory(std::move(o));
        }
    }
    // Where the search stopped at its budget the volume tells it.
    if (unknown) m_volume->addDetachedDirectory(std::move(unknown));
    m_orphans.clear();
    m_freeSpaceFolders.clear();
    m_volume->dump();
}

}  // namespace FileSystems
