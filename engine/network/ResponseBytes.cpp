#include "engine/network/ResponseBytes.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace engine::network::detail {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
// Before the bytes of a large body: how they were allocated. The bytes stay
// 64-byte aligned.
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

} // namespace

void* allocateBodyBytes(size_t bytes) {
    if (bytes < kMappedBodyMin) return ::operator new(bytes);
    const size_t length = roundUp(kHeader + bytes, kPage);
    char* base = mapAligned(length);
    uint32_t kind = kMapped;
    if (!base) {
        base = static_cast<char*>(::operator new(kHeader + bytes));
        kind = kHeap;
    }
    *reinterpret_cast<uint32_t*>(base) = kind;
    return base + kHeader;
}

void freeBodyBytes(void* data, size_t bytes) {
    if (!data) return;
    if (bytes < kMappedBodyMin) {
        ::operator delete(data);
        return;
    }
    char* base = static_cast<char*>(data) - kHeader;
    if (*reinterpret_cast<uint32_t*>(base) == kMapped) munmap(base, roundUp(kHeader + bytes, kPage));
    else ::operator delete(base);
}

} // namespace engine::network::detail
