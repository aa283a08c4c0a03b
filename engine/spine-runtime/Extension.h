#pragma once
// Allocation and the hooks the embedding program supplies: page textures and
// file reading. Main thread only (the hook table is one process-wide value).

#include <cstddef>
#include <new>

struct spAtlasPage;

// Zeroed allocation; every record and array of the runtime goes through
// these, and the embedding program frees what it was given with spFree.
// Blocks up to 256 bytes come from slabs per size class that keep their
// memory for later skeletons.
void* spCalloc(size_t count, size_t size);
void* spMalloc(size_t size);
void spFree(void* p);
// How many allocations spCalloc and spMalloc have made (tests count a
// steady frame's with it).
unsigned long spAllocationCount();
// A zeroed record whose member initialisers have run. Records are trivially
// destructible, so spFree releases them.
template <typename T>
T* spNew() {
    void* p = spCalloc(1, sizeof(T));
    return p ? new (p) T() : nullptr;
}
// A copy of text in memory from spMalloc; null for null.
char* spStrdup(const char* text);

struct spHooks {
    // Called once per page while an atlas is read; may set the page's renderer
    // object and replace its width and height.
    void (*createTexture)(spAtlasPage* page, const char* path);
    // Called once per page when the atlas is disposed.
    void (*disposeTexture)(spAtlasPage* page);
    // The whole file in a buffer from malloc, with one zero byte after the
    // counted bytes, or null when it cannot be read.
    char* (*readFile)(const char* path, int* length);
};

// Installs the hooks; null entries (or a null table) take the defaults: no
// texture, and reading the path with the C library.
void spHooks_install(const spHooks* hooks);
const spHooks* spHooks_get();

// Largest file the default reader accepts.
constexpr long kSpMaxFileSize = 256L << 20;
