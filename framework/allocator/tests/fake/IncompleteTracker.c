/* A tracker missing "dumpReport": the allocator must ignore it entirely. */
#include <stddef.h>

void reportAlloc(void* p, size_t n) { (void)p; (void)n; }
void reportDealloc(void* p) { (void)p; }
void setDumpFilePrefix(const char* prefix) { (void)prefix; }
