/*
 * Keeps a growable array of Ref pointers in a malloc'd struct, with one count held for each stored
 * object. Callers make room with refArrayEnsureExtraCapacity before refArrayAppend, which does not
 * check the capacity itself. Removal gives the count back, except when refArrayRemoveAt is told
 * not to release; the count then stays with the caller.
 */
#include "engine/foundation/RefArray.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
constexpr int64_t kDefaultCapacity = 7;
// Half the element count whose byte size still fits int64_t, so the size multiplications below
// cannot overflow.
constexpr int64_t kMaxCapacity = INT64_MAX / int64_t(sizeof(Ref*)) / 2;
} // namespace

RefArray* refArrayNew(int64_t capacity) {
    if (capacity == 0) capacity = kDefaultCapacity;
    FAIL_IF(capacity < 0 || capacity > kMaxCapacity, nullptr, "bad capacity %lld", (long long)capacity);
    auto* array = static_cast<RefArray*>(malloc(sizeof(RefArray)));
    FAIL_IF(!array, nullptr, "out of memory");
    array->arr = static_cast<Ref**>(calloc(size_t(capacity), sizeof(Ref*)));
    if (!array->arr) {
        free(array);
        FAIL_IF(true, nullptr, "out of memory for %lld elements", (long long)capacity);
    }
    array->num = 0;
    array->max = capacity;
    return array;
}

bool refArrayEnsureExtraCapacity(RefArray* array, int64_t extra) {
    int64_t capacity = array->max;
    while (capacity < array->num + extra) {
        // Tested before doubling, so capacity stays within kMaxCapacity. With 7 of 7 used and
        // extra 10, it goes 7, 14, 28.
        FAIL_IF(capacity > kMaxCapacity / 2, false, "capacity overflow");
        capacity *= 2;
    }
    if (capacity == array->max) return true;
    // A failed realloc leaves the old block valid, so arr and max change only after success.
    auto* grown = static_cast<Ref**>(realloc(array->arr, size_t(capacity) * sizeof(Ref*)));
    FAIL_IF(!grown, false, "out of memory for %lld elements", (long long)capacity);
    array->arr = grown;
    array->max = capacity;
    return true;
}

void refArrayAppend(RefArray* array, Ref* object) {
    object->retain();
    array->arr[array->num] = object;
    array->num++;
}

bool refArrayContains(const RefArray* array, const Ref* object) {
    for (int64_t i = 0; i < array->num; ++i) {
        if (array->arr[i] == object) return true;
    }
    return false;
}

// The index must lie between 0 and num - 1; it is not checked here.
void refArrayRemoveAt(RefArray* array, int64_t index, bool releaseObject) {
    Ref* object = array->arr[index];
    if (releaseObject && object) object->release();
    array->num--;
    // num is already lowered: removing index 1 of 4 gives 3 - 1 = 2 elements to move.
    int64_t remaining = array->num - index;
    if (remaining > 0) {
        memmove(&array->arr[index], &array->arr[index + 1], size_t(remaining) * sizeof(Ref*));
    }
}

void refArrayRemoveAll(RefArray* array) {
    // Count first: a release may reach code that reads the array again.
    while (array->num > 0) {
        array->num--;
        array->arr[array->num]->release();
    }
}

void refArrayFree(RefArray** array) {
    if (!*array) return;
    refArrayRemoveAll(*array);
    free((*array)->arr);
    free(*array);
    *array = nullptr;
}

} // namespace engine
