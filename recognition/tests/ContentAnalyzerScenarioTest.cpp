// The content scan over small made-up media: which files come out, with which
// start and end, in both overlapping modes and with 512- and 4096-byte blocks.
// Offsets are written as (blocks, bytes) so one row holds for every block size.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FakeContentTypes.h"
#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {

// An offset that scales with the block size: {5, 700} is 3260 with 512-byte blocks and 21180 with
// 4096-byte ones. The bytes part is not limited to one block, so {2, 5000} lies several blocks on
// when blocks are small.
struct At {
    uint64_t blocks = 0;
    uint64_t bytes = 0;
    uint64_t in(uint32_t blockSize) const { return blocks * blockSize + bytes; }
};

// Bytes to put on the medium for one header. The size is written after the text and covers bytes 8
// to 11, so a text longer than 8 bytes loses part of itself if a size is given too. An empty text
// with a size writes the size alone, which the rows with a signature further on use.
struct Place {
    At at;
    std::string text;                 // written at `at`
    std::optional<At> size = {};      // written as LE32 at `at` + 8
    char check = 0;                   // written at `at` + 12 when set
};

// One file the scan must report, from start up to but not including end.
struct Expect {
    std::string type;
    At start;
    At end;
};

// One row of the table, filled by position. A row that needs a later field must spell out the ones
// before it: {} for nonOverlapping leaves it absent, so the overlapping list counts for both
// modes, while an empty vector would mean that nothing is found.
struct Scenario {
    const char* title;
    uint64_t blocks;
    std::vector<Place> places;
    // Order counts, as the lists are compared element by element.
    std::vector<Expect> overlapping;
    // Results with overlapping off; the same as above when absent.
    std::optional<std::vector<Expect>> nonOverlapping = {};
    bool everyByte = false;                 // examine every position, not only block starts
    // Half open, like the results: {2, 5000} to {2, 5004} covers just the four bytes of a
    // signature.
    std::optional<std::pair<At, At>> refused = {};  // an unreadable range
};

// Both the expected and the found files pass through here, so a mismatch prints as readable ranges
// and the two sides can't differ in format.
std::string describe(const std::string& type, uint64_t start, uint64_t end) {
    std::ostringstream s;
    s << type << " [" << start << "," << end << ")";
    return s.str();
}

std::vector<std::string> expected(const std::vector<Expect>& list, uint32_t blockSize) {
    std::vector<std::string> out;
    for (const Expect& e : list) out.push_back(describe(e.type, e.start.in(blockSize), e.end.in(blockSize)));
    return out;
}

// Builds the medium anew and uses a fresh analyzer for each run, so no mode, suspension or pending
// file carries over. Both are gone on return, which lets the caller count the recognizers still
// alive.
std::vector<std::string> scan(const Scenario& scenario, uint32_t blockSize, bool overlapping) {
    // Zero filled, so whatever a row does not place is blank.
    std::vector<uint8_t> bytes(scenario.blocks * blockSize, 0);
    for (const Place& place : scenario.places) {
        const uint64_t at = place.at.in(blockSize);
        put(bytes, at, place.text);
        // The size scales too: At{5, 0} is stored as 2560 or as 20480.
        if (place.size) putLE32(bytes, at + 8, uint32_t(place.size->in(blockSize)));
        if (place.check) put(bytes, at + 12, std::string(1, place.check));
    }
    MemoryDataView view(bytes, blockSize);
    if (scenario.refused) view.refuse(scenario.refused->first.in(blockSize), scenario.refused->second.in(blockSize));

    ContentAnalyzerImpl analyzer(fakeRegister());
    // Has to come before the scan, as the mode can't be changed while one is active.
    EXPECT_EQ(analyzer.setOverlapping(overlapping), resOK);
    std::vector<std::string> found;
    // The last argument is the end of the range of positions tried in each block: 1 tries only
    // offset 0, blockSize tries them all.
    for (const ContentAnalysisResult& result : scanMedium(analyzer, view, 0, scenario.everyByte ? blockSize : 1)) {
        const std::string name = result.contentType->getName();
        EXPECT_EQ(result.fileType, result.contentType->getFileType(0)) << name;
        found.push_back(describe(name, result.startOffset, result.endOffset));
    }
    return found;
}

// Offsets must keep their order and distance in both block sizes. SpanA's 5000 bytes from block 1
// end at 5512 or 9096, both before block 12, and from block 15 they pass the end of a 16-block
// medium either way. Likewise FAR! at {2, 5000} is byte 6024 with small blocks, still before the
// file in block 14, while the same distance from block 15 is beyond the medium, so nothing is
// found there.
const Scenario scenarios[] = {
    {"a pending file ends where the next file starts",
     16,
     {{{2, 0}, "SB"}, {{5, 0}, "SZ", At{0, 700}}},
     {{"SpanB", {2, 0}, {5, 0}}, {"Sized", {5, 0}, {5, 700}}}},

    {"a pending file ends at its maximum span, never past it",
     16,
     {{{1, 0}, "SA"}, {{12, 0}, "SB"}},
     {{"SpanA", {1, 0}, {1, 5000}}, {"SpanB", {12, 0}, {16, 0}}}},

    {"files in the last blocks keep their last block",
     16,
     {{{14, 0}, "SZ", At{0, 100}}, {{15, 0}, "SB"}},
     {{"Sized", {14, 0}, {14, 100}}, {"SpanB", {15, 0}, {16, 0}}}},

    {"a pending file whose span ends after the medium ends at the medium's end",
     16,
     {{{15, 0}, "SA"}},
     {{"SpanA", {15, 0}, {16, 0}}}},

    {"sizes outside the type's limits are dropped and close nothing",
     16,
     {{{0, 0}, "SB"}, {{1, 0}, "TN", At{0, 100}}, {{2, 0}, "TN", At{0, 5000}}, {{3, 0}, "TN", At{0, 2000}}},
     {{"SpanB", {0, 0}, {3, 0}}, {"Tiny", {3, 0}, {3, 2000}}}},

    {"nested files are found only in overlapping mode",
     16,
     {{{1, 0}, "SZ", At{5, 0}}, {{3, 0}, "SZ", At{0, 100}}, {{4, 0}, "SB"}},
     {{"Sized", {1, 0}, {6, 0}}, {"Sized", {3, 0}, {3, 100}}, {"SpanB", {4, 0}, {16, 0}}},
     std::vector<Expect>{{"Sized", {1, 0}, {6, 0}}}},

    {"a suspended type is not found inside its own file, and is again at its end",
     16,
     {{{1, 0}, "ST", At{4, 0}}, {{2, 0}, "ST", At{0, 100}}, {{3, 0}, "SZ", At{0, 50}},
      {{5, 0}, "ST", At{0, 100}}},
     {{"Stream", {1, 0}, {5, 0}}, {"Sized", {3, 0}, {3, 50}}, {"Stream", {5, 0}, {5, 100}}},
     std::vector<Expect>{{"Stream", {1, 0}, {5, 0}}, {"Stream", {5, 0}, {5, 100}}}},

    {"the lowest priority value is tried first",
     16,
     {{{0, 0}, "SB"}, {{1, 0}, "PR", At{0, 300}}},
     {{"SpanB", {0, 0}, {1, 0}}, {"PrioA", {1, 0}, {1, 300}}}},

    {"a file found where a pending file starts does not leave an empty pending file",
     16,
     {{{1, 0}, "EA", At{0, 100}}},
     {{"Late", {1, 0}, {1, 100}}}},

    {"a candidate whose reads fail gives way to the next one",
     16,
     {{{1, 0}, "TH", At{0, 200}}},
     {{"Fallback", {1, 0}, {1, 200}}}},

    {"check-first types need their header check",
     16,
     {{{1, 0}, "CK", At{0, 100}, 'Y'}, {{2, 0}, "CK", At{0, 100}, 'N'}},
     {{"Checked", {1, 0}, {1, 100}}}},

    {"offset signatures compare the medium's bytes, also beyond the 32-byte window",
     16,
     {{{1, 0}, "----NR", At{0, 100}}, {{2, 0}, "", At{0, 300}}, {{2, 5000}, "FAR!"}, {{14, 0}, "SB"},
      {{15, 0}, "", At{0, 300}}},
     {{"Near", {1, 0}, {1, 100}}, {"Far", {2, 0}, {2, 300}}, {"SpanB", {14, 0}, {16, 0}}}},

    {"an unreadable offset signature drops that candidate only",
     32,
     {{{2, 0}, "", At{0, 300}}, {{2, 5000}, "FAR!"}, {{20, 0}, "SZ", At{0, 64}}},
     {{"Sized", {20, 0}, {20, 64}}},
     {},
     false,
     std::pair<At, At>{At{2, 5000}, At{2, 5004}}},

    {"with every position examined, a file right after a short one is found",
     4,
     {{{0, 700}, "SZ", At{0, 100}}, {{0, 720}, "SZ", At{0, 20}}, {{0, 800}, "SZ", At{0, 50}},
      {{0, 1000}, "SB"}},
     {{"Sized", {0, 700}, {0, 800}}, {"Sized", {0, 720}, {0, 740}}, {"Sized", {0, 800}, {0, 850}},
      {"SpanB", {0, 1000}, {4, 0}}},
     std::vector<Expect>{{"Sized", {0, 700}, {0, 800}}, {"Sized", {0, 800}, {0, 850}},
                         {"SpanB", {0, 1000}, {4, 0}}},
     true},
};

}  // namespace

TEST(ContentAnalyzerScenario, FindsExactlyTheExpectedFiles) {
    for (const Scenario& scenario : scenarios) {
        for (uint32_t blockSize : {512u, 4096u}) {
            for (bool overlapping : {true, false}) {
                // Names the row and the mode, since a failure below would otherwise show only the
                // ranges.
                SCOPED_TRACE(std::string(scenario.title) + ", blocks of " + std::to_string(blockSize) +
                             (overlapping ? ", overlapping" : ", not overlapping"));
                const std::vector<Expect>& list =
                    overlapping || !scenario.nonOverlapping ? scenario.overlapping : *scenario.nonOverlapping;
                EXPECT_EQ(scan(scenario, blockSize, overlapping), expected(list, blockSize));
                // Checked after scan() has returned, when its analyzer and results are destroyed;
                // a count above zero means that a recognizer leaked.
                EXPECT_EQ(liveFakeRecognizers(), 0);
            }
        }
    }
}
