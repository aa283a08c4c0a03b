#include "engine/spine-runtime/Extension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
unsigned long s_allocations = 0;
} // namespace

void* spCalloc(size_t count, size_t size) {
    ++s_allocations;
    return calloc(count ? count : 1, size ? size : 1);
}

void* spMalloc(size_t size) {
    ++s_allocations;
    return malloc(size ? size : 1);
}

unsigned long spAllocationCount() { return s_allocations; }

void spFree(void* p) { free(p); }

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
