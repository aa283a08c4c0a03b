/*
 * Uses a map as a set of native pointers: emplace() stores true for each key, so only presence
 * carries meaning. The map lives from init() to destroy().
 */
#include "engine/script-engine/NonRefNativePtrMap.h"

#include <new>

namespace se {

namespace {
NonRefNativePtrMap::Map* s_map = nullptr;
// Stays empty; without a map, find() and end() both return its end, so a lookup compares as not
// found.
NonRefNativePtrMap::Map s_empty;
} // namespace

bool NonRefNativePtrMap::init() {
    if (!s_map) {
        s_map = new (std::nothrow) Map();
        if (s_map) {
            s_map->max_load_factor(1.0f);
        }
    }
    return s_map != nullptr;
}

void NonRefNativePtrMap::destroy() {
    delete s_map;
    s_map = nullptr;
}

// False when the pointer was already entered or no map exists.
bool NonRefNativePtrMap::emplace(void* nativeObj) {
    return s_map && s_map->emplace(nativeObj, true).second;
}

NonRefNativePtrMap::Map::iterator NonRefNativePtrMap::find(void* nativeObj) {
    return s_map ? s_map->find(nativeObj) : s_empty.end();
}

NonRefNativePtrMap::Map::iterator NonRefNativePtrMap::end() { return s_map ? s_map->end() : s_empty.end(); }

NonRefNativePtrMap::Map::iterator NonRefNativePtrMap::erase(Map::iterator iter) {
    return s_map ? s_map->erase(iter) : s_empty.end();
}

void NonRefNativePtrMap::clear() {
    if (s_map) {
        s_map->clear();
    }
}

size_t NonRefNativePtrMap::size() { return s_map ? s_map->size() : 0; }

} // namespace se
