#pragma once
// An IOBuffer whose storage is a rooted script typed array's own storage:
// what native code writes is what the script reads, nothing is copied. The
// handle holds one reference and one root of the array. Given up during a
// garbage collection (a node's finalizer), the array's unroot and release
// wait for the next drain of the release pool.
// Needs JavaScriptCore's typed-array functions: under the typed-array shim
// (ENGINE_TYPED_ARRAY_SHIM=1) byte pointers are copies, so writes would not
// reach the script; the first array made then logs one line saying so.
// Main thread only.

#include "engine/middleware/IOBuffer.h"
#include "engine/script-engine/Object.h"

namespace engine::middleware {

class IOTypedArray : public IOBuffer {
public:
    IOTypedArray(se::Object::TypedArrayType type, size_t byteSize, bool usePool = false);
    ~IOTypedArray() override;

    void resize(size_t newCapacity, bool copyOld) override;

    se::Object* getTypedArray() const { return _typedArray; }
    se::Object::TypedArrayType getArrayType() const { return _arrayType; }

private:
    se::Object* obtain(size_t byteSize) const;
    void giveUp(se::Object* array, size_t capacity) const;
    void adopt(se::Object* array);

    se::Object::TypedArrayType _arrayType;
    se::Object* _typedArray = nullptr;
    bool _usePool;
};

} // namespace engine::middleware
