#include "framework/DebugAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AllocationTracker.h"

// Everything here may run before any static constructor (the first allocation
// of the process comes during static initialisation), so all state is
// constant-initialised and nothing below allocates.

namespace Memory {
namespace {

void* systemHeapAllocate(size_t total) { return std::malloc(total); }
void systemHeapFree(void* block, size_t) { std::free(block); }

void* systemPageAllocate(size_t total) {
    void* block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void systemPageFree(void* block, size_t total) { ::munmap(block, total); }

constinit const BackingStore kSystemStore{systemHeapAllocate, systemHeapFree, systemPageAllocate,
                                          systemPageFree};

constinit std::atomic<const BackingStore*> g_store{&kSystemStore};
constinit std::atomic<bool> g_initialized{false};
// Written once during initialisation, read-only afterwards.
constinit bool g_fill = false;
constinit bool g_signature = true;

// No block can reach this: it is the whole of a process's ordinary address
// space on x86-64. Keeping every total below it means size + header + guard
// never wraps, and a size word whose two high bytes an underrun hit is seen
// as damage instead of sending the back-guard test into unmapped memory.
constexpr size_t kMaxTotal = size_t{1} << 47;

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

bool isSetValue(const char* value) {
    return equalsIgnoringCase(value, "YES") || equalsIgnoringCase(value, "TRUE") ||
           equalsIgnoringCase(value, "1");
}

// Present: set or not by its value; absent: the setting keeps its value.
void readSwitch(const char* name, bool& setting) {
    if (const char* value = std::getenv(name))
        setting = isSetValue(value);
}

// Bytes from the block start to the caller's pointer: the header, or the
// alignment when that is larger. 0 for an alignment the allocator cannot
// serve.
size_t headerSpan(size_t alignment) {
    if (alignment <= kHeaderSize)
        return kHeaderSize;
    if ((alignment & (alignment - 1)) != 0 || alignment > (size_t{1} << 31))
        return 0;
    return alignment;
}

size_t tailSize() { return g_signature ? kBackGuardSize : 0; }

[[noreturn]] void guardDamaged(const char* text) {
    // Report without allocating: the heap may be what is broken.
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    std::abort();
}

void ensureInitialized() {
    if (!g_initialized.load(std::memory_order_acquire))
        initializeDebugOptions();
}

}  // namespace

void initializeDebugOptions() {
    if (g_initialized.load(std::memory_order_acquire))
        return;
    std::atexit(dumpAllocationReport);
    // Set first: loading the tracker below may allocate.
    g_initialized.store(true, std::memory_order_release);
    readSwitch("ALLOCFILL", g_fill);
    readSwitch("ALLOCSIGNATURE", g_signature);
    bool tracker = false;
    readSwitch("HEAPLEDGER", tracker);
    if (tracker)
        Tracker::load();
}

DebugOptions debugOptions() {
    ensureInitialized();
    DebugOptions options;
    options.initialized = true;
    options.fill = g_fill;
    options.signature = g_signature;
    options.tracker = Tracker::isLoaded();
    return options;
}

void* allocate(size_t n, size_t alignment) noexcept {
    ensureInitialized();
    if (n == 0)
        return nullptr;
    const size_t span = headerSpan(alignment);
    const size_t tail = tailSize();
    if (span == 0 || n > kMaxTotal - span - tail)
        return nullptr;
    const size_t total = n + span + tail;

    const BackingStore* store = g_store.load(std::memory_order_acquire);
    auto* base = static_cast<uint8_t*>(total >= kPageBackedTotal ? store->pageAllocate(total)
                                                                 : store->heapAllocate(total));
    if (!base) {
        Tracker::dumpReport();
        return nullptr;
    }

    // The block start is 16-aligned (malloc) or page-aligned (mmap), so the
    // caller's pointer rounded up to `span` stays within `span` bytes of it.
    uint8_t* p = base + kHeaderSize;
    if (span > kHeaderSize) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(base);
        const uintptr_t aligned = (start + kHeaderSize + span - 1) & ~(uintptr_t{span} - 1);
        p = base + (aligned - start);
    }

    const uint32_t offset = static_cast<uint32_t>(p - base);
    const uint32_t front = g_signature ? kFrontGuard : 0;
    const uint64_t size = n;
    std::memcpy(p - 16, &offset, 4);
    std::memcpy(p - 12, &front, 4);
    std::memcpy(p - 8, &size, 8);
    if (g_fill)
        std::memset(p, kFreshFill, n);
    if (g_signature)
        std::memcpy(p + n, &kBackGuard, 4);

    Tracker::reportAlloc(p, n);
    return p;
}

void* allocateOrThrow(size_t n, size_t alignment) {
    void* p = allocate(n, alignment);
    if (!p && n != 0)
        throw BadAllocation();
    return p;
}

void release(void* pointer, size_t alignment) noexcept {
    if (!pointer)
        return;
    auto* p = static_cast<uint8_t*>(pointer);
    uint32_t offset = 0;
    uint32_t front = 0;
    uint64_t size = 0;
    std::memcpy(&offset, p - 16, 4);
    std::memcpy(&front, p - 12, 4);
    std::memcpy(&size, p - 8, 8);
    size_t span = headerSpan(alignment);
    if (span == 0)
        span = alignment;
    const size_t tail = tailSize();

    if (g_signature) {
        // An underrun reaches the guard, then the size word, then the
        // distance; any of them damaged means the header cannot be trusted.
        if (front != kFrontGuard || size > kMaxTotal - span - tail || offset < kHeaderSize ||
            offset > span || offset % kHeaderSize != 0)
            guardDamaged("Buffer overflow(front)");
        uint32_t back = 0;
        std::memcpy(&back, p + size, 4);
        if (back != kBackGuard)
            guardDamaged("Buffer overflow(back)");
    }
    const size_t n = static_cast<size_t>(size);
    if (g_fill)
        std::memset(p, kReleasedFill, n);
    Tracker::reportDealloc(p);

    uint8_t* base = p - offset;
    const size_t total = n + span + tail;
    const BackingStore* store = g_store.load(std::memory_order_acquire);
    if (total >= kPageBackedTotal)
        store->pageFree(base, total);
    else
        store->heapFree(base, total);
}

void setAllocationReportPrefix(const char* prefix) {
    ensureInitialized();
    Tracker::setDumpFilePrefix(prefix);
}

void dumpAllocationReport() {
    ensureInitialized();
    Tracker::dumpReport();
}

const BackingStore& systemBackingStore() { return kSystemStore; }

const BackingStore* setBackingStore(const BackingStore* store) {
    return g_store.exchange(store ? store : &kSystemStore, std::memory_order_acq_rel);
}

}  // namespace Memory
