#include "engine/spine-runtime/Extension.h"

#include "engine/foundation/CompactSlab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {
unsigned long s_allocations = 0;

// Records up to 256 bytes (bones, slots, attachments, their data) come from
// slabs, one per 16-byte size class, carved in order from 64 KiB chunks
// and handed out again lowest address first. A skeleton loaded after other
// scenes were freed then gets its records as close together as in a fresh
// heap rather than in the holes those scenes left all over it, so a frame
// over many skeletons touches as few pages as it can. Chunks are kept for
// the next skeletons and never returned.
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps its own checks of every record.
constexpr bool kSlabs = false;
#else
constexpr bool kSlabs = true;
#endif
constexpr size_t kClassBytes = 16;
constexpr size_t kSlabClasses = 16;
constexpr size_t kChunkBytes = 64 * 1024;

struct Slabs {
    engine::CompactSlab bySize[kSlabClasses];
    // Every chunk as [start, start + kChunkBytes) with its size class, by start.
    std::vector<std::pair<char*, size_t>> chunks;
};

Slabs& slabs() {
    static auto* s = new Slabs(); // outlives every static object
    return *s;
}

void* slabAllocate(size_t size) {
    const size_t index = (size - 1) / kClassBytes;
    const size_t bytes = (index + 1) * kClassBytes;
    Slabs& all = slabs();
    engine::CompactSlab& slab = all.bySize[index];
    slab.size = bytes;
    if (void* p = slab.take()) {
        return p;
    }
    auto* chunk = static_cast<char*>(::operator new(kChunkBytes, std::align_val_t(64), std::nothrow));
    if (!chunk) {
        return nullptr;
    }
    auto at = std::lower_bound(all.chunks.begin(), all.chunks.end(), std::make_pair(chunk, size_t(0)));
    all.chunks.insert(at, {chunk, index});
    slab.useChunk(chunk, kChunkBytes);
    return slab.take();
}

// The size class of a record from a slab, or -1 for memory from malloc.
long slabClassOf(void* p) {
    const auto& chunks = slabs().chunks;
    auto after = std::upper_bound(chunks.begin(), chunks.end(), static_cast<char*>(p),
                                  [](char* q, const std::pair<char*, size_t>& c) { return q < c.first; });
    if (after == chunks.begin()) {
        return -1;
    }
    --after;
    return static_cast<char*>(p) < after->first + kChunkBytes ? long(after->second) : -1;
}

} // namespace

void* spCalloc(size_t count, size_t size) {
    ++s_allocations;
    count = count ? count : 1;
    size = size ? size : 1;
    if (kSlabs && size <= kSlabClasses * kClassBytes / count) {
        void* p = slabAllocate(count * size);
        if (p) {
            memset(p, 0, count * size);
        }
        return p;
    }
    return calloc(count, size);
}

void* spMalloc(size_t size) {
    ++s_allocations;
    size = size ? size : 1;
    if (kSlabs && size <= kSlabClasses * kClassBytes) {
        return slabAllocate(size);
    }
    return malloc(size);
}

unsigned long spAllocationCount() { return s_allocations; }

void spFree(void* p) {
    if (!p) {
        return;
    }
    const long index = kSlabs ? slabClassOf(p) : -1;
    if (index < 0) {
        free(p);
        return;
    }
    slabs().bySize[index].give(p);
}

char* spStrdup(const char* text) {
    if (!text) {
        return nullptr;
    }
    size_t n = strlen(text);
    char* copy = static_cast<char*>(spMalloc(n + 1));
    memcpy(copy, text, n + 1);
    return copy;
}

namespace {

void noTexture(spAtlasPage*, const char*) {}
void noDispose(spAtlasPage*) {}

char* readWithStdio(const char* path, int* length) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        return nullptr;
    }
    char* bytes = nullptr;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        size = ftell(file);
    }
    if (size > 0 && size <= kSpMaxFileSize && fseek(file, 0, SEEK_SET) == 0) {
        bytes = static_cast<char*>(malloc(size_t(size) + 1));
        if (bytes && fread(bytes, 1, size_t(size), file) == size_t(size)) {
            bytes[size] = 0;
            *length = int(size);
        } else {
            free(bytes);
            bytes = nullptr;
        }
    }
    fclose(file);
    return bytes;
}

spHooks g_hooks = {noTexture, noDispose, readWithStdio};

} // namespace

void spHooks_install(const spHooks* hooks) {
    g_hooks.createTexture = hooks && hooks->createTexture ? hooks->createTexture : noTexture;
    g_hooks.disposeTexture = hooks && hooks->disposeTexture ? hooks->disposeTexture : noDispose;
    g_hooks.readFile = hooks && hooks->readFile ? hooks->readFile : readWithStdio;
}

const spHooks* spHooks_get() { return &g_hooks; }
