/*
 * Turns script values into the pointers, counts and flags that GL entry points take. Object
 * arguments are resolved through their script class to a native record, and views yield a pointer
 * into script storage. Uniform and attribute data ends in a WebGLArrayData: script Arrays are
 * converted here element by element, while typed arrays and ArrayBuffers go through bytesData,
 * which lends the script's memory where the bits already fit and otherwise allocates. The owned
 * flag carries that choice to reset(), so each path into bytesData must reset the output first.
 */
#include "engine/bindings/webgl/jsb_opengl_args.h"

#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

using engine::WebGLObject;

WebGLArrayData::~WebGLArrayData() { reset(); }

// Frees only what a converter allocated with malloc; borrowed data belongs to the script's array.
// Clearing all three fields lets the object be filled again, or destroyed after a reset, without a
// second free.
void WebGLArrayData::reset() {
    if (owned) {
        free(data);
    }
    data = nullptr;
    count = 0;
    owned = false;
}

bool jsb_webgl_value_to_object(const se::Value& v, WebGLObject::Type expected, WebGLObject** out) {
    *out = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.asObject();
    auto* record = static_cast<WebGLObject*>(se::nativePtrOfClass(obj, engine::webglScriptClass(expected)));
    // The record's own type is compared as well as the script class, so the typed overload can
    // downcast the result.
    if (record && record->type() == expected) {
        *out = record;
        return true;
    }
    // A WebGL object of another kind would act on an unrelated GL object.
    if (se::nativePtrOfClass(obj, engine::webglBaseScriptClass())) {
        // Reached only for a WebGL object that did not match; a plain script object fails without
        // recording a GL error.
        webglSetEmulatedError(GL_INVALID_OPERATION);
    }
    return false;
}

// Looks up the base class, so the kind is left for the caller to read from the record. Failure
// here records no GL error.
bool jsb_webgl_value_to_any_object(const se::Value& v, WebGLObject** out) {
    *out = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    *out = static_cast<WebGLObject*>(se::nativePtrOfClass(v.asObject(), engine::webglBaseScriptClass()));
    return *out != nullptr;
}

bool JSB_get_arraybufferview_bytes(const se::Value& v, size_t* length, uint8_t** data) {
    *length = 0;
    *data = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.asObject();
    if (obj->isTypedArray()) {
        return obj->getTypedArrayBytes(data, length);
    }
    if (obj->isArrayBuffer()) {
        return obj->getArrayBufferBytes(data, length);
    }
    fprintf(stderr, "JSB_get_arraybufferview_dataptr: isn't a typed array!\n");
    fflush(stderr);
    return false;
}

bool JSB_get_arraybufferview_dataptr(const se::Value& v, GLsizei* count, GLvoid** data) {
    size_t length = 0;
    uint8_t* bytes = nullptr;
    // Works in size_t first so that the length can be tested before it is narrowed: 2147483647
    // bytes pass, 2147483648 fail with both outputs cleared.
    bool ok = JSB_get_arraybufferview_bytes(v, &length, &bytes);
    // GLsizei cannot carry more; GL calls take their sizes from elsewhere anyway.
    if (ok && length > size_t(std::numeric_limits<GLsizei>::max())) {
        ok = false;
    }
    *count = ok ? GLsizei(length) : 0;
    *data = ok ? bytes : nullptr;
    return ok;
}

namespace {

enum class Element { Float, Int };

// Copies the bytes because p may not be aligned for T, and reading through a cast pointer would
// then be undefined.
template <typename T>
T readElement(const uint8_t* p) {
    T value;
    memcpy(&value, p, sizeof(T));
    return value;
}

// Script number to the 32-bit element GL receives.
void storeNumber(double number, Element element, void* dst) {
    if (element == Element::Float) {
        auto f = static_cast<float>(number);
        memcpy(dst, &f, 4);
        return;
    }
    int32_t i = 0;
    // NaN and the infinities have no integer value and stay 0.
    if (std::isfinite(number)) {
        // Script ToInt32: modulo 2^32.
        double t = std::trunc(std::fmod(number, 4294967296.0));
        // Goes through int64_t because casting a negative double straight to uint32_t is
        // undefined. For example, 4294967295 becomes -1, and -1.5 is truncated to -1 and stays -1.
        auto u = static_cast<uint32_t>(static_cast<int64_t>(t));
        i = static_cast<int32_t>(u);
    }
    memcpy(dst, &i, 4);
}

// Expects out to be already reset: the in-place path never writes owned, and failures leave out as
// it was.
bool bytesData(bool typed, se::Object::Kind kind, uint8_t* bytes, size_t length, Element element,
               WebGLArrayData* out);

bool failTyped() {
    fprintf(stderr, "Failed to get typed array data");
    fflush(stderr);
    return false;
}

bool arrayData(const se::Value& v, Element element, WebGLArrayData* out) {
    out->reset();
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.asObject();
    if (obj->isArray()) {
        uint32_t length = 0;
        if (!obj->getArrayLength(&length) || length == 0) {
            fprintf(stderr, "Failed to get array data");
            fflush(stderr);
            return false;
        }
        // The length is widened before multiplying, so with a 64-bit size_t a large count cannot
        // wrap to a small allocation.
        auto* buffer = static_cast<uint8_t*>(malloc(size_t(length) * 4));
        if (!buffer) {
            return false;
        }
        se::Value item;
        for (uint32_t i = 0; i < length; ++i) {
            double number = 0;
            if (obj->getArrayElement(i, &item) && item.isNumber()) {
                number = item.asDouble();
            } else if (item.isBoolean()) {
                number = item.asBool() ? 1 : 0;
            }
            storeNumber(number, element, buffer + size_t(i) * 4);
        }
        // Ownership passes to out only once the whole buffer is filled.
        out->data = buffer;
        out->count = length;
        out->owned = true;
        return true;
    }

    bool typed = obj->isTypedArray();
    if (!typed && !obj->isArrayBuffer()) {
        return false;
    }
    se::Object::Kind kind = obj->getKind();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // An ArrayBuffer has no element type, so bytesData ignores kind when typed is false.
    bool got = typed ? obj->getTypedArrayBytes(&bytes, &length) : obj->getArrayBufferBytes(&bytes, &length);
    if (!got || length == 0 || !bytes) {
        return failTyped();
    }
    return bytesData(typed, kind, bytes, length, element, out);
}

// The elements of a typed array (or an ArrayBuffer, typed false) of length bytes.
bool bytesData(bool typed, se::Object::Kind kind, uint8_t* bytes, size_t length, Element element,
               WebGLArrayData* out) {
    using Kind = se::Object::Kind;
    Kind native = element == Element::Float ? Kind::FLOAT32_ARRAY : Kind::INT32_ARRAY;
    bool aligned = reinterpret_cast<uintptr_t>(bytes) % 4 == 0;
    // Raw 32-bit words: the matching typed array, or an ArrayBuffer.
    if (!typed || kind == native || (element == Element::Int && kind == Kind::UINT32_ARRAY)) {
        // Only whole words count: a 10-byte ArrayBuffer gives 2 elements and its last 2 bytes are
        // ignored, while 3 bytes give none and fail.
        uint64_t count = length / 4;
        if (count == 0) {
            return failTyped();
        }
        if (count > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        if (aligned) {
            // Borrowed, not copied: the pointer is good only as long as the script's storage stays
            // put.
            out->data = bytes;
        } else {
            // GL reads whole words: a misaligned view is copied.
            void* copy = malloc(size_t(count) * 4);
            if (!copy) {
                return false;
            }
            memcpy(copy, bytes, size_t(count) * 4);
            out->data = copy;
            out->owned = true;
        }
        out->count = uint32_t(count);
        return true;
    }

    // Any other element type is converted value by value, as a script would read it.
    size_t width = 0;
    switch (kind) {
    case Kind::INT8_ARRAY:
    case Kind::UINT8_ARRAY:
    case Kind::UINT8_CLAMPED_ARRAY: width = 1; break;
    case Kind::INT16_ARRAY:
    case Kind::UINT16_ARRAY: width = 2; break;
    case Kind::INT32_ARRAY:
    case Kind::UINT32_ARRAY:
    case Kind::FLOAT32_ARRAY: width = 4; break;
    case Kind::FLOAT64_ARRAY: width = 8; break;
    // Refusing kinds without a known width also keeps the division below from dividing by zero.
    default: return false;
    }
    uint64_t count = length / width;
    if (count == 0) {
        return failTyped();
    }
    if (count > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    // Each output element takes 4 bytes whatever the source width: a Uint8Array of 3 elements
    // needs 12 bytes, a Float64Array of 3 shrinks from 24 to 12.
    auto* buffer = static_cast<uint8_t*>(malloc(size_t(count) * 4));
    if (!buffer) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * width;
        // A double holds every source type here exactly, so any rounding or wrapping happens once,
        // in storeNumber. A Float32Array element 2.75 read in integer form becomes 2.
        double number = 0;
        switch (kind) {
        case Kind::INT8_ARRAY: number = readElement<int8_t>(p); break;
        case Kind::UINT8_ARRAY:
        case Kind::UINT8_CLAMPED_ARRAY: number = readElement<uint8_t>(p); break;
        case Kind::INT16_ARRAY: number = readElement<int16_t>(p); break;
        case Kind::UINT16_ARRAY: number = readElement<uint16_t>(p); break;
        case Kind::INT32_ARRAY: number = readElement<int32_t>(p); break;
        case Kind::UINT32_ARRAY: number = readElement<uint32_t>(p); break;
        case Kind::FLOAT32_ARRAY: number = readElement<float>(p); break;
        case Kind::FLOAT64_ARRAY: number = readElement<double>(p); break;
        default: break;
        }
        storeNumber(number, element, buffer + i * 4);
    }
    out->data = buffer;
    out->count = uint32_t(count);
    out->owned = true;
    return true;
}

} // namespace

bool JSB_get_float_array_data(const se::detail::TypedArrayView& view, WebGLArrayData* out) {
    // The view skips arrayData and its reset, so an earlier owned buffer has to be released here.
    out->reset();
    return bytesData(true, view.kind, view.bytes, view.length, Element::Float, out);
}

bool JSB_get_int_array_data(const se::detail::TypedArrayView& view, WebGLArrayData* out) {
    out->reset();
    return bytesData(true, view.kind, view.bytes, view.length, Element::Int, out);
}

bool JSB_get_float_array_data(const se::Value& v, WebGLArrayData* out) { return arrayData(v, Element::Float, out); }

bool JSB_get_int_array_data(const se::Value& v, WebGLArrayData* out) { return arrayData(v, Element::Int, out); }

bool jsb_webgl_value_to_boolean(const se::Value& v, GLboolean* out) {
    bool truthy = false;
    switch (v.getType()) {
    case se::Value::Type::Number: {
        double d = v.asDouble();
        // NaN compares unequal to 0, so it needs its own test to come out false.
        truthy = d != 0 && !std::isnan(d);
        break;
    }
    case se::Value::Type::Boolean: truthy = v.asBool(); break;
    case se::Value::Type::String: truthy = !v.asString().empty(); break;
    // Objects are true without a look at their contents, so an empty Array counts as true.
    case se::Value::Type::Object: truthy = true; break;
    default: break;
    }
    *out = truthy ? GL_TRUE : GL_FALSE;
    return true;
}
