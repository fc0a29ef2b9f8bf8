// The two commands of kxscan. Each prints one JSON line of figures to `out`.
#include "Commands.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ImageSource.h"
#include "Interrupts.h"
#include "OutputPlacement.h"
#include "ScanHandler.h"
#include "engine/UnreadableRuns.h"
#include "engine/Kestrix.h"
#include "engine/Source.h"
#include "fileinf/FileTypes.h"
#include "platform/FolderHandle.h"
#include "platform/LastError.h"

namespace KxScan {

namespace {

using Clock = std::chrono::steady_clock;

// On Linux ru_maxrss is already in KiB, so it is passed on unscaled. It is the peak of the whole
// process up to this call.
uint64_t peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss);
}

// Megabytes are 10^6 bytes here: 50,000,000 bytes in 2 seconds give 25.0. The test for zero
// seconds keeps a division by zero from putting inf or nan into the JSON line.
double mbPerSecond(uint64_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0.0; }

// The summary must reach its reader: a failed write (a full disk, a closed pipe)
// turns a success into a failure.
int checkSummary(std::FILE* out, int code) {
    // The flush pushes buffered text out now, so that a full disk shows before the exit code is
    // settled; ferror also catches a write that failed earlier.
    if (std::fflush(out) == 0 && !std::ferror(out)) return code;
    std::fprintf(stderr, "kxscan: cannot write the summary: %s\n", std::strerror(errno));
    // Only a success is turned into 2. A code that already tells of a problem, such as 3, is kept.
    return code == 0 ? 2 : code;
}

// Creates the output folder (or takes an existing one of the user's own) and
// opens it; false with the message printed. A link or a folder of another user
// at the name, or another user's folder or link on the way there leading
// elsewhere, would send the finds, their names and contents chosen by the medium,
// wherever it points.
bool openOutputFolder(const std::string& path, Platform::FolderHandle& folder) {
    if (folder.open(path, true)) return true;
    const char* shown = path.c_str();
    switch (folder.refusal()) {
    case Platform::FolderHandle::Refusal::link:
        std::fprintf(stderr,
                     "kxscan: output folder '%s' is a symbolic link; nothing is written through a link, choose a "
                     "folder of your own\n",
                     shown);
        break;
    case Platform::FolderHandle::Refusal::othersLink:
        std::fprintf(stderr,
                     "kxscan: output folder '%s' lies behind '%s', another user's symbolic link in a folder every "
                     "user may write to; nothing is written through it, choose a folder of your own\n",
                     shown, folder.refusedAt().c_str());
        break;
    case Platform::FolderHandle::Refusal::othersWay:
        std::fprintf(stderr,
                     "kxscan: output folder '%s' lies behind '%s', where another user's folder or symbolic link "
                     "leads into a folder of a different user; nothing is written through it, choose a folder of "
                     "your own\n",
                     shown, folder.refusedAt().c_str());
        break;
    case Platform::FolderHandle::Refusal::othersFolder:
        std::fprintf(stderr,
                     "kxscan: output folder '%s' belongs to another user; nothing is written into it, choose a "
                     "folder of your own\n",
                     shown);
        break;
    case Platform::FolderHandle::Refusal::notFolder:
        std::fprintf(stderr, "kxscan: cannot create output folder '%s': %s\n", shown, std::strerror(ENOTDIR));
        break;
    // None of the link or ownership rules refused the folder, so the reason comes from the
    // system's last error.
    case Platform::FolderHandle::Refusal::none:
        std::fprintf(stderr, "kxscan: cannot create output folder '%s': %s\n", shown,
                     Platform::errorText(Platform::getLastError()).c_str());
        break;
    }
    return false;
}

}  // namespace

// Goes through the image from front to back and carries on after a failed request, so one bad area
// does not hide the speed or the errors of the rest. Answers 2 if a request failed, and 1 without
// a summary if there is no reader or no buffer.
int runRead(ImageSource& image, std::FILE* out) {
    auto reader = image.createReader();
    if (!reader) {
        std::fprintf(stderr, "kxscan: the image gives no reader\n");
        return 1;
    }
    const uint32_t blockSize = reader->getBlockSize();
    const uint64_t blockCount = reader->getBlockCount();
    // 512-byte blocks give 2048 blocks a request. For blocks larger than 1 MiB the division gives
    // 0, and the loop below would never advance, hence the minimum of 1.
    const uint32_t chunk = std::max<uint32_t>(1, (1u << 20) / blockSize);
    // Page-aligned: a device read past the system's cache reads straight into it.
    const size_t bufferBytes = (uint64_t(chunk) * blockSize + 4095) / 4096 * 4096;
    // The size was rounded up to whole 4096-byte pages to suit aligned_alloc: 2016 blocks of 520
    // bytes are 1,048,320 bytes and become 1,048,576. Memory from aligned_alloc goes back through
    // free, not delete, hence the deleter.
    const std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(std::aligned_alloc(4096, bufferBytes)),
                                                           std::free);
    if (!buffer) {
        std::fprintf(stderr, "kxscan: no memory for the read buffer\n");
        return 1;
    }
    const auto start = Clock::now();
    uint64_t errors = 0;
    uint64_t bytes = 0;  // what was really read
    for (uint64_t block = 0; block < blockCount; block += chunk) {
        // The last request is cut to what is left: 5000 blocks in chunks of 2048 are read as 2048,
        // 2048 and 904.
        const uint32_t n = uint32_t(std::min<uint64_t>(chunk, blockCount - block));
        // A failed request counts as one error and adds no bytes, however many of its blocks are
        // bad. A good one counts only up to the end of the image: two 512-byte blocks of a
        // 1000-byte image add 1000, not 1024.
        if (reader->read(block, n, buffer.get()) != resOK)
            ++errors;
        else
            bytes += std::min(uint64_t(n) * blockSize, image.getByteCount() - block * blockSize);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(out, "{\"command\":\"read\",\"bytes_scanned\":%llu,\"seconds\":%.3f,\"mb_per_s\":%.1f,"
                "\"read_errors\":%llu,\"peak_memory_kb\":%llu}\n",
                (unsigned long long)bytes, seconds, mbPerSecond(bytes, seconds), (unsigned long long)errors,
                (unsigned long long)peakMemoryKiB());
    return checkSummary(out, errors ? 2 : 0);
}

// Works in a fixed order: settle the output folder, let the engine find the image, apply the
// options, run the pass, then turn the handler's counts into the JSON line, the messages on stderr
// and the exit code. A set-up step that fails returns 1 before anything is printed to `out`.
int runScan(const Options& options, ImageSource& image, std::FILE* out) {
    Platform::FolderHandle outFolder;
    if (options.sink == Sink::files) {
        // The place is judged before openOutputFolder() runs, because that call may create the
        // folder, and this alone would write to the medium if the folder lay on it.
        const OutputPlacement place = placeOutput(options.outDir, options.image);
        if (place.verdict == OutputPlacement::Verdict::onScanned) {
            std::fprintf(stderr,
                         "kxscan: output folder '%s' is on the device being scanned; choose a folder on another "
                         "drive, so that nothing is written onto the medium being recovered\n",
                         options.outDir.c_str());
            return 1;
        }
        // No one to ask here: a folder that may lie on the medium is refused.
        if (place.verdict == OutputPlacement::Verdict::untold) {
            std::fprintf(stderr,
                         "kxscan: where the bytes written into output folder '%s' go cannot be told (%s), so they "
                         "may reach the medium being scanned; choose a folder on another drive\n",
                         options.outDir.c_str(), place.why.c_str());
            return 1;
        }
        if (!openOutputFolder(options.outDir, outFolder)) return 1;
    }
    auto engine = KX::Kestrix::create(image.getManager());
    // The ImageManager lists no drives and holds the one image that ImageSource added, so the
    // image is looked for at index 0. A failed refresh ends the same way as a missing source.
    const KX::Source* source = engine->refreshSources() == resOK ? engine->getImageAt(0) : nullptr;
    if (!source) {
        std::fprintf(stderr, "kxscan: the engine cannot use the image\n");
        return 1;
    }
    // Named types act as the full selection: each type the engine knows is switched off first,
    // then the named ones are switched on. With no names given, the engine's own selection stays
    // as it is.
    if (!options.types.empty()) {
        for (uint32_t i = 0; i < engine->getFileTypeCount(); ++i)
            engine->enableFileType(engine->getFileTypeAt(i), false);
        for (const std::string& name : options.types) {
            uint32_t type = 0;
            while (type < ftCount && name != FileInf::getFileTypeName(type)) ++type;
            // The search ran through all type numbers without a match. One unknown name ends the
            // command before the pass starts, rather than scanning for fewer types than were asked
            // for.
            if (type == ftCount) {
                std::fprintf(stderr, "kxscan: unknown file type '%s'\n", name.c_str());
                return 1;
            }
            engine->enableFileType(type, true);
        }
    }
    engine->setContentOverlapping(options.overlapping);
    if (options.sectorRangeSet) engine->setSectorRange(options.firstSector, options.lastSector);
    // 0 leaves the engine's own limit in place. The shift turns MiB into bytes: 64 becomes
    // 67,108,864.
    if (options.cacheMiB) engine->setCacheMemoryLimit(options.cacheMiB << 20);

    if (options.fileSystemPass) {
        engine->setFileSystemPass(1);
        engine->setLayoutAnalysisMode(options.layoutMode);
        engine->setVolumeAnalysisMode(options.volumeMode);
    }

    // The progress line only where a person watches.
    ScanHandler handler(options.sink, outFolder.descriptor(), options.outDir,
                        image.getBlockCount() * image.getBlockSize(), ::isatty(STDERR_FILENO) == 1);
    // The figures printed below are taken from this handler, so it has to be in place before
    // recover() starts.
    engine->setEventHandler(&handler);
    const auto start = Clock::now();
    ResultCode result;
    int interrupted = 0;
    bool interruptedAgain = false;
    {
        // Lives just as long as the pass: its thread watches for SIGINT and SIGTERM and calls
        // cancel() on the engine while recover() runs here. Its destructor joins that thread and
        // restores the earlier signal handling, so both answers are copied out before the scope
        // closes.
        Interrupts interrupts(*engine);
        result = engine->recover(source);
        interrupted = interrupts.received();
        interruptedAgain = interrupts.receivedAgain();
    }
    handler.endProgress();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Not the zeros past the end of a last block only partly there.
    const uint64_t bytes = std::min(handler.bytesRead(image.getBlockSize()), image.getByteCount());

    // A pass that ended normally with blocks it could not read did not read
    // the medium whole: its summary says so, as its exit code does.
    const ResultCode summaryResult = result == resOK && handler.defectBlocks() > 0 ? resIncompleteIO : result;
    // Builds the inside of the "files" array, one pair of CRC and size for each hash, with a comma
    // before each pair but the first. A pair takes at most 34 characters (comma, 8 hex digits, 20
    // decimal digits and punctuation) plus the terminator, so 48 is enough.
    std::string files;
    for (const auto& [crc, size] : handler.hashes()) {
        char item[48];
        std::snprintf(item, sizeof item, "%s[\"%08x\",%llu]", files.empty() ? "" : ",", crc,
                      (unsigned long long)size);
        files += item;
    }
    // The last three %s are the opening of the "files" array, its content and its closing bracket.
    // For a sink other than hash both ends are left out, so handler.hashes() must be empty then,
    // or the line is no longer valid JSON.
    std::fprintf(out, "{\"command\":\"scan\",\"result\":\"%s\",\"bytes_scanned\":%llu,\"seconds\":%.3f,"
                "\"mb_per_s\":%.1f,\"finds_offered\":%llu,\"completed\":%llu,\"partial\":%llu,\"canceled\":%llu,"
                "\"not_saved\":%llu,\"not_offered\":%llu,"
                "\"bytes_written\":%llu,\"defects\":%llu,\"defect_blocks\":%llu,\"entries_passed_over\":%llu,"
                "\"fats_not_used\":%llu,\"deleted_mixed\":%llu,"
                "\"peak_memory_kb\":%llu%s%s%s}\n",
                ResultCodes::getName(summaryResult), (unsigned long long)bytes, seconds, mbPerSecond(bytes, seconds),
                (unsigned long long)handler.offered(), (unsigned long long)handler.completed(),
                (unsigned long long)handler.partial(), (unsigned long long)handler.canceled(),
                (unsigned long long)handler.notSaved(), (unsigned long long)handler.notOffered(),
                (unsigned long long)handler.bytesWritten(),
                (unsigned long long)handler.defects(), (unsigned long long)handler.defectBlocks(),
                (unsigned long long)handler.entriesPassedOver(), (unsigned long long)handler.fatsNotUsed(),
                (unsigned long long)handler.deletedMixed(), (unsigned long long)peakMemoryKiB(), options.sink == Sink::hash ? ",\"files\":[" : "",
                files.c_str(), options.sink == Sink::hash ? "]" : "");
    // Holds the number of the signal that stopped the pass, 0 if none came.
    if (interrupted)
        std::fprintf(stderr, "kxscan: interrupted by %s; the scan was cancelled\n",
                     interrupted == SIGINT ? "SIGINT" : "SIGTERM");
    // Set only by a signal that came at least a second after the first; a closer one counts as the
    // same stop.
    if (interruptedAgain)
        std::fprintf(stderr, "kxscan: interrupted again; the files found were not all finished: those being "
                             "written were kept as partial\n");
    // Where the medium was not read (zeros in the finds there): blocks whose
    // own reads failed, and blocks the time for their area left unasked. Past
    // the block where the medium stopped answering nothing was asked: told
    // in a line of its own.
    struct Piece {
        uint64_t first, end;
        bool asked;
    };
    // No block may be listed under both wordings, so the stopped and the unasked runs are taken
    // out of the failed ones before the two kinds are put together.
    std::vector<Piece> pieces;
    KX::UnreadableRuns failed;
    // The handler's runs are [first, end) while UnreadableRuns takes a start and a length, hence
    // end - first.
    for (const auto& [first, end] : handler.unreadableRuns()) failed.add(first, end - first);
    const auto [stoppedFrom, stoppedEnd] = handler.stoppedRun();
    // The block at which the medium stopped was asked, so it stays among the failed ones; those
    // after it go. A stopped run [100, 500) removes 399 blocks from 101 on, and a run of a single
    // block has nothing to remove.
    if (stoppedEnd > stoppedFrom + 1) failed.remove(stoppedFrom + 1, stoppedEnd - stoppedFrom - 1);
    for (const auto& [first, end] : handler.notAskedRuns()) {
        failed.remove(first, end - first);
        pieces.push_back({first, end, false});
    }
    for (const auto& [first, end] : failed.runs()) pieces.push_back({first, end, true});
    // The unasked runs were appended before the failed ones; sorting by first block lists both
    // kinds in their order on the medium.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.first < b.first; });
    // Limits the list to 99 lines on a badly damaged medium. The end is exclusive, so [8, 16) is
    // printed as blocks 8 to 15 (8).
    for (size_t i = 0; i < pieces.size() && i < 99; ++i)
        std::fprintf(stderr,
                     pieces[i].asked ? "kxscan: blocks %llu to %llu (%llu) could not be read\n"
                                     : "kxscan: blocks %llu to %llu (%llu) were not read: the time for their failing "
                                       "area ran out before each was asked alone twice; not known to be unreadable\n",
                     (unsigned long long)pieces[i].first, (unsigned long long)pieces[i].end - 1,
                     (unsigned long long)(pieces[i].end - pieces[i].first));
    // With 120 runs, 99 were listed and this line tells of 21 more.
    if (pieces.size() > 99) std::fprintf(stderr, "kxscan: and %zu more runs not read\n", pieces.size() - 99);
    // The stopping block is left out of the count of blocks not asked: [100, 500) gives 399. If
    // the handler has no stopped run, the more general message below is used.
    if (result == resNotReady && stoppedEnd > stoppedFrom)
        std::fprintf(stderr,
                     "kxscan: the medium stopped answering at block %llu; what lay before it was saved, the %llu "
                     "block(s) after it were not asked: not known to be unreadable\n",
                     (unsigned long long)stoppedFrom, (unsigned long long)(stoppedEnd - stoppedFrom - 1));
    else if (result == resNotReady)
        std::fprintf(stderr, "kxscan: the medium stopped answering partway; what lay before that point was saved, "
                             "the rest was not read\n");
    // Tells only what goes beyond notOfferedNamed(): were that 10, with 14 finds not offered, the
    // line would say 4 more.
    if (handler.notOffered() > ScanHandler::notOfferedNamed())
        std::fprintf(stderr, "kxscan: and %llu more finds not saved for the same reason\n",
                     (unsigned long long)(handler.notOffered() - ScanHandler::notOfferedNamed()));
    if (handler.unsaved())
        std::fprintf(stderr, "kxscan: %llu find(s) not saved whole (%llu kept as partial)\n",
                     (unsigned long long)handler.unsaved(), (unsigned long long)handler.keptPartial());
    // A pass that did not end with resOK answers 2 even if finds were lost too. The test is on
    // result, not on summaryResult: a pass that ended normally with unread blocks goes on to
    // answer 3, though its summary carries resIncompleteIO.
    if (result != resOK) return checkSummary(out, 2);
    // Any one of these is enough for 3, so a script can tell a complete recovery from one with
    // gaps by the exit code alone.
    const bool lost = handler.defectBlocks() > 0 || handler.unsaved() || handler.notOffered() ||
                      handler.foldersNotReadWhole() || handler.fatsNotUsed() || handler.fatsNotReadWhole() ||
                      handler.volumesNotFound();
    return checkSummary(out, lost ? 3 : 0);
}

}  // namespace KxScan
