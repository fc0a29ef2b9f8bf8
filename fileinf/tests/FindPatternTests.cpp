/*
 * Compares findPattern with expected positions over in-memory data, mostly through a window on a
 * parent view. Test bytes go into a MemoryDataView with a block size and a granule, a
 * SubsetDataView usually narrows it, and found positions count from the start of the view
 * searched. A naive search gives the answers for random data; the fixed cases cover range ends,
 * granule boundaries and refused or failing reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "MemoryDataView.h"
#include "fileinf/FindPattern.h"
#include "fileinf/SubsetDataView.h"

using FileInfTest::countingBytes;
using FileInfTest::MemoryDataView;
using Utils::findPattern;
using Utils::patternNotFound;
using Utils::SubsetDataView;

namespace {

// The bytes a window shows: the parent's, then zeros past the parent's end.
std::vector<uint8_t> visibleBytes(const MemoryDataView& parent, const SubsetDataView& window) {
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < window.getSize(); ++i) {
        const uint64_t at = window.getBegin() + i;
        bytes.push_back(at < parent.bytes().size() ? parent.bytes()[at] : 0);
    }
    return bytes;
}

// Reference answer: the lowest p at which the whole pattern lies within [start, end). The end is
// clipped to the data first, so ~0 means the end of the view, and a start beyond the data counts
// as start past end.
uint64_t naiveFind(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern, uint64_t start,
                   uint64_t end) {
    end = std::min<uint64_t>(end, bytes.size());
    if (start > end) return patternNotFound;
    for (uint64_t p = start; p + pattern.size() <= end; ++p)
        if (std::memcmp(bytes.data() + p, pattern.data(), pattern.size()) == 0) return p;
    return patternNotFound;
}

uint64_t find(Utils::DataView& view, const std::vector<uint8_t>& pattern, uint64_t start, uint64_t end) {
    return findPattern(view, pattern.data(), uint32_t(pattern.size()), start, end);
}

// Random bytes with few repeats, so that a pattern taken from them is
// usually found only where it was taken.
std::vector<uint8_t> randomBytes(size_t n, std::mt19937_64& random) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

}  // namespace

TEST(FindPattern, AgreesWithANaiveSearch) {
    // The fixed seed repeats the same rounds on each run, so the numbers in a failure's trace lead
    // back to it.
    std::mt19937_64 random(424242);
    const uint32_t patternLengths[] = {1, 2, 8, 19};
    for (int round = 0; round < 400; ++round) {
        const uint32_t blockSize = round % 3 == 0 ? 16 : 512;
        const uint32_t granule = blockSize * uint32_t(1 + random() % 4);
        const size_t parentSize = blockSize * (1 + random() % 40);
        // Together with the round % 4 test below, four successive rounds pair strict and loose
        // parents with aligned and arbitrary window starts. The block size follows round % 3, so
        // twelve rounds meet each combination.
        const bool strict = round % 2 == 0;
        MemoryDataView parent(randomBytes(parentSize, random), blockSize, granule, strict);
        // Half of the windows start on a granule, half anywhere (the wrapped case).
        uint64_t begin = random() % parentSize;
        if (round % 4 < 2) begin = begin / granule * granule;
        // The window may be empty or reach up to two blocks past the parent. With 512-byte blocks,
        // a parent of 1024 and begin 100, the remainder is 0 to 1948, so the window ends at 2048
        // at most.
        SubsetDataView window(&parent, begin, begin + random() % (parentSize - begin + 2 * blockSize + 1));
        const std::vector<uint8_t> visible = visibleBytes(parent, window);
        if (visible.empty()) continue;
        for (int search = 0; search < 8; ++search) {
            const uint32_t length = patternLengths[search % 4];
            std::vector<uint8_t> pattern;
            const uint64_t source = random() % visible.size();
            if (search < 4 && source + length <= visible.size())
                pattern.assign(visible.begin() + source, visible.begin() + source + length);
            else
                pattern = randomBytes(length, random);
            // Start never passes source, so a pattern taken from the window can still be found;
            // the end may cut it off or lie beyond the view.
            const uint64_t start = random() % 3 == 0 ? 0 : random() % (source + 1);
            const uint64_t end = random() % 3 == 0 ? ~uint64_t(0) : start + random() % (visible.size() + 40);
            SCOPED_TRACE(testing::Message() << "round " << round << " granule " << granule << " strict "
                                            << strict << " begin " << begin << " size " << visible.size()
                                            << " length " << length << " start " << start << " end " << end);
            EXPECT_EQ(find(window, pattern, start, end), naiveFind(visible, pattern, start, end));
        }
    }
}

struct BoundaryCase {
    std::string name;
    uint64_t begin;
    uint64_t patternAt;  // where the pattern is written in the window
    uint32_t length;
    uint64_t start, end;
    uint64_t expect;
};

TEST(FindPattern, BoundariesFromTable) {
    const uint64_t nf = patternNotFound;
    // Positions count from the window. With granules of 1024, a window starting at 100 meets its
    // first boundary at 924, so 8 bytes at 920 straddle it. A match of 8 bytes at 1000 ends at
    // 1008, so an end of 1007 excludes it.
    const BoundaryCase cases[] = {
        {"match ending exactly at end", 0, 1000, 8, 0, 1008, 1000},
        {"match that would cross end", 0, 1000, 8, 0, 1007, nf},
        {"start equal to end", 0, 1000, 8, 1000, 1000, nf},
        {"start past end", 0, 1000, 8, 1001, 1000, nf},
        {"across a chunk boundary", 0, 1020, 8, 0, 4096, 1020},
        {"19 bytes across a chunk boundary", 0, 2040, 19, 100, 4096, 2040},
        {"at start", 0, 1000, 2, 1000, 4096, 1000},
        {"just before start is not found", 0, 999, 2, 1000, 4096, nf},
        {"wrapped: inside the first partial granule", 100, 50, 8, 10, 4096, 50},
        {"wrapped: across the first granule boundary", 100, 920, 8, 0, 4096, 920},
        {"wrapped: after the first granule", 100, 2000, 19, 0, 4096, 2000},
        {"wrapped: ending exactly at end", 100, 3000, 19, 0, 3019, 3000},
        {"end beyond the view is clipped", 0, 4096 - 8, 8, 0, ~uint64_t(0), 4096 - 8},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Strict 1024-byte granules, as a block cache serves them: the
        // wrapped case's one long read crossing a boundary is refused there.
        std::vector<uint8_t> bytes(8192, 0xAA);
        const std::vector<uint8_t> pattern = countingBytes(c.length, 3);
        std::copy(pattern.begin(), pattern.end(), bytes.begin() + c.begin + c.patternAt);
        MemoryDataView parent(bytes, 512, 1024);
        SubsetDataView window(&parent, c.begin, c.begin + 4096);
        EXPECT_EQ(find(window, pattern, c.start, c.end), c.expect);
    }
}

TEST(FindPattern, EmptyPatternIsFoundAtStart) {
    MemoryDataView view(countingBytes(1024), 512, 512);
    // The range still counts for an empty pattern: 17 to 100 gives 17, while start 200 past end
    // 100 gives not found.
    EXPECT_EQ(findPattern(view, nullptr, 0, 17, 100), 17u);
    EXPECT_EQ(findPattern(view, nullptr, 0, 200, 100), patternNotFound);
}

TEST(FindPattern, FailedReadIsNotFoundAndNeverThrows) {
    std::vector<uint8_t> bytes(4096, 0);
    const uint8_t pattern[] = {1, 2, 3, 4};
    std::copy(pattern, pattern + 4, bytes.begin() + 3000);
    MemoryDataView view(bytes, 512, 1024);
    EXPECT_EQ(findPattern(view, pattern, 4, 0, 4096), 3000u);
    // Offset 1500 lies in the granule 1024 to 2047, which a search from 0 must pass to reach 3000.
    // A start of 2048 leaves that granule out, so the match is found again.
    view.failing.insert(1500);  // a bad granule before the match
    EXPECT_EQ(findPattern(view, pattern, 4, 0, 4096), patternNotFound);
    EXPECT_EQ(findPattern(view, pattern, 4, 2048, 4096), 3000u);
}

TEST(FindPattern, WrappedHeadReadRefusedFallsBackToChunks) {
    // The head read [start, g + length) crosses the parent's granule boundary
    // at 1024 and is refused; the match before g must still be found.
    std::vector<uint8_t> bytes(4096, 0);
    const uint8_t pattern[] = {9, 8, 7};
    std::copy(pattern, pattern + 3, bytes.begin() + 600);
    MemoryDataView parent(bytes, 512, 1024);
    SubsetDataView window(&parent, 100, 4096);
    // Here g is 924, so a head read of 0 to 927 would cover parent offsets 100 to 1027. The match
    // at parent offset 600 is 500 in the window, and a start of 501 is just past it.
    EXPECT_EQ(findPattern(window, pattern, 3, 0, 3996), 500u);
    EXPECT_EQ(findPattern(window, pattern, 3, 501, 3996), patternNotFound);
}
