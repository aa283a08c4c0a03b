/*
 * Guards one heap-allocated map behind static functions that also work before init() and after
 * destroy(): changes then do nothing and lookups find nothing. Entries are bare pointers, so
 * removing them deletes neither the native object nor its handle.
 */
#include "engine/script-engine/NativePtrToSeObjectMap.h"

#include <new>

namespace se {

namespace {
NativePtrToSeObjectMap::Map* s_map = nullptr;
// find() and end() must answer consistently when there is no map.
NativePtrToSeObjectMap::Map s_empty;
} // namespace

bool NativePtrToSeObjectMap::init() {
    if (!s_map) {
        s_map = new (std::nothrow) Map();
        if (s_map) {
            s_map->max_load_factor(1.0f);
        }
    }
    return s_map != nullptr;
}

void NativePtrToSeObjectMap::destroy() {
    delete s_map;
    s_map = nullptr;
}

// True only when a new entry was made; false for a pointer already present and when there is no
// map.
bool NativePtrToSeObjectMap::emplace(void* nativeObj, Object* seObj) {
    return s_map && s_map->emplace(nativeObj, seObj).second;
}

NativePtrToSeObjectMap::Map::iterator NativePtrToSeObjectMap::find(void* nativeObj) {
    return s_map ? s_map->find(nativeObj) : s_empty.end();
}

NativePtrToSeObjectMap::Map::iterator NativePtrToSeObjectMap::end() {
    return s_map ? s_map->end() : s_empty.end();
}

// Returns the iterator after the removed entry, so a loop can go on from it. Without a map, iter
// is not touched.
NativePtrToSeObjectMap::Map::iterator NativePtrToSeObjectMap::erase(Map::iterator iter) {
    return s_map ? s_map->erase(iter) : s_empty.end();
}

void NativePtrToSeObjectMap::eraseNativePtr(void* nativeObj) {
    if (s_map) {
        s_map->erase(nativeObj);
    }
}

void NativePtrToSeObjectMap::clear() {
    if (s_map) {
        s_map->clear();
    }
}

size_t NativePtrToSeObjectMap::size() { return s_map ? s_map->size() : 0; }

NativePtrToSeObjectMap::Map* NativePtrToSeObjectMap::instance() { return s_map; }

} // namespace se
