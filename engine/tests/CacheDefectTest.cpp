// How the block cache deals with read failures: a retry block by block, a
// failing area bounded in a few reads, zeros in exactly the blocks given up,
// one report per run of them, and loud refusal of requests the reader calls
// invalid.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CacheTestSupport.h"
#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"
#include "platform/LastError.h"
#include "testsupport/LogCapture.h"

namespace {

using DeviceUtils::BlockReaderCache;
using DeviceUtils::BlockReaderCacheView;
using DeviceUtils::CacheSegment;
using EngineTesting::FaultInjectingBlockReader;
using EngineTesting::MemoryBlockReader;

constexpr uint64_t kBlocks = 1000;  // 16 segments, the last with 40 real blocks

// Reads the whole medium through one view, segment by segment.
std::vector<uint8_t> readAll(BlockReaderCache& cache) {
    BlockReaderCacheView view(cache);
    std::vector<uint8_t> out;
    for (uint64_t s = 0; s < cache.getSegmentCount(); ++s) {
        const uint8_t* p = view.getData(s * kSegment, kSegment);
        EXPECT_NE(p, nullptr) << "segment " << s;
        if (!p) return out;
        out.insert(out.end(), p, p + kSegment);
    }
    return out;
}

struct DefectCase {
    const char* name;
    std::function<void(FaultInjectingBlockReader&)> inject;
    // The blocks that stay unreadable when read one by one, with their code.
    std::vector<CacheReport> defects;
    // Requests touching the segment.
    size_t requests;
};

// A failed segment is read again block by block and uncached up to a block
// that fails, whose area is then bounded: only the blocks that fail again are
// zeros, each run of them reported once, and the view counts them.
TEST(CacheDefects, FailedSegmentIsReadAgainBlockByBlock) {
    const DefectCase cases[] = {
        // The whole, 192-200 alone, 201 ahead, 200 again, then 201-255 as one.
        {"I/O error", [](auto& r) { r.addBadRange(200, 201, resIOError); }, {{true, resIOError, 200, 1}}, 13},
        {"two bad runs",
         [](auto& r) {
             r.addBadRange(193, 195, resIOError);
             r.addBadRange(250, 251, resIOError);
         },
         {{true, resIOError, 193, 2}, {true, resIOError, 250, 1}},
         66},
        {"short read", [](auto& r) { r.addShortRead(192, 200); }, {{true, resIncompleteIO, 192, 8}}, 24},
        {"transient", [](auto& r) { r.addTransientFault(230, 240, resIOError, 1); }, {}, 65},
        {"unmapped", [](auto& r) { r.addBadRange(255, 256, resUnhandledOSError); },
         {{true, resUnhandledOSError, 255, 1}},
         66},
        {"not ready while read again",
         [](auto& r) {
             r.addBadRange(200, 201, resIOError);
             r.addBadRange(230, 256, resNotReady);
         },
         {{true, resIOError, 200, 1}, {true, resNotReady, 230, 26}},
         42},
    };
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kBlocks * 512, 9);
    for (const DefectCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlockReader memory(medium, 512);
        FaultInjectingBlockReader reader(memory);
        c.inject(reader);
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setReadCompletionHandler(&handler);
        cache.setDefectHandler(&handler);

        const std::vector<uint8_t> seen = readAll(cache);
        ASSERT_EQ(seen.size(), 16u * kSegment);
        std::vector<uint8_t> expected = paddedTruth(medium, 16, kSegment);
        uint64_t zeroBlocks = 0;
        for (const CacheReport& defect : c.defects) {
            std::memset(expected.data() + defect.firstBlock * 512, 0, defect.blockCount * 512);
            zeroBlocks += defect.blockCount;
        }
        for (uint64_t s = 0; s < 16; ++s)
            EXPECT_EQ(0, std::memcmp(seen.data() + s * kSegment, expected.data() + s * kSegment, kSegment))
                << "segment " << s;

        EXPECT_EQ(handler.defects(), c.defects);
        EXPECT_EQ(reader.countRequestsTouching(192, 256), c.requests);
        // The retry asks past the system's cache, whose read-ahead failed with
        // the window.
        size_t asked = 0;
        for (const FaultInjectingBlockReader::Request& r : reader.getRequests()) {
            if (r.firstBlock < 256 && r.firstBlock + r.blockCount > 192) {
                EXPECT_EQ(r.uncached, asked++ > 0);
            }
        }
        // Every block is counted once, as read or as a defect.
        uint64_t counted = 0;
        for (const CacheReport& report : handler.reports()) counted += report.blockCount;
        EXPECT_EQ(counted, kBlocks);
        // Reading again comes from the cache: still zeros, no new request.
        BlockReaderCacheView view(cache);
        const uint8_t* again = view.getData(3 * kSegment, kSegment);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(0, std::memcmp(again, expected.data() + 3 * kSegment, kSegment));
        EXPECT_EQ(view.getDefectiveBlocksServed(), zeroBlocks);
        EXPECT_EQ(reader.countRequestsTouching(192, 256), c.requests);
    }
}

// A failing area over many segments is bounded in a few reads, its extent
// found ahead at growing distances and its end read back; what that skipped is
// read at once while that brings blocks back: every block outside the area is
// data, every block given up failed two reads of its own, and each run given
// up is told once. Reads that fail once and work the second time give every
// byte there. The later try the caller asks for once the rest is read asks
// each block given up once more.
TEST(CacheDefects, AFailingAreaCostsAFewReadsAndItsEdgesAreReadAgain) {
    constexpr uint64_t kMediumBlocks = 4096;
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kMediumBlocks * 512, 5);
    struct Case {
        const char* name;
        uint32_t failures;  // per block; 0: every read fails
        uint32_t failureMs;
        std::vector<std::pair<uint64_t, uint64_t>> bad;  // [first, end)
        uint64_t given;      // the blocks given up, from the first area's start
        size_t maxRequests;  // touching the areas, while the medium is read
    } cases[] = {{"an area failing at once", 0, 0, {{100, 1100}}, 1000, 3 * 1000},
                 // The probe at 227 lands in the second area, 355 reads.
                 {"two areas, a gap of 16 blocks between", 0, 0, {{100, 200}, {216, 300}}, 184, 3 * 300},
                 // The segment's failed read was the first read of block 130.
                 {"fails once per block", 1, 0, {{130, 162}}, 0, 1000},
                 {"fails once per block, slowly", 1, 300, {{130, 134}}, 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlockReader memory(medium, 512);
        FaultInjectingBlockReader reader(memory);
        reader.setFailureDelay(c.failureMs);
        const uint64_t first = c.bad.front().first;
        const uint64_t end = c.bad.back().second;
        std::vector<uint8_t> expected = medium;
        std::vector<std::pair<uint64_t, uint64_t>> areas;
        for (const auto& [from, to] : c.bad) {
            if (c.failures == 0) {
                reader.addBadRange(from, to, resIOError);
                std::memset(expected.data() + from * 512, 0, (to - from) * 512);
                areas.emplace_back(from, to - from);
            } else {
                for (uint64_t block = from; block < to; ++block)
                    reader.addTransientFault(block, block + 1, resIOError, c.failures);
            }
        }
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setReadCompletionHandler(&handler);
        cache.setDefectHandler(&handler);
        std::vector<uint8_t> seen = readAll(cache);
        ASSERT_EQ(seen.size(), medium.size());
        uint64_t zeros = 0;
        for (const CacheReport& defect : handler.defects()) zeros += defect.blockCount;
        EXPECT_EQ(zeros, c.given);
        EXPECT_EQ(handler.areas(), areas);
        EXPECT_TRUE(seen == expected);
        const size_t whileReading = reader.countRequestsTouching(first, end);
        EXPECT_LE(whileReading, c.maxRequests);
        // Each block given up failed two reads of its own.
        std::map<uint64_t, int> failedAlone;
        for (const FaultInjectingBlockReader::Request& r : reader.getRequests())
            if (r.blockCount == 1 && r.result != resOK) ++failedAlone[r.firstBlock];
        for (const auto& [from, to] : areas)
            for (uint64_t block = from; block < from + to; ++block) EXPECT_GE(failedAlone[block], 2) << block;

        std::vector<std::pair<uint64_t, uint64_t>> asked;
        cache.retryUnreadableAreas(
            30000,
            [&](uint64_t from, uint64_t to) {
                asked.emplace_back(from, to);
                return true;
            },
            [&](uint64_t block, const uint8_t* data) { std::memcpy(seen.data() + block * 512, data, 512); });
        EXPECT_TRUE(seen == expected);
        if (c.given == 0) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, uint64_t>>{{first, end}}));
        std::vector<std::pair<uint64_t, uint64_t>> retried;
        for (const auto& [from, count] : areas) retried.emplace_back(count, count);
        EXPECT_EQ(handler.retried(), retried);
        EXPECT_EQ(reader.countRequestsTouching(first, end) - whileReading, c.given);
        // Asked again later, once more each.
        cache.retryUnreadableAreas(30000, [](uint64_t, uint64_t) { return true; }, [](uint64_t, const uint8_t*) {});
        EXPECT_EQ(handler.retried().size(), 2 * areas.size());
    }
}

// The view counts the unreadable blocks inside the ranges it serves, also in a
// range stitched across a segment border.
TEST(CacheDefects, ViewCountsTheUnreadableBlocksItServes) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    FaultInjectingBlockReader reader(memory);
    reader.addBadRange(127, 129, resIOError);  // the last block of segment 1, the first of 2
    BlockReaderCache cache(reader);
    BlockReaderCacheView view(cache);
    struct Case {
        uint64_t offset;
        uint32_t length;
        uint64_t defects;
    } cases[] = {{0, 512, 0},           {126 * 512, 512, 0},        {126 * 512, 1024, 1},
                 {127 * 512 + 100, 1, 1}, {127 * 512, 1024, 2},     {126 * 512, 2048, 2},
                 {128 * 512, 512, 1},   {129 * 512, 4096, 0}};
    for (const Case& c : cases) {
        const uint64_t before = view.getDefectiveBlocksServed();
        ASSERT_NE(view.getData(c.offset, c.length), nullptr);
        EXPECT_EQ(view.getDefectiveBlocksServed() - before, c.defects) << c.offset << "+" << c.length;
    }
}

// The view records where the unreadable blocks it served lie, in at most four
// ranges: a fifth merges the two closest, which then also cover the good blocks
// between them, never losing a served one. Clearing forgets them, not the count.
TEST(CacheDefects, ViewRecordsWhereTheUnreadableBlocksItServedLie) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    FaultInjectingBlockReader reader(memory);
    for (const auto& [first, end] : {std::pair<uint64_t, uint64_t>{10, 12}, {20, 21}, {40, 41}, {60, 62}, {100, 101}})
        reader.addBadRange(first, end, resIOError);
    BlockReaderCache cache(reader);
    BlockReaderCacheView view(cache);
    const auto read = [&](uint64_t firstBlock, uint64_t blocks) {
        ASSERT_NE(view.getData(firstBlock * 512, uint32_t(blocks * 512)), nullptr);
    };
    struct Query {
        uint64_t first, end;
        bool served;
    };
    const auto expect = [&](const char* when, std::initializer_list<Query> queries) {
        for (const Query& q : queries)
            EXPECT_EQ(view.servedDefectsWithin(q.first, q.end), q.served) << when << ": " << q.first << "-" << q.end;
    };
    view.clearServedDefects();
    read(9, 4);
    read(20, 1);
    read(11, 1);  // again: nothing new
    expect("two ranges", {{0, 10, false}, {11, 12, true}, {12, 20, false}, {19, 21, true}, {21, 1000, false}});
    read(40, 1);
    read(60, 2);
    read(100, 1);
    expect("five ranges in four", {{15, 16, true}, {21, 40, false}, {41, 60, false}, {62, 100, false},
                                   {100, 101, true}, {101, 1000, false}});
    EXPECT_EQ(view.getDefectiveBlocksServed(), 8u);
    view.clearServedDefects();
    expect("cleared", {{0, 1000, false}});
    read(61, 1);
    read(58, 3);
    read(60, 1);
    expect("adjacent served blocks merge", {{59, 60, false}, {60, 61, true}, {61, 62, true}, {62, 1000, false}});
}

// The medium's last segment reaches past its end: reports name only the blocks
// that exist, for a good read and for a failed one alike.
TEST(CacheDefects, LastSegmentReportsOnlyExistingBlocks) {
    struct Case {
        bool fail;
        std::vector<CacheReport> reports;
        size_t requests;
    } cases[] = {{false, {{false, resOK, 960, 40}}, 1},
                 {true, {{false, resOK, 960, 30}, {false, resOK, 991, 9}, {true, resIOError, 990, 1}}, 35}};
    for (const Case& c : cases) {
        MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
        FaultInjectingBlockReader reader(memory);
        if (c.fail) reader.addBadRange(990, 991, resIOError);
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setReadCompletionHandler(&handler);
        cache.setDefectHandler(&handler);
        BlockReaderCacheView view(cache);
        view.setReadAheadSegments(0);
        const uint8_t* tail = view.getData(15 * kSegment, kSegment);
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(handler.reports(), c.reports);
        const auto requests = reader.getRequests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].blockCount, 40u);  // nothing asked past the end
        for (const auto& request : requests) EXPECT_LE(request.firstBlock + request.blockCount, kBlocks);
        for (uint32_t i = 40 * 512; i < kSegment; ++i) ASSERT_EQ(tail[i], 0) << i;
    }
}

// A removed card answers "not ready" from some block on: the segment it stops
// in is read again block by block up to that block, so what lies before it is
// data, and every later segment is reported with that code from its first
// block, so the engine can end the pass, after its one request.
TEST(CacheDefects, NotReadyIsPassedOnFromTheBlockItStartsAt) {
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kBlocks * 512);
    MemoryBlockReader memory(medium, 512);
    FaultInjectingBlockReader reader(memory);
    reader.setNotReadyFrom(500);  // inside segment 7, blocks 448-511
    BlockReaderCache cache(reader);
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    const std::vector<uint8_t> read = readAll(cache);
    ASSERT_EQ(read.size(), 16u * kSegment);
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 500 * 512, medium.begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 500 * 512, read.end(), [](uint8_t b) { return b == 0; }));
    const auto defects = handler.defects();
    ASSERT_EQ(defects.size(), 9u);
    EXPECT_EQ(defects[0].firstBlock, 500u);
    EXPECT_EQ(defects[0].blockCount, 12u);
    for (size_t i = 0; i < defects.size(); ++i) {
        EXPECT_EQ(defects[i].code, resNotReady);
        if (i > 0) {
            EXPECT_EQ(defects[i].firstBlock, (7 + i) * 64);
        }
    }
    // The segment it stops in: its request, then block 500; the later ones: one each.
    EXPECT_EQ(reader.countRequestsTouching(500, kBlocks), 10u);
    // Where the medium stopped answering is no unreadable area.
    EXPECT_TRUE(handler.areas().empty());
}

// Reads of a hanging area may take seconds each: once the reads are abandoned
// (a cancel), the retry under way asks for no further block, and neither that
// segment nor any later one is served (never as zeros).
TEST(CacheDefects, AbandonedReadsEndTheRetryAfterTheReadUnderWay) {
    class AbandoningReader : public FaultInjectingBlockReader {
    public:
        using FaultInjectingBlockReader::FaultInjectingBlockReader;
        BlockReaderCache* cache = nullptr;
        ResultCode readUncached(uint64_t first, uint32_t count, void* buffer) override {
            const ResultCode rc = FaultInjectingBlockReader::readUncached(first, count, buffer);
            if (++m_uncached == 5) cache->abandonReads();
            return rc;
        }

    private:
        int m_uncached = 0;
    };
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    AbandoningReader reader(memory);
    reader.addBadRange(130, 192, resIOError);  // segment 2 from its third block
    BlockReaderCache cache(reader);
    reader.cache = &cache;
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    BlockReaderCacheView view(cache);
    view.setReadAheadSegments(0);
    EXPECT_NE(view.getData(kSegment, kSegment), nullptr);
    EXPECT_EQ(view.getData(2 * kSegment, kSegment), nullptr);
    EXPECT_EQ(view.getData(3 * kSegment, kSegment), nullptr);
    const auto requests = reader.getRequests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.uncached; }), 5);
    EXPECT_EQ(reader.countRequestsTouching(3 * 64, kBlocks), 0u);
    EXPECT_TRUE(handler.defects().empty());
}

// One budget bounds the whole later try: once it passes without a block read
// in the first of two areas that never read, the second is not asked at all
// and stays as it was (each asking on its own would cost the budget twice).
TEST(CacheDefects, ALaterTryOfManyAreasSharesOneBudget) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    FaultInjectingBlockReader reader(memory);
    reader.addBadRange(200, 212, resIOError);
    reader.addBadRange(700, 712, resIOError);
    reader.setFailureDelay(20);
    BlockReaderCache cache(reader);
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    readAll(cache);
    ASSERT_EQ(handler.areas(), (std::vector<std::pair<uint64_t, uint64_t>>{{200, 12}, {700, 12}}));
    const size_t firstBefore = reader.countRequestsTouching(200, 212);
    const size_t secondBefore = reader.countRequestsTouching(700, 712);
    // Twelve failures of 20 ms each in the first area outlast 100 ms.
    cache.retryUnreadableAreas(100, [](uint64_t, uint64_t) { return true; }, [](uint64_t, const uint8_t*) {});
    EXPECT_GT(reader.countRequestsTouching(200, 212), firstBefore);
    EXPECT_EQ(reader.countRequestsTouching(700, 712), secondBefore);
    // The first area is told as asked again; the second not at all.
    ASSERT_EQ(handler.retried().size(), 1u);
    EXPECT_EQ(handler.retried()[0], (std::pair<uint64_t, uint64_t>{12, 12}));
}

// The budget goes to the smallest of the areas that fail quickly first: a
// small area that fails twice per block, met after a large one that never
// reads, is read whole at the later try although the large one could spend
// the budget alone (only the readable blocks at its edge are read before).
TEST(CacheDefects, ALaterTryAsksTheSmallestRiskFirst) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    FaultInjectingBlockReader reader(memory);
    reader.addBadRange(100, 400, resIOError);
    for (uint64_t block = 700; block < 708; ++block) reader.addTransientFault(block, block + 1, resIOError, 2);
    reader.setFailureDelay(20);
    BlockReaderCache cache(reader);
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    readAll(cache);
    // The blocks of the small area given up (the large one may be told in runs).
    std::vector<uint64_t> given;
    for (const auto& [first, count] : handler.areas())
        for (uint64_t block = first; block < first + count; ++block)
            if (block >= 700) given.push_back(block);
    ASSERT_FALSE(given.empty());
    std::vector<uint64_t> recovered;
    cache.retryUnreadableAreas(
        200, [](uint64_t, uint64_t) { return true; },
        [&](uint64_t block, const uint8_t*) {
            if (block >= 700) recovered.push_back(block);
            // Else a readable block at the large area's edge, read first.
            else EXPECT_TRUE(block < 100 || block >= 400) << block;
        });
    std::sort(recovered.begin(), recovered.end());
    EXPECT_EQ(recovered, given);
}

// Blocks not read are of two kinds, told apart: those given up after two
// failed reads of their own, and those the time for their area left with
// fewer (not known to be unreadable). Checked against the reads the medium saw, after the area's
// first search and after a later try that asks a few more.
TEST(CacheDefects, BlocksNeverAskedAloneAreToldApartFromFailedOnes) {
    MemoryBlockReader memory(EngineTesting::makePatternBytes(kBlocks * 512), 512);
    FaultInjectingBlockReader reader(memory);
    reader.addBadRange(300, 700, resIOError);
    reader.setFailureDelay(25);  // the first search's second runs out long before 400 blocks
    BlockReaderCache cache(reader);
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    readAll(cache);
    // The area may reach past 700: readable blocks not asked yet.
    ASSERT_EQ(handler.areas().size(), 1u);
    const uint64_t areaFirst = handler.areas()[0].first;
    const uint64_t areaBlocks = handler.areas()[0].second;
    ASSERT_EQ(areaFirst, 300u);
    ASSERT_GE(areaFirst + areaBlocks, 700u);
    const auto expectToldAsAsked = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<int> failedAlone(kBlocks, 0);
        std::vector<bool> read(kBlocks, false);
        for (const FaultInjectingBlockReader::Request& r : reader.getRequests()) {
            if (r.blockCount == 1 && r.result != resOK) ++failedAlone[r.firstBlock];
            if (r.result == resOK)
                for (uint64_t block = r.firstBlock; block < r.firstBlock + r.blockCount; ++block) read[block] = true;
        }
        std::vector<bool> notAsked(kBlocks, false);
        uint64_t count = 0;
        for (const auto& [first, end] : handler.notAsked())
            for (uint64_t block = first; block < end; ++block) notAsked[block] = true, ++count;
        EXPECT_GT(count, 0u);
        for (uint64_t block = areaFirst; block < areaFirst + areaBlocks; ++block)
            if (read[block])
                EXPECT_FALSE(notAsked[block]) << block;
            else
                EXPECT_NE(failedAlone[block] >= 2, notAsked[block]) << block << ": " << failedAlone[block];
        return count;
    };
    const uint64_t first = expectToldAsAsked("first search");
    cache.retryUnreadableAreas(300, [](uint64_t, uint64_t) { return true; }, [](uint64_t, const uint8_t*) {});
    EXPECT_LT(expectToldAsAsked("later try"), first);
}

// A reader whose every request over 400 blocks fails the first time that very
// request is asked and works the second, each failure answered after 150 ms:
// the second the scan gives the area runs out on first asks, and its blocks
// are told not known, none unreadable. The later try asks them again: every
// block of the area reads, none is given up. Stopped once some of them read,
// it asks nothing more and keeps what read; the rest stay not known.
TEST(CacheDefects, ALaterTryAsksAgainTheBlocksWhoseTimeRanOutOnFirstAsks) {
    class StoppingReader : public FaultInjectingBlockReader {
    public:
        using FaultInjectingBlockReader::FaultInjectingBlockReader;
        BlockReaderCache* cache = nullptr;
        // Reads of the area to let through before the reads are abandoned (0: never).
        int readsBeforeStop = 0;
        size_t requestsAtStop = 0;
        ResultCode readUncached(uint64_t first, uint32_t count, void* buffer) override {
            const ResultCode rc = FaultInjectingBlockReader::readUncached(first, count, buffer);
            if (rc == resOK && first < 500 && first + count > 100 && readsBeforeStop > 0 && --readsBeforeStop == 0) {
                requestsAtStop = getRequests().size();
                cache->abandonReads();
            }
            return rc;
        }
    };
    const std::vector<uint8_t> expected = EngineTesting::makePatternBytes(kBlocks * 512);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        MemoryBlockReader memory(expected, 512);
        StoppingReader reader(memory);
        reader.addFirstAskFault(100, 500, resIOError);
        reader.setFailureDelay(150);
        BlockReaderCache cache(reader);
        reader.cache = &cache;
        RecordingCacheHandler handler;
        cache.setDefectHandler(&handler);
        std::vector<uint8_t> seen = readAll(cache);
        seen.resize(expected.size());
        const auto blocksNotKnown = [&handler] {
            std::set<uint64_t> blocks;
            for (const auto& [first, end] : handler.notAsked())
                for (uint64_t block = first; block < end; ++block) blocks.insert(block);
            return blocks;
        };
        ASSERT_FALSE(handler.areas().empty());
        ASSERT_FALSE(blocksNotKnown().empty());
        std::set<uint64_t> recovered;
        if (stop) reader.readsBeforeStop = 3;
        cache.retryUnreadableAreas(
            30000, [](uint64_t, uint64_t) { return true; },
            [&](uint64_t block, const uint8_t* data) {
                std::memcpy(seen.data() + block * 512, data, 512);
                recovered.insert(block);
            });
        EXPECT_FALSE(recovered.empty());
        // Nothing given up: every block read, or told not known.
        const std::set<uint64_t> notKnown = blocksNotKnown();
        for (uint64_t block = 0; block < kBlocks; ++block) {
            const bool same = std::memcmp(seen.data() + block * 512, expected.data() + block * 512, 512) == 0;
            if (!same) {
                EXPECT_EQ(notKnown.count(block), 1u) << "block " << block << " neither read nor told not known";
            } else {
                EXPECT_EQ(notKnown.count(block), 0u) << "block " << block << " read, told not known";
            }
        }
        if (!stop) {
            EXPECT_TRUE(seen == expected);
            continue;
        }
        EXPECT_FALSE(notKnown.empty());
        EXPECT_EQ(reader.getRequests().size(), reader.requestsAtStop);
    }
}

// Stands for a reader whose descriptor is bad: the platform layer reports
// "invalid handle", which has no ResultCode of its own.
class BadHandleReader : public MemoryBlockReader {
public:
    using MemoryBlockReader::MemoryBlockReader;
    ResultCode read(uint64_t first, uint32_t count, void* buffer) override {
        if (first < 64) {
            Platform::setLastError(Platform::Error::InvalidHandle);
            return resUnhandledOSError;
        }
        return MemoryBlockReader::read(first, count, buffer);
    }
};

// A refused request says nothing about the medium: its zeros must not pass for
// data. The segment is unavailable, the defect handler and the error log hear of it.
TEST(CacheDefects, ProgrammingErrorsMakeTheSegmentUnavailable) {
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kBlocks * 512);
    struct Case {
        const char* name;
        ResultCode code;
    } cases[] = {{"invalid parameter", resInvalidParameter},
                 {"out of bounds", resOutOfBounds},
                 {"unaligned", resUnalignedIO},
                 {"bad handle", resUnhandledOSError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        MemoryBlockReader memory(medium, 512);
        BadHandleReader badHandle(medium, 512);
        FaultInjectingBlockReader faulty(memory);
        faulty.addBadRange(0, 64, c.code);
        Utils::BlockReader& reader =
            c.code == resUnhandledOSError ? static_cast<Utils::BlockReader&>(badHandle) : faulty;
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setDefectHandler(&handler);
        BlockReaderCacheView view(cache);
        EXPECT_EQ(view.getData(0, 16), nullptr);
        EXPECT_EQ(view.getData(kSegment - 8, 16), nullptr);  // stitched with segment 1
        const uint8_t* next = view.getData(kSegment, 16);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(0, std::memcmp(next, medium.data() + kSegment, 16));
        EXPECT_EQ(handler.defects(), (std::vector<CacheReport>{{true, c.code, 0, 64}}));
        EXPECT_EQ(log.count(Log::llError, "the request was refused"), 1u);
    }
}

}  // namespace

namespace {

// A device read past the system's cache: the segments queued one after
// another are read in requests of up to 512 KiB, until a read fails; from then on
// each alone, so a failing area costs no more requests than over any reader.
class DeviceReader : public FaultInjectingBlockReader {
public:
    using FaultInjectingBlockReader::FaultInjectingBlockReader;
    bool readsPastCache() const override { return true; }
};

TEST(CacheDefects, ADeviceIsReadInLargeRequestsUntilAReadFails) {
    constexpr uint64_t kDeviceBlocks = 64 * 64;  // 64 segments, 2 MiB
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kDeviceBlocks * 512, 3);
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a bad block at 3000" : "healthy");
        MemoryBlockReader memory(medium, 512);
        DeviceReader reader(memory);
        if (failing) reader.addBadRange(3000, 3001, resIOError);
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setDefectHandler(&handler);
        BlockReaderCacheView view(cache);
        std::vector<uint8_t> seen;
        for (uint64_t s = 0; s < cache.getSegmentCount(); ++s) {
            const uint8_t* p = view.getData(s * kSegment, kSegment);
            ASSERT_NE(p, nullptr);
            seen.insert(seen.end(), p, p + kSegment);
        }
        std::vector<uint8_t> expected = medium;
        if (failing) std::memset(expected.data() + 3000 * 512, 0, 512);
        EXPECT_TRUE(seen == expected);
        const auto requests = reader.getRequests();
        size_t large = 0;
        for (const auto& r : requests) {
            EXPECT_LE(r.blockCount, 1024u);
            if (r.blockCount > 64) ++large;
            // Nothing after the failure is asked in more than a segment.
            if (failing && r.firstBlock > 3000) {
                EXPECT_LE(r.blockCount, 64u) << r.firstBlock;
            }
        }
        EXPECT_GE(large, 1u);
        if (!failing) {
            EXPECT_LE(requests.size(), 8u);
        }
        EXPECT_EQ(handler.defects().size(), failing ? 1u : 0u);
    }
}

// A segment asked for far ahead of the scan position whose read fails after a
// wait is not searched: the one failed read answers it, its blocks not known
// (zeros the view counts), and the read-ahead behind it is not read. The
// later try reads it: the readable blocks come back, those that fail twice
// alone are given up. Near the scan, with no scan position, or failing at
// once, the area is searched as before.
TEST(CacheDefects, AFarReadThatFailsAfterAWaitIsLeftToTheLaterTry) {
    constexpr uint64_t kFarBlocks = 40 * 512;                 // 20 MiB
    constexpr uint64_t kFar = 16384;                          // 8 MiB in, a segment's first block
    constexpr uint64_t kNear = BlockReaderCache::farAheadBytes / 512;
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kFarBlocks * 512, 5);
    struct Case {
        const char* name;
        uint64_t scan;       // the scan position, in blocks
        uint32_t delayMs;    // of each failed read
        bool left;
    };
    const Case cases[] = {
        {"far ahead, failing after a wait", 0, 120, true},
        {"right past the near reach", kFar - kNear, 120, true},
        {"just inside the near reach", kFar - kNear + 64, 120, false},
        {"far ahead, failing at once", 0, 0, false},
        {"no scan position", UINT64_MAX, 120, false},
        {"the scan past it", kFar + 64, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlockReader memory(medium, 512);
        FaultInjectingBlockReader reader(memory);
        // A few bad blocks amid the far segment, the rest of it readable.
        reader.addBadRange(kFar + 16, kFar + 20, resIOError);
        reader.setFailureDelay(c.delayMs);
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setDefectHandler(&handler);
        cache.setScanPosition(c.scan);
        BlockReaderCacheView view(cache);
        const uint8_t* p = view.getData(kFar * 512, kSegment);
        ASSERT_NE(p, nullptr);
        const size_t touching = reader.countRequestsTouching(kFar, kFar + 64);
        if (!c.left) {
            // Searched: the bad blocks bounded, the others read now.
            EXPECT_GT(touching, 1u);
            EXPECT_EQ(view.getDefectiveBlocksServed(), 4u);
            continue;
        }
        EXPECT_EQ(touching, 1u);
        EXPECT_EQ(view.getDefectiveBlocksServed(), 64u);
        EXPECT_TRUE(std::all_of(p, p + kSegment, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(handler.areas(), (std::vector<std::pair<uint64_t, uint64_t>>{{kFar, 64}}));
        EXPECT_EQ(handler.notAsked(), (std::vector<std::pair<uint64_t, uint64_t>>{{kFar, kFar + 64}}));
        // The read-ahead behind it waits until asked for.
        EXPECT_EQ(reader.countRequestsTouching(kFar + 64, kFarBlocks), 0u);
        std::vector<uint64_t> recovered;
        cache.retryUnreadableAreas(
            5000, [](uint64_t, uint64_t) { return true; },
            [&](uint64_t block, const uint8_t*) { recovered.push_back(block); });
        std::vector<uint64_t> readable;
        for (uint64_t block = kFar; block < kFar + 64; ++block)
            if (block < kFar + 16 || block >= kFar + 20) readable.push_back(block);
        std::sort(recovered.begin(), recovered.end());
        EXPECT_EQ(recovered, readable);
        EXPECT_EQ(handler.retried(), (std::vector<std::pair<uint64_t, uint64_t>>{{64, 4}}));
        EXPECT_TRUE(handler.notAsked().empty());
        // Each block given up failed two reads of its own.
        std::map<uint64_t, int> failedAlone;
        for (const FaultInjectingBlockReader::Request& r : reader.getRequests())
            if (r.blockCount == 1 && r.result != resOK) ++failedAlone[r.firstBlock];
        for (uint64_t block = kFar + 16; block < kFar + 20; ++block) EXPECT_GE(failedAlone[block], 2) << block;
        // The cached segment now serves what was read.
        BlockReaderCacheView again(cache);
        const uint8_t* q = again.getData(kFar * 512, kSegment);
        ASSERT_NE(q, nullptr);
        std::vector<uint8_t> expected(medium.begin() + kFar * 512, medium.begin() + (kFar + 64) * 512);
        std::fill(expected.begin() + 16 * 512, expected.begin() + 20 * 512, 0);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), q));
        EXPECT_EQ(again.getDefectiveBlocksServed(), 4u);
    }
}

}  // namespace

namespace {

// Waits until the cache's thread has nothing queued and the reader has had
// no request for a while (longer than any one read of the test).
void waitUntilQuiet(const BlockReaderCache& cache, const FaultInjectingBlockReader& reader) {
    size_t seen = SIZE_MAX;
    for (;;) {
        const size_t now = reader.getRequests().size();
        if (now == seen && cache.getThread()->getQueuedRequests().empty()) return;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}

// The index in `requests` of the last one touching [first, end), or -1.
long lastTouching(const std::vector<FaultInjectingBlockReader::Request>& requests, uint64_t first, uint64_t end) {
    long last = -1;
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].firstBlock < end && requests[i].firstBlock + requests[i].blockCount > first) last = long(i);
    return last;
}

}  // namespace

// While the area of a failing segment is bounded (each failed read waits),
// another view's segment elsewhere is read between the area's reads, with the
// read-ahead behind it, and answered before the bounding ends. One whose read
// fails then is not asked again until the area is done, and is then read as
// any failing segment: the block given up failed two reads of its own.
TEST(CacheDefects, ADemandedReadElsewhereIsAnsweredWhileAFailingAreaIsBounded) {
    constexpr uint64_t kBlocks = 8192;
    constexpr uint64_t kAreaFirst = 4096;  // hanging to the end
    constexpr uint64_t kOther = 10;        // the other view's segment
    constexpr uint64_t kOtherFirst = kOther * 64;
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kBlocks * 512, 7);
    struct Case {
        const char* name;
        uint64_t badBlock;  // in the other view's segment; UINT64_MAX for none
    };
    const Case cases[] = {{"readable", UINT64_MAX}, {"with a bad block", kOtherFirst + 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlockReader memory(medium, 512);
        FaultInjectingBlockReader reader(memory);
        reader.addBadRange(kAreaFirst, kBlocks, resIOError);
        if (c.badBlock != UINT64_MAX) reader.addBadRange(c.badBlock, c.badBlock + 1, resIOError);
        reader.setFailureDelay(150);
        BlockReaderCache cache(reader);
        RecordingCacheHandler handler;
        cache.setDefectHandler(&handler);
        std::atomic<bool> scanAnswered{false};
        std::thread scan([&] {
            CacheSegment* segment = cache.acquireSegment(kAreaFirst / 64, 0);
            scanAnswered.store(true);
            cache.releaseSegment(segment);
        });
        // The area's search has begun: its segment's read and a block alone failed.
        while (reader.countRequestsTouching(kAreaFirst, kBlocks) < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CacheSegment* other = cache.acquireSegment(kOther, 4);
        const bool beforeTheScan = !scanAnswered.load();
        ASSERT_NE(other, nullptr);
        const std::vector<CacheSegment::DefectRange> otherDefects = other->defects;
        std::vector<uint8_t> expected(medium.begin() + kOtherFirst * 512, medium.begin() + (kOtherFirst + 64) * 512);
        if (c.badBlock != UINT64_MAX)
            std::fill_n(expected.begin() + (c.badBlock - kOtherFirst) * 512, 512, uint8_t(0));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), other->bytes()));
        cache.releaseSegment(other);
        scan.join();
        waitUntilQuiet(cache, reader);
        const std::vector<FaultInjectingBlockReader::Request> requests = reader.getRequests();
        const long areaDone = lastTouching(requests, kAreaFirst, kBlocks);
        // The other view's segment was asked while the area was bounded.
        long otherAsked = -1;
        for (size_t i = 0; i < requests.size() && otherAsked < 0; ++i)
            if (requests[i].firstBlock == kOtherFirst) otherAsked = long(i);
        ASSERT_GE(otherAsked, 0);
        EXPECT_LT(otherAsked, areaDone);
        if (c.badBlock == UINT64_MAX) {
            EXPECT_TRUE(beforeTheScan);
            EXPECT_TRUE(otherDefects.empty());
            // Its read-ahead too, each segment read whole.
            for (uint64_t s = kOther + 1; s < kOther + 4; ++s) {
                const long asked = lastTouching(requests, s * 64, s * 64 + 64);
                EXPECT_GE(asked, 0) << s;
                EXPECT_LT(asked, areaDone) << s;
            }
            continue;
        }
        EXPECT_EQ(otherDefects.size(), 1u);
        if (!otherDefects.empty()) {
            EXPECT_EQ(otherDefects[0].first, c.badBlock);
            EXPECT_EQ(otherDefects[0].end, c.badBlock + 1);
        }
        // Its block asked alone only once the area was done, and given up after two such failures.
        int failedAlone = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].firstBlock != c.badBlock || requests[i].blockCount != 1) continue;
            EXPECT_GT(long(i), areaDone);
            if (requests[i].result != resOK) ++failedAlone;
        }
        EXPECT_GE(failedAlone, 2);
    }
}

// A read-ahead segment far ahead of the scan whose read fails after a wait is
// left to the later try like a demanded one, and the place is remembered: the
// read-ahead segments at or past it, still far ahead, are not read (no wait
// each), also those a later view's read-ahead queues. Once the scan comes
// near they are read when asked: the failing ones are bounded then, the
// readable ones read whole.
TEST(CacheDefects, AFarReadAheadThatFailsAfterAWaitIsWaitedOnceForItsPlace) {
    constexpr uint32_t kBig = BlockReaderCache::maxSegmentSize;  // 1024 blocks
    constexpr uint64_t kPer = kBig / 512;
    constexpr uint64_t kSegments = 48;
    constexpr uint64_t kHangFirst = 30, kHangEnd = 34;  // segments
    const std::vector<uint8_t> medium = EngineTesting::makePatternBytes(kSegments * kBig, 11);
    MemoryBlockReader memory(medium, 512);
    FaultInjectingBlockReader reader(memory);
    reader.addBadRange(kHangFirst * kPer, kHangEnd * kPer, resIOError);
    reader.setFailureDelay(120);
    BlockReaderCache cache(reader, kBig);
    ASSERT_EQ(cache.getSegmentSize(), kBig);
    cache.start();
    RecordingCacheHandler handler;
    cache.setDefectHandler(&handler);
    cache.setScanPosition(0);
    const auto acquireAndRelease = [&](uint64_t index, uint32_t hint) {
        CacheSegment* segment = cache.acquireSegment(index, hint);
        EXPECT_NE(segment, nullptr);
        std::vector<CacheSegment::DefectRange> defects;
        if (segment) defects = segment->defects;
        cache.releaseSegment(segment);
        return defects;
    };
    // A view's read-ahead runs into the failing place far ahead: one failed read there.
    acquireAndRelease(kHangFirst - 6, 12);
    waitUntilQuiet(cache, reader);
    EXPECT_EQ(reader.countRequestsTouching(kHangFirst * kPer, kHangEnd * kPer), 1u);
    EXPECT_EQ(handler.notAsked(), (std::vector<std::pair<uint64_t, uint64_t>>{{kHangFirst * kPer, (kHangFirst + 1) * kPer}}));
    // Nothing behind it was read.
    EXPECT_EQ(reader.countRequestsTouching((kHangFirst + 1) * kPer, kSegments * kPer), 0u);
    // Another view's read-ahead over the place and past it, the scan still far.
    acquireAndRelease(kHangFirst - 8, 16);
    waitUntilQuiet(cache, reader);
    EXPECT_EQ(reader.countRequestsTouching(kHangFirst * kPer, kHangEnd * kPer), 1u);
    EXPECT_EQ(reader.countRequestsTouching((kHangFirst + 1) * kPer, kSegments * kPer), 0u);
    // The scan comes near: a failing segment is bounded now, a readable one read.
    cache.setScanPosition((kHangFirst - 2) * kPer);
    const std::vector<CacheSegment::DefectRange> failing = acquireAndRelease(kHangFirst + 1, 0);
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].first, (kHangFirst + 1) * kPer);
    EXPECT_EQ(failing[0].end, (kHangFirst + 2) * kPer);
    EXPECT_GT(reader.countRequestsTouching((kHangFirst + 1) * kPer, (kHangFirst + 2) * kPer), 1u);
    CacheSegment* readable = cache.acquireSegment(kHangEnd + 1, 0);
    ASSERT_NE(readable, nullptr);
    EXPECT_TRUE(readable->defects.empty());
    EXPECT_TRUE(std::equal(readable->bytes(), readable->bytes() + kBig, medium.begin() + (kHangEnd + 1) * kBig));
    cache.releaseSegment(readable);
}
