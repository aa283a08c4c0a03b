#include "engine/script-engine/TypedArrayShim.h"

#include "engine/foundation/Log.h"
#include "engine/script-engine/JscName.h"
#include "engine/script-engine/PooledBuffer.h"
#include "engine/script-engine/ScriptEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace se {

struct TypedArrayShim::State {
    // Valid only while copyBytes runs; end bounds what the append function
    // may write, whatever the script hands it.
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    bool overflow = false;
    // Kept alive as hidden properties of the state object, which the global
    // object keeps.
    JSObjectRef append = nullptr;
    JSObjectRef apply = nullptr;
};

namespace {

constexpr const char* kTypeMark = "__ejTypedArrayType";
constexpr const char* kStateName = "__ejTypedArrayState";
constexpr JSPropertyAttributes kHidden =
    kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete;
// Words handed to one "apply": few script calls, far below the argument limit.
constexpr int32_t kWordsPerCall = 16384;
// Shorter arrays are copied one byte at a time.
constexpr int32_t kWordCopyMinimum = 32;

constexpr const char* kConstructorNames[] = {
    nullptr,       "Int8Array",   "Int16Array",   "Int32Array",   "Uint8Array",  "Uint8ClampedArray",
    "Uint16Array", "Uint32Array", "Float32Array", "Float64Array", "ArrayBuffer",
};

void report(JSValueRef exception) {
    if (exception) {
        ScriptEngine::getInstance()->reportException(exception);
    }
}

// The script's ToUint32: the low 32 bits of the integer part.
uint32_t lowBits32(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0) {
        wrapped += 4294967296.0;
    }
    return static_cast<uint32_t>(wrapped);
}

JSValueRef number(JSContextRef ctx, double value) { return JSValueMakeNumber(ctx, value); }

JSObjectRef asObject(JSContextRef ctx, JSValueRef value) {
    return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

JSObjectRef asFunction(JSContextRef ctx, JSValueRef value) {
    JSObjectRef object = asObject(ctx, value);
    return object && JSObjectIsFunction(ctx, object) ? object : nullptr;
}

} // namespace

JSClassRef TypedArrayShim::stateClass() {
    // Made once for the process: the state object's class is checked at
    // every use, and class references do not belong to a context.
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "TypedArrayShimState";
        definition.finalize = finalizeState;
        return JSClassCreate(&definition);
    }();
    return cls;
}

void TypedArrayShim::finalizeState(JSObjectRef object) {
    // No JavaScriptCore call with a context is allowed here.
    delete static_cast<State*>(JSObjectGetPrivate(object));
}

bool TypedArrayShim::install(JSContextRef ctx) {
    FAIL_IF(!ctx, false, "no context");
    for (int32_t id = 1; id <= int32_t(TypeId::ARRAY_BUFFER); ++id) {
        JSObjectRef ctor = getConstructor(ctx, TypeId(id));
        FAIL_IF(!ctor, false, "no global %s", kConstructorNames[id]);
        JSObjectRef prototype = asObject(ctx, getNamedProperty(ctx, ctor, "prototype", nullptr));
        FAIL_IF(!prototype, false, "%s has no prototype", kConstructorNames[id]);
        JSValueRef exception = nullptr;
        JSObjectSetProperty(ctx, prototype, JscName(kTypeMark), number(ctx, id), kHidden, &exception);
        FAIL_IF(exception, false, "cannot mark %s", kConstructorNames[id]);
    }

    auto* state = new (std::nothrow) State();
    FAIL_IF(!state, false, "cannot allocate the typed-array shim state");
    // From here on the state object owns the record (its finalizer frees it).
    JSObjectRef stateObject = JSObjectMake(ctx, stateClass(), state);
    if (!stateObject) {
        delete state;
        FAIL_IF(true, false, "cannot make the typed-array shim state object");
    }
    state->append = JSObjectMakeFunctionWithCallback(ctx, nullptr, appendInt32Args);
    state->apply = state->append ? asFunction(ctx, getNamedProperty(ctx, state->append, "apply", nullptr)) : nullptr;
    FAIL_IF(!state->apply, false, "cannot make the append function");
    JSObjectSetProperty(ctx, stateObject, JscName("append"), state->append, kHidden, nullptr);
    JSObjectSetProperty(ctx, stateObject, JscName("apply"), state->apply, kHidden, nullptr);

    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), JscName(kStateName), stateObject, kHidden, &exception);
    FAIL_IF(exception, false, "cannot store the typed-array shim state");
    return true;
}

JSObjectRef TypedArrayShim::getConstructor(JSContextRef ctx, TypeId id) {
    if (id <= TypeId::NONE || id > TypeId::ARRAY_BUFFER) {
        return nullptr;
    }
    return asFunction(ctx, getNamedProperty(ctx, JSContextGetGlobalObject(ctx), kConstructorNames[int(id)], nullptr));
}

JSValueRef TypedArrayShim::getNamedProperty(JSContextRef ctx, JSObjectRef object, const char* name,
                                            JSValueRef* exception) {
    JSValueRef thrown = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, object, JscName(name), &thrown);
    if (thrown) {
        if (exception) {
            *exception = thrown;
        }
        return nullptr;
    }
    return value;
}

TypedArrayShim::TypeId TypedArrayShim::getType(JSContextRef ctx, JSObjectRef object) {
    if (!object) {
        return TypeId::NONE;
    }
    JSValueRef mark = getNamedProperty(ctx, object, kTypeMark, nullptr);
    if (!mark || !JSValueIsNumber(ctx, mark)) {
        return TypeId::NONE;
    }
    uint32_t id = lowBits32(JSValueToNumber(ctx, mark, nullptr));
    return id <= uint32_t(TypeId::ARRAY_BUFFER) ? TypeId(id) : TypeId::NONE;
}

JSObjectRef TypedArrayShim::create(JSContextRef ctx, TypeId id, int32_t count) {
    JSObjectRef ctor = getConstructor(ctx, id);
    FAIL_IF(!ctor, nullptr, "no constructor for type %d", int(id));
    JSValueRef args[] = {number(ctx, count)};
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectCallAsConstructor(ctx, ctor, 1, args, &exception);
    if (exception || !array) {
        report(exception);
        FAIL_IF(true, nullptr, "new %s(%d) failed", kConstructorNames[int(id)], count);
    }
    return array;
}

JSObjectRef TypedArrayShim::makeView(JSContextRef ctx, JSObjectRef object, TypeId id, int32_t length,
                                     JSValueRef* exception) {
    TypeId mark = getType(ctx, object);
    if (mark == TypeId::NONE) {
        return nullptr;
    }
    if (mark == id) {
        return object;
    }
    JSValueRef buffer = object;
    JSValueRef byteOffset = number(ctx, 0);
    if (mark != TypeId::ARRAY_BUFFER) {
        buffer = getNamedProperty(ctx, object, "buffer", exception);
        byteOffset = buffer ? getNamedProperty(ctx, object, "byteOffset", exception) : nullptr;
        if (!byteOffset) {
            return nullptr;
        }
    }
    JSObjectRef ctor = getConstructor(ctx, id);
    if (!ctor) {
        return nullptr;
    }
    JSValueRef args[] = {buffer, byteOffset, number(ctx, length)};
    JSValueRef thrown = nullptr;
    JSObjectRef view = JSObjectCallAsConstructor(ctx, ctor, 3, args, &thrown);
    if (thrown) {
        if (exception) {
            *exception = thrown;
        }
        return nullptr;
    }
    return view;
}

TypedArrayShim::State* TypedArrayShim::findState(JSContextRef ctx, JSObjectRef* stateObject) {
    JSValueRef value = getNamedProperty(ctx, JSContextGetGlobalObject(ctx), kStateName, nullptr);
    if (!value || !JSValueIsObjectOfClass(ctx, value, stateClass())) {
        return nullptr;
    }
    *stateObject = JSValueToObject(ctx, value, nullptr);
    return *stateObject ? static_cast<State*>(JSObjectGetPrivate(*stateObject)) : nullptr;
}

JSValueRef TypedArrayShim::appendInt32Args(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                                           const JSValueRef argv[], JSValueRef* exception) {
    // Scripts can reach this function too; outside a copy it writes nothing.
    State* state = JSValueIsObjectOfClass(ctx, thisObject, stateClass())
                       ? static_cast<State*>(JSObjectGetPrivate(thisObject))
                       : nullptr;
    if (!state || !state->cursor) {
        return number(ctx, 0);
    }
    for (size_t i = 0; i < argc; ++i) {
        if (state->end - state->cursor < 4) {
            state->overflow = true;
            break;
        }
        JSValueRef thrown = nullptr;
        double value = JSValueToNumber(ctx, argv[i], &thrown);
        // A valueOf of the script may have ended the copy meanwhile.
        if (thrown || !state->cursor) {
            if (exception) {
                *exception = thrown;
            }
            state->overflow = true;
            return nullptr;
        }
        uint32_t word = lowBits32(value);
        memcpy(state->cursor, &word, sizeof(word));
        state->cursor += sizeof(word);
    }
    return number(ctx, double(argc));
}

bool TypedArrayShim::appendWords(JSContextRef ctx, JSObjectRef view, int32_t words, uint8_t* out,
                                 JSValueRef* exception) {
    JSObjectRef stateObject = nullptr;
    State* state = findState(ctx, &stateObject);
    FAIL_IF(!state, false, "the typed-array shim is not installed in this context");
    FAIL_IF(state->cursor, false, "a byte copy is already running");

    state->cursor = out;
    state->end = out + size_t(words) * 4;
    state->overflow = false;
    auto appendChunk = [&](JSObjectRef chunk) {
        JSValueRef args[] = {stateObject, chunk};
        JSObjectCallAsFunction(ctx, state->apply, state->append, 2, args, exception);
        return !*exception;
    };
    bool ok = true;
    if (words >= kWordsPerCall) {
        JSObjectRef subarray = asFunction(ctx, getNamedProperty(ctx, view, "subarray", exception));
        ok = subarray != nullptr;
        for (int64_t start = 0; ok && start < words; start += kWordsPerCall) {
            JSValueRef bounds[] = {number(ctx, double(start)), number(ctx, double(start + kWordsPerCall))};
            JSObjectRef chunk = asObject(ctx, JSObjectCallAsFunction(ctx, subarray, view, 2, bounds, exception));
            ok = chunk && appendChunk(chunk);
        }
    } else {
        ok = appendChunk(view);
    }
    bool complete = ok && !state->overflow && state->cursor == state->end;
    state->cursor = nullptr;
    state->end = nullptr;
    return complete;
}

PooledBuffer* TypedArrayShim::copyBytes(JSContextRef ctx, JSObjectRef array) {
    FAIL_IF(!ctx || !array, nullptr, "no array to copy");
    JSValueRef exception = nullptr;
    JSValueRef lengthValue = getNamedProperty(ctx, array, "byteLength", &exception);
    double length = lengthValue && JSValueIsNumber(ctx, lengthValue) ? JSValueToNumber(ctx, lengthValue, nullptr) : -1;
    // Views and chunk bounds are made with signed 32-bit lengths.
    if (!(length >= 0 && length <= INT32_MAX && std::trunc(length) == length)) {
        report(exception);
        FAIL_IF(true, nullptr, "no usable byteLength to copy");
    }
    auto byteLength = static_cast<int32_t>(length);
    if (byteLength == 0) {
        // A detached buffer also reads as empty; it has no bytes to give.
        JSObjectRef buffer = getType(ctx, array) == TypeId::ARRAY_BUFFER
                                 ? array
                                 : asObject(ctx, getNamedProperty(ctx, array, "buffer", nullptr));
        JSValueRef detached = buffer ? getNamedProperty(ctx, buffer, "detached", nullptr) : nullptr;
        FAIL_IF(detached && JSValueToBoolean(ctx, detached), nullptr, "the array's buffer is detached");
    }

    PooledBuffer* out = PooledBuffer::create(size_t(byteLength));
    if (!out) {
        return nullptr;
    }
    int32_t words = byteLength < kWordCopyMinimum ? 0 : byteLength / 4;
    if (words > 0) {
        JSObjectRef view = makeView(ctx, array, TypeId::INT32, words, &exception);
        if (!view) {
            report(exception);
            FAIL_IF(true, nullptr, "cannot make an Int32Array view of %d bytes", byteLength);
        }
        if (!appendWords(ctx, view, words, out->bytes(), &exception)) {
            report(exception);
            FAIL_IF(true, nullptr, "copying %d words failed", words);
        }
    }
    int32_t tail = byteLength < kWordCopyMinimum ? byteLength : byteLength % 4;
    if (tail > 0) {
        JSObjectRef view = makeView(ctx, array, TypeId::UINT8, byteLength, &exception);
        for (int32_t i = byteLength - tail; view && i < byteLength; ++i) {
            JSValueRef element = JSObjectGetPropertyAtIndex(ctx, view, unsigned(i), &exception);
            double value = exception ? 0 : JSValueToNumber(ctx, element, &exception);
            if (exception) {
                view = nullptr;
                break;
            }
            out->bytes()[i] = static_cast<uint8_t>(lowBits32(value));
        }
        if (!view) {
            report(exception);
            FAIL_IF(true, nullptr, "copying the last %d bytes failed", tail);
        }
    }
    return out;
}

bool TypedArrayShim::writeBytes(JSContextRef ctx, JSObjectRef array, const void* data, size_t length) {
    FAIL_IF(!ctx || !array, false, "no array to write");
    FAIL_IF(length > size_t(INT32_MAX), false, "%zu bytes are too many for the shim", length);
    FAIL_IF(length && !data, false, "no data");
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto words = static_cast<int32_t>(length / 4);
    JSValueRef exception = nullptr;
    if (words > 0) {
        JSObjectRef view = makeView(ctx, array, TypeId::INT32, words, &exception);
        JSObjectRef set = view ? asFunction(ctx, getNamedProperty(ctx, view, "set", &exception)) : nullptr;
        if (!set) {
            report(exception);
            FAIL_IF(true, false, "cannot view the array as Int32Array");
        }
        // Numbers are immediate values in this JavaScriptCore, so a heap list
        // of them needs no protection from the collector.
        auto* list = static_cast<JSValueRef*>(malloc(size_t(words) * sizeof(JSValueRef)));
        FAIL_IF(!list, false, "cannot allocate %d values", words);
        for (int32_t i = 0; i < words; ++i) {
            int32_t word;
            memcpy(&word, bytes + size_t(i) * 4, sizeof(word));
            list[i] = number(ctx, word);
        }
        JSObjectRef source = JSObjectMakeArray(ctx, size_t(words), list, &exception);
        free(list);
        if (source && !exception) {
            JSValueRef args[] = {source};
            JSObjectCallAsFunction(ctx, set, view, 1, args, &exception);
        }
        if (exception || !source) {
            report(exception);
            FAIL_IF(true, false, "writing %d words failed", words);
        }
    }
    size_t tail = length % 4;
    if (tail > 0) {
        JSObjectRef view = makeView(ctx, array, TypeId::UINT8, static_cast<int32_t>(length), &exception);
        for (size_t i = length - tail; view && i < length; ++i) {
            JSObjectSetPropertyAtIndex(ctx, view, unsigned(i), number(ctx, bytes[i]), &exception);
            if (exception) {
                view = nullptr;
            }
        }
        if (!view) {
            report(exception);
            FAIL_IF(true, false, "writing the last %zu bytes failed", tail);
        }
    }
    return true;
}

} // namespace se
