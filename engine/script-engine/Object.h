#pragma once
// The native handle of one JavaScriptCore object: creation, properties,
// calls, arrays, typed arrays, private native data, rooting against garbage
// collection, and clean-up per engine generation.
// Main thread only. Every operation that needs JavaScriptCore does nothing
// (false, null, no output) once the engine's context has been released.

#include "engine/script-engine/RefCounter.h"
#include "engine/script-engine/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace se {

class Class;

class Object final : public RefCounter {
public:
    enum class Kind : uint8_t {
        UNCLASSIFIED = 0,
        PLAIN = 1,
        ARRAY = 2,
        ARRAY_BUFFER = 3,
        // 4 + JavaScriptCore's typed-array type number
        INT8_ARRAY = 4,
        INT16_ARRAY = 5,
        INT32_ARRAY = 6,
        UINT8_ARRAY = 7,
        UINT8_CLAMPED_ARRAY = 8,
        UINT16_ARRAY = 9,
        UINT32_ARRAY = 10,
        FLOAT32_ARRAY = 11,
        FLOAT64_ARRAY = 12,
    };

    enum class TypedArrayType : uint8_t {
        NONE = 0, INT8, INT16, INT32, UINT8, UINT8_CLAMPED, UINT16, UINT32, FLOAT32, FLOAT64,
    };

    // Each returns a handle with one reference that belongs to the caller, or null.
    static Object* newPlainObject();
    static Object* wrapJSObject(Class* cls, JSObjectRef obj);
    static Object* createWithClass(Class* cls);
    static Object* newArrayObject(size_t length);
    // A new array of the values, each its own element.
    static Object* newArrayObject(const ValueArray& values);
    // A new object whose own data properties are names[i] = values[i] (at
    // most 16), made by one literal prepared for that list of names
    // (OwnProperties.h), its prototype proto's object (a class's) or
    // Object.prototype. The names are string literals (the literal is kept
    // by their addresses).
    static Object* newRecord(size_t count, const char* const names[], const Value values[], Object* proto = nullptr);
    // A new plain object of keys chosen at run time, each its own data
    // property (a later key of the same name replaces an earlier one).
    static Object* newObjectWithKeys(const std::vector<std::string>& keys, const ValueArray& values);
    static Object* createArrayBuffer(const void* data, size_t byteLength);
    static Object* createTypedArray(TypedArrayType type, const void* data, size_t byteLength);
    // A Uint8Array over a malloc'd buffer it takes over without a copy (large
    // pixel buffers): freed when the array is collected, or at once on
    // failure. The typed-array shim copies it and frees it.
    static Object* createUint8ArrayTakingBytes(void* bytes, size_t byteLength);
    // An ArrayBuffer over bytes it does not copy: release(bytes, context) runs
    // once, when the buffer is collected (on whatever thread the collector
    // frees it), or at once on failure and under the typed-array shim, which
    // copies them.
    static Object* createArrayBufferTakingBytes(void* bytes, size_t byteLength,
                                                void (*release)(void* bytes, void* context), void* context);
    static Object* createFromJSON(const std::string& json);
    // The handle tied to a native pointer, with one reference added for the
    // caller; it may stand for a script object the collector found dead and
    // has not finalized yet (finalizers find their handle this way).
    static Object* findByNativePtr(void* nativePtr);
    // The same, but null unless the script object may be handed to a script
    // (isAlive).
    static Object* findLiveByNativePtr(void* nativePtr);
    // What every binding returning the script object of an existing native
    // object uses: the tied object while it is alive; when the collector
    // found it dead and its finalizer has not run, a new object of its class
    // (of cls when it has none) takes its place: the map entry and whatever
    // the dead one held of the native (its reference, its ownership), so the
    // dead one's finalizer leaves both alone (finalizeIfReplaced). One
    // reference for the caller; null when nothing is tied to nativePtr or no
    // object can be made. *replaced says whether the object is new.
    static Object* findOrReplaceByNativePtr(void* nativePtr, Class* cls, bool* replaced = nullptr);
    // For finalizers, first of all: true when the script object obj (the
    // holder's owner for a hidden holder) was replaced; its handle is then
    // cleaned and dropped here, and the finalizer must touch nothing else.
    static bool finalizeIfReplaced(JSObjectRef obj);
    // Replaced objects waiting for their finalizers (tests).
    static size_t replacedCount();

    // False with out Undefined when the property is absent (own or inherited).
    bool getProperty(const char* name, Value* out);
    // object[name] = value as a strict script assignment ([[Set]]): setters
    // on the object or its prototypes run. For objects a script handed in or
    // owns (a point to receive a hit, a socket's `this`, the global object);
    // what the engine makes takes its values as its own (newRecord,
    // defineOwnProperty; OwnProperties.h). False when the object refused the
    // write or a setter threw: the bound call running throws that in the
    // script, else it is reported (BoundCallError.h).
    bool setProperty(const char* name, const Value& value);
    // name as an own data property (writable, enumerable, configurable) of
    // an object the engine made, never through the prototype chain; false
    // when the object refused it or the definition threw (reported).
    bool defineOwnProperty(const char* name, const Value& value);
    // setProperty of names[i] and values[i] for each i < count (at most 16),
    // in one call: an object the engine refills, such as a pooled touch
    // whose fields are its own. The names are string literals (their
    // prepared assignment is kept by their addresses). False when one was
    // refused or threw (as setProperty).
    bool setProperties(size_t count, const char* const names[], const Value values[]);
    // An array's length ([[Set]] of its own "length": no prototype is asked).
    bool setArrayLength(uint32_t length);
    bool defineAccessor(const char* name, JSObjectCallAsFunctionCallback getter,
                        JSObjectCallAsFunctionCallback setter);
    // Defined as defineOwnProperty defines (the engine's own functions).
    bool setFunctionProperty(const char* name, JSObjectCallAsFunctionCallback func);
    // Appends the enumerable names.
    bool getPropertyNames(std::vector<std::string>* out);
    // rval keeps what it held when the function returns undefined.
    bool call(const ValueArray& args, Object* thisObject, Value* rval = nullptr);
    bool isFunction();
    // Calls the function held by property `name` with this object as `this`
    // and no arguments; false when there is none or it threw (reported).
    // One lookup and no handle: event handlers are looked up this way for
    // every event, most of them absent.
    bool callFunctionProperty(const char* name);
    JSObjectRef getJSObject() const { return _obj; }
    Class* getClass() const { return _cls; }
    std::string toString();

    bool isArray();
    bool getArrayLength(uint32_t* length);
    bool getArrayElement(uint32_t index, Value* out);
    // Defines the element on the array itself (an own data property), never
    // through Array.prototype, whose index accessors a script may define:
    // an engine array that grows or is refilled.
    bool setArrayElement(uint32_t index, const Value& value);
    bool isTypedArray();
    // ptr is JavaScriptCore's own storage: take it after all other script
    // calls of the same operation, since any of them may move or detach it.
    bool getTypedArrayBytes(uint8_t** ptr, size_t* length);
    bool isArrayBuffer();
    bool getArrayBufferBytes(uint8_t** ptr, size_t* length);

    // Stored beside the native pointer when the script object has no class
    // of its own (it then lives in the hidden "__cc_private_data" holder).
    void setPrivateDataFinalizer(JSObjectFinalizeCallback finalizer) { _finalizeCb = finalizer; }
    // Counts kTiedNativeBytes for the collector (ScriptEngine::addNativeMemory)
    // when this object becomes the native's own.
    void setPrivateData(void* nativeObject);
    // What tying a native to a script object costs beside the script object:
    // this handle (about 64 bytes), the native-pointer map's entry and a
    // small native's own (a middleware texture, an audio profile). Natives
    // that hold more count the rest themselves.
    static constexpr size_t kTiedNativeBytes = 256;
    void* getPrivateData();
    void clearPrivateData(bool clearMapping = true);

    void root();
    void unroot();
    // Whether the script object may still reach a script: false once the
    // collector found it dead (its finalizer may not have run yet), the
    // handle was cleaned or the engine is gone. A rooted object is alive;
    // otherwise the answer comes from the engine's map of live objects
    // (LiveObjects.h), in which setPrivateData enters the object that owns
    // the native's entry, so an object without private data that is not
    // rooted answers false. Not inside finalizers.
    bool isAlive();
    uint32_t getRootCount() const { return _rootCount; }
    bool isCleaned() const { return _cleaned; }
    uint32_t getVMId() const { return _vmId; }
    Kind getKind() const { return _kind; }

    // A reference from this script object to target's that the collector
    // traces as it would a property, where no script sees it
    // (TracedReferences.h): target's object lives at least as long as this
    // one. slot: a small number of the caller's; null target empties it.
    bool setTracedReference(uint32_t slot, Object* target);

    bool retainChild(Object* child);
    bool releaseChild(Object* child);

    // Runs once per handle: forgets the native pointer's map entry and the
    // roots. Makes no script call, so finalizers may use it.
    void _cleanup(void* nativeObject = nullptr);
    // Called by engine cleanup; see Object.cpp.
    static void cleanup();
    static void setContext(JSContextRef ctx);
    // Marks every mapped handle cleaned the moment the context is released.
    static void markAllCleanedAfterRelease();

    static bool isInstanceOfGlobalConstructor(JSContextRef ctx, JSValueRef value, const char* ctorName);

private:
    Object();
    ~Object() override;

    bool callNamedJsbFunction(const char* name, Object* child);
    // A handle of a new object without a script class, already classified.
    static Object* wrapClassless(JSObjectRef obj, Kind kind);

    Class* _cls = nullptr;
    JSObjectRef _obj = nullptr;
    void* _privateData = nullptr;
    // Entered in the engine's map of live objects (LiveObjects.h), which the
    // collector clears when it finds _obj dead.
    bool _tracked = false;
    JSObjectFinalizeCallback _finalizeCb = nullptr;
    uint32_t _rootCount = 0;
    uint32_t _vmId = 0;
    bool _cleaned = false;
    Kind _kind = Kind::UNCLASSIFIED;
};

} // namespace se
