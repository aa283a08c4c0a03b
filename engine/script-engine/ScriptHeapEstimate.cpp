#include "engine/script-engine/ScriptHeapEstimate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace se::detail {

namespace {

// RssAnon of /proc/self/status, in bytes; SIZE_MAX when unknown.
size_t residentAnonymous() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return SIZE_MAX;
    char line[256];
    size_t bytes = SIZE_MAX;
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, "RssAnon:", 8) == 0) {
            bytes = size_t(strtoull(line + 8, nullptr, 10)) * 1024;
            break;
        }
    }
    fclose(status);
    return bytes;
}

// The resident bytes of the [heap] mapping (malloc's main arena): its pages
// that mincore finds in memory, a walk of that range's page tables only.
size_t residentMallocHeap() {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return 0;
    char line[512];
    uintptr_t start = 0, end = 0;
    while (fgets(line, sizeof line, maps)) {
        if (strstr(line, "[heap]") && sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &start, &end) == 2) break;
        start = end = 0;
    }
    fclose(maps);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (end <= start || page == 0) return 0;
    std::vector<unsigned char> resident((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) return end - start;
    size_t pages = 0;
    for (unsigned char r : resident) pages += r & 1;
    return pages * page;
}

} // namespace

namespace {
size_t s_start = SIZE_MAX;
} // namespace

size_t residentAnonymousOutsideMalloc() {
    const size_t anonymous = residentAnonymous();
    if (anonymous == SIZE_MAX) return SIZE_MAX;
    const size_t heap = residentMallocHeap();
    return anonymous > heap ? anonymous - heap : 0;
}

void markScriptHeapStart() { s_start = residentAnonymousOutsideMalloc(); }

size_t scriptHeapGrowth() {
    const size_t now = residentAnonymousOutsideMalloc();
    if (now == SIZE_MAX || s_start == SIZE_MAX) return SIZE_MAX;
    return now > s_start ? now - s_start : 0;
}

} // namespace se::detail
