/*
 * Implements the native handle for a JavaScriptCore object: it makes script objects from native
 * data, reads, writes and calls them, and ties them to native objects. A handle holds a bare
 * JSObjectRef, which keeps nothing alive by itself; root and unroot add that protection. Work on
 * an existing script object goes through contextOf, which gives null once the object or its engine
 * is gone. Tying a native enters the handle in NativePtrToSeObjectMap, and _cleanup takes it out
 * again. When a tied object is dead but not yet finalized, findOrReplaceByNativePtr moves its
 * handle to replacedObjects, where finalizeIfReplaced collects it. At shutdown the handles left
 * over are marked cleaned before their references go, so their destructors do not touch the
 * engine.
 */
#include "engine/script-engine/Object.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/BoundCallError.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/JscName.h"
#include "engine/script-engine/LiveObjects.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NonRefNativePtrMap.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/PooledBuffer.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/TracedReferences.h"
#include "engine/script-engine/TypedArrayShim.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/ValueBridge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>

namespace se {

namespace {

// Null can arrive here: setFunctionProperty and isInstanceOfGlobalConstructor pass their exception
// on without testing it.
void report(JSValueRef exception) { ScriptEngine::getInstance()->reportException(exception); }

// Script objects found dead whose place a new object took, each with the
// handle (and its reference) the native-pointer map held for it, until its
// finalizer runs.
std::unordered_map<JSObjectRef, Object*>& replacedObjects() {
    // Allocated once and never deleted, so the table stays usable whatever the order in which
    // statics are destroyed at exit.
    static auto* map = new std::unordered_map<JSObjectRef, Object*>();
    return *map;
}

// Has the signature of JavaScriptCore's bytes deallocator; the unused second parameter is its
// context. It pairs with malloc, so the bytes handed over with it must come from there.
void freeBytes(void* bytes, void*) { free(bytes); }

// A malloc'd copy of data, or zeros; never null for a zero length.
void* copyBytes(const void* data, size_t length) {
    // malloc(0) may return null, which callers would take for a failed allocation, so an empty
    // request asks for one byte.
    void* buffer = malloc(length ? length : 1);
    if (buffer) {
        if (data) {
            memcpy(buffer, data, length);
        } else {
            memset(buffer, 0, length ? length : 1);
        }
    }
    return buffer;
}

// The shim's array of count elements (bytes for an ArrayBuffer) holding a
// copy of data when given; null on failure.
JSObjectRef makeShimArray(JSContextRef ctx, TypedArrayShim::TypeId id, size_t count, const void* data,
                          size_t byteLength) {
    // The shim counts in int32_t. Bounding the bytes by 2147483647 bounds the count too, since an
    // element takes at least one byte.
    FAIL_IF(byteLength > size_t(std::numeric_limits<int32_t>::max()), nullptr,
            "%zu bytes are too many for the typed-array shim", byteLength);
    JSObjectRef array = TypedArrayShim::create(ctx, id, int32_t(count));
    // Without data the array stays as the shim made it, and a failed creation falls through to the
    // return below as null.
    if (array && data && byteLength && !TypedArrayShim::writeBytes(ctx, array, data, byteLength)) {
        return nullptr;
    }
    return array;
}

// The shim's copy, which lives until the next drain of the release pool.
bool copyShimBytes(JSContextRef ctx, JSObjectRef obj, uint8_t** ptr, size_t* length) {
    // On failure the outputs are left alone; both callers set them to null and zero beforehand.
    PooledBuffer* copy = TypedArrayShim::copyBytes(ctx, obj);
    if (!copy) {
        return false;
    }
    *ptr = copy->bytes();
    *length = copy->length();
    return true;
}

bool isTypedArrayKind(Object::Kind kind) {
    // Needs the typed-array kinds to stand together in the enum, with INT8_ARRAY first and
    // FLOAT64_ARRAY last.
    return kind >= Object::Kind::INT8_ARRAY && kind <= Object::Kind::FLOAT64_ARRAY;
}

// The string of a name written in code, made once per address: the
// prepared records and assignments are kept by the names' addresses
// (OwnProperties.h).
JSStringRef literalName(const char* name) {
    // Released with the table at exit (a string needs no engine to go).
    struct Names : std::unordered_map<const char*, JSStringRef> {
        ~Names() {
            for (auto& entry : *this) JSStringRelease(entry.second);
        }
    };
    static Names names;
    // The key is the address, not the text. Equal names at two addresses get two strings, and a
    // buffer refilled with another name would still get the string of its first one, so only names
    // that never change or move may come here.
    auto [it, added] = names.try_emplace(name, nullptr);
    if (added) it->second = JSStringCreateWithUTF8CString(name);
    return it->second;
}

// A record's names (written in code) and values for OwnProperties.h, on
// the native stack, which the collector scans.
struct RecordArgs {
    // Does not check count: newRecord and setProperties refuse more than kMostRecordNames before
    // building one. Slots from count on stay unset.
    RecordArgs(JSContextRef ctx, size_t count, const char* const literalNames[], const Value literalValues[]) {
        for (size_t i = 0; i < count; ++i) {
            names[i] = literalName(literalNames[i]);
            valueToScriptValue(ctx, literalValues[i], &values[i]);
        }
    }
    // Borrowed from the table in literalName, so there is nothing to release here.
    JSStringRef names[detail::kMostRecordNames];
    JSValueRef values[detail::kMostRecordNames];
};

// Argument arrays for calls: values made for a call are kept alive only by
// the collector's scan of the native stack, so short lists live on the
// stack and long ones are protected.
class ScriptArgs {
public:
    // Up to 16 values go into _inline, which the stack scan covers; from 17 on they go into a heap
    // array, which it does not cover.
    ScriptArgs(JSContextRef ctx, const ValueArray& values) : _ctx(ctx), _count(values.size()) {
        if (_count > kInline) {
            _heap = new (std::nothrow) JSValueRef[_count];
            if (!_heap) {
                _count = 0;
                return;
            }
        }
        if (!_heap) {
            valuesToScriptArgs(ctx, values, data());
            return;
        }
        // Each protected as it is made: making the next may collect.
        for (size_t i = 0; i < _count; ++i) {
            valueToScriptValue(ctx, values[i], &_heap[i]);
            JSValueProtect(_ctx, _heap[i]);
        }
    }
    ~ScriptArgs() {
        if (_heap) {
            for (size_t i = 0; i < _count; ++i) {
                // Balances the protection taken for each slot in the constructor. Protection is
                // counted, so a missed call would keep the value alive as long as the context.
                JSValueUnprotect(_ctx, _heap[i]);
            }
            delete[] _heap;
        }
    }
    // A copy would share _heap, and the two destructors would then unprotect its values and delete
    // it twice.
    ScriptArgs(const ScriptArgs&) = delete;
    ScriptArgs& operator=(const ScriptArgs&) = delete;

    // Null goes with a size of 0, a pair JavaScriptCore takes as no arguments.
    JSValueRef* data() { return _count == 0 ? nullptr : (_heap ? _heap : _inline); }
    size_t size() const { return _count; }

private:
    static constexpr size_t kInline = 16;
    JSContextRef _ctx;
    size_t _count;
    JSValueRef _inline[kInline];
    JSValueRef* _heap = nullptr;
};

} // namespace

// The id marks the engine the handle was made under. contextOf, unroot and _cleanup compare it to
// notice that the engine has been started again since.
Object::Object() : _vmId(ScriptEngine::getInstance()->getVMId()) {}

// Null tells _cleanup to look up the map entry by the cached _privateData.
Object::~Object() { _cleanup(nullptr); }

// The context for a call on this handle's script object; null once the
// object is gone (handle cleaned, context released, or an older engine).
static inline JSContextRef contextOf(const Object* obj) {
    if (obj->isCleaned() || obj->getVMId() != ScriptEngine::getInstance()->getVMId()) {
        return nullptr;
    }
    return detail::liveContext();
}

// Does not protect obj: until the handle is rooted, something else must keep the script object
// reachable. A null obj gives a null handle, so makers can pass a failed creation straight in.
Object* Object::wrapJSObject(Class* cls, JSObjectRef obj) {
    if (!obj) {
        return nullptr;
    }
    auto* handle = new (std::nothrow) Object();
    FAIL_IF(!handle, nullptr, "cannot allocate a script object handle");
    handle->_cls = cls;
    handle->_obj = obj;
    return handle;
}

// Recording the kind at once lets isArray, isTypedArray and isArrayBuffer answer later without
// asking the engine.
Object* Object::wrapClassless(JSObjectRef obj, Kind kind) {
    Object* wrapped = wrapJSObject(nullptr, obj);
    if (wrapped) {
        wrapped->_kind = kind;
    }
    return wrapped;
}

Object* Object::newPlainObject() {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    return wrapClassless(JSObjectMake(ctx, nullptr, nullptr), Kind::PLAIN);
}

Object* Object::newArrayObject(const ValueArray& values) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    // Must outlive makeArray below, since it is what keeps the converted elements from being
    // collected while the array is allocated.
    ScriptArgs elements(ctx, values);
    JSValueRef exception = nullptr;
    JSObjectRef array = detail::makeArray(ctx, elements.size(), elements.data(), &exception);
    if (!array) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(array, Kind::ARRAY);
}

// The names must be literals, because literalName keeps their strings by address. For names built
// at run time use newObjectWithKeys.
Object* Object::newRecord(size_t count, const char* const names[], const Value values[], Object* proto) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    // RecordArgs holds fixed arrays of kMostRecordNames slots and would be written past its end by
    // a larger count.
    FAIL_IF(count > detail::kMostRecordNames, nullptr, "a record of %zu names", count);
    const RecordArgs args(ctx, count, names, values);
    JSValueRef exception = nullptr;
    JSObjectRef record =
        detail::makeRecord(ctx, proto ? proto->getJSObject() : nullptr, count, args.names, args.values, &exception);
    if (!record) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(record, proto ? Kind::UNCLASSIFIED : Kind::PLAIN);
}

// Pairs keys and values by index, so lists of different sizes are refused, without a report. The
// key strings are made anew on each call, so they may come from any buffer.
Object* Object::newObjectWithKeys(const std::vector<std::string>& keys, const ValueArray& values) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx || keys.size() != values.size()) {
        return nullptr;
    }
    ScriptArgs jsValues(ctx, values);
    // Protected while more are made: the collector does not scan this vector.
    std::vector<JSValueRef> jsKeys(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        JSStringRef key = createJSString(keys[i].data(), keys[i].size());
        jsKeys[i] = JSValueMakeString(ctx, key);
        // The script value holds the string itself by now, so our own reference can go.
        JSStringRelease(key);
        JSValueProtect(ctx, jsKeys[i]);
    }
    JSValueRef exception = nullptr;
    JSObjectRef made = detail::makeObject(ctx, keys.size(), jsKeys.data(), jsValues.data(), &exception);
    // Done before the result is tested, so that the failure path gives up the keys as well.
    for (JSValueRef key : jsKeys) JSValueUnprotect(ctx, key);
    if (!made) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(made, Kind::PLAIN);
}

// Leaves _kind unset, unlike wrapClassless, and ties no native; that takes a later setPrivateData.
Object* Object::createWithClass(Class* cls) {
    return cls ? wrapJSObject(cls, cls->createJSObject()) : nullptr;
}

// The size is ignored: the array starts with length 0 and grows as elements are set.
Object* Object::newArrayObject(size_t) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, &exception);
    if (exception || !array) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(array, Kind::ARRAY);
}

// Copies data, so the caller keeps its own buffer; null data asks for byteLength zero bytes.
Object* Object::createArrayBuffer(const void* data, size_t byteLength) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    if (!systemHasTypedArrayApi()) {
        JSObjectRef buffer = makeShimArray(ctx, TypedArrayShim::TypeId::ARRAY_BUFFER, byteLength, data, byteLength);
        return wrapClassless(buffer, Kind::ARRAY_BUFFER);
    }
    void* bytes = copyBytes(data, byteLength);
    FAIL_IF(!bytes, nullptr, "cannot allocate %zu bytes", byteLength);
    JSValueRef exception = nullptr;
    // JavaScriptCore takes over the copy without copying again and calls freeBytes when the buffer
    // goes. That is why the failure path below frees nothing.
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, byteLength, freeBytes, nullptr, &exception);
    if (exception || !buffer) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(buffer, Kind::ARRAY_BUFFER);
}

// Copies data into a new array of the given type, or fills it with zeros when data is null. Sizes
// are in bytes, not elements.
Object* Object::createTypedArray(TypedArrayType type, const void* data, size_t byteLength) {
    if (type == TypedArrayType::UINT8_CLAMPED) {
        fprintf(stderr, "Doesn't support to create Uint8ClampedArray with Object::createTypedArray API!");
        fflush(stderr);
        return nullptr;
    }
    if (type == TypedArrayType::NONE) {
        fprintf(stderr, "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
        fflush(stderr);
        return nullptr;
    }
    JSTypedArrayType jsType;
    size_t elementSize;
    // Sets jsType and elementSize together; both are unset before this, and the default case
    // leaves the method, so no path goes on without them.
    switch (type) {
    case TypedArrayType::INT8: jsType = kJSTypedArrayTypeInt8Array; elementSize = 1; break;
    case TypedArrayType::INT16: jsType = kJSTypedArrayTypeInt16Array; elementSize = 2; break;
    case TypedArrayType::INT32: jsType = kJSTypedArrayTypeInt32Array; elementSize = 4; break;
    case TypedArrayType::UINT8: jsType = kJSTypedArrayTypeUint8Array; elementSize = 1; break;
    case TypedArrayType::UINT16: jsType = kJSTypedArrayTypeUint16Array; elementSize = 2; break;
    case TypedArrayType::UINT32: jsType = kJSTypedArrayTypeUint32Array; elementSize = 4; break;
    case TypedArrayType::FLOAT32: jsType = kJSTypedArrayTypeFloat32Array; elementSize = 4; break;
    case TypedArrayType::FLOAT64: jsType = kJSTypedArrayTypeFloat64Array; elementSize = 8; break;
    default: FAIL_IF(true, nullptr, "unknown typed array type %d", int(type));
    }
    // A partial element cannot be represented: 10 bytes of FLOAT32 leave 10 % 4 = 2 and are
    // refused, while 12 bytes make 3 elements.
    FAIL_IF(byteLength % elementSize != 0, nullptr, "byte length %zu is not a multiple of %zu", byteLength,
            elementSize);
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    if (!systemHasTypedArrayApi()) {
        // The shim's type ids are the numbers of TypedArrayType.
        JSObjectRef array =
            makeShimArray(ctx, TypedArrayShim::TypeId(int(type)), byteLength / elementSize, data, byteLength);
        // The cast needs Kind to list the typed arrays in the order of JSTypedArrayType, shifted
        // by 4. Float32Array is 7 there, so its kind is 11. Both enums must keep this in step.
        return wrapClassless(array, Kind(4 + int(jsType)));
    }
    void* bytes = copyBytes(data, byteLength);
    FAIL_IF(!bytes, nullptr, "cannot allocate %zu bytes", byteLength);
    JSValueRef exception = nullptr;
    JSObjectRef array =
        JSObjectMakeTypedArrayWithBytesNoCopy(ctx, jsType, bytes, byteLength, freeBytes, nullptr, &exception);
    if (exception || !array) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(array, Kind(4 + int(jsType)));
}

// Takes ownership of bytes on every path: they are freed here after copying or handed to the
// array. They must come from malloc, because both ways end in free.
Object* Object::createUint8ArrayTakingBytes(void* bytes, size_t byteLength) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx || !systemHasTypedArrayApi()) {
        // Without a context there is nothing to make, but the bytes were given to us and are still
        // freed below.
        Object* copy = ctx ? createTypedArray(TypedArrayType::UINT8, bytes, byteLength) : nullptr;
        free(bytes);
        return copy;
    }
    if (!bytes) {
        // Null bytes ask for a zeroed array of byteLength, as in createTypedArray.
        bytes = copyBytes(nullptr, byteLength);
        FAIL_IF(!bytes, nullptr, "cannot allocate %zu bytes", byteLength);
    }
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeUint8Array, bytes, byteLength,
                                                              freeBytes, nullptr, &exception);
    // From here on the array buffer owns the bytes, even when the call failed.
    if (exception || !array) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(array, Kind(4 + int(kJSTypedArrayTypeUint8Array)));
}

// Like createUint8ArrayTakingBytes, but the caller says how the bytes are given back. On the
// copying path release runs before this returns; otherwise it runs when JavaScriptCore drops the
// buffer, so context must stay valid until then.
Object* Object::createArrayBufferTakingBytes(void* bytes, size_t byteLength,
                                             void (*release)(void* bytes, void* context), void* context) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx || !bytes || !systemHasTypedArrayApi()) {
        Object* copy = ctx ? createArrayBuffer(bytes, byteLength) : nullptr;
        // Comes after the copy, which still reads bytes. It runs for null bytes too, so that the
        // caller's context can be disposed of.
        release(bytes, context);
        return copy;
    }
    JSValueRef exception = nullptr;
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(ctx, bytes, byteLength, release, context, &exception);
    // From here on the buffer owns the bytes, even when the call failed.
    if (exception || !buffer) {
        report(exception);
        return nullptr;
    }
    return wrapClassless(buffer, Kind::ARRAY_BUFFER);
}

Object* Object::createFromJSON(const std::string& json) {
    JSContextRef ctx = detail::liveContext();
    if (!ctx) {
        return nullptr;
    }
    JSStringRef text = createJSString(json);
    JSValueRef value = JSValueMakeFromJSONString(ctx, text);
    JSStringRelease(text);
    // Malformed JSON gives null with no exception, so there is nothing to report.
    if (!value) {
        return nullptr;
    }
    JSValueRef exception = nullptr;
    // A JSON primitive becomes its wrapper object, so 5 yields a Number object. JSON null cannot
    // be converted and throws.
    JSObjectRef jsObj = JSValueToObject(ctx, value, &exception);
    if (exception || !jsObj) {
        report(exception);
        return nullptr;
    }
    // PLAIN is recorded even for a list such as [1,2]. That does no harm to isArray, which trusts
    // only a recorded ARRAY and otherwise asks the engine.
    return wrapClassless(jsObj, Kind::PLAIN);
}

// The caller gets a reference of its own and must drop it. The handle's script object may already
// be dead and waiting for its finalizer; findLiveByNativePtr leaves those out.
Object* Object::findByNativePtr(void* nativePtr) {
    auto it = NativePtrToSeObjectMap::find(nativePtr);
    if (it == NativePtrToSeObjectMap::end()) {
        return nullptr;
    }
    it->second->addReference();
    return it->second;
}

// For callers that will hand the script object back to script: an entry whose object is dead
// counts as not found.
Object* Object::findLiveByNativePtr(void* nativePtr) {
    auto it = NativePtrToSeObjectMap::find(nativePtr);
    if (it == NativePtrToSeObjectMap::end() || !it->second->isAlive()) {
        return nullptr;
    }
    it->second->addReference();
    return it->second;
}

// Returns the live handle for a native, or gives the native a new script object when the old one
// is dead but not yet finalized. A native without an entry gives null. The class of the dead
// handle is preferred; cls serves only when it has none. The result carries a reference for the
// caller.
Object* Object::findOrReplaceByNativePtr(void* nativePtr, Class* cls, bool* replaced) {
    if (replaced) {
        *replaced = false;
    }
    auto it = NativePtrToSeObjectMap::find(nativePtr);
    if (it == NativePtrToSeObjectMap::end()) {
        return nullptr;
    }
    Object* tied = it->second;
    if (tied->isAlive()) {
        tied->addReference();
        return tied;
    }
    Class* newClass = tied->_cls ? tied->_cls : cls;
    // A finalizer must not allocate in the script heap, so while one runs a dead entry is answered
    // with null instead of being replaced.
    if (!contextOf(tied) || !newClass || detail::inFinalizer()) {
        return nullptr;
    }
    // The dead object gives up the entry and its claim on the native before
    // anything is allocated: an allocation may sweep it, and its finalizer
    // must then find it replaced. It keeps only its handle, for that finalizer.
    JSObjectRef dead = tied->_obj;
    // The map's reference moves here along with the handle, so none is added or dropped.
    replacedObjects()[dead] = tied;
    NativePtrToSeObjectMap::erase(it);
    // From here on tied may be deleted: this allocation can finalize the dead object, and
    // finalizeIfReplaced then drops its handle. Only a new lookup by the address in dead tells
    // whether it is still there.
    Object* fresh = createWithClass(newClass);
    if (!fresh) {
        // Unless it was swept meanwhile, the dead object takes its entry back.
        auto back = replacedObjects().find(dead);
        if (back != replacedObjects().end()) {
            NativePtrToSeObjectMap::emplace(nativePtr, back->second);
            replacedObjects().erase(back);
        }
        FAIL_IF(true, nullptr, "cannot make a script object for native %p", nativePtr);
    }
    setNativePrivate(fresh->_obj, nativePtr, nullptr, newClass);
    NativePtrToSeObjectMap::emplace(nativePtr, fresh);
    fresh->_privateData = nativePtr;
    // Makes the next lookup find this object alive. It is not rooted, so the caller must make it
    // reachable from script or root it.
    fresh->_tracked = detail::trackLiveObject(detail::liveContext(), fresh->_obj);
    // The handle's first reference belongs to the map entry; this one is the caller's, as for a
    // live handle above.
    fresh->addReference();
    if (replaced) {
        *replaced = true;
    }
    return fresh;
}

// Returns true when obj had already lost its native to a newer object. Its handle is then finished
// off here, and the native itself is left alone because the newer object now holds it.
bool Object::finalizeIfReplaced(JSObjectRef obj) {
    auto& replaced = replacedObjects();
    // Replacements are rare, so most finalizers stop here without working out the owner.
    if (replaced.empty()) {
        return false;
    }
    // The table is keyed by the object the handle wraps, which need not be the one given to the
    // finalizer.
    auto it = replaced.find(detail::finalizedOwner(obj));
    if (it == replaced.end()) {
        return false;
    }
    Object* handle = it->second;
    replaced.erase(it);
    // The map entry for this native may now belong to the new handle; _cleanup compares the owner
    // and leaves such an entry in place.
    handle->_cleanup(handle->_privateData);
    JSObjectSetPrivate(obj, nullptr);
    // May delete the handle, so it comes after the last use of it.
    handle->dropReference();
    return true;
}

size_t Object::replacedCount() { return replacedObjects().size(); }

bool Object::isAlive() {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    // A rooted object cannot have been collected, so its count is proof enough. Without a root
    // only tracking can vouch for it: an untracked, unrooted handle counts as dead even if script
    // still holds the object.
    return _rootCount > 0 || (_tracked && detail::isLiveObject(ctx, _obj));
}

bool Object::getProperty(const char* name, Value* out) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        out->assignUndefined();
        return false;
    }
    JscName jsName(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, _obj, jsName, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    // Undefined is the common answer for absent names; only then is the
    // second question worth asking.
    if (JSValueIsUndefined(ctx, value) && !JSObjectHasProperty(ctx, _obj, jsName)) {
        out->assignUndefined();
        return false;
    }
    // A property that exists with the value undefined also gets here and returns true; false is
    // left for names that are absent and for failures.
    scriptValueToValue(ctx, value, out);
    return true;
}

namespace {

// A [[Set]] into an object the script may own (a refusal throws in the
// calling script), or a definition on one the engine made (reported).
enum class Write { Set, Define };

// Shared by setProperty and defineOwnProperty. They pass _obj even when their context is null, so
// the test of ctx must come before any use of obj.
bool writeNamed(JSContextRef ctx, JSObjectRef obj, const char* name, const Value& value, Write how) {
    if (!ctx) {
        return false;
    }
    JSValueRef jsValue = nullptr;
    valueToScriptValue(ctx, value, &jsValue);
    JSValueRef exception = nullptr;
    if (how == Write::Set) {
        if (detail::setStrictly(ctx, obj, JscName(name), jsValue, &exception)) return true;
        detail::throwFromBoundCall(exception);
        return false;
    }
    if (detail::defineOwnProperty(ctx, obj, JscName(name), jsValue, &exception)) return true;
    report(exception);
    return false;
}

} // namespace

// Being a [[Set]], this can run a setter on the object or its prototypes, and so run script.
bool Object::setProperty(const char* name, const Value& value) {
    return writeNamed(contextOf(this), _obj, name, value, Write::Set);
}

// Makes the property on the object itself, so a setter or read-only property of the same name on a
// prototype does not get in the way.
bool Object::defineOwnProperty(const char* name, const Value& value) {
    return writeNamed(contextOf(this), _obj, name, value, Write::Define);
}

// The many-name form of setProperty: a refusal is likewise thrown in the calling script. The names
// must be literals, as for newRecord.
bool Object::setProperties(size_t count, const char* const names[], const Value values[]) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    FAIL_IF(count > detail::kMostRecordNames, false, "%zu properties at once", count);
    const RecordArgs args(ctx, count, names, values);
    JSValueRef exception = nullptr;
    if (!detail::assignRecord(ctx, _obj, count, args.names, args.values, &exception)) {
        detail::throwFromBoundCall(exception);
        return false;
    }
    return true;
}

// On a script array a smaller length deletes the elements past it, while a larger one adds only
// holes.
bool Object::setArrayLength(uint32_t length) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, _obj, JscName("length"), JSValueMakeNumber(ctx, length), kJSPropertyAttributeNone,
                        &exception);
    if (exception) {
        report(exception);
        return false;
    }
    return true;
}

bool Object::defineAccessor(const char* name, JSObjectCallAsFunctionCallback getter,
                            JSObjectCallAsFunctionCallback setter) {
    return contextOf(this) && defineAccessorProperty(this, name, getter, setter);
}

bool Object::setFunctionProperty(const char* name, JSObjectCallAsFunctionCallback func) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JscName jsName(name);
    // The same string serves as the function's own name and as the property key, so stack traces
    // show the name script calls it by.
    JSObjectRef jsFunc = JSObjectMakeFunctionWithCallback(ctx, jsName, func);
    JSValueRef exception = nullptr;
    detail::defineOwnProperty(ctx, _obj, jsName, jsFunc, &exception);
    report(exception);
    return true;
}

// Appends to out without clearing it, so earlier contents stay in front. Only enumerable
// properties are listed.
bool Object::getPropertyNames(std::vector<std::string>* out) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, _obj);
    size_t count = JSPropertyNameArrayGetCount(names);
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        // The name is borrowed from the array, so it has to be copied out before the array is
        // released below.
        jsStringToStdString(ctx, JSPropertyNameArrayGetNameAtIndex(names, i), &name);
        out->push_back(std::move(name));
    }
    JSPropertyNameArrayRelease(names);
    return true;
}

namespace {

// A thrown value without a location of its own is placed in the call of `function`.
void reportCallException(JSContextRef ctx, JSObjectRef function, JSValueRef exception) {
    // For a function named update the text becomes "(a call of update)".
    std::string where = "(a call of ";
    // An error from reading the name is ignored, so that it cannot take the place of the exception
    // being reported.
    JSValueRef name = JSObjectGetProperty(ctx, function, JscName("name"), nullptr);
    std::string functionName;
    if (name && JSValueIsString(ctx, name)) {
        scriptValueToStdString(ctx, name, &functionName, true);
    }
    where += functionName.empty() ? std::string("an anonymous function") : functionName;
    where += ")";
    ScriptEngine::getInstance()->reportException(exception, where.c_str());
}

} // namespace

// Returns false when the function threw, after reporting it. The script exception does not travel
// on to the native caller.
bool Object::call(const ValueArray& args, Object* thisObject, Value* rval) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    // With null for this, JavaScriptCore uses the global object.
    JSObjectRef jsThis = thisObject ? thisObject->getJSObject() : nullptr;
    ScriptArgs jsArgs(ctx, args);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectCallAsFunction(ctx, _obj, jsThis, jsArgs.size(), jsArgs.data(), &exception);
    if (!result) {
        reportCallException(ctx, _obj, exception);
        return false;
    }
    // A function that returns undefined leaves rval as it was, though the call still counts as a
    // success.
    if (rval && !JSValueIsUndefined(ctx, result)) {
        scriptValueToValue(ctx, result, rval);
    }
    return true;
}

// Calls the property as a method of this object, without arguments. An absent property or one that
// is no function gives false without a report, so it can serve for optional callbacks.
bool Object::callFunctionProperty(const char* name) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, _obj, JscName(name), &exception);
    if (exception) {
        report(exception);
        return false;
    }
    if (!value || !JSValueIsObject(ctx, value)) {
        return false;
    }
    JSObjectRef function = JSValueToObject(ctx, value, nullptr);
    if (!function || !JSObjectIsFunction(ctx, function)) {
        return false;
    }
    if (!JSObjectCallAsFunction(ctx, function, _obj, 0, nullptr, &exception)) {
        reportCallException(ctx, function, exception);
        return false;
    }
    return true;
}

bool Object::isFunction() {
    JSContextRef ctx = contextOf(this);
    return ctx && JSObjectIsFunction(ctx, _obj);
}

std::string Object::toString() {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return "[object Object]";
    }
    // Only these take the engine's own conversion to text. Other objects get a fixed string, so a
    // toString that script defined on a plain object is not run.
    if (isFunction() || isArray() || isTypedArray()) {
        std::string text;
        scriptValueToStdString(ctx, _obj, &text, false);
        return text;
    }
    if (isArrayBuffer()) {
        return "[object ArrayBuffer]";
    }
    return "[object Object]";
}

bool Object::isArray() {
    // The recorded kind settles it without a context, so it holds even after the handle was
    // cleaned.
    if (_kind == Kind::ARRAY) {
        return true;
    }
    JSContextRef ctx = contextOf(this);
    return ctx && JSValueIsArray(ctx, _obj);
}

bool Object::getArrayLength(uint32_t* length) {
    *length = 0;
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, _obj, JscName("length"), &exception);
    // After an exception value is null and must not be converted. The conversion can itself throw,
    // hence one shared test below.
    double d = exception ? 0 : JSValueToNumber(ctx, value, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    Value number(d);
    *length = number.asUInt32();
    return true;
}

// An index past the end is no error: out becomes undefined and the result is true.
bool Object::getArrayElement(uint32_t index, Value* out) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(ctx, _obj, index, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    scriptValueToValue(ctx, value, out);
    return true;
}

bool Object::setArrayElement(uint32_t index, const Value& value) {
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    JSValueRef jsValue = nullptr;
    valueToScriptValue(ctx, value, &jsValue);
    JSValueRef exception = nullptr;
    // Defined on the array, never through Array.prototype (OwnProperties.h).
    if (!detail::defineArrayElement(ctx, _obj, index, jsValue, &exception)) {
        report(exception);
        return false;
    }
    return true;
}

// Remembers a positive answer in _kind when the system has the typed-array API; a negative one is
// asked again each time.
bool Object::isTypedArray() {
    if (isTypedArrayKind(_kind)) {
        return true;
    }
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    if (!systemHasTypedArrayApi()) {
        TypedArrayShim::TypeId id = TypedArrayShim::getType(ctx, _obj);
        return id >= TypedArrayShim::TypeId::INT8 && id <= TypedArrayShim::TypeId::FLOAT64;
    }
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, _obj, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    // BigInt64Array and BigUint64Array come after None; no kind stands for them.
    if (type > kJSTypedArrayTypeFloat64Array) {
        return false;
    }
    // The same shift by 4 as in createTypedArray: Int16Array is 1, so the kind becomes 5.
    _kind = Kind(4 + int(type));
    return true;
}

bool Object::getTypedArrayBytes(uint8_t** ptr, size_t* length) {
    *ptr = nullptr;
    *length = 0;
    if (!isTypedArray()) {
        return false;
    }
    // The kind may be known from before the handle was cleaned.
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    if (!systemHasTypedArrayApi()) {
        // With the shim the caller gets a copy: writing through ptr does not change the script
        // array, and the bytes must be used before the pool drains.
        return copyShimBytes(ctx, _obj, ptr, length);
    }
    JSValueRef exception = nullptr;
    // Each query is skipped once one has thrown, so the first exception is the one reported. A
    // 16-byte view that starts 8 bytes into a 64-byte buffer gives the buffer's start plus 8 and a
    // length of 16.
    size_t byteLength = JSObjectGetTypedArrayByteLength(ctx, _obj, &exception);
    size_t byteOffset = exception ? 0 : JSObjectGetTypedArrayByteOffset(ctx, _obj, &exception);
    // The pointer is the start of the whole buffer, hence the offset.
    void* bytes = exception ? nullptr : JSObjectGetTypedArrayBytesPtr(ctx, _obj, &exception);
    // A null pointer without an exception also counts as failure. On success the pointer is
    // temporary: JavaScriptCore does not promise that it stays valid across further API calls.
    if (exception || !bytes) {
        report(exception);
        return false;
    }
    *ptr = static_cast<uint8_t*>(bytes) + byteOffset;
    *length = byteLength;
    return true;
}

bool Object::isArrayBuffer() {
    if (_kind == Kind::ARRAY_BUFFER) {
        return true;
    }
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    if (!systemHasTypedArrayApi()) {
        // Without the typed-array API no type can be asked for, so the object is tested against
        // the global ArrayBuffer constructor.
        if (!isInstanceOfGlobalConstructor(ctx, _obj, "ArrayBuffer")) {
            return false;
        }
        _kind = Kind::ARRAY_BUFFER;
        return true;
    }
    JSValueRef exception = nullptr;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, _obj, &exception);
    if (exception) {
        report(exception);
        return false;
    }
    if (type != kJSTypedArrayTypeArrayBuffer) {
        return false;
    }
    _kind = Kind::ARRAY_BUFFER;
    return true;
}

bool Object::getArrayBufferBytes(uint8_t** ptr, size_t* length) {
    *ptr = nullptr;
    *length = 0;
    JSContextRef ctx = contextOf(this);
    if (!ctx) {
        return false;
    }
    if (!systemHasTypedArrayApi()) {
        // Checks the type first, since the shim would otherwise be asked to copy an arbitrary
        // object.
        return isArrayBuffer() && copyShimBytes(ctx, _obj, ptr, length);
    }
    JSValueRef exception = nullptr;
    size_t byteLength = JSObjectGetArrayBufferByteLength(ctx, _obj, &exception);
    // Null for an object that is not an ArrayBuffer, which therefore ends in the failure below. No
    // offset is needed here, because a buffer starts at its own first byte.
    void* bytes = exception ? nullptr : JSObjectGetArrayBufferBytesPtr(ctx, _obj, &exception);
    if (exception || !bytes) {
        report(exception);
        return false;
    }
    *ptr = static_cast<uint8_t*>(bytes);
    *length = byteLength;
    return true;
}

// Ties nativeObject to this script object: in the script object itself, in the map used by the
// lookups above, and in the cached _privateData.
void Object::setPrivateData(void* nativeObject) {
    JSContextRef ctx = contextOf(this);
    FAIL_IF(!ctx, , "private data on a script object that is gone");
    setNativePrivate(_obj, nativeObject, _finalizeCb, _cls);
    NativePtrToSeObjectMap::emplace(nativeObject, this);
    _privateData = nativeObject;
    // Entered while the object is surely alive (in hand), and only by the
    // object that owns the native's entry: its finalizer cleans this handle,
    // so no finalized object is ever asked about.
    auto it = NativePtrToSeObjectMap::find(nativeObject);
    // Passes once per tie: a repeated call finds _tracked set and does not count the native memory
    // again. A handle that lost the entry to an earlier one stays untracked.
    if (!_tracked && it != NativePtrToSeObjectMap::end() && it->second == this) {
        _tracked = detail::trackLiveObject(ctx, _obj);
        // This handle, its entries and a small native: the collector sees
        // only the script object, a few dozen bytes.
        ScriptEngine::getInstance()->addNativeMemory(kTiedNativeBytes);
    }
}

void* Object::getPrivateData() {
    // A handle wrapped around an object that was tied through another handle has nothing cached
    // yet, so the pointer is read from the script object and kept.
    if (!_privateData && contextOf(this)) {
        _privateData = getNativePrivate(_obj);
    }
    return _privateData;
}

// Unties the native without deleting it. With clearMapping false the map entry stays, and the
// caller has to deal with it.
void Object::clearPrivateData(bool clearMapping) {
    if (!_privateData) {
        return;
    }
    // Untied, its finalizer no longer cleans this handle.
    _tracked = false;
    if (clearMapping) {
        NativePtrToSeObjectMap::eraseNativePtr(_privateData);
    }
    if (contextOf(this)) {
        clearNativePrivate(_obj);
    }
    // Reset last, because the pointer is the key for the map entry erased above.
    _privateData = nullptr;
}

void Object::root() {
    // Only the step from 0 to 1 protects the object; unroot undoes it on the step from 1 to 0.
    // Roots in between just change the count.
    if (_rootCount == 0) {
        if (JSContextRef ctx = contextOf(this)) {
            JSValueProtect(ctx, _obj);
        }
    }
    // Counted even without a context, so that a later unroot still matches its root.
    ++_rootCount;
}

void Object::unroot() {
    // An unroot too many is ignored; the unsigned-style count never drops below zero and no
    // protection taken elsewhere is removed.
    if (_rootCount == 0) {
        return;
    }
    if (--_rootCount > 0) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    // The protection belonged to the earlier engine's context and went with it; _obj means nothing
    // to the present one.
    if (_vmId != engine->getVMId()) {
        printf("Object::unroot, ScriptEngine was initialized again, ignore cleanup work, oldVMId: %u, newVMId: %u\n",
               _vmId, engine->getVMId());
        fflush(stdout);
        return;
    }
    // JavaScriptCore forbids calls that take a context from inside a finalizer, so nothing is
    // unprotected then.
    if (engine->isInCleanup() || engine->isGarbageCollecting()) {
        return;
    }
    if (JSContextRef ctx = contextOf(this)) {
        JSValueUnprotect(ctx, _obj);
    }
}

// Looks up jsb[name] on the global object and calls it with this object and child. True means that
// the function was found and called, not that it succeeded.
bool Object::callNamedJsbFunction(const char* name, Object* child) {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (!global || !contextOf(this)) {
        return false;
    }
    Value jsb;
    if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) {
        return false;
    }
    Value func;
    if (!jsb.asObject()->getProperty(name, &func) || !func.isObject()) {
        return false;
    }
    ValueArray args;
    args.reserve(2);
    args.emplace_back(this);
    args.emplace_back(child);
    func.asObject()->call(args, global);
    return true;
}

// A null target is allowed and passed down as null, but a handle whose script object is gone is
// refused, as its _obj may no longer be used.
bool Object::setTracedReference(uint32_t slot, Object* target) {
    JSContextRef ctx = contextOf(this);
    if (!ctx || (target && !contextOf(target))) {
        return false;
    }
    return detail::setTracedReference(ctx, _obj, slot, target ? target->_obj : nullptr);
}

// The bookkeeping is done by the script function jsb.registerNativeRef; until script has defined
// it, this returns false and nothing is recorded.
bool Object::retainChild(Object* child) { return callNamedJsbFunction("registerNativeRef", child); }

bool Object::releaseChild(Object* child) { return callNamedJsbFunction("unregisterNativeRef", child); }

// Cuts the handle's links to the map and the collector, once; later calls return at once. It runs
// from the destructor and from finalizeIfReplaced, so it must not depend on calls into script. A
// null nativeObject means the cached pointer, and the native itself is not touched.
void Object::_cleanup(void* nativeObject) {
    if (_cleaned) {
        return;
    }
    ScriptEngine* engine = ScriptEngine::getInstance();
    // Under a newer engine the map may hold the same address for an unrelated handle, so nothing
    // is looked up or erased.
    if (_vmId != engine->getVMId()) {
        printf("Object::_cleanup, ScriptEngine was initialized again, ignore cleanup work, oldVMId: %u, newVMId: %u\n",
               _vmId, engine->getVMId());
        fflush(stdout);
        _cleaned = true;
        return;
    }
    if (_privateData) {
        // The cached pointer: reading it back from the script object is a
        // script call, which finalizers and a released context forbid.
        void* key = nativeObject ? nativeObject : _privateData;
        auto it = NativePtrToSeObjectMap::find(key);
        // Another handle may own the entry for the same pointer.
        if (it != NativePtrToSeObjectMap::end() && it->second == this) {
            NativePtrToSeObjectMap::erase(it);
        }
    }
    _tracked = false;
    if (_rootCount > 0) {
        // The same rule as in unroot: no call with a context during a collection or the engine's
        // cleanup.
        if (!engine->isInCleanup() && !engine->isGarbageCollecting()) {
            if (JSContextRef ctx = contextOf(this)) {
                JSValueUnprotect(ctx, _obj);
            }
        }
        // Reset even when nothing was unprotected, so that a later unroot finds no count and does
        // nothing.
        _rootCount = 0;
    }
    // Set last, since contextOf gives null for a cleaned handle and the unprotecting above still
    // needs a context.
    _cleaned = true;
}

void Object::setContext(JSContextRef ctx) { detail::setContext(ctx); }

// For use once the context has been released. Handles still in the native-pointer map are only
// marked here; their references are dropped by the hook that cleanup registers.
void Object::markAllCleanedAfterRelease() {
    detail::setContext(nullptr);
    if (auto* map = NativePtrToSeObjectMap::instance()) {
        for (auto& entry : *map) {
            entry.second->_cleaned = true;
        }
    }
    // The release ran every finalizer; what is left belongs to no context.
    std::unordered_map<JSObjectRef, Object*> replaced;
    // Empties the shared table before any handle is dropped, so that nothing run by a destructor
    // can alter the map being walked.
    replaced.swap(replacedObjects());
    for (auto& entry : replaced) {
        // Marked before the drop: if that deletes the handle, its destructor finds it cleaned and
        // leaves the map and the released context alone.
        entry.second->_cleaned = true;
        entry.second->dropReference();
    }
}

// Does nothing by itself but register a hook; the handles go when the engine runs its
// after-cleanup hooks.
void Object::cleanup() {
    ScriptEngine::getInstance()->addAfterCleanupHook([] {
        if (auto* map = NativePtrToSeObjectMap::instance()) {
            // Move the entries out first: dropping a handle erases nothing
            // (it is cleaned), but keep the walk independent of that.
            NativePtrToSeObjectMap::Map handles;
            handles.swap(*map);
            for (auto& entry : handles) {
                // As in markAllCleanedAfterRelease, the mark must come before the drop.
                entry.second->_cleaned = true;
                entry.second->dropReference();
            }
        }
        NativePtrToSeObjectMap::clear();
        NonRefNativePtrMap::clear();
        detail::setContext(nullptr);
    });
}

// Tests against whatever the global object holds under ctorName at the time of the call, so script
// that replaces the constructor changes the answer. A missing constructor gives false.
bool Object::isInstanceOfGlobalConstructor(JSContextRef ctx, JSValueRef value, const char* ctorName) {
    Object* global = ScriptEngine::getInstance()->getGlobalObject();
    if (!ctorName || !global || !ctx) {
        return false;
    }
    Value ctor;
    if (!global->getProperty(ctorName, &ctor) || !ctor.isObject()) {
        return false;
    }
    JSValueRef exception = nullptr;
    bool result = JSValueIsInstanceOfConstructor(ctx, value, ctor.asObject()->getJSObject(), &exception);
    report(exception);
    // An exception counts as no, because a script-defined instance check can throw.
    return result && !exception;
}

} // namespace se
