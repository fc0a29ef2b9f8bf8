/*
 * Drives the global operator new and operator delete and checks what reaches the backing store,
 * what bytes surround the caller's block and how failures end. Where backing calls matter, a test
 * puts a RecordingStore in scope first, allocates, then reads the logged calls by index. The
 * expected totals include 4 bytes of back guard, so they hold only while guard words are on.
 * Damage is tried in death tests, because a bad guard aborts the process.
 */
#include "framework/DebugAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "RecordingStore.h"

namespace {

using Kind = RecordingStore::Kind;

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. The value
// comes out in the machine's byte order, as the allocator wrote it.
uint32_t word32(const void* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

uint64_t word64(const void* at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

// Through a volatile pointer, so the compiler cannot pair and drop calls.
void* (*volatile plainNew)(std::size_t) = &::operator new;
void* (*volatile arrayNew)(std::size_t) = &::operator new[];
void (*volatile plainDelete)(void*) noexcept = &::operator delete;
// The pointer's type is what selects the overload among the operator new[] forms.
void* (*volatile alignedArrayNew)(std::size_t, std::align_val_t) = &::operator new[];

TEST(DebugAllocatorLayout, TenBytesSitBetweenTheHeaderAndTheBackGuard) {
    // With guard words off the total would be 26 and the guard comparisons below would fail, so
    // the test stops here.
    ASSERT_TRUE(Memory::debugOptions().signature);
    RecordingStore store;
    auto* p = static_cast<uint8_t*>(plainNew(10));
    ASSERT_EQ(store.count(), 1);
    const RecordingStore::Call made = store.call(0);
    EXPECT_EQ(made.kind, Kind::HeapAllocate);
    // 10 + 16 header + 4 guard = 30, well under 8192, hence the heap.
    EXPECT_EQ(made.total, 30u);
    EXPECT_EQ(made.block, p - 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "new must keep 16-byte alignment";

    // Little-endian order: 0x01020304 lies in memory with its lowest byte, 0x04, first.
    const uint8_t frontBytes[] = {0x04, 0x03, 0x02, 0x01};
    const uint8_t backBytes[] = {0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(word32(p - 16), 16u);
    EXPECT_EQ(std::memcmp(p - 12, frontBytes, 4), 0);
    EXPECT_EQ(word64(p - 8), 10u);
    EXPECT_EQ(std::memcmp(p + 10, backBytes, 4), 0) << "back guard follows the caller's bytes";

    // The caller's first and last bytes are its own: no guard fires.
    p[0] = 0xFF;
    p[9] = 0xFF;
    // Drops the allocation from the log, so the release becomes call 0.
    store.reset();
    plainDelete(p);
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.call(0).kind, Kind::HeapFree);
    EXPECT_EQ(store.call(0).block, p - 16);
}

// One request and the backing it must get; `total` counts the whole alignment as header when that
// exceeds 16, so 1 byte aligned to 64 takes 1 + 64 + 4 = 69.
struct BackingCase {
    size_t n;
    size_t alignment;
    bool pages;
    size_t total;
};

TEST(DebugAllocatorBacking, TotalPicksHeapOrPagesTheSameWayBothWays) {
    const BackingCase cases[] = {
        {10, 16, false, 30},
        {8171, 16, false, 8191},
        {8172, 16, true, 8192},  // first total on mapped pages
        {1 << 20, 16, true, (1 << 20) + 20},
        {1, 64, false, 1 + 64 + 4},
        {8000, 4096, true, 8000 + 4096 + 4},
        {100, 8, false, 120},  // small alignments use the plain header
    };
    for (const BackingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " alignment=" << c.alignment);
        RecordingStore store;
        const std::align_val_t alignment{c.alignment};
        auto* p = static_cast<uint8_t*>(c.alignment == 16 ? ::operator new(c.n)
                                                          : ::operator new(c.n, alignment));
        ASSERT_EQ(store.count(), 1);
        const RecordingStore::Call made = store.call(0);
        EXPECT_EQ(made.kind, c.pages ? Kind::PageAllocate : Kind::HeapAllocate);
        EXPECT_EQ(made.total, c.total);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        // The distance depends on where the heap block starts. A block 16 bytes past a multiple of
        // 64 puts the pointer at distance 48: the header still fits in front, and 48 + 1 + 4 = 53
        // stays within 69.
        EXPECT_GE(p - static_cast<uint8_t*>(made.block), 16);
        EXPECT_LE(static_cast<size_t>(p - static_cast<uint8_t*>(made.block)) + c.n + 4, c.total);
        std::memset(p, 0x5A, c.n);  // the whole caller part is writable

        store.reset();
        // Release works out the total from the alignment it is given, so the form must match the
        // one used to allocate. Plain delete on the 4096-aligned block would find distance 4096
        // against a span of 16 and abort.
        if (c.alignment == 16)
            ::operator delete(p);
        else
            ::operator delete(p, alignment);
        ASSERT_EQ(store.count(), 1);
        EXPECT_EQ(store.call(0).kind, c.pages ? Kind::PageFree : Kind::HeapFree);
        EXPECT_EQ(store.call(0).total, c.total);
        EXPECT_EQ(store.call(0).block, made.block);
    }
}

TEST(DebugAllocatorBacking, EveryOperatorFormGoesThroughTheAllocator) {
    RecordingStore store;
    delete new int(7);
    delete[] new int[5];
    delete new (std::nothrow) double(1.0);
    // An alignment above the default of operator new makes the new and delete expressions below
    // choose the align_val_t forms.
    struct alignas(64) Wide {
        char bytes[64];
    };
    delete new Wide;
    delete[] new Wide[3];
    std::vector<int> grown(1000);
    grown.clear();
    // Gives the buffer back before the counting; the vector's destructor would run only after the
    // checks.
    grown.shrink_to_fit();
    // Each allocation met its own release.
    int allocations = 0, releases = 0;
    for (int i = 0; i < store.count(); ++i) {
        const Kind kind = store.call(i).kind;
        (kind == Kind::HeapAllocate || kind == Kind::PageAllocate ? allocations : releases)++;
    }
    // int, int[5], double, Wide, Wide[3] and the vector's buffer.
    EXPECT_EQ(allocations, 6);
    EXPECT_EQ(releases, 6);
}

TEST(DebugAllocatorZero, ZeroBytesGiveNullAndNullReleasesNothing) {
    RecordingStore store;
    EXPECT_EQ(plainNew(0), nullptr);
    EXPECT_EQ(arrayNew(0), nullptr);
    EXPECT_EQ(::operator new(0, std::nothrow), nullptr);
    EXPECT_EQ(Memory::allocate(0), nullptr);
    plainDelete(nullptr);
    ::operator delete[](nullptr);
    ::operator delete(nullptr, std::align_val_t{64});
    Memory::release(nullptr);
    EXPECT_EQ(store.count(), 0);
}

// Needs an n that cannot be served. The throwing form must raise the allocator's own exception,
// told apart by its text, and the nothrow form must return null.
void expectBadAllocation(size_t n) {
    SCOPED_TRACE(testing::Message() << "n=" << n);
    try {
        void* p = plainNew(n);
        plainDelete(p);
        ADD_FAILURE() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
    EXPECT_EQ(::operator new(n, std::nothrow), nullptr);
}

TEST(DebugAllocatorFailure, SizesThatWouldWrapTheTotalFailLikeAllocations) {
    // SIZE_MAX - 19 plus 20 would wrap to exactly 0, and SIZE_MAX - 3 wraps with the guard alone.
    // 1 << 47 does not wrap but exceeds the limit once header and guard are counted. All are
    // refused before the store is asked.
    for (size_t n : {SIZE_MAX, SIZE_MAX - 19, SIZE_MAX - 16, SIZE_MAX - 3,
                     static_cast<size_t>(PTRDIFF_MAX), size_t{1} << 47}) {
        expectBadAllocation(n);
        EXPECT_THROW((void)alignedArrayNew(n, std::align_val_t{64}), Memory::BadAllocation);
    }
}

TEST(DebugAllocatorFailure, SystemWithoutMemoryMakesNewThrow) {
    // Totals 120 and 100020, so both the heap and the mapped-pages path get to fail.
    for (size_t n : {100, 100000}) {
        RecordingStore store;
        store.failTotal(n + 20);
        expectBadAllocation(n);
    }
    RecordingStore store;
    store.failTotal(5000 + 20);
    try {
        std::vector<char> grown(5000);
        ADD_FAILURE() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

struct DamageCase {
    const char* what;
    ptrdiff_t offset;  // from the caller's pointer of a 10-byte block
    const char* message;
};

TEST(DebugAllocatorDeathTest, DamagedGuardWordEndsTheProcess) {
    // Offset -1 is the top byte of the size word: flipping 0x40 there turns 10 into a size far
    // above the limit, so it is reported as front damage before the back guard is looked up.
    // Offset -16 turns the distance 16 into 80, more than the span of 16.
    const DamageCase cases[] = {
        {"one byte past the end", 10, "Buffer overflow\\(back\\)"},
        {"last byte of the back guard", 13, "Buffer overflow\\(back\\)"},
        {"front guard", -12, "Buffer overflow\\(front\\)"},
        {"one byte before the start (size word)", -1, "Buffer overflow\\(front\\)"},
        {"distance word", -16, "Buffer overflow\\(front\\)"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so the damaged block never touches this one. XOR
        // with a nonzero value changes the byte whatever it held.
        EXPECT_DEATH(
            {
                uint8_t* volatile p = static_cast<uint8_t*>(plainNew(10));
                p[c.offset] ^= 0x40;
                plainDelete(p);
            },
            c.message);
    }
}

}  // namespace
