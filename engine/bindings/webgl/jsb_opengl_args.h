#pragma once
// Conversions of the WebGL arguments that are not plain numbers: a WebGL
// object to its native record (checked against the expected kind), a typed
// array or ArrayBuffer to its bytes in place, and an Array or typed array to
// 32-bit float or integer elements. Each returns true on success; the caller
// prints "Error processing arguments" on false.
// Main thread only, inside the script call whose arguments are converted:
// pointers into script storage are valid for that call only, so take them
// after every other conversion of the call.

#include "engine/script-engine/TypedArrayLayout.h"
#include "engine/script-engine/Value.h"
#include "engine/webgl/WebGLObjects.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

// 32-bit elements for uniform and attribute calls. data points into the
// script's typed array when owned is false; otherwise it was allocated by the
// converter and is freed with this object.
struct WebGLArrayData {
    void* data = nullptr;
    uint32_t count = 0;
    bool owned = false;

    WebGLArrayData() = default;
    ~WebGLArrayData();
    WebGLArrayData(const WebGLArrayData&) = delete;
    WebGLArrayData& operator=(const WebGLArrayData&) = delete;

    const GLfloat* floats() const { return static_cast<const GLfloat*>(data); }
    const GLint* ints() const { return static_cast<const GLint*>(data); }
    void reset();
};

// undefined or null: *out null, true. An object of the script class of the
// expected kind: its record, true. Anything else (another kind, an object
// without a record, a number...): *out null, false, and the wrong-kind case
// records INVALID_OPERATION as the emulated error. Type::... of `expected`;
// anyKind accepts the six kinds (the is* queries).
bool jsb_webgl_value_to_object(const se::Value& v, engine::WebGLObject::Type expected,
                               engine::WebGLObject** out);
bool jsb_webgl_value_to_any_object(const se::Value& v, engine::WebGLObject** out);

template <typename T>
bool jsb_webgl_value_to_object(const se::Value& v, T** out) {
    engine::WebGLObject* record = nullptr;
    bool ok = jsb_webgl_value_to_object(v, T::kType, &record);
    *out = static_cast<T*>(record);
    return ok;
}

// GL name of a converted record: 0 for none. A framebuffer record that no
// longer owns a framebuffer holds the default framebuffer.
inline GLuint webglNameOf(const engine::WebGLObject* record) { return record ? record->name() : 0; }

// undefined or null: length 0, null pointer, true. A typed array: its first
// byte and byte length; an ArrayBuffer: the whole buffer. Any other object
// prints "JSB_get_arraybufferview_dataptr: isn't a typed array!\n"; other
// values fail silently.
bool JSB_get_arraybufferview_dataptr(const se::Value& v, GLsizei* count, GLvoid** data);
// The same with a 64-bit length, for size checks.
bool JSB_get_arraybufferview_bytes(const se::Value& v, size_t* length, uint8_t** data);

// An Array (copied, element by element) or a typed array: Float32Array
// (float form) or Int32Array (integer form) in place when 4-byte aligned;
// other typed arrays and misaligned views are converted element by element
// into an owned copy; an ArrayBuffer is read as 32-bit elements. An empty
// Array prints "Failed to get array data", an empty typed array "Failed to
// get typed array data" (no line end). Other values fail silently.
bool JSB_get_float_array_data(const se::Value& v, WebGLArrayData* out);
bool JSB_get_int_array_data(const se::Value& v, WebGLArrayData* out);
// The same for a typed array the frame read without a handle (non-empty).
bool JSB_get_float_array_data(const se::detail::TypedArrayView& view, WebGLArrayData* out);
bool JSB_get_int_array_data(const se::detail::TypedArrayView& view, WebGLArrayData* out);

// WebGL booleans follow script truthiness: 0, NaN, "", undefined and null are
// false; every other value, 0.5 and 256 included, is true. Never fails.
bool jsb_webgl_value_to_boolean(const se::Value& v, GLboolean* out);
