#include "engine/network/ResponseBytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

namespace engine::network::detail {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
// Before the bytes of a large body: how they were allocated and, for a
// mapping, its length (a reused mapping can be longer than the body). The
// bytes stay 64-byte aligned.
constexpr size_t kHeader = 64;
constexpr uint32_t kMapped = 0x6d617070;
constexpr uint32_t kHeap = 0x68656170;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A mapping of `length` bytes (a page multiple) starting on a 2 MiB boundary,
// so every whole 2 MiB block of it can be a huge page. Null on failure.
char* mapAligned(size_t length) {
    const size_t reserved = length + kHugePage;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = uintptr_t(raw);
    const uintptr_t aligned = roundUp(begin, kHugePage);
    if (aligned > begin) munmap(raw, aligned - begin);
    const uintptr_t end = begin + reserved;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Advice only: without huge pages the mapping works with small ones.
    if (length >= kHugePage) madvise(reinterpret_cast<void*>(aligned), length / kHugePage * kHugePage, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

// Mappings of freed large bodies, kept for the next ones: a reused mapping
// is written over at once, where a fresh one has the kernel zero every page
// first, in pages long out of the caches when a script's body waits for the
// collector to free it. At most kSpareBodyBytes are kept.
struct SpareMapping {
    char* base = nullptr;
    size_t length = 0;
};
constexpr size_t kSpares = 4;
std::mutex s_sparesLock;
SpareMapping s_spares[kSpares];
thread_local int t_growing = 0;

// A kept mapping of at least `length` bytes and at most twice that, or an
// empty one.
SpareMapping takeSpare(size_t length) {
    std::lock_guard<std::mutex> lock(s_sparesLock);
    for (SpareMapping& spare : s_spares)
        if (spare.base && spare.length >= length && spare.length / 2 <= length) return std::exchange(spare, {});
    return {};
}

// Keeps a freed mapping when there is room; false when the caller unmaps it.
bool keepSpare(char* base, size_t length) {
    std::lock_guard<std::mutex> lock(s_sparesLock);
    size_t kept = 0;
    SpareMapping* empty = nullptr;
    for (SpareMapping& spare : s_spares) {
        kept += spare.length;
        if (!spare.base && !empty) empty = &spare;
    }
    if (!empty || kept + length > kSpareBodyBytes) return false;
    *empty = {base, length};
    return true;
}

} // namespace

void* allocateBodyBytes(size_t bytes) {
    if (bytes < kMappedBodyMin) return ::operator new(bytes);
    const size_t length = roundUp(kHeader + bytes, kPage);
    SpareMapping mapping = takeSpare(length);
    if (!mapping.base) mapping = {mapAligned(length), length};
    char* base = mapping.base;
    uint32_t kind = kMapped;
    if (!base) {
        base = static_cast<char*>(::operator new(kHeader + bytes));
        kind = kHeap;
    }
    *reinterpret_cast<uint32_t*>(base) = kind;
    reinterpret_cast<size_t*>(base)[1] = mapping.length;
    return base + kHeader;
}

void releaseSpareBodyMappings() {
    std::lock_guard<std::mutex> lock(s_sparesLock);
    for (SpareMapping& spare : s_spares) {
        if (spare.base) munmap(spare.base, spare.length);
        spare = {};
    }
}

void freeBodyBytes(void* data, size_t bytes) {
    if (!data) return;
    if (bytes < kMappedBodyMin) {
        ::operator delete(data);
        return;
    }
    char* base = static_cast<char*>(data) - kHeader;
    if (*reinterpret_cast<uint32_t*>(base) != kMapped) {
        ::operator delete(base);
        return;
    }
    const size_t length = reinterpret_cast<size_t*>(base)[1];
    if (t_growing > 0 || !keepSpare(base, length)) munmap(base, length);
}

GrowingBody::GrowingBody() { ++t_growing; }
GrowingBody::~GrowingBody() { --t_growing; }

} // namespace engine::network::detail
