#pragma once
// The programs' global operator new / operator delete (every form, including
// the sized, aligned and nothrow ones) go through this allocator. Only the two
// programs and the allocator's own tests link it.
//
// Every block carries a 16-byte header in front of the caller's bytes, so a
// pointer from operator new keeps the 16-byte alignment of x86-64. Little-endian
// words, from the start of the system allocation:
//
//   +0   u32  distance from the block start to the caller's pointer (16 here)
//   +4   u32  front guard 0x01020304            (0 with the guard words off)
//   +8   u64  size n of the caller's part
//   +16  n bytes for the caller
//   +16+n u32 back guard 0x0F0E0D0C, unaligned  (absent with the guard words off)
//
// Total n + 20 bytes with the guard words, n + 16 without. Aligned forms with an
// alignment above 16 put the caller's pointer on that alignment and keep the
// same 16 bytes right before it; the first word then holds the larger distance.
//
// Blocks of 8192 bytes or more in total are mapped pages (mmap / munmap),
// smaller ones come from malloc / free; release applies the same rule to the
// same total. A damaged guard word prints "Buffer overflow(front)" or
// "Buffer overflow(back)" to standard error and aborts the process; the block
// is not freed.
//
// Environment, read once at the first allocation (values "YES", "TRUE" or "1"
// in any case count as set):
//   ALLOCFILL       fill fresh memory with 0xCC and released memory with 0xDD;
//                   any other value, or absence, leaves it off.
//   ALLOCSIGNATURE  guard words; on unless present with another value.
//   HEAPLEDGER      load the allocation tracker "libHeapledger.so" with dlopen;
//                   a missing or incomplete library is silently ignored.
//
// No locks: malloc, free, mmap and munmap are thread-safe and the settings do
// not change after the first allocation, which happens during static
// initialisation on the main thread.
#include <cstddef>
#include <cstdint>
#include <new>

namespace Memory {

inline constexpr uint32_t kFrontGuard = 0x01020304;
inline constexpr uint32_t kBackGuard = 0x0F0E0D0C;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kBackGuardSize = 4;
// Totals from this size on are mapped pages.
inline constexpr size_t kPageBackedTotal = 8192;
inline constexpr uint8_t kFreshFill = 0xCC;
inline constexpr uint8_t kReleasedFill = 0xDD;

// What operator new throws when memory runs out or a request cannot be met.
class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

struct DebugOptions {
    bool initialized = false;
    bool fill = false;
    bool signature = true;
    bool tracker = false;  // the tracker library is loaded
};

// Reads the environment and loads the tracker; runs once, on the first
// allocation or the first tracker call, whichever comes first.
void initializeDebugOptions();
// The settings in force (after initialisation).
DebugOptions debugOptions();

// n bytes with a header; null for n == 0 and when the system has no memory
// (the tracker's report is written first) or n plus the header overflows.
void* allocate(size_t n, size_t alignment = kHeaderSize) noexcept;
// As allocate, but a failed request of n > 0 throws BadAllocation.
void* allocateOrThrow(size_t n, size_t alignment = kHeaderSize);
// Checks the guard words, fills, tells the tracker, frees. Null is ignored.
// `alignment` must be the one the block was allocated with.
void release(void* p, size_t alignment = kHeaderSize) noexcept;

// Tells the tracker where to write its report (a path prefix); nothing
// without a tracker.
void setAllocationReportPrefix(const char* prefix);
// Makes the tracker write its report; nothing without a tracker. Runs at exit.
void dumpAllocationReport();

// The system calls behind the allocator. Tests install their own to see which
// backing a block takes, with what total, or to make the system fail; a store
// must stay alive while installed and hand blocks back to the functions that
// made them. Install it only while no other thread allocates.
struct BackingStore {
    void* (*heapAllocate)(size_t total);
    void (*heapFree)(void* block, size_t total);
    void* (*pageAllocate)(size_t total);  // null on failure
    void (*pageFree)(void* block, size_t total);
};
// The malloc / mmap store in use by default.
const BackingStore& systemBackingStore();
// Installs `store` (null restores the system store); returns the previous one.
const BackingStore* setBackingStore(const BackingStore* store);

}  // namespace Memory
