#pragma once
// From a native object to its one se::Object handle (plain pointers, no
// references). Exists from engine init to the end of engine cleanup.
// Main thread only.

#include <cstddef>
#include <unordered_map>

namespace se {

class Object;

class NativePtrToSeObjectMap {
public:
    using Map = std::unordered_map<void*, Object*>;

    static bool init();
    static void destroy();

    // An existing entry for the pointer stays.
    static bool emplace(void* nativeObj, Object* seObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator end();
    static Map::iterator erase(Map::iterator iter);
    static void eraseNativePtr(void* nativeObj);
    static void clear();
    static size_t size();
    // The map itself, for iteration; null outside an engine's life.
    static Map* instance();
};

} // namespace se
