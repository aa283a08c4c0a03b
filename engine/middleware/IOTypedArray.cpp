/*
 * Keeps a buffer's bytes inside a script typed array and swaps that array for a larger one when
 * the buffer grows. Arrays come from obtain, either pooled or newly created and rooted, and go
 * back through giveUp, which must match the way they were obtained. The inherited writes work on
 * the cached pointer and capacity, so both are renewed whenever the array changes.
 */
#include "engine/middleware/IOTypedArray.h"

#include "engine/foundation/Log.h"
#include "engine/middleware/TypedArrayPool.h"
#include "engine/script-engine/CleanupTask.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/ValueBridge.h"

#include <algorithm>
#include <cstring>

namespace engine::middleware {

IOTypedArray::IOTypedArray(se::Object::TypedArrayType type, size_t byteSize, bool usePool)
    : _arrayType(type), _usePool(usePool) {
    static bool shimReported = false;
    if (!shimReported && !se::systemHasTypedArrayApi()) {
        shimReported = true;
        engine::log("Middleware: the typed-array shim is on; render data written by native code will not reach "
                    "scripts");
    }
    adopt(obtain(byteSize));
}

// The base destructor runs after this one and deletes _buffer, so the pointer must be null by
// then.
IOTypedArray::~IOTypedArray() {
    giveUp(_typedArray, _capacity);
    _typedArray = nullptr;
    // The storage is the script array's, not ours to free.
    _buffer = nullptr;
    _capacity = 0;
}

se::Object* IOTypedArray::obtain(size_t byteSize) const {
    if (_usePool) {
        return TypedArrayPool::getInstance()->allocArray(_arrayType, byteSize);
    }
    // A null source asks for byteSize bytes with nothing to copy in. The root added here is the
    // one giveUp takes off for an array outside the pool.
    se::Object* array = se::Object::createTypedArray(_arrayType, nullptr, byteSize);
    if (array) array->root();
    return array;
}

void IOTypedArray::giveUp(se::Object* array, size_t capacity) const {
    if (!array) {
        return;
    }
    se::Object::TypedArrayType type = _arrayType;
    bool pooled = _usePool;
    // Captures values and not this, because a deferred run can come after the buffer itself is
    // destroyed.
    auto work = [array, capacity, type, pooled] {
        if (pooled) {
            TypedArrayPool::getInstance()->pushArray(type, capacity, array);
        } else {
            array->unroot();
            array->dropReference();
        }
    };
    // A finalizer may not touch script objects: wait for the pool's drain.
    if (se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        CleanupTask::deferToAutoreleasePool(work);
    } else {
        work();
    }
}

void IOTypedArray::adopt(se::Object* array) {
    _typedArray = array;
    _buffer = nullptr;
    _capacity = 0;
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // Capacity is the length the array reports, not the size asked for. Without an array or its
    // bytes it stays 0, so a write of one byte or more is refused.
    if (array && array->getTypedArrayBytes(&bytes, &length)) {
        _buffer = bytes;
        _capacity = length;
    }
}

void IOTypedArray::resize(size_t newCapacity, bool copyOld) {
    if (newCapacity <= _capacity) {
        return;
    }
    se::Object* grown = obtain(newCapacity);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // Nothing of the current array has been touched yet, so a failure here keeps the old storage
    // usable. giveUp accepts the null of a failed obtain.
    if (!grown || !grown->getTypedArrayBytes(&bytes, &length) || length < newCapacity) {
        giveUp(grown, length);
        engine::log("Middleware: cannot grow a typed array to %zu bytes", newCapacity);
        _outRange = true;
        return;
    }
    // Storage may move with any script call: read the old bytes pointer again.
    uint8_t* oldBytes = nullptr;
    size_t oldLength = 0;
    if (copyOld && _typedArray && _typedArray->getTypedArrayBytes(&oldBytes, &oldLength) && oldLength > 0) {
        std::memcpy(bytes, oldBytes, std::min(oldLength, length));
    }
    // Released only after the copy, with the old capacity, which is the size the pool gets it back
    // under.
    giveUp(_typedArray, _capacity);
    _typedArray = grown;
    _buffer = bytes;
    _capacity = length;
    _outRange = false;
}

} // namespace engine::middleware
