/* A stand-in for the allocation tracker, loaded by the allocator's tests.
 * It appends what it was told to the file named by FAKE_HEAPLEDGER_LOG:
 * one "prefix <text>" line per setDumpFilePrefix and one
 * "report <n> watched=<0|1> freed=<0|1> open=<count>" line per dumpReport,
 * where the watched block is the last one of 12345 bytes. It never calls
 * operator new, so the allocator may call it from anywhere. */
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long g_open;
static int g_reports;
static void* g_watched;
static int g_watchedSeen;
static int g_watchedFreed;

static void appendLine(const char* line) {
    const char* path = getenv("FAKE_HEAPLEDGER_LOG");
    if (!path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

void reportAlloc(void* p, size_t n) {
    __atomic_add_fetch(&g_open, 1, __ATOMIC_RELAXED);
    if (n == 12345) {
        g_watched = p;
        g_watchedSeen = 1;
        g_watchedFreed = 0;
    }
}

void reportDealloc(void* p) {
    __atomic_sub_fetch(&g_open, 1, __ATOMIC_RELAXED);
    if (g_watched && p == g_watched)
        g_watchedFreed = 1;
}

void setDumpFilePrefix(const char* prefix) {
    char line[1200];
    snprintf(line, sizeof line, "prefix %s\n", prefix);
    appendLine(line);
}

void dumpReport(void) {
    char line[200];
    snprintf(line, sizeof line, "report %d watched=%d freed=%d open=%ld\n", ++g_reports,
             g_watchedSeen, g_watchedFreed, g_open);
    appendLine(line);
}
