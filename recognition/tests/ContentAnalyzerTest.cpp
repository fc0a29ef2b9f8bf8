// The analyzer's calling contract, its failures and its behaviour with the
// shipped content types.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FakeContentTypes.h"
#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "recognition/ContentAnalyzer.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "recognition/ContentTypeTable.h"
#include "fileinf/FileTypes.h"
#include "testsupport/LogCapture.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {

// A result reduced to plain values, so it can be compared and kept after the analyzer is gone.
struct Found {
    std::string type;
    uint32_t fileType;
    uint64_t start;
    uint64_t end;
    bool operator==(const Found&) const = default;
};

// Lets a failed comparison print type, file type and range instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.type << "/" << f.fileType << " [" << f.start << "," << f.end << ")";
}

// Takes what is ready now without stepping, and appends, so it can be called between steps to
// gather one list over a whole scan. It must run before end(), which discards results not yet
// taken.
void drain(ContentAnalyzerImpl& analyzer, std::vector<Found>& found) {
    ContentAnalysisResult r;
    while (analyzer.popResult(r)) found.push_back({r.contentType->getName(), r.fileType, r.startOffset, r.endOffset});
}

// Runs a complete scan and leaves the analyzer free for another begin().
std::vector<Found> scanAll(ContentAnalyzerImpl& analyzer, MemoryDataView& view) {
    std::vector<Found> found;
    for (const ContentAnalysisResult& r : scanMedium(analyzer, view))
        found.push_back({r.contentType->getName(), r.fileType, r.startOffset, r.endOffset});
    return found;
}

// A medium of `blocks` 512-byte blocks with fake-type headers at block starts.
std::vector<uint8_t> medium(uint64_t blocks, std::initializer_list<std::pair<uint64_t, const char*>> headers,
                            uint32_t size = 100) {
    std::vector<uint8_t> bytes(blocks * 512, 0);
    for (const auto& [block, text] : headers) {
        put(bytes, block * 512, text);
        // All headers share one size, stored at their byte 8: a header in block 1 has it at offset
        // 520. A test that needs a different size overwrites it afterwards.
        putLE32(bytes, block * 512 + 8, size);
    }
    return bytes;
}

}  // namespace

// A refused begin() must leave the analyzer idle, and a refused call during a scan must leave that
// scan unharmed.
TEST(ContentAnalyzer, BeginRefusesBadArguments) {
    MemoryDataView view(std::vector<uint8_t>(4 * 512), 512);
    MemoryDataView empty(std::vector<uint8_t>(), 512);
    struct Case {
        const char* what;
        Utils::DataView* view;
        uint64_t blocks;
        uint32_t first, last;
    };
    // The rows sit just past the limits. An end of 512 is valid for 512-byte blocks, 513 is not.
    // Equal first and last are accepted as an empty range, but not when first is already the block
    // size.
    const Case cases[] = {
        {"no view", nullptr, 1, 0, 1},
        {"empty view", &empty, 0, 0, 1},
        {"first after last", &view, 4, 2, 1},
        {"last beyond the block", &view, 4, 0, 513},
        {"first at the block size", &view, 4, 512, 512},
        {"more blocks than the view has", &view, 5, 0, 1},
    };
    ContentAnalyzerImpl analyzer(fakeRegister());
    for (const Case& c : cases) {
        EXPECT_EQ(analyzer.begin(c.view, c.blocks, c.first, c.last), resInvalidParameter) << c.what;
        // An idle analyzer is not finished; only a begun scan can be.
        EXPECT_FALSE(analyzer.isFinished()) << c.what;
    }
    EXPECT_EQ(analyzer.step(), resInactive);
    EXPECT_EQ(analyzer.end(), resInactive);
    EXPECT_EQ(analyzer.getCurrentOffset(), 0u);

    ASSERT_EQ(analyzer.begin(&view, 4, 0, 1), resOK);
    EXPECT_EQ(analyzer.begin(&view, 4, 0, 1), resActive);
    EXPECT_EQ(analyzer.setOverlapping(false), resActive);
    // Overlapping is on by default, and the refused call above has not switched it off.
    EXPECT_TRUE(analyzer.isOverlapping());
    EXPECT_EQ(analyzer.step(), resOK);
    // One step moves on by one block.
    EXPECT_EQ(analyzer.getCurrentOffset(), 512u);
    EXPECT_EQ(analyzer.end(), resOK);
    EXPECT_EQ(analyzer.setOverlapping(false), resOK);
}

TEST(ContentAnalyzer, ZeroBlocksOrNoPositionsOnlyCountBlocks) {
    MemoryDataView view(medium(4, {{0, "SZ"}, {1, "SB"}}), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    // Zero blocks are fine on a view that has data, unlike the empty view refused above. The scan
    // is finished at once, and a further step does no harm.
    ASSERT_EQ(analyzer.begin(&view, 0, 0, 1), resOK);
    EXPECT_TRUE(analyzer.isFinished());
    EXPECT_EQ(analyzer.step(), resOK);
    EXPECT_EQ(analyzer.end(), resOK);

    // With first equal to last there is no position to try, so the steps only move the offset,
    // although blocks 0 and 1 hold headers.
    ASSERT_EQ(analyzer.begin(&view, 4, 7, 7), resOK);
    int steps = 0;
    while (!analyzer.isFinished()) {
        ASSERT_EQ(analyzer.step(), resOK);
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(analyzer.getCurrentOffset(), 4u * 512);
    ContentAnalysisResult result;
    EXPECT_FALSE(analyzer.popResult(result));
    // Covers both scans: neither made a single call to the view.
    EXPECT_EQ(view.calls(), 0u);
    EXPECT_EQ(analyzer.end(), resOK);
}

// Starts looked for in the first blocks only: a find there runs on past
// them over the rest of the view; one starting later is not looked for.
TEST(ContentAnalyzer, LimitedStartsFindFilesRunningPastThem) {
    // The size of 1500 takes the file in block 1 from 512 to 2012, past the limit of three blocks
    // at 1536. The header in block 5, at 2560, must stay unfound.
    MemoryDataView view(medium(8, {{1, "SZ"}, {5, "SZ"}}, 1500), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    // The limit belongs to a scan, so it needs one that has begun.
    EXPECT_EQ(analyzer.limitStarts(3), resInactive);
    ASSERT_EQ(analyzer.begin(&view, 8, 0, 1), resOK);
    ASSERT_EQ(analyzer.limitStarts(3), resOK);
    int steps = 0;
    for (; !analyzer.isFinished(); ++steps) ASSERT_EQ(analyzer.step(), resOK);
    EXPECT_EQ(steps, 3);
    // Too late once the scan has been stepped.
    EXPECT_EQ(analyzer.limitStarts(2), resActive);
    std::vector<Found> found;
    drain(analyzer, found);
    EXPECT_EQ(found, (std::vector<Found>{{"Sized", 101, 512, 2012}}));
    EXPECT_EQ(analyzer.end(), resOK);
}

TEST(ContentAnalyzer, AnUnreadablePositionStopsTheScanWithAStoredError) {
    MemoryDataView view(medium(8, {{1, "SZ"}, {5, "SZ"}}), 512);
    // One unreadable byte, the first of block 3, is enough as it is the only position tried there.
    view.refuse(3 * 512, 3 * 512 + 1);
    ContentAnalyzerImpl analyzer(fakeRegister());
    ASSERT_EQ(analyzer.begin(&view, 8, 0, 1), resOK);
    std::vector<Found> found;
    EXPECT_EQ(analyzer.step(), resOK);
    EXPECT_EQ(analyzer.step(), resOK);
    EXPECT_EQ(analyzer.step(), resOK);
    // Blocks 0 to 2 are done, so the file from block 1 is already available before the failure.
    drain(analyzer, found);
    EXPECT_EQ(analyzer.step(), resDataViewError);
    EXPECT_EQ(analyzer.step(), resDataViewError);  // stored: no later block is scanned
    // The offset stays at the block that failed instead of moving past it.
    EXPECT_EQ(analyzer.getCurrentOffset(), 3u * 512);
    drain(analyzer, found);
    EXPECT_EQ(found, (std::vector<Found>{{"Sized", 101, 512, 612}}));
    // The stored error does not carry into end(), which still closes the scan normally.
    EXPECT_EQ(analyzer.end(), resOK);
    // A new scan starts clean.
    MemoryDataView good(medium(8, {{5, "SZ"}}), 512);
    EXPECT_EQ(scanAll(analyzer, good), (std::vector<Found>{{"Sized", 101, 2560, 2660}}));
}

// A failed read inside a recognizer and a size outside the limits each cost one candidate, not the
// scan: step() reports no error, and the log is where the reason shows.
TEST(ContentAnalyzer, DroppedCandidatesAndSuspensionsAreLogged) {
    std::vector<uint8_t> bytes = medium(8, {{1, "TH"}, {3, "TN"}});  // both sized 100
    // Written by hand because medium() gives all its headers the same size. The file runs from
    // 2560 for 1024 bytes to 3584, the start of block 7, so the scan still reaches the position
    // where the type comes back.
    put(bytes, 5 * 512, "ST");
    putLE32(bytes, 5 * 512 + 8, 1024);
    MemoryDataView view(bytes, 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    // Has to exist before the scan starts to catch its messages.
    LogCapture log;
    EXPECT_EQ(scanAll(analyzer, view),
              (std::vector<Found>{{"Fallback", 104, 512, 612}, {"Stream", 105, 2560, 3584}}));
    EXPECT_TRUE(log.contains(Log::llWarning, "DataAccessError [123,4]"));
    EXPECT_TRUE(log.contains(Log::llWarning, "Calculated size 100 outside min/max range 1024-4096 of type Tiny"));
    EXPECT_TRUE(log.contains(Log::llNotice, "tempDisable Stream until 3584"));
    EXPECT_TRUE(log.contains(Log::llNotice, "reenable Stream at 3584"));
    EXPECT_TRUE(log.contains(Log::llDebug, "finalize 'Stream' Offset 2560 EOF 3584 Size 1024"));
}

TEST(ContentAnalyzer, EndDropsPendingFilesAndUntakenResults) {
    MemoryDataView view(medium(8, {{1, "SZ"}, {2, "SB"}}), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    ASSERT_EQ(analyzer.begin(&view, 8, 0, 1), resOK);
    // Four steps pass blocks 0 to 3: the sized file is complete but not taken, and the one from
    // block 2 is still open, since neither another file nor the end of the medium has closed it.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(analyzer.step(), resOK);
    EXPECT_GT(liveFakeRecognizers(), 0);  // the pending hit's
    EXPECT_EQ(analyzer.end(), resOK);
    EXPECT_EQ(liveFakeRecognizers(), 0);
    ContentAnalysisResult result;
    // Shows that end() did not turn the pending file into a result either.
    EXPECT_FALSE(analyzer.popResult(result));
    EXPECT_FALSE(analyzer.isFinished());
}

TEST(ContentAnalyzer, EndDoesNotTouchTheViewItScanned) {
    auto view = std::make_unique<MemoryDataView>(medium(8, {{2, "SB"}}), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    ASSERT_EQ(analyzer.begin(view.get(), 8, 0, 1), resOK);
    // Leaves the file from block 2 pending, so end() has something to release that was found on
    // the freed view. It must drop it without reading the medium or asking for its size.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(analyzer.step(), resOK);
    view.reset();  // the engine frees the medium before it ends the scan
    EXPECT_EQ(analyzer.end(), resOK);
    EXPECT_EQ(liveFakeRecognizers(), 0);
}

// Unlike a failed read, this exception is not absorbed as a dropped candidate but reaches the
// caller of step().
TEST(ContentAnalyzer, AnUnexpectedExceptionLeavesTheAnalyzerUsable) {
    MemoryDataView view(medium(8, {{1, "SB"}, {3, "UX"}, {5, "SZ"}}), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    ASSERT_EQ(analyzer.begin(&view, 8, 0, 1), resOK);
    std::vector<Found> found;
    int thrown = 0;
    // Ends only because the position is moved on even when a step throws; otherwise block 3 would
    // be tried forever.
    while (!analyzer.isFinished()) {
        try {
            EXPECT_EQ(analyzer.step(), resOK);
        } catch (const std::runtime_error&) {
            ++thrown;
        }
        // Outside the try block, so results are also collected after the step that threw.
        drain(analyzer, found);
    }
    EXPECT_EQ(thrown, 1);
    // The scan went on after the position that threw; the pending file
    // survived it.
    EXPECT_EQ(found, (std::vector<Found>{{"SpanB", 111, 512, 2560}, {"Sized", 101, 2560, 2660}}));
    // Holds before end(): both files are complete and taken, so nothing is pending that would keep
    // a recognizer alive.
    EXPECT_EQ(liveFakeRecognizers(), 0);
    EXPECT_EQ(analyzer.end(), resOK);
}

TEST(ContentAnalyzer, DisabledTypesAreNotSearched) {
    MemoryDataView view(medium(8, {{1, "SZ"}, {2, "PR"}, {6, "SZ"}}), 512);
    ContentAnalyzerImpl analyzer(fakeRegister());
    // Types are switched on the analyzer itself, so the setting lasts across its scans.
    analyzer.getContentType(fakeSized)->setEnabled(false);
    analyzer.getContentType(fakePrioA)->setEnabled(false);
    // With PrioA off, the same header in block 2 falls to PrioB, the next candidate, rather than
    // being missed.
    EXPECT_EQ(scanAll(analyzer, view), (std::vector<Found>{{"PrioB", 106, 1024, 1124}}));

    // Switching a type on between steps takes effect at the next position.
    ASSERT_EQ(analyzer.begin(&view, 8, 0, 1), resOK);
    std::vector<Found> found;
    // Moves past blocks 0 to 3 while the type is off. The scan does not go back, so the header in
    // block 1 stays unfound and only the one in block 6, at 3072, is reported.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(analyzer.step(), resOK);
    analyzer.getContentType(fakeSized)->setEnabled(true);
    while (!analyzer.isFinished()) ASSERT_EQ(analyzer.step(), resOK);
    drain(analyzer, found);
    EXPECT_EQ(found, (std::vector<Found>{{"PrioB", 106, 1024, 1124}, {"Sized", 101, 3072, 3172}}));
    EXPECT_EQ(analyzer.end(), resOK);
}

// Covers the create and destroy functions first, then the handle class that wraps an analyzer.
TEST(ContentAnalyzer, HandleForwardsToItsAnalyzer) {
    std::unique_ptr<ContentAnalyzerImpl> impl;
    ASSERT_EQ(createContentAnalyzer(impl), resOK);
    ASSERT_NE(impl, nullptr);
    // The number of shipped types. Adding or removing one changes this count and can move the
    // index 176 used below, which is the last entry.
    EXPECT_EQ(impl->getContentTypeCount(), 177u);
    MemoryDataView view(std::vector<uint8_t>(512), 512);
    ASSERT_EQ(impl->begin(&view, 1, 0, 1), resOK);
    destroyContentAnalyzer(impl);  // ends the begun scan first
    EXPECT_EQ(impl, nullptr);
    // Destroying an empty pointer is allowed and does nothing.
    destroyContentAnalyzer(impl);

    // Declared after the view, so it is destroyed first, while the view it was given still exists.
    // Its scan is left open on purpose of that order.
    ContentAnalyzer handle;
    EXPECT_EQ(handle.findContentType("ZOO Archive"), handle.getContentType(176));
    EXPECT_EQ(handle.begin(&view, 1, 0, 1), resOK);
    EXPECT_EQ(handle.step(), resOK);
    EXPECT_TRUE(handle.isFinished());
}

// These files carry no size the scan uses: each ends at the next find, at its type's span or at
// the end of the medium. ZOO runs from 1024 to Visio's start at 2560, and the shortcut from 10240
// stops after 2048 bytes at 12288, leaving a gap before the next file.
TEST(ContentAnalyzer, FindsSignatureOnlyFilesOfTheShippedTable) {
    using namespace std::string_literals;
    std::vector<uint8_t> bytes(64 * 512, 0);
    // The s suffix keeps the full length; a plain C string would end at the first zero byte, which
    // would cut the Visio and shortcut signatures short.
    put(bytes, 2 * 512, "\xDC\xA7\xC4\xFD"s);                               // ZOO
    put(bytes, 5 * 512, "V\0i\0s\0i\0o\0D\0o\0c\0u\0m\0e\0n\0t\0"s);          // VSD, UTF-16
    put(bytes, 9 * 512, "\x3B\x0D\x0A; Standard AutoCad Color Pale"s);       // CCP, 32 bytes
    put(bytes, 12 * 512, "CLASS "s);                                          // ADM
    // If this matched, the file from block 12 would end here at 6656. It runs on to block 20, at
    // 10240, instead.
    put(bytes, 13 * 512, "CLASS-"s);                                          // not ADM: the blank counts
    put(bytes, 20 * 512, "L\0\0\0\x01\x14\x02\0"s);                          // LNK, span 2048
    put(bytes, 30 * 512, "[InternetShortcu"s);                               // URL, span 512
    put(bytes, 40 * 512, "Creative Voice File"s);                            // VOC
    MemoryDataView view(bytes, 512);
    // Built without a register, so it uses the shipped types rather than the fake ones.
    ContentAnalyzerImpl analyzer;
    EXPECT_EQ(scanAll(analyzer, view), (std::vector<Found>{
                                           {"ZOO Archive", ftZOO, 1024, 2560},
                                           {"Microsoft Visio File", ftVSD, 2560, 4608},
                                           {"AutoCAD File", ftCCP, 4608, 6144},
                                           {"Microsoft System Policy Template", ftADM, 6144, 10240},
                                           {"Microsoft Shortcut File", ftLNK, 10240, 12288},
                                           {"Internet Shortcut", ftURL, 15360, 15872},
                                           {"Creative Voice File", ftVOC, 20480, 32768},
                                       }));
}
