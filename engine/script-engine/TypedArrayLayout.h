#pragma once
// Typed-array arguments read straight from JavaScriptCore's objects. Each C
// function that answers for a typed array (its kind, length, offset, bytes)
// takes the engine's lock; a call that passes a view pays four of them. At
// every engine start a probe learns where this JavaScriptCore keeps a view's
// cell type, storage mode, first byte and length, checking every answer
// against the C functions on views of each element kind and storage form;
// only when all agree are views read here. Main thread only, inside the
// native call that received the value (the value keeps the view alive and
// no script runs to detach it).

#include "engine/script-engine/Object.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace se::detail {

struct TypedArrayView {
    Object::Kind kind;
    uint8_t* bytes; // the view's first byte (its byte offset applied)
    size_t length;  // in bytes
};

// Probes ctx's views. Off (every view asks the C functions) when the value
// encoding is not known (ENGINE_VALUE_CAPI=1 included), when typed arrays
// go through the shim, or when one answer disagrees.
void probeTypedArrayLayout(JSContextRef ctx);
bool typedArrayLayoutKnown();

struct TypedArrayLayout {
    bool known = false;
    size_t typeOffset = 0;   // the cell's type byte
    size_t modeOffset = 0;   // the view's storage mode byte
    size_t vectorOffset = 0; // pointer to the first byte
    size_t lengthOffset = 0; // length in elements
    uint64_t modes[4] = {};  // bit per storage mode read here
    uint8_t kindOfType[256] = {}; // Object::Kind by type byte, 0 for none
    uint8_t shiftOfType[256] = {};
};
extern TypedArrayLayout s_typedArrayLayout;

// One of the nine element kinds of Object::Kind, with its storage and a
// length: true with its bytes. False for every other value and for views
// the probe did not vouch for (detached, empty, over a resizable buffer...),
// which the caller reads through the C functions as before.
inline bool readTypedArrayWith(const TypedArrayLayout& layout, JSValueRef value, TypedArrayView* out) {
    auto bits = uint64_t(reinterpret_cast<uintptr_t>(value));
    // Immediates carry tag bits; cells (objects, strings, symbols) none.
    constexpr uint64_t kTagBits = 0xfffe000000000002ull;
    if (!layout.known || bits == 0 || (bits & kTagBits) != 0) {
        return false;
    }
    const auto* cell = reinterpret_cast<const uint8_t*>(value);
    uint8_t type = cell[layout.typeOffset];
    uint8_t kind = layout.kindOfType[type];
    // Only a view's cell is known to reach the mode byte: read it after the type.
    if (kind == 0) {
        return false;
    }
    uint8_t mode = cell[layout.modeOffset];
    if (!(layout.modes[mode / 64] >> (mode % 64) & 1u)) {
        return false;
    }
    void* vector = nullptr;
    size_t length = 0;
    std::memcpy(&vector, cell + layout.vectorOffset, sizeof(vector));
    std::memcpy(&length, cell + layout.lengthOffset, sizeof(length));
    if (!vector || length == 0) {
        return false;
    }
    out->kind = Object::Kind(kind);
    out->bytes = static_cast<uint8_t*>(vector);
    out->length = length << layout.shiftOfType[type];
    return true;
}

inline bool readTypedArray(JSValueRef value, TypedArrayView* out) {
    return readTypedArrayWith(s_typedArrayLayout, value, out);
}

} // namespace se::detail
