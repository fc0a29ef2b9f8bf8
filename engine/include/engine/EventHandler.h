#pragma once
// The application's listener for one recovery pass.
//
// Threads: handleDefect, handleUnreadableArea and handleBlocksRead arrive on
// the block cache's read-ahead thread, every other call on the pass thread (the
// thread inside recover). Both may run at the same time. The engine holds none of its locks
// while it calls, so a callback may cancel the pass; it may also block (which
// stops the calling thread's work, with no time-out).
//
// A false answer cancels the pass, except from the two completion calls, whose
// answers are ignored. Blocks are blocks of the reader the pass runs over.
#include <cstdint>
#include <string>
#include <vector>

namespace KX {

class FileWriter;
class RecoverableFile;

// A FAT copy the file-system pass read and did not use, and why.
struct FATCopyPassedOver {
    enum class Why {
        unreadable,   // no sector of it could be read
        implausible,  // its links do not hold together
        erased,       // every entry the all-ones end mark
        blank,        // every entry free while folders name chains
        fewerChains,  // it gives `its` of the tree's chains as the entries describe them, the copy used `used`
        moreInUse,    // as many chains, but `its` clusters in use against the copy used's `used`
        // not compared: a copy's walk stopped at its bound after `its` chain
        // steps (each live file's chain is still asked of it, see RecoverableFileImpl::ChainBreak)
        notCompared,
        notComparedSectors,  // the same, at its bound of `its` directory sectors read
    };
    uint32_t copy = 0;  // 1-based
    Why why = Why::unreadable;
    uint64_t its = 0;
    uint64_t used = 0;
};

// Why the rest of a folder the file-system pass read was not read.
enum class FolderTailLost {
    none,           // it was
    linkUnknown,    // its chain's next link is free, marked bad or outside the volume
    fatUnread,      // its chain's next link lies in a sector of the FAT no copy gave
    pastTheVolume,  // its chain runs past the volume's end
    notFollowed,    // the chain steps the pass allows were spent
    entryLimit,     // read without a chain, it was cut at 65,536 entries
    intoAnother,    // its chain runs into clusters read as another folder's
};

class EventHandler {
public:
    virtual ~EventHandler() = default;

    // Position and total in the pass's progress units; rates in bytes per second.
    virtual bool handleProgress(uint64_t position, uint64_t total, uint64_t currentRate,
                                uint64_t averageRate) = 0;
    // A read failed; the blocks read as zeros. When the medium stopped
    // answering, every block from that point to the pass's end is told once
    // more at the end, on the pass thread after the read-ahead thread ended
    // (a block may so be told twice).
    virtual bool handleDefect(uint64_t firstBlock, uint32_t blockCount) = 0;
    virtual bool handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) = 0;
    // A failing area was bounded and its `blockCount` blocks from `firstBlock`
    // given up (handleDefect tells them too), after `elapsedMs` spent on its
    // reads. On the read-ahead thread, like handleDefect.
    virtual void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) {
        (void)firstBlock;
        (void)blockCount;
        (void)elapsedMs;
    }
    // Once the rest of the medium was read, the edges of the area of
    // `blockCount` blocks from `firstBlock` were asked again: `leftCount`
    // blocks from `leftFirst` inside it are still given up, the others read,
    // after `elapsedMs` more spent on its reads. On the read-ahead thread.
    virtual void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                             uint64_t leftCount, uint64_t elapsedMs) {
        (void)firstBlock;
        (void)blockCount;
        (void)leftFirst;
        (void)leftCount;
        (void)elapsedMs;
    }
    // Of the blocks just told given up by the two calls above, the
    // `blockCount` from `firstBlock` did not fail the two reads of their own
    // that give a block up: the time for their area ran out before each was
    // asked alone twice, so they are not known to be unreadable. Each report of an area by the two calls above
    // takes back what was told of its blocks before. On the read-ahead thread.
    virtual void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) {
        (void)firstBlock;
        (void)blockCount;
    }
    // The medium stopped answering at `firstBlock`, where the pass ends: of the
    // `blockCount` blocks from there to the pass's end, told to handleDefect
    // right after, the first failed its read and the others were not asked, so
    // they are not known to be unreadable. On the pass thread, at the end of
    // the pass.
    virtual void handleMediumStopped(uint64_t firstBlock, uint64_t blockCount) {
        (void)firstBlock;
        (void)blockCount;
    }
    // `writer` is null on entry. True with a writer: the data is copied into it;
    // true without one: the find is skipped; false: the pass is cancelled.
    // `file` is valid only during the calls about this find.
    virtual bool handleFileRecoverable(const RecoverableFile& file, FileWriter*& writer) = 0;
    // From these calls on the writer belongs to the application again. A find
    // not saved whole (file.isPartial()) ends canceled, after keepPartial or
    // discard on its writer; it is never reported completed. So does one
    // whose writer's finish or keepPartial failed.
    virtual bool handleFileRecoveryCompleted(const RecoverableFile& file, FileWriter* writer) = 0;
    virtual bool handleFileRecoveryCanceled(const RecoverableFile& file, FileWriter* writer) = 0;
    // The file-system pass read `entries` entries of a folder that name no
    // file or folder (damaged, or written by a non-conforming writer) and
    // passed them over. `folder` is the folder's path as its files get it,
    // each name cleaned and followed by '/' ("" for a volume's root or a
    // folder found without its entry).
    virtual void handleEntriesPassedOver(const std::string& folder, uint64_t entries) {
        (void)folder;
        (void)entries;
    }
    // The file-system pass could not read all of a known folder: `sectors` of
    // its sectors were unreadable (16 entries each), and unless `tail` is none
    // the rest of it was not read, for that reason. `folder` as above.
    // `restFolder`, when not null: the chain runs into the folder of that path
    // (as above), which was given the rest, and the files named there are
    // written under it.
    virtual void handleFolderNotReadWhole(const std::string& folder, uint64_t sectors, FolderTailLost tail,
                                          const std::string* restFolder) {
        (void)folder;
        (void)sectors;
        (void)tail;
        (void)restFolder;
    }
    // The file-system pass did not use the FAT of the `fileSystem` volume
    // ("FAT16") that starts at sector `firstSector` of the medium: no copy of it
    // could be read (`unreadable`), or what was read does not hold together.
    // Its files were then taken as contiguous and its folders read without
    // chains, so some may be missing or hold wrong data.
    virtual void handleFATNotUsed(const std::string& fileSystem, uint64_t firstSector, bool unreadable) {
        (void)fileSystem;
        (void)firstSector;
        (void)unreadable;
    }
    // The file-system pass could not read the boot sector expected at sector
    // `sector` of the medium (its first sector, or a partition's start), and
    // no volume starts there: the medium was searched for volumes by their
    // FATs and folders, and `found` volumes were rebuilt so. With none, the
    // files of that volume are missing.
    virtual void handleBootSectorUnreadable(uint64_t sector, uint32_t found) {
        (void)sector;
        (void)found;
    }
    // A find starting at byte `offset` of the medium was not offered: its
    // bytes repeat what earlier finds copied (it lies inside the span another
    // claimed), and copying it too would take the pass past twice its medium.
    // `file` is valid only during the call.
    virtual void handleFindNotOffered(const RecoverableFile& file, uint64_t offset) {
        (void)file;
        (void)offset;
    }
    // The FAT of that volume was read from copy `used` (1-based) while another
    // copy was read too and passed over, or the first was not used: each
    // passed over, and why. Not called when the FAT was not used at all.
    virtual void handleFATCopyUsed(const std::string& fileSystem, uint64_t firstSector, uint32_t used,
                                   const std::vector<FATCopyPassedOver>& passedOver) {
        (void)fileSystem;
        (void)firstSector;
        (void)used;
        (void)passedOver;
    }
    // The search of that volume's free clusters for deleted folders stopped at
    // its budget after keeping `entries` entries: the free clusters past it
    // were not searched for folders (whether any lie there is not known).
    virtual void handleFreeSpaceSearchStopped(const std::string& fileSystem, uint64_t firstSector, uint64_t entries) {
        (void)fileSystem;
        (void)firstSector;
        (void)entries;
    }
    // `sectors` sectors of the FAT of that volume could be read in no copy:
    // the links they hold are unknown. A file whose chain passes there was
    // offered with the clusters before (partial), a folder told as not read
    // whole.
    virtual void handleFATSectorsUnread(const std::string& fileSystem, uint64_t firstSector, uint64_t sectors) {
        (void)fileSystem;
        (void)firstSector;
        (void)sectors;
    }
};

}  // namespace KX
