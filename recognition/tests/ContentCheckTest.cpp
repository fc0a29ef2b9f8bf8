/*
 * Pins when a ContentCheck vouches for a file as whole. Each table row is loaded into a
 * ContentCheck, and holdsTogether is asked about 1000 bytes. Just two rows expect true: a known
 * verdict with size 1000 whose end is marked or walkStops. Broken, cutShort and unproven ends fail
 * even at that exact size.
 */
#include "recognition/ContentCheck.h"

#include <gtest/gtest.h>

namespace {

using ContentRecognition::ContentCheck;
using ContentRecognition::FileEnd;

// A deleted file of 1,000 bytes read on from its first cluster, against what
// the check of its bytes found.
TEST(ContentCheck, AFileHoldsTogetherOnlyWhenItsBytesProveAnEndAtItsSize) {
    struct Case {
        const char* what;
        bool known;
        FileEnd end;
        // Matched exactly, not as a bound: with a marked end, 999 and 1001 both fail against 1000.
        uint64_t size;
        bool holds;
    } const cases[] = {
        {"no recognizer gave a verdict", false, FileEnd::broken, 10, false},
        {"no recognizer gave a verdict, nothing set", false, FileEnd::unproven, 0, false},
        {"its end marker at its size", true, FileEnd::marked, 1000, true},
        {"its end marker before its size (another file over its start)", true, FileEnd::marked, 999, false},
        {"its end marker past its size", true, FileEnd::marked, 1001, false},
        {"a walk stopping at its size", true, FileEnd::walkStops, 1000, true},
        {"a walk stopping inside its size", true, FileEnd::walkStops, 400, false},
        {"broken inside its size", true, FileEnd::broken, 600, false},
        {"broken exactly at its size (a failed checksum keeps every byte)", true, FileEnd::broken, 1000, false},
        {"broken past its size", true, FileEnd::broken, 1200, false},
        {"cut short by the medium", true, FileEnd::cutShort, 1000, false},
        {"sized exactly, its end not proven", true, FileEnd::unproven, 1000, false},
        {"sized inside, its end not proven", true, FileEnd::unproven, 400, false},
    };
    // A mismatch does not stop the loop, so one run reports every failing row by its text.
    for (const Case& c : cases) {
        ContentCheck check;
        check.known = c.known;
        check.end = c.end;
        check.size = c.size;
        EXPECT_EQ(check.holdsTogether(1000), c.holds) << c.what;
    }
}

}  // namespace
