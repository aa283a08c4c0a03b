/*
 * Keeps a tagged union together with the reference and the garbage collection root that an object
 * payload carries. The string and object assignments set the tag through changeType, which
 * releases a payload of another type, and then fill the union. When one object replaces another
 * the tag stays the same, so those paths call releaseObject themselves. The flags _autoRoot and
 * _rootDeferred together tell whether a root is held, still due or not wanted, and whatever adds
 * or drops a root has to keep them in step.
 */
#include "engine/script-engine/Value.h"

#include "engine/script-engine/Object.h"
#include "engine/script-engine/RootedObjectHolder.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace se {

Value Value::Undefined;
const ValueArray EmptyValueArray;

// Delegating to Value() sets the tag and zeroes the union first, since the assign functions read
// the old type to decide what to release.
Value::Value(bool v) : Value() { assignBool(v); }
Value::Value(uint8_t v) : Value() { assignUInt8(v); }
Value::Value(int32_t v) : Value() { assignInt32(v); }
Value::Value(uint32_t v) : Value() { assignUInt32(v); }
Value::Value(uint64_t v) : Value() { assignUInt64(v); }
Value::Value(float v) : Value() { assignFloat(v); }
Value::Value(double v) : Value() { assignDouble(v); }
Value::Value(const char* v) : Value() { assignCString(v); }
Value::Value(const std::string& v) : Value() { assignString(v); }
Value::Value(Object* object, bool autoRoot) : Value() { assignObject(object, autoRoot); }
Value::Value(const RootedObjectHolder& holder, bool autoRoot) : Value() { assignHeldObject(holder, autoRoot); }
Value::Value(const Value& other) : Value() { *this = other; }
Value::Value(Value&& other) noexcept : Value() { *this = std::move(other); }

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    // A deferred argument has _autoRoot set, so its copy takes a real root here.
    if (other._type == Type::Object) {
        // assignObject handles both the same object and a different one.
        assignObject(other._u.object, other._autoRoot);
        return *this;
    }
    changeType(other._type);
    switch (other._type) {
    case Type::Number: _u.number = other._u.number; break;
    case Type::Boolean: _u.boolean = other._u.boolean; break;
    case Type::String: *_u.string = *other._u.string; break;
    default: break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    changeType(other._type);
    switch (other._type) {
    case Type::Number: _u.number = other._u.number; break;
    case Type::Boolean: _u.boolean = other._u.boolean; break;
    case Type::String: _u.string->swap(*other._u.string); other._u.string->clear(); break;
    case Type::Object:
        // If this value already held an object, changeType did nothing and the old one is released
        // here; after a change of type the pointer is null and nothing happens.
        releaseObject();
        _u.object = other._u.object;
        _autoRoot = other._autoRoot;
        // Moving an argument out of its call is its escape: the root is due now.
        if (other._rootDeferred && _u.object) {
            _u.object->root();
        }
        // The reference, and a root already taken, now belong to this value; with the pointer
        // null, the changeType below gives neither back.
        other._u.object = nullptr;
        other._autoRoot = false;
        other._rootDeferred = false;
        break;
    default: break;
    }
    other.changeType(Type::Undefined);
    return *this;
}

void Value::releaseObject() {
    if (_u.object) {
        // A deferred root was never taken, so there is nothing to undo. Unrooting comes before
        // dropReference because the handle may not outlive that call.
        if (_autoRoot && !_rootDeferred) {
            _u.object->unroot();
        }
        _u.object->dropReference();
    }
    _u.object = nullptr;
    _autoRoot = false;
    _rootDeferred = false;
}

void Value::changeType(Type type) {
    if (_type == type) {
        return;
    }
    if (_type == Type::Object) {
        releaseObject();
    } else if (_type == Type::String) {
        delete _u.string;
    }
    // Clears the whole union, so a value that becomes an Object starts with a null pointer, which
    // releaseObject and the same-object tests rely on.
    _u.number = 0;
    _autoRoot = false;
    if (type == Type::String) {
        _u.string = new std::string();
    }
    _type = type;
}

void Value::assignInt8(int8_t v) { assignDouble(v); }
void Value::assignUInt8(uint8_t v) { assignDouble(v); }
void Value::assignInt16(int16_t v) { assignDouble(v); }
void Value::assignUInt16(uint16_t v) { assignDouble(v); }
// Whole numbers are exact in a double only up to 2^53: 9007199254740993 is stored as
// 9007199254740992.
void Value::assignInt64(int64_t v) { assignDouble(double(v)); }
void Value::assignUInt64(uint64_t v) { assignDouble(double(v)); }

void Value::assignCString(const char* v) {
    if (!v) {
        changeType(Type::Null);
        return;
    }
    changeType(Type::String);
    _u.string->assign(v);
}

void Value::assignString(const std::string& v) {
    changeType(Type::String);
    _u.string->assign(v);
}

void Value::assignObject(Object* object, bool autoRoot) {
    if (!object) {
        changeType(Type::Null);
        return;
    }
    changeType(Type::Object);
    if (_u.object == object) {
        if (_rootDeferred) {
            // Never rooted: only the flag has to change.
            _rootDeferred = false;
            _autoRoot = false;
        }
        if (!_autoRoot && autoRoot) {
            object->root();
        } else if (_autoRoot && !autoRoot) {
            object->unroot();
        }
        _autoRoot = autoRoot;
        return;
    }
    // The new object is referenced and rooted before the old one is released, in case the old one
    // was all that kept it alive.
    object->addReference();
    if (autoRoot) {
        object->root();
    }
    releaseObject();
    _u.object = object;
    _autoRoot = autoRoot;
}

void Value::assignArgumentObject(Object* object) {
    if (!object) {
        changeType(Type::Null);
        return;
    }
    changeType(Type::Object);
    if (_u.object == object) {
        // A root taken earlier for this object is given back, since the flags set below say that
        // none is held.
        if (_autoRoot && !_rootDeferred) {
            object->unroot();
        }
    } else {
        object->addReference();
        releaseObject();
        _u.object = object;
    }
    _autoRoot = true;
    _rootDeferred = true;
}

void Value::assignHeldObject(const RootedObjectHolder& holder, bool autoRoot) {
    assignObject(holder.get(), autoRoot);
}

// The number is clamped to int32 and then cut to its low bits: 300 reads as 44 here, and -1 as
// 65535 in asUInt16.
int8_t Value::asInt8() const { return int8_t(asInt32()); }
uint8_t Value::asUInt8() const { return uint8_t(asInt32()); }
int16_t Value::asInt16() const { return int16_t(asInt32()); }
uint16_t Value::asUInt16() const { return uint16_t(asInt32()); }
int64_t Value::asInt64() const { return detail::saturate<int64_t>(asDouble()); }
uint64_t Value::asUInt64() const { return detail::saturate<uint64_t>(asDouble()); }

bool Value::asBool() const {
    assert(_type == Type::Boolean && "boolean read of a non-boolean");
    return _type == Type::Boolean && _u.boolean;
}

const std::string& Value::asString() const {
    assert(_type == Type::String && "string read of a non-string");
    static const std::string empty;
    return _type == Type::String ? *_u.string : empty;
}

Object* Value::asObject() const {
    assert(_type == Type::Object && "object read of a non-object");
    return _type == Type::Object ? _u.object : nullptr;
}

std::string Value::toDisplayString() const {
    switch (_type) {
    case Type::Undefined: return "undefined";
    case Type::Null: return "null";
    case Type::Number: {
        char buffer[50];
        // Seventeen significant digits are enough to read the same double back: 5 prints as 5, but
        // 0.1 as 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has 24
        // characters and fits the buffer.
        snprintf(buffer, sizeof(buffer), "%.17g", _u.number);
        return buffer;
    }
    case Type::Boolean: return _u.boolean ? "true" : "false";
    case Type::String: return *_u.string;
    case Type::Object: return _u.object->toString();
    }
    return {};
}

} // namespace se
