#pragma once
// Rooted script typed arrays kept for reuse, per element type and byte size
// (rounded up to 1024), at most 50 per key, handed out last in, first out.
// Emptied after every cleanup of the script engine: arrays given back while
// the engine is cleaned are released at once, and pooling resumes after the
// next init. Only IOTypedArray's pool branch uses it. Main thread only.

#include "engine/script-engine/Object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace engine::middleware {

class TypedArrayPool {
public:
    static constexpr size_t kMaxPerKey = 50;

    static TypedArrayPool* getInstance();

    // Rooted, one reference for the caller.
    se::Object* allocArray(se::Object::TypedArrayType type, size_t byteSize);
    // Takes the caller's reference and root; byteSize is the array's own length.
    void pushArray(se::Object::TypedArrayType type, size_t byteSize, se::Object* array);
    void clearPool();

    // Arrays pooled for (type, byteSize), and whether pushes are pooled (tests).
    size_t pooledCount(se::Object::TypedArrayType type, size_t byteSize) const;
    bool isPushAllowed() const { return _allowPush; }

private:
    TypedArrayPool();
    void afterCleanupHandle();
    void afterInitHandle();

    std::map<se::Object::TypedArrayType, std::map<uint64_t, std::vector<se::Object*>>> _pool;
    bool _allowPush = true;
};

} // namespace engine::middleware
