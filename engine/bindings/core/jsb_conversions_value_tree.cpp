// engine::Value trees to and from script values. Both directions walk the
// script objects with JavaScriptCore directly: going through se::Object
// would make (and root) a handle for every nested object.

#include "engine/bindings/core/jsb_conversions.h"

#include "engine/bindings/core/jsb_conversions_detail.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdio>
#include <utility>

using namespace jsb::conversions;

namespace {

// A JSObjectRef is the same pointer as a JSValueRef without the const, so the cast needs no engine
// call and can't throw. It converts nothing: the value must already be known to be an object, as
// in the kJSTypeObject case of readValue.
JSObjectRef asObjectRef(JSValueRef value) {
    return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value));
}

// Owns the copied name array, so that every early return in readMap releases it. Copying is
// disabled because two owners would release the array twice. The names handed out by the index
// operator belong to the array: callers don't release them or keep them past its life.
class PropertyNames {
public:
    PropertyNames(JSContextRef ctx, JSObjectRef obj) : _names(JSObjectCopyPropertyNames(ctx, obj)) {}
    ~PropertyNames() { JSPropertyNameArrayRelease(_names); }
    PropertyNames(const PropertyNames&) = delete;
    PropertyNames& operator=(const PropertyNames&) = delete;

    size_t size() const { return JSPropertyNameArrayGetCount(_names); }
    JSStringRef operator[](size_t i) const { return JSPropertyNameArrayGetNameAtIndex(_names, i); }

private:
    JSPropertyNameArrayRef _names;
};

// Script objects to engine::Value. Objects on the current path are kept to
// refuse cycles; depth and the total count of values are capped so that a
// deep, shared or sparse structure fails instead of exhausting the stack or
// memory.
class TreeReader {
public:
    explicit TreeReader(JSContextRef ctx) : _ctx(ctx) {}

    // Picks the container by the script type: arrays become vectors, and any other object,
    // functions and typed arrays included, becomes a map of its enumerable properties. The result
    // is built in a local and moved to out only on success, so a failed nested read leaves out as
    // it was.
    bool readObject(JSObjectRef obj, engine::Value* out) {
        if (JSValueIsArray(_ctx, obj)) {
            engine::ValueVector vector;
            if (!readVector(obj, &vector)) {
                return false;
            }
            *out = std::move(vector);
            return true;
        }
        engine::ValueMap map;
        map.max_load_factor(1.0f);
        if (!readMap(obj, &map)) {
            return false;
        }
        *out = std::move(map);
        return true;
    }

    // Writes straight into out, so a failure can leave some entries behind; the public function
    // clears them. Failing returns also skip leave(), which is fine only because the failure
    // travels up to the top and the reader is then dropped. Don't reuse a reader after a false
    // result.
    bool readMap(JSObjectRef obj, engine::ValueMap* out) {
        if (!enter(obj)) {
            return false;
        }
        PropertyNames names(_ctx, obj);
        size_t count = names.size();
        // Charged before any property is read, so an object with too many names fails without
        // running a getter.
        if (!spend(count)) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            JSValueRef exception = nullptr;
            JSValueRef value = JSObjectGetProperty(_ctx, obj, names[i], &exception);
            if (exception) {
                reportException(exception);
                return false;
            }
            JSType type = JSValueGetType(_ctx, value);
            // A getter may have deleted a later property.
            if (type == kJSTypeUndefined && !JSObjectHasProperty(_ctx, obj, names[i])) {
                // The names were copied before the loop, so one may no longer exist when its turn
                // comes. A property that exists and holds undefined is kept as a none-typed Value;
                // the extra lookup is made only for undefined, which keeps the usual case at one
                // call.
                return false;
            }
            engine::Value converted;
            if (!readValue(value, type, &converted)) {
                return false;
            }
            std::string key;
            se::jsStringToStdString(_ctx, names[i], &key);
            // try_emplace keeps an entry that is already there: reading {a: 2, b: 3} into a map
            // with a = 1 leaves a at 1 and adds b = 3.
            out->try_emplace(std::move(key), std::move(converted));
        }
        leave();
        return true;
    }

    bool readVector(JSObjectRef obj, engine::ValueVector* out) {
        if (!enter(obj)) {
            return false;
        }
        uint32_t length = 0;
        JSValueRef exception = nullptr;
        JSValueRef lengthValue = JSObjectGetProperty(_ctx, obj, name<"length">(), &exception);
        if (exception) {
            reportException(exception);
        } else {
            se::Value number;
            se::scriptValueToValue(_ctx, lengthValue, &number);
            // A length that throws or is not a number counts as 0: nothing is appended and the
            // read still succeeds.
            length = number.isNumber() ? number.asUInt32() : 0;
        }
        FAIL_IF(length > kMaxLength, false, "array of %u elements is longer than %u", length, kMaxLength);
        // Both limits are checked before the reserve below, so a sparse array made with new
        // Array(2000000) fails without memory being set aside for it.
        if (!spend(length)) {
            return false;
        }
        out->reserve(out->size() + length);
        for (uint32_t i = 0; i < length; ++i) {
            exception = nullptr;
            JSValueRef value = JSObjectGetPropertyAtIndex(_ctx, obj, i, &exception);
            if (exception) {
                reportException(exception);
                // Unlike a throwing property in readMap, a throwing element doesn't fail the read.
                // It is left out, and the ones after it move down: if the middle one of three
                // throws, the vector gains two entries.
                continue;
            }
            engine::Value converted;
            if (!readValue(value, JSValueGetType(_ctx, value), &converted)) {
                return false;
            }
            out->push_back(std::move(converted));
        }
        leave();
        return true;
    }

private:
    // Closes the recursion: objects go back to readObject, which enters them one level deeper,
    // while scalars and strings use no level. Each number becomes a double, whole numbers too, and
    // undefined and null both become a none-typed Value, so the difference between them is lost.
    bool readValue(JSValueRef value, JSType type, engine::Value* out) {
        switch (type) {
        case kJSTypeUndefined:
        case kJSTypeNull: out->clear(); return true;
        case kJSTypeNumber:
        case kJSTypeBoolean: {
            // Decoded without a call when the engine's encoding allows it.
            se::Value scalar;
            se::scriptValueToValue(_ctx, value, &scalar);
            if (scalar.isNumber()) {
                *out = scalar.asDouble();
            } else if (scalar.isBoolean()) {
                *out = scalar.asBool();
            } else {
                return false;
            }
            return true;
        }
        case kJSTypeString: {
            std::string text;
            if (!se::scriptValueToStdString(_ctx, value, &text)) {
                return false;
            }
            *out = std::move(text);
            return true;
        }
        case kJSTypeObject: return readObject(asObjectRef(value), out);
        default: return false; // symbols and big integers have no engine::Value form
        }
    }

    // Sixty-four nested containers pass and the 65th fails. Only objects still open on the path
    // are compared, so {a: o, b: o} is accepted and o is converted twice, while o.self = o is
    // refused at depth 1.
    bool enter(JSObjectRef obj) {
        FAIL_IF(_depth >= kMaxDepth, false, "value nested deeper than %d levels", kMaxDepth);
        for (int i = 0; i < _depth; ++i) {
            FAIL_IF(_path[i] == obj, false, "cyclic object at depth %d", _depth);
        }
        _path[_depth++] = obj;
        return true;
    }
    void leave() { --_depth; }

    // The budget is shared by the whole tree and is never given back. An object holding two arrays
    // of 600000 elements spends 2, then 600000, which leaves 448574, and fails on the second
    // array. Comparing before the cast ensures that the count fits in 32 bits.
    bool spend(size_t count) {
        FAIL_IF(count > _budget, false, "more than %u values in one conversion", kMaxValues);
        _budget -= uint32_t(count);
        return true;
    }

    JSContextRef _ctx;
    // The path lives on the stack, which also keeps its objects visible to
    // the collector's conservative scan.
    JSObjectRef _path[kMaxDepth] = {};
    int _depth = 0;
    uint32_t _budget = kMaxValues;
};

// engine::Value to script values. Each container is a local of the frame
// that fills it, so the collector's conservative stack scan keeps it alive
// until it is stored in its parent.
class TreeWriter {
public:
    explicit TreeWriter(JSContextRef ctx) : _ctx(ctx) {}

    // Null on failure.
    JSValueRef write(const engine::Value& v) {
        switch (v.getType()) {
        // This script null has a non-null reference, so callers can tell an empty Value from a
        // failed conversion.
        case engine::Value::Type::NONE: return JSValueMakeNull(_ctx);
        case engine::Value::Type::INTEGER: return JSValueMakeNumber(_ctx, v.asInt());
        case engine::Value::Type::UNSIGNED: return JSValueMakeNumber(_ctx, v.asUnsignedInt());
        case engine::Value::Type::FLOAT:
        case engine::Value::Type::DOUBLE: return JSValueMakeNumber(_ctx, v.asDouble());
        case engine::Value::Type::BOOLEAN: return JSValueMakeBoolean(_ctx, v.asBool());
        case engine::Value::Type::STRING: return makeString(_ctx, v.asString());
        case engine::Value::Type::VECTOR: return writeVector(v.asValueVector());
        case engine::Value::Type::MAP: return writeMap(v.asValueMap());
        case engine::Value::Type::INT_KEY_MAP: return writeIntKeyMap(v.asIntKeyMap());
        // Inside a container this fails the whole tree, and the public function then leaves
        // undefined.
        default: reportUnconvertible(v.getType()); return nullptr;
        }
    }

    JSObjectRef writeVector(const engine::ValueVector& vector) {
        FAIL_IF(_depth >= kMaxDepth, nullptr, "value nested deeper than %d levels", kMaxDepth);
        se::detail::StagedValues elements(_ctx);
        ++_depth;
        bool written = true;
        for (size_t i = 0; written && i < vector.size(); ++i) {
            // The elements are converted before the array exists, so a failure half-way leaves no
            // partly filled array. The loop ends through the flag and not by a return, which lets
            // the depth go back down on every path.
            JSValueRef element = write(vector[i]);
            written = element != nullptr;
            if (written) elements.push(element);
        }
        --_depth;
        if (!written) return nullptr;
        JSValueRef exception = nullptr;
        JSObjectRef array = se::detail::makeArray(_ctx, elements.size(), elements.data(), &exception);
        reportException(exception);
        return array;
    }

    JSObjectRef writeMap(const engine::ValueMap& map) {
        // The explicit return type makes the lambda hand out the map's own key; without it, each
        // key would be copied.
        return writeEntries(map, [](const std::string& key) -> const std::string& { return key; });
    }

    JSObjectRef writeIntKeyMap(const engine::ValueMapIntKey& map) {
        return writeEntries(map, [](int key) { return std::to_string(key); });
    }

    static void reportUnconvertible(engine::Value::Type type) {
        fprintf(stderr, "Could not the way to convert engine::Value::Type (%d) type!", int(type));
        fflush(stderr);
    }

private:
    template <typename Map, typename KeyText>
    JSObjectRef writeEntries(const Map& map, KeyText keyText) {
        FAIL_IF(_depth >= kMaxDepth, nullptr, "value nested deeper than %d levels", kMaxDepth);
        se::detail::StagedValues keys(_ctx), values(_ctx);
        ++_depth;
        bool written = true;
        for (auto it = map.begin(); written && it != map.end(); ++it) {
            // Bound to a const reference to serve both kinds of key: string keys are used in
            // place, and the temporary made for an integer key lives until the end of this round.
            const std::string& text = keyText(it->first);
            if (text.empty()) {
                // The value under an empty key is not converted at all, so one that has no script
                // form does no harm there.
                continue;
            }
            JSValueRef converted = write(it->second);
            written = converted != nullptr;
            if (written) {
                // The key is added only once its value is converted, which keeps both lists
                // equally long with matching positions, as makeObject takes them by index.
                keys.push(makeString(_ctx, text));
                values.push(converted);
            }
        }
        --_depth;
        if (!written) return nullptr;
        // Each its own property: a key "__proto__" is a key, as JSON.parse
        // makes it.
        JSValueRef exception = nullptr;
        JSObjectRef obj = se::detail::makeObject(_ctx, keys.size(), keys.data(), values.data(), &exception);
        reportException(exception);
        return obj;
    }

    JSContextRef _ctx;
    int _depth = 0;
};

} // namespace

bool jsb_value_to_ccvalue(const se::Value& v, engine::Value* ret) {
    switch (v.getType()) {
    case se::Value::Type::Number: *ret = v.asDouble(); return true;
    case se::Value::Type::Boolean: *ret = v.asBool(); return true;
    case se::Value::Type::String: *ret = v.asString(); return true;
    case se::Value::Type::Object: break;
    default: ret->clear(); return true;
    }
    JSContextRef ctx = contextFor(v.asObject());
    TreeReader reader(ctx);
    // The context is tested first: the reader may be built with a null one, but must not read with
    // it. Scalars were handled above and need no context.
    if (!ctx || !reader.readObject(v.asObject()->getJSObject(), ret)) {
        ret->clear();
        return false;
    }
    return true;
}

bool jsb_value_to_ccvaluemap(const se::Value& v, engine::ValueMap* ret) {
    if (v.isNullOrUndefined()) {
        // Null empties the map, whereas an object adds to what it already holds.
        ret->clear();
        return true;
    }
    JSContextRef ctx = v.isObject() ? contextFor(v.asObject()) : nullptr;
    TreeReader reader(ctx);
    if (!ctx || !reader.readMap(v.asObject()->getJSObject(), ret)) {
        // Also drops the entries the caller had before the call, not just those added by the
        // failed read.
        ret->clear();
        return false;
    }
    return true;
}

bool jsb_value_to_ccvaluevector(const se::Value& v, engine::ValueVector* ret) {
    // Only a real array gets a context, so null and undefined fail here, unlike in the map
    // conversion. A plain object with a "length" is refused too.
    JSContextRef ctx = v.isObject() && v.asObject()->isArray() ? contextFor(v.asObject()) : nullptr;
    TreeReader reader(ctx);
    if (!ctx || !reader.readVector(v.asObject()->getJSObject(), ret)) {
        ret->clear();
        return false;
    }
    return true;
}

bool jsb_ccvalue_to_value(const engine::Value& v, se::Value* ret) {
    switch (v.getType()) {
    case engine::Value::Type::NONE: ret->assignNull(); return true;
    case engine::Value::Type::INTEGER: ret->assignInt32(v.asInt()); return true;
    case engine::Value::Type::UNSIGNED: ret->assignUInt32(v.asUnsignedInt()); return true;
    case engine::Value::Type::FLOAT:
    case engine::Value::Type::DOUBLE: ret->assignDouble(v.asDouble()); return true;
    case engine::Value::Type::BOOLEAN: ret->assignBool(v.asBool()); return true;
    case engine::Value::Type::STRING: ret->assignString(v.asString()); return true;
    // Containers go to the functions below, which look up the running engine and start a writer at
    // depth 0. The scalars above are assigned directly.
    case engine::Value::Type::VECTOR: return jsb_ccvaluevector_to_value(v.asValueVector(), ret);
    case engine::Value::Type::MAP: return jsb_ccvaluemap_to_value(v.asValueMap(), ret);
    case engine::Value::Type::INT_KEY_MAP: return jsb_ccvaluemapintkey_to_value(v.asIntKeyMap(), ret);
    default: TreeWriter::reportUnconvertible(v.getType()); return false;
    }
}

bool jsb_ccvaluevector_to_value(const engine::ValueVector& v, se::Value* ret) {
    JSContextRef ctx = liveContext();
    TreeWriter writer(ctx);
    // Without a running engine the null object makes assignNewObject store undefined and return
    // false, the same result as for a tree that can't be converted.
    return assignNewObject(ctx ? writer.writeVector(v) : nullptr, ret);
}

bool jsb_ccvaluemap_to_value(const engine::ValueMap& v, se::Value* ret) {
    JSContextRef ctx = liveContext();
    TreeWriter writer(ctx);
    return assignNewObject(ctx ? writer.writeMap(v) : nullptr, ret);
}

bool jsb_ccvaluemapintkey_to_value(const engine::ValueMapIntKey& v, se::Value* ret) {
    JSContextRef ctx = liveContext();
    TreeWriter writer(ctx);
    return assignNewObject(ctx ? writer.writeIntKeyMap(v) : nullptr, ret);
}
