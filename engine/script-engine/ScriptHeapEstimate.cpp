#include "engine/script-engine/ScriptHeapEstimate.h"

#include "engine/script-engine/JscExports.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// A sanitizer in the process: JavaScriptCore's heap is in its malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENGINE_SANITIZED_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ENGINE_SANITIZED_MALLOC 1
#endif
#endif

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

#if ENGINE_SANITIZED_MALLOC
namespace {
// The collector's count of the blocks its heap holds, live objects and
// garbage not yet given back alike (heapCapacity; heapSize counts only
// what the last collection marked, and lagged a heap being built by half).
size_t scriptHeapCapacity(JSContextRef ctx) {
    JSObjectRef statistics = JSGetMemoryUsageStatistics(ctx);
    if (!statistics) return SIZE_MAX;
    JSStringRef name = JSStringCreateWithUTF8CString("heapCapacity");
    JSValueRef value = JSObjectGetProperty(ctx, statistics, name, nullptr);
    JSStringRelease(name);
    const double bytes = value ? JSValueToNumber(ctx, value, nullptr) : -1;
    return bytes >= 0 ? size_t(bytes) : SIZE_MAX;
}
} // namespace
#endif

size_t scriptHeapGrowth(JSContextRef ctx) {
#if ENGINE_SANITIZED_MALLOC
    return ctx ? scriptHeapCapacity(ctx) : SIZE_MAX;
#else
    (void)ctx;
    const size_t now = residentAnonymousOutsideMalloc();
    if (now == SIZE_MAX || s_start == SIZE_MAX) return SIZE_MAX;
    return now > s_start ? now - s_start : 0;
#endif
}

} // namespace se::detail
