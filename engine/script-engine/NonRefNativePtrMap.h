#pragma once
// The native objects that script constructors made with new for classes
// without reference counting; their finalizers delete exactly these.
// Same life as NativePtrToSeObjectMap. Main thread only.

#include <cstddef>
#include <unordered_map>

namespace se {

class NonRefNativePtrMap {
public:
    using Map = std::unordered_map<void*, bool>;

    static bool init();
    static void destroy();

    // Records the pointer; no change when present.
    static bool emplace(void* nativeObj);
    static Map::iterator find(void* nativeObj);
    static Map::iterator end();
    static Map::iterator erase(Map::iterator iter);
    static void clear();
    static size_t size();
};

} // namespace se
