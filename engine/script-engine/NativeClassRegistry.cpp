/*
 * Owns a heap-allocated map from type name to class, made by init() and deleted by destroy().
 * Without it, emplace() drops the entry silently and find() returns null.
 */
#include "engine/script-engine/NativeClassRegistry.h"

#include <new>

std::unordered_map<std::string, se::Class*>* NativeClassRegistry::s_map = nullptr;

bool NativeClassRegistry::init() {
    // A repeated init() keeps the map and its entries.
    if (!s_map) {
        s_map = new (std::nothrow) std::unordered_map<std::string, se::Class*>();
        if (s_map) {
            s_map->max_load_factor(1.0f);
        }
    }
    return s_map != nullptr;
}

// Frees the map but not the classes it points to; a second call does nothing.
void NativeClassRegistry::destroy() {
    delete s_map;
    s_map = nullptr;
}

void NativeClassRegistry::clear() {
    if (s_map) {
        s_map->clear();
    }
}

void NativeClassRegistry::emplace(const std::string& typeName, se::Class* cls) {
    if (s_map) {
        s_map->emplace(typeName, cls);
    }
}

se::Class* NativeClassRegistry::find(const std::string& typeName) {
    if (!s_map) {
        return nullptr;
    }
    auto it = s_map->find(typeName);
    return it == s_map->end() ? nullptr : it->second;
}
