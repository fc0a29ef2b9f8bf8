// The file-system pass of the recovery engine: the FAT volumes of the medium
// are found and rebuilt, and every file that still has data is offered in the
// order of its first data byte, so the writer reads the medium front to back.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "CopyLedger.h"
#include "RunsDataView.h"
#include "WriterThread.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/EventHandler.h"
#include "engine/FileWriter.h"
#include "engine/Kestrix.h"
#include "engine/KestrixImpl.h"
#include "engine/RecoverableFile.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "filesystems/VolumeAnalyzerImpl.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "recognition/ContentCheck.h"

namespace KX {

namespace {

using FileSystems::LayoutAnalyzerImpl;
using FileSystems::VolumeAnalyzerImpl;
using FileSystems::VolumeObjectImpl;

constexpr uint64_t progressScale = 100000;
// Past this many jobs with the writer, the pass waits until half of them are
// done: both threads then wake once per batch, not once per file.
constexpr uint32_t maxOutstandingJobs = 64;
constexpr uint32_t outstandingWaitMs = 10;

// Layout options of an engine layout mode; false for a mode that does not run.
bool configureLayout(LayoutAnalyzerImpl& layout, int32_t engineMode) {
    static constexpr int64_t limits[3][2] = {{1, 1}, {4096, 4096}, {0, 0}};
    if (engineMode < 0 || engineMode > 2) return false;
    for (uint32_t option = LayoutAnalyzerImpl::analyzeMBR; option <= LayoutAnalyzerImpl::analyzeFATDirectory; ++option)
        layout.setOption(option, 1);
    layout.setOption(LayoutAnalyzerImpl::mode, engineMode);
    layout.setOption(LayoutAnalyzerImpl::sectorLimit, limits[engineMode][0]);
    layout.setOption(LayoutAnalyzerImpl::followWindow, limits[engineMode][1]);
    return true;
}

// "A/B/" for the folder B in A, as the files in it are placed; "" for a root.
std::string folderPath(const VolumeObjectImpl* folder) {
    // Ancestors are gathered first and joined once: prepending name by name
    // costs the square of the depth, and a crafted medium sets the depth. Each
    // is cleaned: a folder named "a/b", "." or ".." is one folder of its own.
    std::vector<const std::string*> names;
    size_t length = 0;
    for (const VolumeObjectImpl* parent = folder; parent; parent = parent->getParent())
        if (!parent->name.empty()) {
            names.push_back(&parent->name);
            length += parent->name.size() + 1;
        }
    std::string path;
    path.reserve(length);
    for (auto it = names.rbegin(); it != names.rend(); ++it) path.append(Files::cleanNameComponent(**it)).append("/");
    return path;
}

FolderTailLost tailLostOf(FileSystems::FolderTail why) {
    using Tail = FileSystems::FolderTail;
    switch (why) {
    case Tail::fatUnread: return FolderTailLost::fatUnread;
    case Tail::pastTheVolume: return FolderTailLost::pastTheVolume;
    case Tail::notFollowed: return FolderTailLost::notFollowed;
    case Tail::entryLimit: return FolderTailLost::entryLimit;
    case Tail::intoAnother: return FolderTailLost::intoAnother;
    case Tail::linkUnknown:
    case Tail::read: break;
    }
    return FolderTailLost::linkUnknown;
}

RecoverableFileImpl::ChainBreak chainBreakOf(FileSystems::ChainBreak why) {
    using Break = RecoverableFileImpl::ChainBreak;
    switch (why) {
    case FileSystems::ChainBreak::none: return Break::none;
    case FileSystems::ChainBreak::ended: return Break::ended;
    case FileSystems::ChainBreak::loop: return Break::loop;
    case FileSystems::ChainBreak::freeLink: return Break::freeLink;
    case FileSystems::ChainBreak::badLink: return Break::badLink;
    case FileSystems::ChainBreak::fatUnread: return Break::fatUnread;
    case FileSystems::ChainBreak::notFollowed: return Break::notFollowed;
    case FileSystems::ChainBreak::notCompared: return Break::notCompared;
    case FileSystems::ChainBreak::freeFirst: return Break::freeFirst;
    case FileSystems::ChainBreak::overwritten: return Break::overwritten;
    case FileSystems::ChainBreak::overwrittenByDeleted: return Break::overwrittenByDeleted;
    case FileSystems::ChainBreak::anotherStartsThere: return Break::anotherStartsThere;
    case FileSystems::ChainBreak::copiesDisagree: return Break::copiesDisagree;
    }
    return Break::none;
}

// What keeps a file read without its chain from being whole (none when its
// bytes prove it): `clusters` are its runs as clusters on the medium,
// `length` its bytes there. Its clusters, the medium going on after them, are checked as one: bytes no
// recognizer takes (a file too short for its type's, or of a type without
// one) prove nothing, and show nothing else inside it either; a structure
// that breaks off, runs past its size or ends before it (another file written
// over its start) shows other data; one that passes over clusters in use is a
// guess unless its bytes mark their own end at its size.
RecoverableFileImpl::Cut unchainedFileCut(Utils::DataView& view, const std::vector<WriteRun>& clusters,
                                          uint64_t length, bool passesClustersInUse) {
    using Cut = RecoverableFileImpl::Cut;
    RunsDataView data(view, clusters);
    const ContentRecognition::ContentCheck check = ContentRecognition::checkContent(data);
    if (!check.known) return Cut::unproven;
    // A structure that merely stops proves no end; other bytes do not show.
    if (check.end == ContentRecognition::FileEnd::unproven) return Cut::unproven;
    if (check.end == ContentRecognition::FileEnd::tooCostly) return Cut::checkTooCostly;
    if (!check.holdsTogether(length)) return Cut::mixedData;
    if (passesClustersInUse && check.end != ContentRecognition::FileEnd::marked) return Cut::unproven;
    return Cut::none;
}

// A file kept over clusters a deleted file of its stamp claims as strongly,
// every byte of it kept.
bool keptAtATie(const VolumeObjectImpl& file) {
    return file.overlapsWith && file.chainBreak == FileSystems::ChainBreak::none;
}

// Its runs as clusters on the medium, and its bytes there (up to its size,
// held to the medium's end).
std::pair<std::vector<WriteRun>, uint64_t> clustersOf(const FileSystems::FileSystemInfo& info,
                                                      const VolumeObjectImpl& file, uint64_t mediumEnd) {
    std::vector<WriteRun> clusters;
    for (const FileSystems::DataRun& run : file.runs) clusters.push_back({info.firstSector * 512 + run.position, run.length});
    uint64_t length = 0;
    uint64_t left = file.Size;
    for (const WriteRun& run : clusters) {
        const uint64_t taken = std::min({run.length, left, run.offset < mediumEnd ? mediumEnd - run.offset : 0});
        if (taken == 0) break;
        length += taken;
        left -= taken;
    }
    return {std::move(clusters), length};
}

// Files kept at a tie whose bytes prove them whole while another file of the
// same tie (files joined by the clusters they share) is proven whole too: the
// bytes prove a whole file, not whose it is, so none of them is named whole.
std::unordered_set<const VolumeObjectImpl*> tiesProvenTwice(
    Utils::DataView& view, const std::vector<std::pair<const FileSystems::FileSystemInfo*, const VolumeObjectImpl*>>& tied,
    uint64_t mediumEnd) {
    std::unordered_map<const VolumeObjectImpl*, const VolumeObjectImpl*> up;
    const auto root = [&](const VolumeObjectImpl* file) {
        while (up.count(file) != 0 && up[file] != file) file = up[file];
        return file;
    };
    for (const auto& [info, file] : tied) {
        up.try_emplace(file, file);
        up.try_emplace(file->overlapsWith, file->overlapsWith);
        const VolumeObjectImpl* a = root(file);
        const VolumeObjectImpl* b = root(file->overlapsWith);
        if (a != b) up[a] = b;
    }
    std::unordered_map<const VolumeObjectImpl*, std::vector<const VolumeObjectImpl*>> proven;
    for (const auto& [info, file] : tied) {
        const auto [clusters, length] = clustersOf(*info, *file, mediumEnd);
        if (length != 0 &&
            unchainedFileCut(view, clusters, length, file->passesClustersInUse) == RecoverableFileImpl::Cut::none)
            proven[root(file)].push_back(file);
    }
    std::unordered_set<const VolumeObjectImpl*> twice;
    for (const auto& [tie, files] : proven)
        if (files.size() > 1) twice.insert(files.begin(), files.end());
    return twice;
}

}  // namespace

ResultCode KestrixImpl::stepAnalysis(const std::function<ResultCode()>& stepOnce) {
    if (m_paused.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseSleepMs));
        processWriterCompletions();
        return resOK;
    }
    const ResultCode stepped = stepOnce();
    // A medium that stopped answering does not end the analysis here: the
    // pass ends each analysis where it reaches the failure, with what came
    // before.
    if (m_cancelFlag.load()) return resCancelled;
    return stepped;
}

ResultCode KestrixImpl::runFileSystemPass(DeviceUtils::BlockReaderCacheView& view) {
    auto layout = std::make_unique<LayoutAnalyzerImpl>(&view);
    m_progressPosition = 0;
    m_progressTotal = 3 * progressScale;
    reportProgress(true);
    startRateClock();
    if (!configureLayout(*layout, m_layoutAnalysisMode)) return resInvalidConfiguration;
    if (ResultCode begun = layout->begin(); begun != resOK) return begun;
    while (layout->getState() == LayoutAnalyzerImpl::stateRunning) {
        if (ResultCode r = stepAnalysis([&] { return layout->step(); }); r != resOK) return r;
        if (layout->getPosition() * 512 >= errorOffset()) layout->finishHere();
        const uint64_t count = layout->getSectorCount();
        m_progressPosition = count ? layout->getPosition() * progressScale / count : 0;
        reportProgress();
    }
    if (EventHandler* handler = m_handler.load())
        for (uint64_t sector : layout->getUnreadableBootSectors())
            handler->handleBootSectorUnreadable(sector, layout->getFoundBySearch());
    if (layout->getResultCount() == 0) return resOK;

    FileSystems::VolumeScanSettings settings;
    switch (m_volumeAnalysisMode) {
    case 0: settings = {0, 0}; break;
    case 1: settings = {1, 0}; break;
    case 2: settings = {1, 1}; break;
    default: return resInvalidConfiguration;
    }
    settings.mediumBytes = view.getMediumSize();
    // A deleted entry's first cluster is its own where its bytes start a file
    // of a known type.
    settings.startsKnownType = [&view](uint64_t position, uint64_t length) {
        RunsDataView start(view, {{position, length}});
        return ContentRecognition::startsKnownType(start);
    };
    std::unique_ptr<VolumeAnalyzerImpl> volumes;
    const auto analyzeVolumes = [&](DeviceUtils::BlockReaderCacheView& over) {
        volumes = std::make_unique<VolumeAnalyzerImpl>(&over);
        volumes->setSettings(settings);
        if (ResultCode r = volumes->setLayouts(*layout); r != resOK) return r;
        if (ResultCode begun = volumes->begin(); begun != resOK) return begun;
        while (volumes->getState() == VolumeAnalyzerImpl::stateRunning) {
            if (ResultCode r = stepAnalysis([&] { return volumes->step(); }); r != resOK) return r;
            if (volumes->getPosition() * 512 >= errorOffset()) volumes->finishHere();
            const uint64_t end = volumes->getSectorCount();
            m_progressPosition = progressScale + (end ? volumes->getPosition() * progressScale / end : 0);
            reportProgress();
        }
        return resOK;
    };
    if (ResultCode r = analyzeVolumes(view); r != resOK) return r;
    // Folders or FAT sectors that met unreadable blocks: the areas are asked
    // again before any file is named, and the volumes read again over what
    // read then (through a view of its own: the pass's may hold stitched
    // bytes from before). The areas the files' data meet are asked at the end.
    std::unique_ptr<DeviceUtils::BlockReaderCacheView> readAgain;
    bool structuresUnread = false;
    for (uint32_t i = 0; i < volumes->getVolumeCount(); ++i)
        if (const FileSystems::VolumeImpl* volume = volumes->getVolume(i)) {
            structuresUnread = structuresUnread || volume->getFATSectorsUnread() != 0;
            volume->forEachDirectory(
                [&](const VolumeObjectImpl& folder) { structuresUnread = structuresUnread || folder.sectorsUnreadable; });
        }
    if (structuresUnread && !stopRequested()) {
        const BlockRuns read = retryUnreadableAreas(true);
        // The files written from here on may hold unreadable blocks of their
        // own: the pass's end asks their areas again.
        m_areasRetried = false;
        if (!read.empty() && !stopRequested()) {
            KX_LOG(Log::llInfo) << "Blocks of the volumes' structures read at the later try: the volumes are read again";
            readAgain = std::make_unique<DeviceUtils::BlockReaderCacheView>(*m_cache);
            if (ResultCode r = analyzeVolumes(*readAgain); r != resOK) return r;
        }
    }
    DeviceUtils::BlockReaderCacheView& filesView = readAgain ? *readAgain : view;

    // Volumes whose FAT was not used, and folders whose damaged or odd entries
    // were passed over or that could not be read whole, are told before their
    // files are offered.
    if (EventHandler* handler = m_handler.load())
        for (uint32_t i = 0; i < volumes->getVolumeCount(); ++i)
            if (const FileSystems::VolumeImpl* volume = volumes->getVolume(i)) {
                const FileSystems::FileSystemInfo& info = volume->getFileSystem();
                const char* kind = getFileSystemTypeName(uint32_t(info.type));
                if (volume->getFATUse() != FileSystems::FATUse::used)
                    handler->handleFATNotUsed(kind, info.firstSector,
                                              volume->getFATUse() == FileSystems::FATUse::unreadable);
                if (volume->getFATUse() == FileSystems::FATUse::used && volume->getFATCopyChoice().notable()) {
                    const FileSystems::FATCopyChoice& choice = volume->getFATCopyChoice();
                    std::vector<FATCopyPassedOver> passed;
                    for (const FileSystems::FATCopyPassedOver& p : choice.passedOver)
                        passed.push_back({p.copy + 1, FATCopyPassedOver::Why(int(p.why)), p.its, p.used});
                    handler->handleFATCopyUsed(kind, info.firstSector, choice.used + 1, passed);
                }
                if (volume->getFreeSearchStoppedAt() != 0)
                    handler->handleFreeSpaceSearchStopped(kind, info.firstSector, volume->getFreeSearchStoppedAt());
                if (volume->getFATSectorsUnread() != 0)
                    handler->handleFATSectorsUnread(kind, info.firstSector, volume->getFATSectorsUnread());
                // Folders by their first byte: where a folder's tail was read.
                std::unordered_map<uint64_t, const VolumeObjectImpl*> folderAt;
                volume->forEachDirectory([&](const VolumeObjectImpl& folder) {
                    if (folder.dataPosition != 0 && folder.name != "." && folder.name != "..")
                        folderAt.emplace(folder.dataPosition, &folder);
                });
                volume->forEachDirectory([&](const VolumeObjectImpl& folder) {
                    if (folder.entriesPassedOver != 0)
                        handler->handleEntriesPassedOver(folderPath(&folder), folder.entriesPassedOver);
                    if (folder.sectorsUnreadable == 0 && !folder.tailNotRead) return;
                    std::string rest;
                    const auto readAs = folder.tailReadAs ? folderAt.find(folder.tailReadAs) : folderAt.end();
                    if (readAs != folderAt.end() && readAs->second != &folder) rest = folderPath(readAs->second);
                    handler->handleFolderNotReadWhole(folderPath(&folder), folder.sectorsUnreadable,
                                                      folder.tailNotRead ? tailLostOf(folder.tailWhy)
                                                                         : FolderTailLost::none,
                                                      readAs != folderAt.end() && readAs->second != &folder ? &rest
                                                                                                              : nullptr);
                });
            }

    // Every file with data, keyed by its first data byte on the medium; equal
    // keys keep the walk's order.
    std::multimap<uint64_t, std::pair<const FileSystems::FileSystemInfo*, const VolumeObjectImpl*>> collection;
    uint64_t expectedTotal = 0;
    for (uint32_t i = 0; i < volumes->getVolumeCount(); ++i) {
        const FileSystems::VolumeImpl* volume = volumes->getVolume(i);
        if (!volume) continue;
        const FileSystems::FileSystemInfo& info = volume->getFileSystem();
        volume->forEachFile([&](const VolumeObjectImpl& file) {
            if (file.runs.empty() || (m_deletedOnly && !file.Deleted)) return;
            collection.emplace(info.firstSector * 512 + file.runs.front().position, std::make_pair(&info, &file));
            expectedTotal += file.Size;
        });
    }

    std::vector<std::pair<const FileSystems::FileSystemInfo*, const VolumeObjectImpl*>> tied;
    for (const auto& [key, item] : collection)
        if (keptAtATie(*item.second)) tied.push_back(item);
    m_tiesProvenTwice = tied.empty() ? std::unordered_set<const VolumeObjectImpl*>{}
                                     : tiesProvenTwice(filesView, tied, m_cache->getByteCount());
    ResultCode result = resOK;
    for (const auto& [key, item] : collection) {
        // Files wholly before the point where the medium stopped answering are
        // saved; the others would be made of zeros there.
        // Only the file's own bytes count: its last cluster's slack may lie past
        // the point.
        const uint64_t volumeStart = item.first->firstSector * 512;
        bool beforeFailure = true;
        uint64_t left = item.second->Size;
        for (const FileSystems::DataRun& run : item.second->runs) {
            const uint64_t length = std::min(run.length, left);
            if (length == 0) break;
            beforeFailure = beforeFailure && volumeStart + run.position + length <= errorOffset();
            left -= length;
        }
        if (!beforeFailure || !reportFileSystemFile(filesView, *item.first, *item.second))
            expectedTotal -= item.second->Size;
        // Waits for the writer's completions, not for a set time: a fixed
        // sleep per wait held a medium of many small files to its length.
        // After the medium stopped answering, the files before that point are
        // still written, so only a cancel ends the wait.
        // Finds held for a later try of their unreadable blocks do not count.
        if (m_writer->getActiveCount() > maxOutstandingJobs)
            while (m_writer->getActiveCount() > maxOutstandingJobs / 2 && !m_cancelFlag.load()) {
                m_writer->waitForCompletedJobs(m_writer->getActiveCount() - maxOutstandingJobs / 2,
                                               outstandingWaitMs);
                processWriterCompletions();
            }
        while (m_paused.load() && !m_cancelFlag.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseSleepMs));
            processWriterCompletions();
        }
        m_progressPosition =
            2 * progressScale + (expectedTotal ? std::min(m_bytesCompleted, expectedTotal) * progressScale / expectedTotal : 1);
        reportProgress();
        if (m_cancelFlag.load()) {
            KX_LOG(Log::llDebug) << "Cancel detected";
            result = resCancelled;
            break;
        }
    }
    if (result == resOK && m_errorFlag.load()) result = m_passError.load();
    m_tiesProvenTwice.clear();
    volumes->end();
    layout->end();
    return result;
}

bool KestrixImpl::reportFileSystemFile(DeviceUtils::BlockReaderCacheView& view, const FileSystems::FileSystemInfo& info,
                                       const VolumeObjectImpl& file) {
    const char* fileSystemName = getFileSystemTypeName(uint32_t(info.type));
    const std::string path = folderPath(file.getParent());
    EventHandler* handler = m_handler.load();
    if ((m_deletedOnly && !file.Deleted) || !handler) return false;
    RecoverableFileImpl record =
        RecoverableFileImpl::makeFileSystemFind(file.name, fileSystemName, path, file.Deleted, file.Size);
    record.setChainBreak(chainBreakOf(file.chainBreak));
    if (file.chainBreak == FileSystems::ChainBreak::copiesDisagree)
        record.setCopiesApart({file.copiesApart.copy + 1, file.copiesApart.other + 1, file.copiesApart.cluster});
    // Kept over clusters a deleted file of its stamp claims as strongly: only
    // one of them holds those clusters, so its bytes are judged by content.
    const bool overlaps = keptAtATie(file);
    if (overlaps) {
        record.setChainBreak(RecoverableFileImpl::ChainBreak::overlapsSameStamp);
        const VolumeObjectImpl& other = *file.overlapsWith;
        record.setOverlap(
            {folderPath(other.getParent()) + Files::cleanNameComponent(other.name), file.overlapCluster});
    }
    if (file.readWithoutChain) record.markReadWithoutChain();
    auto found = std::make_unique<RecoverableFile>(std::move(record));

    // A file reaching past the medium's end (inside a last block only partly
    // there) has its runs cut there: the zeros past it are not its data.
    const uint64_t mediumEnd = m_cache->getByteCount();
    std::vector<WriteRun> runs;
    uint64_t left = file.Size;
    for (const FileSystems::DataRun& run : file.runs) {
        const uint64_t at = info.firstSector * 512 + run.position;
        const uint64_t length = std::min({run.length, left, at < mediumEnd ? mediumEnd - at : 0});
        if (length == 0) break;
        runs.push_back({at, length});
        left -= length;
    }
    // A file read from clusters the FAT does not give it (deleted, or on a
    // volume whose FAT is not used) is checked as the content scan checks a
    // find of its type, however many runs it was read in: bytes of other
    // files read in its place keep it partial, and so does a type whose end
    // nothing proves. So is a file kept over clusters a deleted file of its
    // stamp claims as strongly (which holds them is not known). One cut where
    // a file written later lies is partial for that reason already.
    // Where that check met unreadable blocks, it is made again once they are
    // all read.
    Recheck recheck;
    if ((file.readWithoutChain || overlaps) && !runs.empty() && file.chainBreak == FileSystems::ChainBreak::none) {
        std::vector<WriteRun> clusters;
        for (const FileSystems::DataRun& run : file.runs)
            clusters.push_back({info.firstSector * 512 + run.position, run.length});
        uint64_t length = 0;
        for (const WriteRun& run : runs) length += run.length;
        // Proven whole, as another file of its tie is: the bytes are not
        // shown to be its own.
        const bool provenTwice = m_tiesProvenTwice.count(&file) != 0;
        const auto cutOf = [provenTwice](RecoverableFileImpl::Cut cut) {
            return cut == RecoverableFileImpl::Cut::none && provenTwice ? RecoverableFileImpl::Cut::mixedData : cut;
        };
        if (const RecoverableFileImpl::Cut cut = cutOf(unchainedFileCut(view, clusters, length, file.passesClustersInUse));
            cut != RecoverableFileImpl::Cut::none) {
            KX_LOG(Log::llNotice) << "File " << path << file.name << " read without its chain is not "
                                  << (provenTwice ? "shown to be its own: another file of its stamp is proven whole "
                                                    "over the same clusters"
                                      : cut == RecoverableFileImpl::Cut::mixedData ? "its type's alone"
                                                                                   : "proven whole");
            found->markCut(cut);
        }
        recheck = [clusters = std::move(clusters), length, passes = file.passesClustersInUse, cutOf](
                      DeviceUtils::BlockReaderCacheView& medium, RecoverableFileImpl::Cut& cut, uint64_t&) {
            cut = cutOf(unchainedFileCut(medium, clusters, length, passes));
            return true;
        };
    }
    const OfferOutcome outcome = offerFind(*handler, std::move(found), runs, false, recheck);
    if (outcome == OfferOutcome::stopped) KX_LOG(Log::llDebug) << "Cancel detected";
    return outcome == OfferOutcome::queued;
}

KestrixImpl::OfferOutcome KestrixImpl::offerFind(EventHandler& handler, std::unique_ptr<RecoverableFile> file,
                                                 const std::vector<WriteRun>& runs, bool stopOnError,
                                                 const Recheck& recheck) {
    if (!m_ledger->take(runs, !file->isPartial() && file->getCut() == RecoverableFileImpl::Cut::none)) {
        // Its bytes were copied often enough already: sizes a hostile medium
        // claims would otherwise copy it again for every header.
        KX_LOG(Log::llWarning) << "Not offered: a find of " << file->getSize()
                               << " bytes repeating what was copied before";
        handler.handleFindNotOffered(*file, runs.empty() ? 0 : runs.front().offset);
        return OfferOutcome::declined;
    }
    FileWriter* writer = nullptr;
    if (!handler.handleFileRecoverable(*file, writer)) {
        stopSearch();
        // A writer handed over with a refusal is still the application's: give it
        // back rather than lose it.
        if (writer) {
            writer->discard();
            handBack(std::move(file), writer, true);
        }
        return OfferOutcome::declined;
    }
    if (!writer) return OfferOutcome::declined;
    // A stop lets a find offered be queued: it is listed, and is finished.
    while (!(stopOnError ? stopRequested() : m_abortFlag.load())) {
        if (m_writer->tryQueueJob(runs, file, writer, recheck)) return OfferOutcome::queued;
        processWriterCompletions();
        reportProgress();
    }
    writer->discard();
    handBack(std::move(file), writer, true);
    return OfferOutcome::stopped;
}

}  // namespace KX
