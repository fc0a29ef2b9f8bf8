#include "AllocationTracker.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace Memory::Tracker {
namespace {

extern "C" {
using ReportAllocFn = void (*)(void*, size_t);
using ReportDeallocFn = void (*)(void*);
using SetDumpFilePrefixFn = void (*)(const char*);
using DumpReportFn = void (*)();
}

struct EntryPoints {
    ReportAllocFn reportAlloc = nullptr;
    ReportDeallocFn reportDealloc = nullptr;
    SetDumpFilePrefixFn setDumpFilePrefix = nullptr;
    DumpReportFn dumpReport = nullptr;
};

// Filled before `g_loaded` is published and never changed afterwards.
constinit EntryPoints g_entry{};
constinit std::atomic<bool> g_loaded{false};

// The executable's path without its extension, in `buffer`. Runs inside the
// first allocation, so it calls nothing that allocates.
void executablePrefix(char* buffer, size_t size) {
    std::memset(buffer, 0, size);
    const ssize_t length = ::readlink("/proc/self/exe", buffer, size - 1);
    if (length <= 0) {
        buffer[0] = 0;
        return;
    }
    // Only a dot in the file name starts an extension; one in a folder name
    // ("build.x/KX5") must not cut the path.
    char* dot = std::strrchr(buffer, '.');
    char* slash = std::strrchr(buffer, '/');
    if (dot && (!slash || dot > slash))
        *dot = 0;
}

}  // namespace

bool load() {
    void* library = ::dlopen("libHeapledger.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    EntryPoints entry;
    entry.reportAlloc = reinterpret_cast<ReportAllocFn>(::dlsym(library, "reportAlloc"));
    entry.reportDealloc = reinterpret_cast<ReportDeallocFn>(::dlsym(library, "reportDealloc"));
    entry.setDumpFilePrefix =
        reinterpret_cast<SetDumpFilePrefixFn>(::dlsym(library, "setDumpFilePrefix"));
    entry.dumpReport = reinterpret_cast<DumpReportFn>(::dlsym(library, "dumpReport"));
    if (!entry.reportAlloc || !entry.reportDealloc || !entry.setDumpFilePrefix ||
        !entry.dumpReport) {
        ::dlclose(library);
        return false;
    }
    // The library stays loaded until the process ends: its report is written
    // by the exit handler.
    g_entry = entry;
    g_loaded.store(true, std::memory_order_release);

    char prefix[1024];
    executablePrefix(prefix, sizeof prefix);
    g_entry.setDumpFilePrefix(prefix);
    return true;
}

bool isLoaded() { return g_loaded.load(std::memory_order_acquire); }

void reportAlloc(void* p, size_t n) {
    if (isLoaded())
        g_entry.reportAlloc(p, n);
}

void reportDealloc(void* p) {
    if (isLoaded())
        g_entry.reportDealloc(p);
}

void setDumpFilePrefix(const char* prefix) {
    if (isLoaded())
        g_entry.setDumpFilePrefix(prefix);
}

void dumpReport() {
    if (isLoaded())
        g_entry.dumpReport();
}

}  // namespace Memory::Tracker
