#pragma once
// Places of one size carved in order from chunks the owner supplies; freed
// places handed out again lowest address first, so objects made after
// others were freed lie as compactly as in a fresh heap. One thread only.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace engine {

struct CompactSlab {
    std::size_t size = 0; // bytes per place
    char* next = nullptr;
    char* end = nullptr;
    // Freed places as a heap with the lowest address at the front: a take
    // or give costs log(places) however many earlier scenes left freed
    // here, where sorting them all at the next take cost every read of one
    // skeleton in proportion to them.
    std::vector<void*> free;

    // The lowest freed place, else the next one of the current chunk; null
    // when both are used up (the owner then calls useChunk).
    void* take() {
        if (!free.empty()) {
            std::pop_heap(free.begin(), free.end(), std::greater<void*>());
            void* p = free.back();
            free.pop_back();
            return p;
        }
        if (end - next < std::ptrdiff_t(size)) return nullptr;
        void* p = next;
        next += size;
        return p;
    }
    // Carves the following places from [chunk, chunk + bytes).
    void useChunk(char* chunk, std::size_t bytes) {
        next = chunk;
        end = chunk + bytes / size * size;
    }
    void give(void* p) {
        free.push_back(p);
        std::push_heap(free.begin(), free.end(), std::greater<void*>());
    }
};

} // namespace engine
