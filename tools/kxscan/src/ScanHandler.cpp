/*
 * Answers the engine's callbacks during a scan: gives finds a writer, counts what became of them
 * and tells the user on stderr. handleFileRecoverable hands out a SinkWriter, for real files by
 * way of createSink and the output tree, and the completed or canceled callback takes it back and
 * destroys it. Finds that did not end up whole pass through countUnsaved and reportUnsaved, or
 * through refuseFind when no file could be made. The other callbacks keep totals and block ranges
 * or describe trouble with volumes, folders and FAT copies. Messages share the terminal with the
 * progress line, which is cleared first.
 */
#include "ScanHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "OutputNames.h"
#include "SinkWriter.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"
#include "framework/FileSystem.h"

namespace KxScan {

namespace {

// Steps are decimal: 1500000 becomes "1.5 MB" and 999 stays "999 B". TB is the last unit, so
// larger values keep growing in it.
std::string formatBytes(double bytes) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) bytes /= 1000, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
    return text;
}

// Shows two units, rounded down: 3725 seconds give 1h02m and 125 give 2m05s.
std::string formatDuration(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lluh%02llum", (unsigned long long)(seconds / 3600),
                      (unsigned long long)(seconds % 3600 / 60));
    else
        std::snprintf(text, sizeof text, "%llum%02llus", (unsigned long long)(seconds / 60),
                      (unsigned long long)(seconds % 60));
    return text;
}

// Errors of the folder rather than of one find's name: no file can go there.
bool isFolderFault(int error) {
    // refuseFind stops the scan on these, but only while no file has been created; another error,
    // such as a name too long, costs just the one find.
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT || error == EIO;
}

// Why a file-system find's chain gave less than its size.
const char* chainBreakText(KX::RecoverableFileImpl::ChainBreak why) {
    using Break = KX::RecoverableFileImpl::ChainBreak;
    // Values without a text of their own leave the switch and get the general sentence at its end,
    // as would a value added later without a case.
    switch (why) {
    case Break::ended: return "its cluster chain ends before its size";
    case Break::loop: return "its cluster chain loops back before its size";
    case Break::freeLink: return "its cluster chain breaks off at a free cluster before its size";
    case Break::badLink:
        return "its cluster chain breaks off at a link outside the volume, reserved or marked bad, before its size";
    case Break::fatUnread:
        return "its cluster chain passes a sector of the FAT that was not read in any copy; the rest of its "
               "chain is not known";
    case Break::notFollowed: return "its cluster chain was not followed (too many chain steps); only its first cluster";
    case Break::notCompared:
        return "its cluster chain was not compared across the copies of the FAT (too many chain steps); only its "
               "first cluster";
    case Break::freeFirst:
        return "the FAT gives its first cluster as free, so no chain is known; only its first cluster";
    case Break::overwritten:
        return "deleted, and its clusters now belong to a live file or folder: it was overwritten; only what lay "
               "before them";
    case Break::overwrittenByDeleted:
        return "deleted, and a deleted file or folder written after it (or at the same time) lies on its clusters: "
               "it was overwritten; only what lay before them";
    case Break::anotherStartsThere:
        return "deleted, and read on from its first cluster, it reaches the first cluster of another deleted file, "
               "not written after it: another file's chain starts there; only what lay before it";
    case Break::copiesDisagree:     // told with the copies (copiesApartText)
    case Break::overlapsSameStamp:  // told with the other file (overlapText)
    case Break::none: break;
    }
    return "its cluster chain ends before its size, or runs past the end of the medium";
}

// Where two FAT copies give a file's chain apart and neither is shown right.
std::string copiesApartText(const KX::RecoverableFileImpl::CopiesApart& apart) {
    // The lower copy number comes first whichever way the pair was stored: copy 2 and other 1 read
    // as "copies 1 and 2".
    return "copies " + std::to_string(std::min(apart.copy, apart.other)) + " and " +
           std::to_string(std::max(apart.copy, apart.other)) + " of the FAT give its cluster chain apart after cluster " +
           std::to_string(apart.cluster) + ", and nothing read shows which copy is right; only its clusters up to there";
}

// A deleted file kept over clusters another deleted file of its stamp claims
// as strongly, its bytes not proven whole by its type.
std::string overlapText(const KX::RecoverableFileImpl::Overlap& overlap) {
    return "deleted, it overlaps another deleted file written at the same time ('" + overlap.other +
           "' claims its clusters too, the first shared being cluster " + std::to_string(overlap.cluster) +
           "); which holds the shared clusters is not known, and its own bytes do not prove it whole";
}

// Why the rest of a folder was not read, and that it was not.
const char* folderTailText(KX::FolderTailLost tail) {
    using Tail = KX::FolderTailLost;
    switch (tail) {
    case Tail::fatUnread:
        return "its cluster chain's next link lies in a sector of the FAT that was not read in any copy, so whether "
               "the folder goes on is not known; any rest of it was not read";
    case Tail::pastTheVolume: return "its cluster chain runs past the end of the volume; the rest was not read";
    case Tail::notFollowed:
        return "its cluster chain was not followed to its end (too many chain steps); the rest was not read";
    case Tail::entryLimit:
        return "read without a cluster chain, it was cut at 65,536 entries; any entries past them were not read";
    // Used only when the other folder was not given; handleFolderNotReadWhole words the case
    // itself when it has that folder's name.
    case Tail::intoAnother:
        return "its cluster chain runs into clusters read as another folder's; the rest was not read";
    case Tail::linkUnknown:
    case Tail::none: break;
    }
    return "its cluster chain's next link is unknown (the FAT gives it free, marked bad or outside the volume), so "
           "whether the folder goes on is not known; any rest of it was not read";
}

}  // namespace

ScanHandler::ScanHandler(Sink sink, int outFd, std::string outDir, uint64_t mediumBytes, bool progress)
    : m_sink(sink), m_outDir(std::move(outDir)), m_mediumBytes(mediumBytes), m_progress(progress) {
    // Only the file sink needs a tree, and outFd is not used for the others. The tree works on a
    // duplicate, so the caller still has its own descriptor to close. The path is read from
    // m_outDir because the parameter has been moved from.
    if (m_sink == Sink::files) m_tree = std::make_unique<OutputTree>(outFd, m_outDir);
}

ScanHandler::~ScanHandler() = default;

bool ScanHandler::handleProgress(uint64_t position, uint64_t total, uint64_t, uint64_t averageRate) {
    if (!m_progress) return true;
    std::string line = formatBytes(double(position)) + " of " + formatBytes(double(total)) + ", " +
                       formatBytes(double(averageRate)) + "/s, " + std::to_string(m_offered) + " finds";
    // Without a rate the division would be by zero, and a position past the total would wrap the
    // subtraction. With 600 MB to go at 5 MB/s the line ends in "2m00s left".
    if (averageRate > 0 && total > position)
        line += ", " + formatDuration((total - position) / averageRate) + " left";
    // The carriage return and ESC[K go back to the start of the line and erase it, so a shorter
    // text leaves no rest of a longer one.
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_progressShown = true;
    return true;
}

// Called before messages so that they start on an empty line instead of behind the progress text;
// the next handleProgress draws the line again.
void ScanHandler::clearProgressLine() {
    if (!m_progressShown) return;
    std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

void ScanHandler::endProgress() { clearProgressLine(); }

bool ScanHandler::handleDefect(uint64_t firstBlock, uint32_t blockCount) {
    // Counts the calls, whatever blocks they name, whereas m_defectBlocks counts blocks.
    ++m_defects;
    // A block told again (past where the medium stopped answering) counts once.
    m_defectBlocks += m_unreadableRuns.add(firstBlock, blockCount);
    return true;
}

void ScanHandler::handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t /*elapsedMs*/) {
    m_notAsked.remove(firstBlock, blockCount);
}

void ScanHandler::handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                              uint64_t leftCount, uint64_t /*elapsedMs*/) {
    const uint64_t read = m_unreadableRuns.retried(firstBlock, blockCount, leftFirst, leftCount);
    // The blocks that a later try did read come off the count; the min keeps the unsigned total
    // from wrapping below zero.
    m_defectBlocks -= std::min<uint64_t>(m_defectBlocks.load(), read);
    m_notAsked.remove(firstBlock, blockCount);
}

void ScanHandler::handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) {
    m_notAsked.add(firstBlock, blockCount);
}

void ScanHandler::handleMediumStopped(uint64_t firstBlock, uint64_t blockCount) {
    // Kept as a half-open range: first block 1000 and count 24 give 1000 to 1024. A later call
    // replaces it.
    m_stopped = {firstBlock, firstBlock + blockCount};
}

namespace {

// The folder's names come from the medium, cleaned by the engine: a long path
// is cut.
std::string shownFolder(const std::string& folder, size_t maxBytes) {
    std::string shown = "/" + folder;
    // The cut falls on a character boundary, so that no UTF-8 sequence is split. The ellipsis
    // comes on top of maxBytes.
    if (shown.size() > maxBytes) shown = shown.substr(0, Files::characterBoundary(shown, maxBytes)) + "…";
    return shown;
}

}  // namespace

void ScanHandler::handleEntriesPassedOver(const std::string& folder, uint64_t entries) {
    // Added before the limit on messages is looked at, so folders that are not named still count.
    m_entriesPassedOver += entries;
    // With a limit of K, the first K-1 folders are named, the K-th prints the note that there are
    // more, and later ones are silent.
    if (++m_foldersPassedOver > kFoldersNamed) return;
    clearProgressLine();
    if (m_foldersPassedOver == kFoldersNamed) {
        std::fprintf(stderr, "kxscan: more folders hold entries that name no file or folder; not named\n");
        return;
    }
    std::fprintf(stderr,
                 "kxscan: %llu entr%s of folder '%s' name%s no file or folder (damaged or odd); passed over\n",
                 (unsigned long long)entries, entries == 1 ? "y" : "ies",
                 shownFolder(folder, kFolderShownBytes).c_str(), entries == 1 ? "s" : "");
}

void ScanHandler::handleFolderNotReadWhole(const std::string& folder, uint64_t sectors, KX::FolderTailLost tail,
                                           const std::string* restFolder) {
    const bool tailNotRead = tail != KX::FolderTailLost::none;
    // A sector of 512 bytes holds 16 directory entries of 32 bytes. This is an upper bound, as
    // some of the entries not read may have been unused.
    m_entriesPassedOver += sectors * 16;
    if (++m_foldersNotReadWhole > kFoldersNamed) return;
    clearProgressLine();
    if (m_foldersNotReadWhole == kFoldersNamed) {
        std::fprintf(stderr, "kxscan: more folders were not read whole; not named\n");
        return;
    }
    // The message says what was not read and then what that means for the files. Two unread
    // sectors and a chain that runs into /B give "2 sectors (32 entries) were not read, and its
    // cluster chain runs into that of folder '/B', which was given the rest".
    std::string what;
    if (sectors != 0)
        what = std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors") + " (" +
               std::to_string(sectors * 16) + (sectors == 1 ? " entries) was not read" : " entries) were not read");
    std::string missing = "files named there are missing";
    if (tailNotRead && restFolder) {
        // The rest of its chain was read as another folder's: its files are there.
        const std::string rest = shownFolder(*restFolder, kFolderShownBytes);
        what += std::string(what.empty() ? "" : ", and ") + "its cluster chain runs into that of folder '" + rest +
                "', which was given the rest";
        // Only files named in the unread sectors are called missing, since the rest is found under
        // the other folder; without such sectors the text just says where to look.
        missing = sectors != 0 ? "files named in the sectors not read are missing, those of the rest are under '" +
                                     rest + "'"
                               : "files named in the rest are under '" + rest + "'";
    } else if (tailNotRead) {
        what += std::string(what.empty() ? "" : ", and ") + folderTailText(tail);
        // What lies past is not known: no file is known to be missing there.
        if (sectors == 0) missing.clear();
    }
    std::fprintf(stderr, "kxscan: folder '%s' not read whole: %s%s%s\n", shownFolder(folder, kFolderShownBytes).c_str(),
                 what.c_str(), missing.empty() ? "" : "; ", missing.c_str());
}

void ScanHandler::handleFATNotUsed(const std::string& fileSystem, uint64_t firstSector, bool unreadable) {
    // Told for each such volume, without the limit that holds for folders.
    ++m_fatsNotUsed;
    clearProgressLine();
    std::fprintf(stderr,
                 "kxscan: the FAT of the %s volume at sector %llu %s; it was not used: its files were taken as "
                 "contiguous and its folders read without chains, some may be missing or wrong\n",
                 fileSystem.c_str(), (unsigned long long)firstSector,
                 unreadable ? "was not read" : "does not hold together");
}

void ScanHandler::handleFreeSpaceSearchStopped(const std::string& fileSystem, uint64_t firstSector,
                                               uint64_t entries) {
    // The clusters left out may hold folders, so this counts with the folders not read whole,
    // although no single folder can be named.
    ++m_foldersNotReadWhole;
    clearProgressLine();
    std::fprintf(stderr,
                 "kxscan: the search of the free clusters of the %s volume at sector %llu for deleted folders stopped "
                 "at its limit, after %llu entries; the free clusters past it were not searched for folders\n",
                 fileSystem.c_str(), (unsigned long long)firstSector, (unsigned long long)entries);
}

void ScanHandler::handleFATCopyUsed(const std::string& fileSystem, uint64_t firstSector, uint32_t used,
                                    const std::vector<KX::FATCopyPassedOver>& passedOver) {
    using Why = KX::FATCopyPassedOver::Why;
    clearProgressLine();
    std::string line = "kxscan: the FAT of the " + fileSystem + " volume at sector " + std::to_string(firstSector) +
                       " was read from copy " + std::to_string(used);
    // One clause for each copy passed over. What `its` and `used` count depends on the reason:
    // chains that agree with the folders for fewerChains, clusters in use for moreInUse.
    for (const KX::FATCopyPassedOver& copy : passedOver) {
        line += "; copy " + std::to_string(copy.copy) + " was passed over: ";
        switch (copy.why) {
        case Why::unreadable: line += "it was not read"; break;
        case Why::implausible: line += "its links do not hold together"; break;
        case Why::erased: line += "it is erased (every entry an end mark)"; break;
        case Why::blank: line += "it is blank (every entry free) while folders name chains"; break;
        case Why::fewerChains:
            line += "it gives " + std::to_string(copy.its) + " of the folders' chains as their entries describe them, copy " +
                    std::to_string(used) + " gives " + std::to_string(copy.used);
            break;
        case Why::moreInUse:
            line += "it gives as many of the folders' chains but marks " + std::to_string(copy.its) +
                    " clusters in use where copy " + std::to_string(used) + " marks " + std::to_string(copy.used) +
                    " (free or deleted space marked taken: deleted files there would be lost)";
            break;
        // Here `its` tells how far the comparison got before its limit: chain steps for
        // notCompared, directory sectors for notComparedSectors.
        case Why::notCompared:
        case Why::notComparedSectors:
            line += "the copies were not compared (the walk of the folders' chains stopped at its limit " +
                    (copy.why == Why::notCompared ? "after " + std::to_string(copy.its) + " chain steps"
                                                  : "of " + std::to_string(copy.its) + " directory sectors") +
                    "); folders were read along copy " + std::to_string(used) +
                    " and along this copy where it gives them more clusters; each live file's chain was still checked "
                    "against this copy, within the limit of chain steps";
            break;
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ScanHandler::handleFATSectorsUnread(const std::string& fileSystem, uint64_t firstSector, uint64_t sectors) {
    // Counted apart from m_fatsNotUsed, because this FAT is still used and only the chains through
    // these sectors suffer.
    ++m_fatsNotReadWhole;
    clearProgressLine();
    std::fprintf(stderr,
                 "kxscan: %llu sector%s of the FAT of the %s volume at sector %llu %s not read in any copy; "
                 "files whose chain passes there are kept as partial, folders told as not read whole\n",
                 (unsigned long long)sectors, sectors == 1 ? "" : "s", fileSystem.c_str(),
                 (unsigned long long)firstSector, sectors == 1 ? "was" : "were");
}

void ScanHandler::handleBootSectorUnreadable(uint64_t sector, uint32_t found) {
    clearProgressLine();
    // Volumes rebuilt without their boot sector are told but not counted as missing; only a search
    // that found none raises m_volumesNotFound.
    if (found != 0) {
        std::fprintf(stderr,
                     "kxscan: the boot sector at sector %llu was not read; the medium was searched and %u "
                     "volume%s rebuilt from %s FAT and folders\n",
                     (unsigned long long)sector, found, found == 1 ? " was" : "s were", found == 1 ? "its" : "their");
        return;
    }
    ++m_volumesNotFound;
    std::fprintf(stderr,
                 "kxscan: the boot sector at sector %llu was not read, and no volume was found by its FAT or "
                 "folders; the files of that volume are missing\n",
                 (unsigned long long)sector);
}

bool ScanHandler::handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) {
    m_blocksRead.add(firstBlock, blockCount);
    return true;
}

// The error comes as a parameter because the output calls here may change errno before it is
// worded. The result goes back to the engine through createSink and handleFileRecoverable, and
// false ends the scan.
bool ScanHandler::refuseFind(const std::string& what, const std::string& folder, int error, uint64_t size) {
    clearProgressLine();
    // Both totals are raised here, since a refused find has no writer and so does not reach
    // countUnsaved or reportUnsaved.
    ++m_unsaved;
    ++m_notSaved;
    std::fprintf(stderr, "kxscan: %s (%llu bytes) was not saved: %s\n", what.c_str(), (unsigned long long)size,
                 std::strerror(error));
    if (m_createdAny || !isFolderFault(error)) return true;  // go on with the scan; the exit status tells
    // Not one file could be created, for a reason that holds for every file:
    // reading the rest of the medium would save nothing either.
    m_stoppedForOutput = true;
    std::fprintf(stderr, "kxscan: no file can be created in '%s'; the scan stops\n", folder.c_str());
    return false;
}

bool ScanHandler::createSink(const KX::RecoverableFile& file, std::unique_ptr<SinkWriter>& sink) {
    std::string shown;
    std::string flattened;
    // A find by content has no path and goes into the output folder itself.
    const std::string relative = file.isFileSystemFind() ? file.getPath() : "";
    // Folders are made while they and what was written stay within the
    // medium's size: the finds still to come keep the rest of twice the medium.
    const uint64_t spent = bytesWritten();
    // Gives 0 instead of wrapping once more than the medium's size is written. On a medium of 1000
    // MB, 400 MB written leave 600 for folders; 1200 leave none, and folders not made yet are
    // flattened into the file names.
    const uint64_t allowance = m_mediumBytes > spent ? m_mediumBytes - spent : 0;
    const int folder = m_tree->folderFor(relative, allowance, shown, flattened);
    if (folder < 0) {
        // Saved at once, because building the strings below may change errno.
        const int error = errno;
        return refuseFind(m_outDir + "/" + relative + Files::cleanNameComponent(file.getName()), m_outDir, error,
                          file.getSize());
    }
    // Room for the temporary and partial forms of the name and their "~N".
    const size_t limit = m_tree->nameMax() - kAddedNameBytes;
    std::string name;
    if (file.isFileSystemFind()) {
        // Two entries of one name (a live and a deleted one), names equal after
        // cleaning or shortening, or a file already there: all keep their
        // data, the later ones under "name~N.ext".
        name = m_tree->reserveFree(flattenedName(flattened, Files::cleanNameComponent(file.getName()), limit), limit);
    } else {
        // Numbers already taken in the folder (an earlier run's finds, the
        // user's own files), whatever their extension, are skipped, never
        // replaced.
        if (!m_numbersRead) {
            // Numbered finds all go into the output folder, so one reading of it serves the whole
            // run; the run's own numbers need no second look because m_nextNumber only goes up.
            m_numbersOnDisk = m_tree->numbersOnDisk("File", 6);
            m_numbersRead = true;
        }
        const char* extension = KX::getFileTypeExtension(file.getFileType());
        for (;;) {
            // The number moves on even when it is skipped, so none is tried twice. Six digits are
            // a minimum: 12 gives File000012 and 1000000 gives File1000000.
            const uint32_t number = m_nextNumber++;
            if (m_numbersOnDisk.count(number)) continue;
            char text[64];
            std::snprintf(text, sizeof text, "File%06u.%s", number, *extension ? extension : "bin");
            name = text;
            // The set of numbers is empty when the folder could not be listed, so the name itself
            // is still looked up on disk.
            if (m_tree->isFree(name)) break;
        }
        m_tree->reserve(name);
    }
    // The writer shares the descriptor, so its folder stays open when the tree moves to another
    // one for the next find.
    sink = std::make_unique<SinkWriter>(m_tree->current(), shown, name);
    if (!sink->isOpen()) {
        // Error and path are copied first, because reset destroys the writer they come from.
        const int error = sink->getLastError();
        const std::string path = sink->getPath();
        sink.reset();
        return refuseFind(path, shown, error, file.getSize());
    }
    // From now on refuseFind no longer ends the scan.
    m_createdAny = true;
    return true;
}

bool ScanHandler::handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) {
    ++m_offered;
    std::unique_ptr<SinkWriter> sink;
    if (m_sink != Sink::files)
        sink = std::make_unique<SinkWriter>(m_sink == Sink::hash);
    else if (!createSink(file, sink))
        return false;
    // The engine holds a bare pointer from here until handleFileRecoveryCompleted or
    // handleFileRecoveryCanceled puts it back into a unique_ptr. When a find is refused, `writer`
    // is left as it was.
    writer = sink.release();
    return true;
}

bool ScanHandler::handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    // The cast relies on the writer having come from handleFileRecoverable, which makes nothing
    // but SinkWriters. The writer is destroyed when this method returns, whatever the outcome.
    std::unique_ptr<SinkWriter> sink(static_cast<SinkWriter*>(writer));
    // Added before the outcome is looked at, so the bytes of finds that were not saved count too.
    m_bytesWritten += sink->getSize();
    // Whole takes both the full size and a writer that reports the file saved: 4000 bytes of a
    // find of 4096 go the unsaved way even if the writer met no error.
    if (sink->getSize() != file.getSize() || !sink->isSaved()) {
        countUnsaved(*sink, file);
        reportUnsaved(*sink, file, nullptr);
    } else {
        ++m_completed;
        // CRC and size are listed in the order in which the finds complete.
        if (m_sink == Sink::hash) m_hashes.emplace_back(sink->getCrc(), sink->getSize());
        // Whole by its own bytes, over clusters another file of its stamp
        // claims as strongly: told, as the other file is.
        if (file.getChainBreak() == KX::RecoverableFileImpl::ChainBreak::overlapsSameStamp) {
            clearProgressLine();
            const KX::RecoverableFileImpl::Overlap& overlap = file.getOverlap();
            std::fprintf(stderr,
                         "kxscan: %s (%llu bytes) was saved whole, its own bytes proving it: deleted, it overlaps "
                         "another deleted file written at the same time ('%s' claims its clusters too, the first "
                         "shared being cluster %llu)\n",
                         sink->getPath().empty() ? "a find" : sink->getPath().c_str(),
                         (unsigned long long)file.getSize(), overlap.other.c_str(),
                         (unsigned long long)overlap.cluster);
        }
    }
    return true;
}

bool ScanHandler::handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    std::unique_ptr<SinkWriter> sink(static_cast<SinkWriter*>(writer));
    m_bytesWritten += sink->getSize();
    // A canceled find is not counted as completed, even if all its bytes were written.
    countUnsaved(*sink, file);
    reportUnsaved(*sink, file, nullptr);
    return true;
}

void ScanHandler::handleFindNotOffered(const KX::RecoverableFile& file, uint64_t offset) {
    // A hostile medium may repeat a header at every sector: the first ones
    // are named, all counted.
    if (++m_notOffered > kNotOfferedNamed) return;
    // Apart from m_notOffered no total changes here: these finds are not part of m_unsaved.
    clearProgressLine();
    const char* extension = KX::getFileTypeExtension(file.getFileType());
    // The ledger's rule: bytes copied again may come to the medium's size in
    // all; a find whose end is not proven may take half of what is left.
    const bool whole = !file.isPartial() && file.getCut() == KX::RecoverableFileImpl::Cut::none;
    const char* rule = whole ? "copying it again would take the bytes copied more than once past the medium's size"
                             : "its end is not proven, and such a find may copy again at most half of what is left "
                               "of the medium's size for bytes copied more than once";
    std::fprintf(stderr,
                 "kxscan: a find at byte %llu (%llu bytes, %s) was not saved: it lies inside what earlier finds "
                 "claimed, and %s\n",
                 (unsigned long long)offset, (unsigned long long)file.getSize(), *extension ? extension : "bin", rule);
}

// The order decides where several cases hold: a find kept as partial in a canceled scan counts in
// m_partial and not in m_canceled. Callers pair this with reportUnsaved, which raises m_unsaved
// and m_keptPartial.
void ScanHandler::countUnsaved(const SinkWriter& sink, const KX::RecoverableFile& file) {
    // Each find once, under what happened to it: kept as partial (without a
    // file: every byte taken), stopped by a cancel, or lost otherwise.
    if (sink.isKeptPartial() || (m_sink != Sink::files && sink.tookPartial()))
        ++m_partial;
    else if (file.isScanCanceled())
        ++m_canceled;
    else
        ++m_notSaved;
}

// Gives one reason where several may hold at once, and the order of the tests is their rank: an
// error of the writer first, then a second cancel, unread blocks, an overlap, the cut, the cluster
// chain and last the general cases. Moving a test changes what the user is told. The last
// parameter is not used.
void ScanHandler::reportUnsaved(const SinkWriter& sink, const KX::RecoverableFile& file, const char*) {
    clearProgressLine();
    ++m_unsaved;
    const std::string name = sink.getPath().empty() ? "a find" : sink.getPath();
    using Cut = KX::RecoverableFileImpl::Cut;
    // Worded ahead of the ranking because it serves twice: alone as the reason, or added behind
    // the count of unread blocks.
    std::string cut;
    switch (file.getCut()) {
    case Cut::mediumEnded: cut = "it is cut short: the medium ends before its end"; break;
    case Cut::mediumStopped: cut = "it is cut short: the medium stopped answering before its end"; break;
    case Cut::unreadable: cut = "it is cut short: blocks not read keep its end from being found"; break;
    case Cut::structureBroken: cut = "it is cut short: its structure breaks off before its end"; break;
    case Cut::mixedData:
        cut = file.isDeleted() ? "deleted, and read on from its first cluster (no chain is kept), its data does not "
                                 "hold together as its type: other data lies in it"
                               : "read on from its first cluster (the FAT was not used), its data does not hold "
                                 "together as its type: other data lies in it";
        break;
    case Cut::unproven: cut = "its end could not be proven from its bytes"; break;
    case Cut::checkTooCostly: cut = "the check of its data would take more time or memory than a check is allowed"; break;
    case Cut::readAfterCheck:
        cut = "blocks not read during the search were read at a later try, after its content was checked";
        break;
    case Cut::none: break;
    }
    // Three unread blocks in a partial find that the medium cuts off give "3 block(s) not read,
    // zeros in their place, and it is cut short: the medium ends before its end".
    std::string why;
    if (sink.getLastError())
        why = std::strerror(sink.getLastError());
    else if (file.isPartial() && file.isScanCanceled())
        why = "the scan was cancelled again before all of it was written";
    else if (file.isPartial() && file.getDefectCount())
        why = std::to_string(file.getDefectCount()) + " block(s) not read, zeros in their place" + (cut.empty() ? "" : ", and " + cut);
    else if (file.getChainBreak() == KX::RecoverableFileImpl::ChainBreak::overlapsSameStamp &&
             (file.getCut() == Cut::mixedData || file.getCut() == Cut::unproven))
        why = overlapText(file.getOverlap());
    else if (!cut.empty())
        why = cut;
    else if (file.isPartial() && file.isFileSystemFind())
        why = file.getChainBreak() == KX::RecoverableFileImpl::ChainBreak::copiesDisagree
                  ? copiesApartText(file.getCopiesApart())
                  : chainBreakText(file.getChainBreak());
    else if (file.isPartial())
        why = "its data falls short of its size";
    else if (file.isScanCanceled())
        why = "the scan was cancelled";
    else if (sink.getSize() != file.getSize() && sink.isSaved())
        why = "only " + std::to_string(sink.getSize()) + " bytes of it were found";
    else
        why = "its data could not be read";
    // Takes in finds that are not deleted as well, namely those read on from their first cluster
    // because the FAT was not used.
    if (file.getCut() == Cut::mixedData) ++m_deletedMixed;
    if (sink.isKeptPartial()) {
        // Follows the writer's partial file alone, while m_partial also takes in finds that a null
        // or hash sink took as partial.
        ++m_keptPartial;
        std::fprintf(stderr, "kxscan: %s (%llu bytes) was not saved whole: %s; kept as partial\n", name.c_str(),
                     (unsigned long long)file.getSize(), why.c_str());
    } else {
        std::fprintf(stderr, "kxscan: %s (%llu bytes) was not saved: %s\n", name.c_str(),
                     (unsigned long long)file.getSize(), why.c_str());
    }
}

}  // namespace KxScan
