/*
 * Stands in for the system backing store and notes every call in file-level state, because the
 * four hooks listed in kRecording are plain functions with no object to reach. The constructor
 * clears that state and installs the hooks; each hook passes its work on to the system store, and
 * the destructor puts the previous store back.
 */
#include "RecordingStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxCalls = 64;
RecordingStore::Call g_calls[kMaxCalls];
int g_count = 0;
size_t g_failTotal = 0;
uint8_t g_released[64];
size_t g_releasedCount = 0;

// Calls past the 64th are counted but not stored, so count() can exceed the number of entries
// call() can return.
void record(RecordingStore::Kind kind, size_t total, void* block) {
    if (g_count < kMaxCalls)
        g_calls[g_count] = {kind, total, block};
    ++g_count;
}

void keepReleased(void* block, size_t total) {
    // A total of 48 with the 16-byte header keeps 32 bytes; a total of 4096 keeps 64.
    g_releasedCount = std::min(sizeof g_released, total - Memory::kHeaderSize);
    std::memcpy(g_released, static_cast<uint8_t*>(block) + Memory::kHeaderSize, g_releasedCount);
}

void* heapAllocate(size_t total) {
    // A refused request never reaches the system store but is still recorded, with a null block.
    void* block = total == g_failTotal ? nullptr : Memory::systemBackingStore().heapAllocate(total);
    record(RecordingStore::Kind::HeapAllocate, total, block);
    return block;
}

void heapFree(void* block, size_t total) {
    record(RecordingStore::Kind::HeapFree, total, block);
    // The bytes are copied first, as the block may not be read once it is freed.
    keepReleased(block, total);
    Memory::systemBackingStore().heapFree(block, total);
}

void* pageAllocate(size_t total) {
    void* block = total == g_failTotal ? nullptr : Memory::systemBackingStore().pageAllocate(total);
    record(RecordingStore::Kind::PageAllocate, total, block);
    return block;
}

void pageFree(void* block, size_t total) {
    record(RecordingStore::Kind::PageFree, total, block);
    keepReleased(block, total);
    Memory::systemBackingStore().pageFree(block, total);
}

const Memory::BackingStore kRecording{heapAllocate, heapFree, pageAllocate, pageFree};

}  // namespace

RecordingStore::RecordingStore() {
    reset();
    m_previous = Memory::setBackingStore(&kRecording);
}

RecordingStore::~RecordingStore() { Memory::setBackingStore(m_previous); }

void RecordingStore::reset() {
    g_count = 0;
    g_failTotal = 0;
    g_releasedCount = 0;
}

void RecordingStore::failTotal(size_t total) { g_failTotal = total; }
int RecordingStore::count() const { return g_count; }
RecordingStore::Call RecordingStore::call(int index) const { return g_calls[index]; }
const uint8_t* RecordingStore::releasedBytes() const { return g_released; }
size_t RecordingStore::releasedCount() const { return g_releasedCount; }
