/*
 * Keeps a running total of heap bytes in use and the highest value that total has reached.
 * Allocations and releases end in note, which applies a signed change to one atomic and raises the
 * other when the total passes it; the peakheap functions read or reset that pair. The preprocessor
 * picks what feeds note: the sanitizer's hooks or replacements of the C allocation functions.
 */
#include "tests/skeleton-memory/PeakHeap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define PEAK_BY_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in a nested #if, since a preprocessor without __has_feature could not parse the call in
// the #elif itself.
#define PEAK_BY_SANITIZER_HOOKS 1
#endif
#endif

namespace {

std::atomic<long> g_inUse{0};
std::atomic<long> g_peak{0};

// A failed exchange reloads peak, so the loop ends once another thread has stored a peak at least
// as high. With 100 in use and a peak of 120, note(30) stores 130 and note(-30) changes only the
// total.
void note(long delta) {
    const long now = g_inUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

namespace peakheap {

long inUse() { return g_inUse.load(); }
void resetPeak() { g_peak.store(g_inUse.load()); }
long peak() { return g_peak.load(); }

} // namespace peakheap

#ifdef PEAK_BY_SANITIZER_HOOKS

// GCC ships no <sanitizer/allocator_interface.h>; its runtime has the calls.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {

void onMalloc(const volatile void*, std::size_t size) { note(long(size)); }
// Called before the block is released, so its size is still known.
void onFree(const volatile void* p) { note(-long(__sanitizer_get_allocated_size(p))); }

// Before main, while only this thread runs.
const int kHooks = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

} // namespace

#else

// The C library's own entry points, which these forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

void* counted(void* p) {
    if (p) {
        // The usable size is counted, not the requested one, because free and realloc get only a
        // pointer and must subtract the same figure.
        note(long(malloc_usable_size(p)));
    }
    return p;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) { return counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return counted(__libc_calloc(count, size)); }
void free(void* p) {
    if (p) {
        note(-long(malloc_usable_size(p)));
    }
    __libc_free(p);
}
void* realloc(void* p, std::size_t size) {
    // Read before the call, which may release p.
    const long before = p ? long(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, size);
    if (q) {
        note(long(malloc_usable_size(q)) - before);
    } else if (p && size == 0) {
        // A null result with a nonzero size is a failure that leaves p allocated, so nothing is
        // subtracted then.
        note(-before);  // freed
    }
    return q;
}
void* memalign(std::size_t alignment, std::size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // 24 is a multiple of 8 but no power of two: 24 & 23 is 16, so it is refused.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* p = memalign(alignment, size);
    if (!p) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
void* valloc(std::size_t size) { return memalign(4096, size); }
// Rounds up to whole pages: 5000 becomes 8192.
void* pvalloc(std::size_t size) { return memalign(4096, (size + 4095) & ~std::size_t(4095)); }

} // extern "C"

#endif
