#include "engine/script-engine/TrimInSteps.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace se::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcMalloc = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kGlibcMalloc = false;
#else
constexpr bool kGlibcMalloc = true;
#endif
#else
constexpr bool kGlibcMalloc = true;
#endif

constexpr size_t kWord = sizeof(size_t);
// glibc's flags in the size word: the block was mapped on its own, or
// belongs to another arena than the main one.
constexpr size_t kPrevInUse = 1;
constexpr size_t kMapped = 2;
constexpr size_t kOtherArena = 4;
constexpr size_t kFlags = 7;
// What free writes at the start of a block (its list links), never given
// back, as malloc_trim does.
constexpr size_t kLinkBytes = 4 * kWord;

// Under the 32 MiB game-runtime maps on its own.
constexpr size_t kSizes[] = {size_t(16) << 20, size_t(4) << 20, size_t(1) << 20, size_t(256) << 10,
                             size_t(64) << 10, size_t(16) << 10, size_t(8) << 10};
constexpr size_t kTopStep = size_t(16) << 20;
// One trim's bound: 64 Ki blocks of 8 KiB or more.
constexpr size_t kMostBlocks = size_t(1) << 16;
// Frees between two sorts of malloc's list of freed blocks.
constexpr size_t kFreesPerSort = 64;
// An odd size no block matches exactly, so the allocation sorts the list.
constexpr size_t kSortRequest = (size_t(1) << 20) + 40;

size_t sizeWord(const void* block) {
    size_t word;
    // Through an integer: the word lies before what malloc handed out.
    std::memcpy(&word, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) - kWord), sizeof word);
    return word;
}

char* blockStart(void* block) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) - 2 * kWord); }
char* blockEnd(void* block) { return blockStart(block) + (sizeWord(block) & ~kFlags); }

bool inMainHeap(void* block, const char* heapEnd) {
    return !(sizeWord(block) & (kMapped | kOtherArena)) && blockEnd(block) <= heapEnd;
}

// A block of size bytes from the main arena's heap as it was (heapEnd), or
// null, having freed it, when malloc mapped it, took it from another arena
// or grew the heap for it.
void* takeFromHeap(size_t size, const char* heapEnd) {
    void* block = malloc(size);
    if (block && !inMainHeap(block, heapEnd)) {
        free(block);
        return nullptr;
    }
    return block;
}

// The size of the heap's top when it follows block, else 0. The next
// block's size word is read without malloc's lock: another thread may be
// taking from it, which only makes the answer wrong, never unsafe (the
// word lies inside the heap).
size_t topAfter(void* block) {
    const char* next = blockEnd(block);
    size_t word;
    std::memcpy(&word, next + kWord, sizeof word);
    const size_t size = word & ~kFlags;
    return next + size == static_cast<char*>(sbrk(0)) ? size : 0;
}

// The size of the free block that follows block (what is left of the
// hole block was cut from), else 0: the block after that one says whether
// it is free. Read without the lock, as topAfter.
size_t freeAfter(void* block) {
    const char* next = blockEnd(block);
    size_t word;
    std::memcpy(&word, next + kWord, sizeof word);
    const size_t size = word & ~kFlags;
    const char* heapEnd = static_cast<char*>(sbrk(0));
    if (size < 4 * kWord || next + size + 2 * kWord > heapEnd) return 0;
    std::memcpy(&word, next + size + kWord, sizeof word);
    return (word & kPrevInUse) ? 0 : size;
}

size_t giveBackPages(void* block) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (uintptr_t(block) + kLinkBytes + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(block) + malloc_usable_size(block)) & ~(page - 1);
    if (to <= from) return 0;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    return to - from;
}

// The word before a fresh heap block reads as glibc's: its size with the
// usable bytes, not mapped, in the main arena.
bool layoutReadsAsGlibc() {
    if (!kGlibcMalloc) return false;
    void* block = malloc(8 << 10);
    if (!block) return false;
    const size_t word = sizeWord(block);
    const bool ok = !(word & (kMapped | kOtherArena)) && (word & ~kFlags) == malloc_usable_size(block) + kWord &&
                    blockEnd(block) <= static_cast<char*>(sbrk(0));
    free(block);
    return ok;
}

void handBack(std::vector<void*>& held) {
    size_t freed = 0;
    for (void* block : held) {
        free(block);
        if (++freed % kFreesPerSort == 0) {
            void* sort = malloc(kSortRequest);
            // Kept from being folded away with its free.
            asm volatile("" ::"r"(sort) : "memory");
            free(sort);
        }
    }
    held.clear();
}

} // namespace

TrimInStepsResult trimInSteps(size_t keepTopBytes) {
    static const bool layoutKnown = layoutReadsAsGlibc();
    TrimInStepsResult result;
    if (!layoutKnown) {
        malloc_trim(keepTopBytes);
        result.usedMallocTrim = true;
        return result;
    }
    // A block past the heap's end at the start is the heap growing: never
    // free memory.
    const char* heapEnd = static_cast<char*>(sbrk(0));
    std::vector<void*> held;
    held.reserve(4096);
    size_t topSeen = 0;
    for (size_t size : kSizes) {
        while (held.size() < kMostBlocks) {
            void* block = takeFromHeap(size, heapEnd);
            if (!block) break;
            if (const size_t top = topAfter(block)) {
                topSeen = top + (sizeWord(block) & ~kFlags);
                free(block);
                break;
            }
            // The whole hole in one block: each cut between two blocks
            // keeps a page.
            if (const size_t rest = freeAfter(block)) {
                const size_t whole = (sizeWord(block) & ~kFlags) + rest;
                free(block);
                block = takeFromHeap(whole - kWord, heapEnd);
                if (!block) break;
                if (topAfter(block)) {
                    free(block);
                    break;
                }
            }
            result.bytesGivenBack += giveBackPages(block);
            held.push_back(block);
        }
    }
    // The top past its first keepTopBytes, in blocks held from its start.
    if (topSeen > keepTopBytes + kTopStep) {
        const char* topStart = nullptr;
        while (held.size() < kMostBlocks) {
            void* block = takeFromHeap(kTopStep, heapEnd);
            if (!block) break;
            if (!topStart) topStart = blockStart(block);
            if (blockStart(block) >= topStart + keepTopBytes) result.bytesGivenBack += giveBackPages(block);
            held.push_back(block);
            if (topAfter(block) < kTopStep + (size_t(1) << 20)) break;
        }
    }
    result.blocksTaken = held.size();
    handBack(held);
    return result;
}

} // namespace se::detail
