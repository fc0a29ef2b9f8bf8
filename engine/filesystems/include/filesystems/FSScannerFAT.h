#pragma once
// Rebuilds one FAT12, FAT16 or FAT32 volume: loads its FAT copies and fixed
// root as the pass reaches them, reads the known tree (the root and every
// folder a live entry leads to, along the FAT chains) from the root down when
// the pass reaches the data area, then examines the other candidate directory
// clusters (those entries name, and by the settings the data area or the
// layout's ranges), then reads the free clusters holding directory entries
// that no folder reached (deleted folders no entry names, the later clusters
// of deleted folders), cuts the deleted files whose clusters live files or
// folders now hold, and at the
// end links the directories it read into the volume's tree, keeping what it
// cannot place as detached directories. What the pass never reached (a
// medium that ends early) is read then, and what lies past the medium's end
// is told as not read.
//
// Sectors are relative to the volume's first sector, positions are bytes from
// the volume's first byte. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "filesystems/ChainMerges.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATCopyChoice.h"
#include "filesystems/FATCopyAgreement.h"
#include "filesystems/FATTable.h"
#include "filesystems/FSScanner.h"
#include "filesystems/FolderTailClaims.h"
#include "filesystems/FreeClusterSearch.h"
#include "filesystems/SectorRangeSet.h"
#include "filesystems/VolumeObjectImpl.h"

namespace FileSystems {

class FSScannerFAT : public FSScanner {
public:
    static constexpr uint32_t invalidSector = 0xFFFFFFFFu;
    // A directory read without a chain stops here (the format's limit); one
    // read along its chain goes as far as the chain.
    static constexpr uint64_t maxDirectoryEntries = 65536;
    // A deleted file's data search passes over at most this many clusters in
    // use beyond its own cluster count.
    static constexpr uint64_t maxSkippedClusters = 65536;
    // ... and all deleted files of the volume together this many: a crafted
    // volume of many large deleted files on a full FAT costs no more.
    static constexpr uint64_t maxPassedOverTotal = uint64_t(1) << 24;
    // Chains are followed for this many clusters in all (a file's walk costs
    // at most its own clusters and one more, so only entries sharing long
    // chains spend it); past it a file keeps only its first cluster (partial)
    // and a directory is read cluster after cluster.
    static constexpr uint64_t maxChainStepsTotal = uint64_t(1) << 24;
    // The folder that holds the files of directory clusters found in free
    // space whose folder the entries do not show.
    static constexpr const char* unknownFolderName = "Files whose folder is unknown";

    FSScannerFAT(Utils::DataView* window, const VolumeScanSettings& settings, const FileSystemInfo& fileSystem);
    ~FSScannerFAT() override;

    ResultCode prepare() override;
    void visitSector(uint64_t sector) override;
    void scanDirectories() override;

    // The node of one 32-byte entry of the directory whose first sector lies at
    // byte `position`, named `longName` when one was collected. A live empty
    // file naming no cluster gets one run of no bytes at `position`.
    std::unique_ptr<VolumeObjectImpl> decodeDirectoryEntry(uint64_t position, const uint8_t* entry,
                                                           const std::string& longName);
    // The data runs of a file whose chain starts at `firstCluster`, held to
    // the medium. A live file's runs follow its chain, in the chain's order, up
    // to its size or where the chain stops short of it (ends, loops back,
    // breaks off at a free or invalid link); a live file whose first cluster's
    // entry is free keeps that cluster alone; any file without a FAT is taken
    // as contiguous. A deleted file's chain is used when it fits its size
    // exactly; otherwise its data is taken from the first cluster on, with a
    // FAT passing over clusters the FAT marks in use (an erased entry marks
    // none, see FATTable::isErasedEntry). A chain that reaches a
    // link no FAT copy gives keeps the clusters before it, and a file whose
    // chain was not followed (the steps spent) its first cluster: such runs
    // fall short of the size. A file of size 0, or whose first cluster lies
    // past the medium's end, gets one run of length 0.
    // With more than one FAT copy asked (mirroring on), a live file's chain is
    // asked of every copy that holds together (see compareCopies).
    // `file`, when given, receives why the runs fall short of the size (none
    // otherwise), and whether it was read without a chain (deleted, or past
    // its first cluster without a FAT) and passing over clusters in use.
    void buildRuns(uint32_t firstCluster, uint64_t size, std::vector<DataRun>& runs, bool deleted = false,
                   VolumeObjectImpl* file = nullptr);

    uint32_t clusterToSector(uint32_t cluster) const;
    uint32_t sectorToCluster(uint64_t sector) const;

    const SectorRangeSet& getScanSet() const { return m_scanSet; }
    const SectorRangeSet& getDoneSet() const { return m_doneSet; }
    // Sectors requested through this scanner (each 512-byte unit counts).
    uint64_t getSectorsRequested() const { return m_sectorsRequested; }

    const uint8_t* getData(uint64_t offset, uint32_t length) override;

private:
    uint64_t endSector() const { return m_fileSystem.endSector - m_fileSystem.firstSector; }
    uint64_t fatCopyStart(uint32_t copy) const;
    // The FAT the volume's chains are read from; null when no copy was
    // accepted. The first call settles which copy that is (see settleFAT).
    FATTable* firstFAT();
    // Judges one copy alone, as the pass reaches it (a copy erased to end
    // marks, or blank while the entries name chains, is refused); the last
    // settles the FAT.
    void loadFAT(uint32_t copy);
    // Picks the copy the files are read from among those accepted (readable,
    // holding together, not erased): on FAT32 with mirroring off the active
    // one, else the one that holds most chains of the tree as the entries
    // describe them; of those that hold as many, the one that holds more of
    // the volume (fewest clusters in use: a copy erased over free or deleted
    // space marks them taken), the first on a tie. The copies passed over
    // and why go to the volume. A sector it cannot give is taken from the
    // other accepted copies (none with mirroring off: those are not kept); a
    // refused copy fills nothing. Tells when none was accepted. Once.
    void settleFAT();
    // How far copy `copy`, read as `fat`, holds the tree (judged once).
    const CopyAgreement& agreementOf(uint32_t copy, FATTable& fat);
    // The sector's bytes; null when it cannot be read, also when the view
    // serves it as zeros for an unreadable block.
    const uint8_t* readDirectorySector(uint64_t sector);
    void readFixedRoot();
    void examineCandidate(uint64_t sector);
    // Reads the root and every folder a live entry leads to, from the root
    // down, each along its FAT chain; once, before the data area is swept. A
    // folder belongs to the first entry that reaches it; a later entry leading
    // to a folder read already is a loop, passed over.
    void readKnownTree();
    // The folder whose chain starts at `cluster`, read along the chain to its
    // end or first repeated cluster, each entry judged alone; null when the
    // FAT gives no chain or its first cluster was read already. While the
    // known tree is read, the read stops where the chain runs into a cluster
    // other links lead to too, and the folder claims the tail there.
    std::unique_ptr<VolumeObjectImpl> readKnownFolder(uint32_t cluster, bool root);
    // How reading a known folder's clusters ended.
    enum class ClustersRead { toTheEnd, pastTheVolume, intoAnother, atAMerge };
    // Why a folder's chain read as `how`, its walk ended with `status`, left
    // its rest unread.
    FolderTail tailOf(ClustersRead how, int32_t status) const;
    // A known folder read along `chain` (the copy used's) reads on along each
    // other copy that gives it more clusters, in the copy's order: each while
    // no link of the copy used leads to it but one from the cluster before,
    // no folder was read from it and it holds directory entries that start no
    // folder. While the known tree is read.
    void readOtherCopiesOfFolder(const std::vector<uint32_t>& chain, KnownDirectoryReader& reader,
                                 std::vector<RawDirectoryEntry>& entries, uint64_t& unreadable, uint64_t folderSector);
    // Reads `chain` from cluster `k` on into `entries`; `k` ends at the
    // cluster not read.
    ClustersRead readFolderClusters(const std::vector<uint32_t>& chain, size_t& k, KnownDirectoryReader& reader,
                                    std::vector<RawDirectoryEntry>& entries, uint64_t& unreadable);
    // Gives each claimed tail to its winner, read on from there; its new
    // subfolders go to `queue` (a folder and its first child not yet seen).
    void readClaimedTail(FolderTailClaims::Claim& winner, uint32_t merge,
                         std::deque<std::pair<VolumeObjectImpl*, size_t>>& queue);
    // The first cluster past the volume's clusters the FAT can describe.
    uint64_t clusterLimit(FATTable& fat) const;
    // A live file's chain as the copy used gives it (`chain`, `status`,
    // `comparison`, followed for at most `cap` clusters) against the other
    // copies that hold together, each alone, over the file's clusters. Where
    // they differ, a copy's chain is shown wrong when it does not end at
    // exactly the file's size or runs into a chain every copy gives (a
    // cluster past its first another link leads to, in every copy): when the
    // copies not shown wrong all give one chain, it is taken. Otherwise (none
    // left, or two apart) only the clusters up to where the copy used and the
    // first that differs part are kept, `apart` telling where, and
    // copiesDisagree is returned. A copy whose walk met a link no copy gives
    // has no say; one whose steps (maxChainStepsTotal each) are spent was not
    // compared: notCompared. Else none.
    ChainBreak compareCopies(uint32_t firstCluster, uint64_t size, uint64_t cap, std::vector<uint32_t>& chain,
                             int32_t& status, int32_t& comparison, CopiesApart& apart);
    // Reads the free clusters that hold directory entries no folder reached
    // (see FreeClusterSearch for its bounds): a deleted folder's start is read
    // as such; a later cluster of a folder is kept as a directory of its own,
    // tied to its folder when a subfolder it names gives that folder in its
    // "..". Every entry read there names a deleted file.
    void searchOrphanClusters();
    // Cuts the deleted files by what claims their clusters (see ClusterClaims):
    // live chains and folders read along them; deleted folders' entries; each
    // deleted file's own first cluster, its chain or its guessed run; entries
    // found in free space, the weakest; an entry's first cluster counts as
    // its own only where its bytes start a file of a known type (see
    // VolumeScanSettings). One read without a chain that passed over clusters
    // in use written after it ends before them (what follows is not known to
    // be its own). Cuts
    // by live clusters are told as overwritten, those at another entry's first
    // cluster not written later as such, the others as overwritten by deleted
    // files; a file found in free space that keeps nothing is passed over.
    void cutOverwrittenFiles();
    // Whether a file named by an entry of a free cluster names no data of its
    // own: a copy of a deleted file's entry read already, a first cluster a
    // file or folder holds now (written over), a first sector of directory
    // entries (no file's data does); a blank one names data all the same.
    bool namesNoData(const VolumeObjectImpl& file);
    // Whether the sector holds directory entries; false when it is blank or
    // cannot be read.
    bool isBareSector(uint64_t sector);
    // The folder a subfolder entry's ".." names: its first cluster, 0 when
    // the subfolder's first sector does not show one.
    uint32_t parentOfSubfolder(const RawDirectoryEntry& entry);
    // `entriesPassedOver`: entries of the directory that named nothing; from
    // `freeSpaceFrom` on, the entries were read in free space (past a deleted
    // folder's first cluster).
    std::unique_ptr<VolumeObjectImpl> buildDirectory(uint64_t sector, const std::vector<RawDirectoryEntry>& entries,
                                                     uint64_t entriesPassedOver, size_t freeSpaceFrom = SIZE_MAX);

    uint64_t m_rootStart = 0;
    uint64_t m_rootLength = 0;
    SectorRangeSet m_scanSet;
    SectorRangeSet m_doneSet;
    SectorRangeSet m_directorySectors;  // read as some directory's content
    // First sectors of the folders live entries name.
    std::unordered_set<uint64_t> m_namedFolders;
    bool m_rootDone = false;
    bool m_knownTreeRead = false;
    uint32_t m_fatsLoaded = 0;
    uint32_t m_sectorsPerCluster = 0;
    uint64_t m_sectorsRequested = 0;
    uint64_t m_clustersPassedOver = 0;
    uint64_t m_chainSteps = 0;
    bool m_fatImplausible = false;  // a copy was read but did not hold together
    bool m_fatSettled = false;
    uint32_t m_fatsJudged = 0;
    std::vector<uint32_t> m_acceptedFATs;  // copies that hold together, in order
    std::vector<std::unique_ptr<FATTable>> m_judged;  // by copy: those accepted, each alone
    std::vector<std::optional<CopyAgreement>> m_agreements;  // by copy, once judged
    std::vector<std::unique_ptr<FATTable>> m_fats;
    // Once settled with mirroring on: the other copies that hold together,
    // each alone, by copy (null for the one used), and the clusters two links
    // lead to in each (and in the one used), built when first asked.
    std::vector<std::unique_ptr<FATTable>> m_otherCopies;
    std::vector<std::unique_ptr<ChainMerges>> m_copyMerges;
    // Chain steps taken in each other copy, each held to maxChainStepsTotal.
    std::vector<uint64_t> m_compareSteps;
    FATCopyChoice m_choice;  // the copies passed over so far, and the one used once settled
    std::vector<std::unique_ptr<VolumeObjectImpl>> m_found;
    DirectorySectorValidator m_validator;
    std::unique_ptr<ChainMerges> m_merges;  // while the known tree is read
    FolderTailClaims m_tailClaims;
    // Known folders -> the entry that reached them first; entries that led to
    // a folder read already.
    std::unordered_map<const VolumeObjectImpl*, const VolumeObjectImpl*> m_folderEntry;
    std::unordered_set<const VolumeObjectImpl*> m_loopEntries;
    // Clusters of the known tree -> the first byte of the folder read from them.
    std::unordered_map<uint32_t, uint64_t> m_folderOfCluster;
    // Directories read by the search of free clusters: those no entry and no
    // ".." places go to the folder of unknown folders.
    std::unordered_set<const VolumeObjectImpl*> m_orphans;
    // Entries are being read from free clusters: each names a deleted file.
    bool m_freeSpace = false;
    // Sectors of deleted files as read for them, in every run.
    SectorRangeSet m_deletedData;
    // Deleted files read: first sector, stamp, size (a copy of an entry names one again).
    std::set<std::tuple<uint64_t, uint32_t, uint64_t>> m_deletedEntries;
    // Sectors of directories found in free space: by the search of free
    // clusters, or a deleted folder's read on past its first cluster.
    SectorRangeSet m_freeSpaceSectors;
    // Files those name, and whether the entry being built is one of them: the
    // weakest claims of the volume.
    std::unordered_set<const VolumeObjectImpl*> m_freeSpaceFiles;
    bool m_inFreeSpace = false;
    // Folders read from free clusters (a deleted folder's chain is freed).
    std::unordered_set<const VolumeObjectImpl*> m_freeSpaceFolders;
    // Entries of free clusters that named no data (see namesNoData).
    uint64_t m_madeUpEntries = 0;
    DirectorySectorValidator m_dataCheck;
    FreeClusterSearch* m_search = nullptr;  // while the search runs
};

}  // namespace FileSystems
