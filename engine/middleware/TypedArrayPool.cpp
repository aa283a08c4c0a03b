/*
 * Lends out script typed arrays and takes them back, so that a request creates a new one only when
 * its list is empty. Root and reference travel with the array: allocArray hands both over,
 * pushArray takes both back, and an array that is not kept loses both.
 */
#include "engine/middleware/TypedArrayPool.h"

#include "engine/foundation/Log.h"
#include "engine/middleware/IOBuffer.h"
#include "engine/script-engine/ScriptEngine.h"

#include <algorithm>

namespace engine::middleware {

namespace {

void release(se::Object* array) {
    array->unroot();
    array->dropReference();
}

} // namespace

TypedArrayPool* TypedArrayPool::getInstance() {
    // Never deleted, so the `this` captured by the engine hooks stays valid.
    static TypedArrayPool* instance = new TypedArrayPool();
    return instance;
}

TypedArrayPool::TypedArrayPool() {
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanupHandle(); });
}

se::Object* TypedArrayPool::allocArray(se::Object::TypedArrayType type, size_t byteSize) {
    size_t rounded = 0;
    if (!roundUpTo1024(byteSize, &rounded)) {
        engine::log("Middleware: no typed array of %zu bytes", byteSize);
        return nullptr;
    }
    std::vector<se::Object*>& list = _pool[type][rounded];
    if (list.empty()) {
        se::Object* array = se::Object::createTypedArray(type, nullptr, rounded);
        if (array) array->root();
        return array;
    }
    se::Object* array = list.back();
    list.pop_back();
    return array;
}

void TypedArrayPool::pushArray(se::Object::TypedArrayType type, size_t byteSize, se::Object* array) {
    if (!array) {
        return;
    }
    if (!_allowPush) {
        release(array);
        return;
    }
    // The size is used as given, unlike in allocArray: an unrounded one would file the array under
    // a key no request looks up.
    std::vector<se::Object*>& list = _pool[type][byteSize];
    // A second entry for one array would hand it to two callers at once.
    if (std::find(list.begin(), list.end(), array) != list.end()) {
        return;
    }
    if (list.size() >= kMaxPerKey) {
        release(array);
        return;
    }
    list.push_back(array);
}

void TypedArrayPool::clearPool() {
    for (auto& [type, sizes] : _pool) {
        for (auto& [size, list] : sizes) {
            for (se::Object* array : list) {
                release(array);
            }
        }
    }
    _pool.clear();
}

size_t TypedArrayPool::pooledCount(se::Object::TypedArrayType type, size_t byteSize) const {
    auto sizes = _pool.find(type);
    if (sizes == _pool.end()) return 0;
    auto list = sizes->second.find(byteSize);
    return list == sizes->second.end() ? 0 : list->second.size();
}

void TypedArrayPool::afterCleanupHandle() {
    _allowPush = false;
    clearPool();
    // Each handler registers the other, so the pool follows repeated cleanups and inits of the
    // engine.
    se::ScriptEngine::getInstance()->addAfterInitHook([this] { afterInitHandle(); });
}

void TypedArrayPool::afterInitHandle() {
    _allowPush = true;
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanupHandle(); });
}

} // namespace engine::middleware
