/*
 * Converts values between scripts and native types. Towards native, a converter checks the value's
 * type, reads its properties or elements and returns false on the first mismatch; those that read
 * through JavaScriptCore directly first ask contextFor whether the object still belongs to the
 * running engine. Towards scripts, ObjectBuilder gathers keys and values, creates the record in
 * one step, and assignNewObject wraps it in a handle that the se::Value keeps. Script exceptions
 * met on the way are reported here and come back as a plain false.
 */
#include "engine/bindings/core/jsb_conversions.h"

#include "engine/bindings/core/jsb_conversions_detail.h"
#include "engine/foundation/Log.h"
#include "engine/script-engine/BindingFrame.h"
#include "engine/script-engine/Class.h"
#include "engine/script-engine/JscContext.h"
#include "engine/script-engine/OwnProperties.h"
#include "engine/script-engine/PrivateData.h"
#include "engine/script-engine/Utf.h"
#include "engine/script-engine/ValueBridge.h"

#include <cstdio>
#include <cstring>

namespace jsb::conversions {

namespace {

// What bound classes store on their prototype objects in place of a native object.
void* const kPrototypeMarker = reinterpret_cast<void*>(~uintptr_t(0));

} // namespace

JSContextRef liveContext() { return se::detail::liveContext(); }

// Null means the JS object must not be touched: the handle was cleaned, or its VM id differs from
// the running engine's because it was made before a restart.
JSContextRef contextFor(const se::Object* obj) {
    if (!obj || obj->isCleaned() || obj->getVMId() != se::ScriptEngine::getInstance()->getVMId()) {
        return nullptr;
    }
    return se::detail::liveContext();
}

// Null is let through, so failure paths can call this without knowing whether an exception was the
// cause.
void reportException(JSValueRef exception) {
    if (exception) {
        se::ScriptEngine::getInstance()->reportException(exception);
    }
}

// Null bytes become script null, not an empty string. The string value keeps its text by itself,
// so the JSStringRef is released once the value is made.
JSValueRef makeString(JSContextRef ctx, const char* bytes, size_t length) {
    if (!bytes) {
        return JSValueMakeNull(ctx);
    }
    JSStringRef str = se::createJSString(bytes, length);
    JSValueRef value = JSValueMakeString(ctx, str);
    JSStringRelease(str);
    return value;
}

JSValueRef makeCString(JSContextRef ctx, const char* text) {
    return makeString(ctx, text, text ? strlen(text) : 0);
}

bool readNumber(JSContextRef ctx, JSObjectRef obj, JSStringRef key, double* out) {
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, obj, key, &exception);
    // Reading a property can run a script getter, which may throw. The output is written only on
    // success, so callers keep their initial value otherwise.
    if (exception) {
        reportException(exception);
        return false;
    }
    // Absent properties read as undefined, which is not a number either.
    se::Value decoded;
    se::scriptValueToValue(ctx, value, &decoded);
    if (!decoded.isNumber()) {
        return false;
    }
    *out = decoded.asDouble();
    return true;
}

bool assignNewObject(JSObjectRef obj, se::Value* out) {
    se::Object* handle = obj ? se::Object::wrapJSObject(nullptr, obj) : nullptr;
    if (!handle) {
        out->assignUndefined();
        return false;
    }
    out->assignObject(handle, false);
    // Dropped only after the value has taken its own reference; the other way round the handle
    // could be gone before it is assigned.
    handle->dropReference();
    return true;
}

bool assignScriptValue(JSContextRef ctx, JSValueRef value, se::Value* out) {
    // JavaScriptCore calls return a null value when they throw, so a caller can pass such a result
    // straight in and gets undefined and false.
    if (!value) {
        out->assignUndefined();
        return false;
    }
    if (JSValueIsObject(ctx, value)) {
        // A JSObjectRef is the same pointer as a JSValueRef without the const; the cast is valid
        // only because JSValueIsObject has just said yes.
        return assignNewObject(const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value)), out);
    }
    se::scriptValueToValue(ctx, value, out);
    return true;
}

void ObjectBuilder::set(JSStringRef key, JSValueRef value) {
    if (_failed || _made) {
        return;
    }
    // A failure sticks: one null value or one name too many makes result() return null, rather
    // than a record that lacks a property. The count never passes kMostRecordNames.
    if (!value || _count == se::detail::kMostRecordNames) {
        _failed = true;
        return;
    }
    // Only the pointer is stored and no reference is taken, so a key has to stay valid until
    // result() has made the record.
    _keys[_count] = key;
    _values[_count++] = value;
}

// The record is made on the first call. Later calls return the same object, or null after a
// failure, whose exception is thus reported once.
JSObjectRef ObjectBuilder::result() {
    if (!_made && !_failed && _ctx) {
        _made = true;
        JSValueRef exception = nullptr;
        _obj = se::detail::makeRecord(_ctx, nullptr, _count, _keys, _values, &exception);
        if (!_obj) {
            reportException(exception);
            _failed = true;
        }
    }
    return _failed ? nullptr : _obj;
}

void* nativePointerOfClass(se::Object* obj, se::Class* cls) {
    // An object of an older or released engine has nothing to ask.
    if (!cls || !contextFor(obj)) {
        return nullptr;
    }
    return se::nativePtrOfClass(obj, cls);
}

// Asks three sources in turn: the handle's own class, the handle registered for the same native
// object, and the private data holder of the JS object.
se::Class* boundClassOf(se::Object* obj) {
    if (!obj) return nullptr;
    if (se::Class* cls = obj->getClass()) return cls;
    void* native = nativePointerOf(obj);
    if (native) {
        auto it = se::NativePtrToSeObjectMap::find(native);
        // The registered handle counts only when it wraps this very JS object; the class of
        // another script object with the same native pointer would say nothing about this one.
        if (it != se::NativePtrToSeObjectMap::end() && it->second->getJSObject() == obj->getJSObject()) {
            return it->second->getClass();
        }
    }
    // The last source reads the JS object itself, so it needs a live engine, unlike the two above.
    if (!contextFor(obj)) return nullptr;
    se::PrivateDataHolder* holder = se::findPrivateDataHolder(obj->getJSObject());
    return holder ? holder->cls : nullptr;
}

void* nativePointerOf(se::Object* obj) {
    void* native = obj->getPrivateData();
    // A prototype object carries the marker, an address with all bits set; it reads as no native
    // object, so that no caller dereferences it.
    return native == kPrototypeMarker ? nullptr : native;
}

} // namespace jsb::conversions

using namespace jsb::conversions;

// True means refused, so callers stop on true. Functions taking C strings end at the first zero
// byte: "a.png", a zero byte and ".txt" would be checked as one name and opened as "a.png".
bool jsb_path_has_nul(const std::string& path, const char* function) {
    if (path.find('\0') == std::string::npos) {
        return false;
    }
    engine::log("%s: refused a path holding U+0000", function);
    return true;
}

bool jsb_value_to_native_ptr(const se::Value& v, void** ret) {
    *ret = nullptr;
    // Null and undefined succeed with a null pointer, so a caller has to check the pointer even
    // after true. An object without a native one fails instead.
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    *ret = nativePointerOf(v.asObject());
    return *ret != nullptr;
}

bool jsb_value_to_Vec2(const se::Value& v, engine::Vec2* ret) {
    *ret = engine::Vec2();
    JSContextRef ctx = v.isObject() ? contextFor(v.asObject()) : nullptr;
    if (!ctx) {
        return false;
    }
    JSObjectRef obj = v.asObject()->getJSObject();
    double x = 0;
    double y = 0;
    // Both numbers are read before the vector is written, so a failure at y leaves the default
    // vector and not a half-filled one.
    if (!readNumber(ctx, obj, name<"x">(), &x) || !readNumber(ctx, obj, name<"y">(), &y)) {
        return false;
    }
    *ret = engine::Vec2(se::Value(x).asFloat(), se::Value(y).asFloat());
    return true;
}

bool jsb_value_to_Color4B(const se::Value& v, engine::Color4B* ret) {
    *ret = engine::Color4B(0, 0, 0, 255);
    JSContextRef ctx = v.isObject() ? contextFor(v.asObject()) : nullptr;
    if (!ctx) {
        return false;
    }
    JSObjectRef obj = v.asObject()->getJSObject();
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
    // All four channels are required, alpha too; on failure the colour stays 0, 0, 0, 255. Numbers
    // are wrapped, not clamped: 300 becomes 44 and -1 becomes 255.
    if (!readNumber(ctx, obj, name<"r">(), &r) || !readNumber(ctx, obj, name<"g">(), &g) ||
        !readNumber(ctx, obj, name<"b">(), &b) || !readNumber(ctx, obj, name<"a">(), &a)) {
        return false;
    }
    // The low 8 bits of the 16-bit reading, which is the low 16 of the int32 one.
    *ret = engine::Color4B(se::Value(r).asUInt8(), se::Value(g).asUInt8(), se::Value(b).asUInt8(),
                           se::Value(a).asUInt8());
    return true;
}

bool jsb_value_to_Data(const se::Value& v, engine::Data* ret) {
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // Only objects that give typed array bytes pass. The bytes belong to the script's array, hence
    // the copy below, which stays valid after the array is collected.
    if (!v.isObject() || !v.asObject()->getTypedArrayBytes(&bytes, &length)) {
        ret->clear();
        return false;
    }
    // copy() leaves the Data empty for an empty array.
    ret->copy(bytes, int64_t(length));
    return true;
}

bool jsb_value_to_DownloaderHints(const se::Value& v, engine::network::DownloaderHints* ret) {
    ret->countOfMaxProcessingTasks = 0;
    ret->timeoutInSeconds = 0;
    ret->tempFileNameSuffix.clear();
    if (!v.isObject()) {
        return false;
    }
    se::Object* obj = v.asObject();
    se::Value count;
    se::Value timeout;
    se::Value suffix;
    // The hints are filled only after all three properties have passed, so a failure leaves them
    // at the zeros and empty suffix set above.
    if (!obj->getProperty("countOfMaxProcessingTasks", &count) || !count.isNumber() ||
        !obj->getProperty("timeoutInSeconds", &timeout) || !timeout.isNumber() ||
        !obj->getProperty("tempFileNameSuffix", &suffix) || !suffix.isString()) {
        return false;
    }
    ret->countOfMaxProcessingTasks = count.asUInt32();
    ret->timeoutInSeconds = timeout.asUInt32();
    ret->tempFileNameSuffix = suffix.asString();
    return true;
}

bool jsb_value_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret) {
    uint32_t length = 0;
    if (!v.isObject() || !v.asObject()->getArrayLength(&length)) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.asObject();
    // No reserve(length): "length" is whatever the object says.
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // Ends at the first element that is not a string, so an object claiming a huge length but
        // holding few strings stops early. The strings gathered so far are dropped.
        if (!obj->getArrayElement(i, &element) || !element.isString()) {
            ret->clear();
            return false;
        }
        ret->push_back(element.asString());
    }
    return true;
}

// Writes the same names that jsb_value_to_Vec2 reads, so a vector survives the way there and back.
bool jsb_Vec2_to_value(const engine::Vec2& v, se::Value* ret) {
    ObjectBuilder obj(liveContext());
    obj.number(name<"x">(), v.x);
    obj.number(name<"y">(), v.y);
    return obj.finish(ret);
}

bool jsb_Vec4_to_value(const engine::Vector4& v, se::Value* ret) {
    ObjectBuilder obj(liveContext());
    obj.number(name<"x">(), v.x);
    obj.number(name<"y">(), v.y);
    obj.number(name<"z">(), v.z);
    obj.number(name<"w">(), v.w);
    return obj.finish(ret);
}

bool jsb_Size_to_value(const engine::Size& v, se::Value* ret) {
    ObjectBuilder obj(liveContext());
    obj.number(name<"width">(), v.width);
    obj.number(name<"height">(), v.height);
    return obj.finish(ret);
}

bool jsb_Data_to_value(const engine::Data& v, se::Value* ret) {
    // A null Data becomes script null and counts as success, so scripts have to expect null as
    // well as a Uint8Array.
    if (v.isNull()) {
        ret->assignNull();
        return true;
    }
    se::Object* array =
        se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, v.getBytes(), size_t(v.getSize()));
    if (!array) {
        ret->assignUndefined();
        return false;
    }
    ret->assignObject(array, false);
    array->dropReference();
    return true;
}

bool jsb_ManifestAsset_to_value(const engine::extension::ManifestAsset& v, se::Value* ret) {
    ObjectBuilder obj(liveContext());
    obj.string(name<"md5">(), v.md5);
    obj.string(name<"path">(), v.path);
    obj.boolean(name<"compressed">(), v.compressed);
    obj.number(name<"size">(), v.size);
    obj.number(name<"downloadState">(), v.downloadState);
    return obj.finish(ret);
}

bool jsb_DownloadTask_to_value(const engine::network::DownloadTask& v, se::Value* ret) {
    ObjectBuilder obj(liveContext());
    obj.string(name<"identifier">(), v.identifier);
    obj.string(name<"requestURL">(), v.requestURL);
    obj.string(name<"storagePath">(), v.storagePath);
    return obj.finish(ret);
}

bool jsb_std_vector_string_to_value(const std::vector<std::string>& v, se::Value* ret) {
    JSContextRef ctx = liveContext();
    if (!ctx) {
        ret->assignUndefined();
        return false;
    }
    // Until makeArray takes them, the new strings belong to no script object, and the collector
    // does not look into an ordinary std::vector; they are staged here instead.
    se::detail::StagedValues strings(ctx);
    for (const std::string& text : v) strings.push(makeString(ctx, text));
    JSValueRef exception = nullptr;
    JSObjectRef array = se::detail::makeArray(ctx, strings.size(), strings.data(), &exception);
    // The missing array, not the exception, marks the failure; the exception may be null, which
    // reportException accepts.
    if (!array) {
        reportException(exception);
        ret->assignUndefined();
        return false;
    }
    return assignNewObject(array, ret);
}
