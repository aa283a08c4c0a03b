#pragma once
// Conversions between script values and native values, used by every
// binding: jsb_value_to_<type> (script to native) and jsb_<type>_to_value
// (native to script). Main thread only (they touch script values).
//
// Every converter is (input, output pointer) -> bool. A failed
// jsb_value_to_<type> still writes its failure value (0, an empty container,
// opaque black...); a failed jsb_<type>_to_value leaves undefined unless
// noted. Numbers truncate toward zero and saturate; strings never parse as
// numbers. Objects made here are new plain objects or arrays, handed out
// without auto-root: use the output before the next script allocation that
// could collect, or copy it into an auto-rooted value.
//
//     int32_t level = 0;
//     engine::Vec2 pos;
//     if (!jsb_value_to_int32(args[0], &level) || !jsb_value_to_Vec2(args[1], &pos)) {
//         return false; // "Error processing arguments"
//     }
//     jsb_Size_to_value(engine::Size(w, h), &s.rval());
//
// engine::Value trees are converted at most 64 levels deep, with at most
// 2^20 values per array and per conversion; a cyclic object fails.

#include "engine/bindings/core/ConversionRecords.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/MathTypes.h"
#include "engine/foundation/Value.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/NativePtrToSeObjectMap.h"
#include "engine/script-engine/NativeType.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/script-engine/Value.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace jsb::conversions {

constexpr int kMaxDepth = 64;
constexpr uint32_t kMaxLength = 1u << 20;
constexpr uint32_t kMaxValues = 1u << 20;

// The native object obj carries when it is of cls (or of a subclass, or a
// script subclass tied through "ctor"); null otherwise. The same check as a
// binding's `this`, so an argument is accepted wherever a `this` would be.
void* nativePointerOfClass(se::Object* obj, se::Class* cls);
// The object's native pointer, or null: the marker that bound classes put on
// their prototypes is not a native object.
void* nativePointerOf(se::Object* obj);
// The bound class of obj: of its handle, of the handle its pointer maps to,
// or of the holder a script subclass instance keeps; null for none.
se::Class* boundClassOf(se::Object* obj);

// The class registered for T in the running engine, looked up once per engine.
template <typename T>
se::Class* registeredClass() {
    static se::Class* cls = nullptr;
    static uint32_t vmId = 0;
    uint32_t current = se::ScriptEngine::getInstance()->getVMId();
    if (!cls || vmId != current) {
        cls = NativeClassRegistry::find(typeid(T).name());
        vmId = current;
    }
    return cls;
}

} // namespace jsb::conversions

// ---- Script value to native scalars -------------------------------------

inline bool jsb_value_to_int32(const se::Value& v, int32_t* ret) {
    bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.asInt32() : 0;
    return ok;
}

inline bool jsb_value_to_uint32(const se::Value& v, uint32_t* ret) {
    bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.asUInt32() : 0;
    return ok;
}

inline bool jsb_value_to_uint16(const se::Value& v, uint16_t* ret) {
    bool ok = v.isNumber() || v.isBoolean();
    *ret = ok ? v.asUInt16() : 0;
    return ok;
}

// Never fails. A number is true when its int32 reading is not 0, so 0.5 and
// NaN are false (unlike script truthiness).
inline bool jsb_value_to_boolean(const se::Value& v, bool* ret) {
    switch (v.getType()) {
    case se::Value::Type::Number: *ret = v.asInt32() != 0; break;
    case se::Value::Type::Boolean: *ret = v.asBool(); break;
    case se::Value::Type::String: *ret = !v.asString().empty(); break;
    case se::Value::Type::Object: *ret = true; break;
    default: *ret = false; break;
    }
    return true;
}

inline bool jsb_value_to_float(const se::Value& v, float* ret) {
    float f = v.isNumber() ? v.asFloat() : 0.0f;
    bool ok = v.isNumber() && !std::isnan(f);
    *ret = ok ? f : 0.0f;
    return ok;
}

inline bool jsb_value_to_double(const se::Value& v, double* ret) {
    bool ok = v.isNumber() && !std::isnan(v.asDouble());
    *ret = ok ? v.asDouble() : 0.0;
    return ok;
}

inline bool jsb_value_to_long(const se::Value& v, int64_t* ret) {
    *ret = v.isNumber() ? v.asInt64() : 0;
    return v.isNumber();
}

inline bool jsb_value_to_ulong(const se::Value& v, uint64_t* ret) {
    *ret = v.isNumber() ? v.asUInt64() : 0;
    return v.isNumber();
}

// Never fails: the value's display text replaces the output whole.
inline bool jsb_value_to_std_string(const se::Value& v, std::string* ret) {
    if (v.isString()) {
        *ret = v.asString();
    } else {
        *ret = v.toDisplayString();
    }
    return true;
}

// True, with one line naming `function`, when a file path from a script
// holds U+0000: the system calls would end it there and reach another file
// ("a\0b.txt" would be "a"). Every script function taking a path refuses
// such a path with its failure result.
bool jsb_path_has_nul(const std::string& path, const char* function);

// Untyped: undefined and null give null (true); an object gives its native
// pointer, or null and false when it has none; anything else null and false.
// Use it only to ask whether a pointer exists: a pointer that is used must
// come from the typed form below, which checks the script class.
bool jsb_value_to_native_ptr(const se::Value& v, void** ret);

// As above, and the object must hold a T: for a class with a native record
// (se::setNativeHierarchy), its native type is T or derives from T and the
// pointer is cast to T; otherwise its script class must be the one registered
// for T (or a subclass). Anything else gives null and false.
template <typename T>
bool jsb_value_to_native_ptr(const se::Value& v, T** ret) {
    static_assert(!std::is_void_v<T>, "use the untyped form for void*");
    *ret = nullptr;
    if (v.isNullOrUndefined()) {
        return true;
    }
    if (!v.isObject()) {
        return false;
    }
    // A class that knows its native type is checked by the native hierarchy:
    // accepted when T is its type or one of its bases, cast to T's address.
    se::Object* obj = v.asObject();
    if (se::Class* cls = jsb::conversions::boundClassOf(obj); cls && cls->getNativeType()) {
        void* tied = jsb::conversions::nativePointerOfClass(obj, cls);
        *ret = tied ? static_cast<T*>(cls->castNative(tied, typeid(T))) : nullptr;
        return *ret != nullptr;
    }
    *ret = static_cast<T*>(jsb::conversions::nativePointerOfClass(obj, jsb::conversions::registeredClass<T>()));
    return *ret != nullptr;
}

// ---- Script value to native structures -----------------------------------

// Failure: (0, 0).
bool jsb_value_to_Vec2(const se::Value& v, engine::Vec2* ret);
// Failure: opaque black (0, 0, 0, 255). Channels are the low 8 bits (300 -> 44).
bool jsb_value_to_Color4B(const se::Value& v, engine::Color4B* ret);
// A typed array's bytes, copied. Failure: the Data is cleared.
bool jsb_value_to_Data(const se::Value& v, engine::Data* ret);
// Failure: 0, 0 and an empty suffix.
bool jsb_value_to_DownloaderHints(const se::Value& v, engine::network::DownloaderHints* ret);
// Numbers become doubles. Failure: a none-typed Value.
bool jsb_value_to_ccvalue(const se::Value& v, engine::Value* ret);
// Adds the object's enumerable properties; existing keys keep their values.
// undefined and null give true. Failure: the map is cleared.
bool jsb_value_to_ccvaluemap(const se::Value& v, engine::ValueMap* ret);
// Appends an array's elements. Failure: the vector is cleared.
bool jsb_value_to_ccvaluevector(const se::Value& v, engine::ValueVector* ret);
// Any object with a "length" and string elements. Failure: the vector is cleared.
bool jsb_value_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);

// ---- Native scalars to script values (never fail) ------------------------

inline bool jsb_int32_to_value(int32_t v, se::Value* ret) {
    ret->assignInt32(v);
    return true;
}
inline bool jsb_uint32_to_value(uint32_t v, se::Value* ret) {
    ret->assignUInt32(v);
    return true;
}
inline bool jsb_boolean_to_value(bool v, se::Value* ret) {
    ret->assignBool(v);
    return true;
}
inline bool jsb_float_to_value(float v, se::Value* ret) {
    ret->assignFloat(v);
    return true;
}
inline bool jsb_double_to_value(double v, se::Value* ret) {
    ret->assignDouble(v);
    return true;
}
// Beyond 2^53 the number loses precision.
inline bool jsb_long_to_value(long v, se::Value* ret) {
    ret->assignInt64(v);
    return true;
}
inline bool jsb_longlong_to_value(long long v, se::Value* ret) {
    ret->assignInt64(v);
    return true;
}
inline bool jsb_std_string_to_value(const std::string& v, se::Value* ret) {
    ret->assignString(v);
    return true;
}

// ---- Native values to new script objects ---------------------------------

bool jsb_Vec2_to_value(const engine::Vec2& v, se::Value* ret);
bool jsb_Vec4_to_value(const engine::Vector4& v, se::Value* ret);
bool jsb_Size_to_value(const engine::Size& v, se::Value* ret);
// A new Uint8Array with a copy of the bytes; null for an empty Data.
bool jsb_Data_to_value(const engine::Data& v, se::Value* ret);
bool jsb_ManifestAsset_to_value(const engine::extension::ManifestAsset& v, se::Value* ret);
bool jsb_DownloadTask_to_value(const engine::network::DownloadTask& v, se::Value* ret);
// A byte Value (and an unknown type) prints a line and leaves ret unchanged.
bool jsb_ccvalue_to_value(const engine::Value& v, se::Value* ret);
bool jsb_ccvaluevector_to_value(const engine::ValueVector& v, se::Value* ret);
// Entries with an empty key are skipped.
bool jsb_ccvaluemap_to_value(const engine::ValueMap& v, se::Value* ret);
// Keys become their decimal text.
bool jsb_ccvaluemapintkey_to_value(const engine::ValueMapIntKey& v, se::Value* ret);
bool jsb_std_vector_string_to_value(const std::vector<std::string>& v, se::Value* ret);

// ---- Skeletal-animation records: null gives null, texts may be null ------

bool jsb_spEventData_to_value(const spEventData* v, se::Value* ret);
bool jsb_spEvent_to_value(const spEvent* v, se::Value* ret);
bool jsb_spBoneData_to_value(const spBoneData* v, se::Value* ret);
bool jsb_spBone_to_value(const spBone* v, se::Value* ret);
bool jsb_spSkeleton_to_value(const spSkeleton* v, se::Value* ret);
bool jsb_spAttachment_to_value(const spAttachment* v, se::Value* ret);
bool jsb_spSlotData_to_value(const spSlotData* v, se::Value* ret);
bool jsb_spSlot_to_value(const spSlot* v, se::Value* ret);
bool jsb_spTimeline_to_value(const spTimeline* v, se::Value* ret);
bool jsb_spAnimationState_to_value(const spAnimationState* v, se::Value* ret);
bool jsb_spAnimation_to_value(const spAnimation* v, se::Value* ret);

// ---- Native objects to their script objects -------------------------------

namespace jsb::conversions {
// Both native-pointer conversions below; `rooted` picks who keeps a new object
// alive. A polymorphic object is keyed and tied by its most-derived address,
// so interface and base pointers reach the object's own script object, and a
// new object takes the ownership its own class declares.
template <typename T>
bool nativePtrToValue(T* v, se::Value* ret, bool* isReturnCachedValue, bool rooted) {
    if (isReturnCachedValue) {
        *isReturnCachedValue = false;
    }
    if (!v) {
        ret->assignNull();
        return true;
    }
    void* key = se::tiedPointerOf(v);
    auto it = se::NativePtrToSeObjectMap::find(key);
    if (it != se::NativePtrToSeObjectMap::end() && it->second->isAlive()) {
        ret->assignObject(it->second, false);
        if (isReturnCachedValue) {
            *isReturnCachedValue = true;
        }
        return true;
    }
    se::Class* cls = NativeClassRegistry::findClass(v);
    if (it != se::NativePtrToSeObjectMap::end()) {
        // The collector found the tied object dead: a new one takes its place
        // and its claim on the native, rooted as a new object would be.
        se::Object* fresh = se::Object::findOrReplaceByNativePtr(key, cls);
        if (!fresh) {
            ret->assignNull();
            return false;
        }
        if (rooted || fresh->getClass()->getNativeOwnership() == se::Class::NativeOwnership::Rooted) {
            fresh->root();
            ret->assignObject(fresh, false);
        } else {
            ret->assignObject(fresh, true);
        }
        fresh->dropReference();
        return true;
    }
    se::Object* obj = cls ? se::Object::createWithClass(cls) : nullptr;
    if (!obj) {
        ret->assignNull();
        return false;
    }
    bool refCounted = std::is_base_of_v<engine::Ref, std::remove_cv_t<T>>;
    if (cls->getNativeType()) {
        refCounted = cls->getNativeOwnership() == se::Class::NativeOwnership::RefCounted;
        rooted = rooted || cls->getNativeOwnership() == se::Class::NativeOwnership::Rooted;
    }
    if (rooted) {
        // The creation reference goes with the root to the entry's owner, who
        // unroots the object and drops it when the entry is disposed.
        obj->root();
        obj->setPrivateData(key);
        ret->assignObject(obj, false);
    } else {
        // The creation reference belongs to the script object; its class's
        // finalizer drops it, and releases the reference taken here.
        if (refCounted) {
            if (auto* ref = se::nativeAs<engine::Ref>(key, cls)) ref->retain();
        }
        obj->setPrivateData(key);
        ret->assignObject(obj, true);
    }
    return true;
}
} // namespace jsb::conversions

// The script object of a native object: null for null; the mapped object
// while it is alive (*isReturnCachedValue true); in place of one the
// collector found dead, a new object that takes over its claim on the native
// (se::Object::findOrReplaceByNativePtr); otherwise a new object of the
// class registered for the object's dynamic type (else T), auto-rooted in
// ret, with the pointer as private data; a reference-counted object is
// retained for the script object. Null and false when no class is registered.
template <typename T>
bool jsb_native_ptr_to_value(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    return jsb::conversions::nativePtrToValue(v, ret, isReturnCachedValue, false);
}

// As jsb_native_ptr_to_value, but a new object is rooted (root count 1) and
// handed out without auto-root: it lives until its owner unroots it.
template <typename T>
bool jsb_native_ptr_to_rooted_value(T* v, se::Value* ret, bool* isReturnCachedValue = nullptr) {
    return jsb::conversions::nativePtrToValue(v, ret, isReturnCachedValue, true);
}
