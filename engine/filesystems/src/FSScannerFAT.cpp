#include "filesystems/FSScannerFAT.h"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "OnDiskLayout.h"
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
    m_deletedHolders.clear();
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
        if (m_acceptedFATs.size() > 1) {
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
    // A copy read whole alone stands as it was judged.
    if (others.empty() || m_judged[chosen]->getSectorsUnread() == 0)
        m_fats[chosen] = std::move(m_judged[chosen]);
    else
        m_fats[chosen] = std::make_unique<FATTable>(&m_fileSystem, chosen, this, others);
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
    for (size_t i = 0; i < k; ++i) m_folderOfCluster.emplace(chain[i], folder->dataPosition);
    if (how == ClustersRead::intoAnother)
        if (const auto other = m_folderOfCluster.find(chain[k]); other != m_folderOfCluster.end())
            folder->tailReadAs = other->second;
    if (how == ClustersRead::atAMerge)
        m_tailClaims.add(chain[k],
                         {folder.get(), std::vector<uint32_t>(chain.begin(), chain.begin() + long(k)), reader});
    return folder;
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
        if (status == chainFreeFirst)
            walk.emplace(*fat, c, uint64_t(m_sectorsPerCluster) * 512, m_fileSystem.BlockCount + 2,
                         maxSkippedClusters, [this](uint32_t other) {
                             const uint32_t sector = clusterToSector(other);
                             return sector != invalidSector && m_deletedData.contains({sector, 1});
                         });
        if (status != chainEnded && !chainUnread) chain.clear();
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
        m_scanSet.erase({first, m_sectorsPerCluster});
        m_doneSet.insert({first, m_sectorsPerCluster});
        entries.insert(entries.end(), clusterEntries.begin(), clusterEntries.end());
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
    m_found.push_back(buildDirectory(s, entries, entriesPassedOver));
    if (m_freeSpace) m_freeSpaceFolders.insert(m_found.back().get());
    m_freeSpace = wasFreeSpace;
    m_found.back()->sectorsUnreadable = unreadable;
    m_found.back()->tailNotRead = cut || chainUnread;
}

std::unique_ptr<VolumeObjectImpl> FSScannerFAT::buildDirectory(uint64_t sector,
                                                               const std::vector<RawDirectoryEntry>& entries,
                                                               uint64_t entriesPassedOver) {
    auto directory = std::make_unique<VolumeObjectImpl>(m_volume, true);
    directory->dataPosition = sector * 512;
    directory->entriesPassedOver = entriesPassedOver;
    if (entriesPassedOver != 0)
        KX_LOG(Log::llNotice) << "FAT directory at sector " << sector << ": " << entriesPassedOver
                              << " entries that name no file or folder passed over";
    LongNameAccumulator longName;
    for (const RawDirectoryEntry& entry : entries) {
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
                if (node->Deleted && node->isFile())
                    for (const DataRun& run : node->runs) {
                        m_deletedData.insert({run.position / 512, (run.length + 511) / 512});
                        holdDeletedData(run.position / 512, (run.position + run.length + 511) / 512,
                                        node->writtenAt, node->runs.front().position / 512);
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
    if (fat && m_chainSteps < maxChainStepsTotal) {
        // One cluster past the size tells a chain longer than the file: a walk
        // costs at most the file's own clusters, however long the chain runs.
        const uint64_t budget = maxChainStepsTotal - m_chainSteps;
        const uint64_t cap = std::min(budget, (size + clusterBytes - 1) / clusterBytes + 1);
        fat->followChain(firstCluster, size, chain, status, comparison, cap);
        m_chainSteps += chain.size();
        followed = chain.size() < budget;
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
    if (!followed) {
        // The volume's chain steps are spent: its first cluster is all that is
        // known to be the file's, kept as partial.
        KX_LOG(Log::llNotice) << "FAT file at cluster " << firstCluster << ": its chain was not followed";
        if (size > clusterBytes) broken = ChainBreak::notFollowed;
        append(start, std::min(size, clusterBytes));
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
        if (entry != 0) {
            ++skipped;
            ++m_clustersPassedOver;
            continue;
        }
        append(uint64_t(sector) * 512, clusterBytes);
        ++taken;
    }
}

bool FSScannerFAT::isBareSector(uint64_t sector) {
    const uint8_t* data = readDirectorySector(sector);
    if (!data) return false;
    if (std::all_of(data, data + 512, [](uint8_t b) { return b == 0; })) return true;
    const int32_t kind = m_dataCheck.validate(data);
    return kind == dsContinuation || kind == dsSubdirStart || kind == dsRootStart;
}

void FSScannerFAT::holdDeletedData(uint64_t first, uint64_t end, uint32_t writtenAt, uint64_t fileStart) {
    if (first >= end) return;
    // Split the ranges that cross `first` or `end`, then give each part
    // inside the later file, and the gaps this one.
    const auto split = [&](uint64_t at) {
        auto it = m_deletedHolders.upper_bound(at);
        if (it == m_deletedHolders.begin()) return;
        --it;
        if (it->first < at && it->second.end > at) {
            DataHolder right = it->second;
            it->second.end = at;
            m_deletedHolders.emplace(at, right);
        }
    };
    split(first);
    split(end);
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    uint64_t cursor = first;
    for (auto it = m_deletedHolders.lower_bound(first); it != m_deletedHolders.end() && it->first < end; ++it) {
        if (it->first > cursor) gaps.emplace_back(cursor, it->first);
        if (writtenAt > it->second.writtenAt) it->second = {it->second.end, writtenAt, fileStart};
        cursor = it->second.end;
    }
    if (cursor < end) gaps.emplace_back(cursor, end);
    for (const auto& [from, to] : gaps) m_deletedHolders.emplace(from, DataHolder{to, writtenAt, fileStart});
}

bool FSScannerFAT::namesNoData(const VolumeObjectImpl& file) {
    if (!file.isFile() || file.runs.empty() || file.runs.front().length == 0) return false;
    const uint64_t sector = file.runs.front().position / 512;
    // Data another deleted file holds already names no data of its own when
    // that file was written later (a disk image's own entries are older than
    // the image), or at once and from the same first sector (a copy of its
    // entry). One written later than the file read there lies over it: its
    // own data, and the earlier file is cut where they meet.
    if (m_deletedData.contains({sector, 1})) {
        auto it = m_deletedHolders.upper_bound(sector);
        if (it == m_deletedHolders.begin()) return true;
        --it;
        if (it->second.end <= sector) return true;
        const DataHolder& holder = it->second;
        if (holder.writtenAt > file.writtenAt || (holder.writtenAt == file.writtenAt && holder.fileStart == sector))
            return true;
    }
    if (const uint32_t cluster = sectorToCluster(sector); cluster != invalidSector)
        if (FATTable* fat = firstFAT()) {
            const uint64_t link = fat->getEntry(cluster);
            // A first cluster a file or folder holds now was written over.
            if (link != 0 && link != FATTable::unknownEntry) return true;
            // A free cluster's first sector was read by the survey.
            if (link == 0 && m_search) return m_search->isBare(cluster);
        }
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

namespace {

// The sectors of `range` that `set` holds too, added to `out`.
void addOverlap(const SectorRangeSet& set, SectorRange range, SectorRangeSet& out) {
    const auto& ranges = set.ranges();
    auto it = ranges.upper_bound(range.first);
    if (it != ranges.begin()) --it;
    for (; it != ranges.end() && it->first < range.end(); ++it) {
        const uint64_t first = std::max(it->first, range.first);
        const uint64_t end = std::min(it->second, range.end());
        if (first < end) out.insert({first, end - first});
    }
}

// Where a deleted file stops being its own: the run and the bytes of it kept.
struct CutPoint {
    size_t run = SIZE_MAX;
    uint64_t kept = 0;
    ChainBreak why = ChainBreak::none;
    bool before(size_t otherRun, uint64_t otherKept) const {
        return otherRun < run || (otherRun == run && otherKept < kept);
    }
};

// The first byte of `runs` inside a sector `set` holds, as a cut point; none
// when no run reaches one.
std::optional<std::pair<size_t, uint64_t>> firstByteIn(const std::vector<DataRun>& runs, const SectorRangeSet& set) {
    for (size_t k = 0; k < runs.size(); ++k) {
        const DataRun& run = runs[k];
        const uint64_t first = run.position / 512;
        const uint64_t end = (run.position + run.length + 511) / 512;
        const uint64_t at = set.nextStart(first);
        if (at < end) return std::make_pair(k, at * 512 > run.position ? at * 512 - run.position : 0);
    }
    return std::nullopt;
}

}  // namespace

void FSScannerFAT::cutOverwrittenFiles() {
    FATTable* fat = firstFAT();
    if (!fat || m_sectorsPerCluster == 0) return;
    // The clusters live entries hold along the FAT: the folders read along a
    // chain and the files' chains (a first cluster the FAT gives as free is
    // no live file's), each with when it was written (a folder grows at any
    // time: taken as written last).
    SectorRangeSet owned;
    const uint64_t clusterBytes = uint64_t(m_sectorsPerCluster) * 512;
    std::map<uint64_t, std::pair<uint64_t, uint32_t>> writtenAt;  // first sector -> end, stamp
    const auto inUse = [&](uint64_t position) {
        const uint32_t cluster = sectorToCluster(position / 512);
        const uint64_t entry = cluster == invalidSector ? 0 : fat->getEntry(cluster);
        return entry != 0 && entry != FATTable::unknownEntry;
    };
    // Sectors read as a deleted folder's entries are no file's data either.
    SectorRangeSet deletedFolders;
    for (const auto& [first, end] : m_directorySectors.ranges())
        for (uint64_t sector = first; sector < end; sector += m_sectorsPerCluster)
            if (inUse(sector * 512)) {
                owned.insert({sector, m_sectorsPerCluster});
                writtenAt[sector] = {sector + m_sectorsPerCluster, UINT32_MAX};
            } else {
                deletedFolders.insert({sector, std::min<uint64_t>(m_sectorsPerCluster, end - sector)});
            }
    std::vector<VolumeObjectImpl*> deleted;
    for (const auto& directory : m_found)
        for (const auto& child : directory->getChildren()) {
            if (!child->isFile() || child->runs.empty()) continue;
            if (child->Deleted) {
                deleted.push_back(child.get());
            } else if (inUse(child->runs.front().position)) {
                for (const DataRun& run : child->runs) {
                    owned.insert({run.position / 512, (run.length + 511) / 512});
                    // Its last cluster's slack is its cluster too.
                    const uint64_t clusters = (run.length + clusterBytes - 1) / clusterBytes;
                    writtenAt[run.position / 512] = {run.position / 512 + clusters * m_sectorsPerCluster,
                                                     child->writtenAt};
                }
            }
        }
    if (deleted.empty()) return;
    std::unordered_map<const VolumeObjectImpl*, CutPoint> cuts;
    const auto propose = [&](const VolumeObjectImpl* file, size_t run, uint64_t kept, ChainBreak why) {
        CutPoint& point = cuts[file];
        if (point.before(run, kept)) point = {run, kept, why};
    };
    // Whether clusters in use in sectors [first, end) were written after
    // `stamp`: a live file written later, a folder, or clusters no live entry
    // names.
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
    for (const VolumeObjectImpl* file : deleted) {
        // Bytes read for it from clusters a live entry holds now.
        if (!owned.empty())
            if (const auto at = firstByteIn(file->runs, owned)) propose(file, at->first, at->second, ChainBreak::overwritten);
        if (!deletedFolders.empty())
            if (const auto at = firstByteIn(file->runs, deletedFolders))
                propose(file, at->first, at->second, ChainBreak::overwrittenByDeleted);
        // Read without a chain, it passed over clusters in use between its
        // runs: written after it, they lie where its bytes lay (a new file
        // over its middle or end), and what follows is not known to be its own.
        if (file->passesClustersInUse)
            for (size_t k = 0; k + 1 < file->runs.size(); ++k) {
                const DataRun& run = file->runs[k];
                const uint64_t gapFirst = (run.position + run.length + 511) / 512;
                const uint64_t gapEnd = file->runs[k + 1].position / 512;
                if (gapFirst < gapEnd && writtenLater(gapFirst, gapEnd, file->writtenAt)) {
                    propose(file, k + 1, 0, ChainBreak::overwritten);
                    break;
                }
            }
    }
    // Deleted files claiming the same clusters: the one written later lies
    // there now, the earlier is cut where its clusters meet the later's. Of
    // two written at one stamp, the later entry of one folder came last (the
    // earlier's slot was in use when it was made); in two folders which came
    // last cannot be told: each is cut where they meet.
    std::unordered_map<const VolumeObjectImpl*, size_t> order;  // entry order within its folder
    for (const VolumeObjectImpl* file : deleted) order.emplace(file, order.size());
    std::stable_sort(deleted.begin(), deleted.end(), [&](const VolumeObjectImpl* a, const VolumeObjectImpl* b) {
        if (a->writtenAt != b->writtenAt) return a->writtenAt > b->writtenAt;
        if (a->getParent() != b->getParent()) return a->getParent() < b->getParent();
        return order.at(a) > order.at(b);
    });
    const auto rangeOf = [](const DataRun& run) { return SectorRange{run.position / 512, (run.length + 511) / 512}; };
    SectorRangeSet claimedLater;
    for (size_t from = 0; from < deleted.size();) {
        size_t to = from;
        while (to < deleted.size() && deleted[to]->writtenAt == deleted[from]->writtenAt) ++to;
        // Sectors files of two folders written at this stamp both claim.
        SectorRangeSet otherFolders;
        SectorRangeSet crossShared;
        for (size_t folderFrom = from; folderFrom < to;) {
            size_t folderTo = folderFrom;
            SectorRangeSet folder;
            while (folderTo < to && deleted[folderTo]->getParent() == deleted[folderFrom]->getParent())
                for (const DataRun& run : deleted[folderTo++]->runs) folder.insert(rangeOf(run));
            for (const auto& [first, end] : folder.ranges()) addOverlap(otherFolders, {first, end - first}, crossShared);
            for (const auto& [first, end] : folder.ranges()) otherFolders.insert({first, end - first});
            folderFrom = folderTo;
        }
        for (const auto& [first, end] : claimedLater.ranges()) crossShared.insert({first, end - first});
        // Within a folder, each entry against the later ones.
        for (size_t folderFrom = from; folderFrom < to;) {
            SectorRangeSet claims = crossShared;
            size_t i = folderFrom;
            for (; i < to && deleted[i]->getParent() == deleted[folderFrom]->getParent(); ++i) {
                if (const auto at = firstByteIn(deleted[i]->runs, claims))
                    propose(deleted[i], at->first, at->second, ChainBreak::overwrittenByDeleted);
                for (const DataRun& run : deleted[i]->runs) claims.insert(rangeOf(run));
            }
            folderFrom = i;
        }
        for (const auto& [first, end] : otherFolders.ranges()) claimedLater.insert({first, end - first});
        from = to;
    }
    uint64_t byLive = 0;
    uint64_t byDeleted = 0;
    for (VolumeObjectImpl* file : deleted) {
        const auto found = cuts.find(file);
        if (found == cuts.end() || found->second.run >= file->runs.size()) continue;
        const CutPoint& point = found->second;
        const uint64_t firstByte = file->runs.front().position;
        file->runs[point.run].length = point.kept;
        file->runs.resize(point.run + 1);
        std::erase_if(file->runs, [](const DataRun& run) { return run.length == 0; });
        uint64_t kept = 0;
        for (const DataRun& run : file->runs) kept += run.length;
        // Nothing left is still told: one run of no bytes where it began.
        if (file->runs.empty()) file->runs.push_back({firstByte, 0});
        file->chainBreak = point.why;
        ++(point.why == ChainBreak::overwritten ? byLive : byDeleted);
        KX_LOG(Log::llNotice) << "FAT deleted file '" << file->name << "' at byte " << firstByte << ": " << kept
                              << " of its " << file->Size << " bytes read before a cluster "
                              << (point.why == ChainBreak::overwritten ? "a live file or folder holds"
                                                                       : "a deleted file written later claims");
    }
    if (byLive != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << byLive
                              << " deleted files overwritten by live files or folders, cut there";
    if (byDeleted != 0)
        KX_LOG(Log::llNotice) << "FAT volume at sector " << m_fileSystem.firstSector << ": " << byDeleted
                              << " deleted files overwritten by deleted files written later, cut there";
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
