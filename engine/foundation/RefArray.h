#pragma once
// The counted array that holds one scheduler target's timers. It retains
// what it stores. Engine thread only, like the scheduler that owns it.

#include <cstdint>

namespace engine {

class Ref;

struct RefArray {
    int64_t num;
    int64_t max;
    Ref** arr;
};

// Capacity 0 becomes 7. Null (logged) when memory runs out.
RefArray* refArrayNew(int64_t capacity);
// Doubles the capacity until count + extra fits. False (logged) when memory runs out.
bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra);
// Retains and appends; the caller has ensured room.
void refArrayAppend(RefArray* array, Ref* object);
bool refArrayContains(const RefArray* array, const Ref* object);
// Removes the element at index and moves the later ones down; releases it
// only when asked.
void refArrayRemoveAt(RefArray* array, int64_t index, bool releaseObject);
// Releases from the last element to the first; the storage stays.
void refArrayRemoveAll(RefArray* array);
// Removes all, frees the array and sets the owner's pointer to null.
void refArrayFree(RefArray** array);

} // namespace engine
