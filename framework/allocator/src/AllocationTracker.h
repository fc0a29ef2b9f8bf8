#pragma once
// The optional allocation tracker "libHeapledger.so", loaded with dlopen.
// Its four C entry points are taken together or not at all; every call here
// does nothing while no tracker is loaded. Loading happens once, during the
// allocator's initialisation; afterwards the calls may come from any thread.
#include <cstddef>

namespace Memory::Tracker {

// Loads the library and its entry points, then hands it the report prefix
// (the executable's path without extension). False, and nothing held, when
// the library or any entry point is missing.
bool load();
bool isLoaded();

void reportAlloc(void* p, size_t n);
void reportDealloc(void* p);
void setDumpFilePrefix(const char* prefix);
void dumpReport();

}  // namespace Memory::Tracker
