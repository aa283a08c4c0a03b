#pragma once
// Typed arrays and array buffers through script-level operations only, for
// a JavaScriptCore without the C typed-array functions (or when the
// ENGINE_TYPED_ARRAY_SHIM switch asks for it). Each constructor's prototype
// carries a type mark; arrays are made by calling the script constructors;
// bytes leave an array as the 32-bit word arguments of a native function
// (via "apply") and enter it through "set".
// Values are made and read with JSValueMakeNumber and JSValueToNumber only.
// Main thread only; copyBytes is not reentrant.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace se {

class PooledBuffer;

class TypedArrayShim {
public:
    // 1 to 9 equal the numbers of se::Object::TypedArrayType.
    enum class TypeId : int32_t {
        NONE = 0, INT8, INT16, INT32, UINT8, UINT8_CLAMPED, UINT16, UINT32, FLOAT32, FLOAT64, ARRAY_BUFFER,
    };

    // The type marks and the copy state of one context; run at every engine
    // init when the shim is on.
    static bool install(JSContextRef ctx);

    // The global constructor of ids 1 to 10; null for others.
    static JSObjectRef getConstructor(JSContextRef ctx, TypeId id);
    // Null when reading throws (the exception is left in *exception).
    static JSValueRef getNamedProperty(JSContextRef ctx, JSObjectRef object, const char* name,
                                       JSValueRef* exception);
    // NONE for anything without a mark of 1 to 10.
    static TypeId getType(JSContextRef ctx, JSObjectRef object);

    // new constructor(count); for ARRAY_BUFFER the count is the byte length.
    // Null (exception reported) when the constructor throws.
    static JSObjectRef create(JSContextRef ctx, TypeId id, int32_t count);
    // A view of the given type over the object's own bytes, or the object
    // itself when it already has that type. Null when it cannot be made, for
    // example an Int32Array view at a byte offset that is not a multiple of 4;
    // a script exception is then left in *exception.
    static JSObjectRef makeView(JSContextRef ctx, JSObjectRef object, TypeId id, int32_t length,
                                JSValueRef* exception = nullptr);

    // A copy of the bytes of a typed array (its own range) or an array
    // buffer, owned by the release pool until its next drain. Null when any
    // step fails; a script exception is reported.
    static PooledBuffer* copyBytes(JSContextRef ctx, JSObjectRef array);
    // Writes length bytes from the array's first byte on. False, with the
    // script exception reported, when a step fails; the array may then be
    // partly written.
    static bool writeBytes(JSContextRef ctx, JSObjectRef array, const void* data, size_t length);

private:
    struct State;

    static JSValueRef appendInt32Args(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                                      const JSValueRef argv[], JSValueRef* exception);
    static void finalizeState(JSObjectRef object);
    static JSClassRef stateClass();
    static State* findState(JSContextRef ctx, JSObjectRef* stateObject);
    // Moves the view's words into out through the append function.
    static bool appendWords(JSContextRef ctx, JSObjectRef view, int32_t words, uint8_t* out, JSValueRef* exception);
};

} // namespace se
