#pragma once
// A script value held on the native side: undefined, null, a number (double),
// a boolean, an owned UTF-8 string or a reference to an se::Object handle,
// optionally rooted against garbage collection (auto-root).
// Main thread only: copying or destroying an Object value changes the
// handle's plain counters.

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace se {

namespace detail {
// Truncates toward zero and clamps to [lo, hi]; NaN gives 0. The bounds are
// compared as doubles so that 2^63 and 2^64 (not representable) saturate.
template <typename Int>
Int saturate(double d) {
    if (std::isnan(d)) {
        return 0;
    }
    constexpr double lo = double(std::numeric_limits<Int>::min());
    constexpr double hiExclusive = double(std::numeric_limits<Int>::max()) + 1.0;
    if (d <= lo) {
        return std::numeric_limits<Int>::min();
    }
    if (d >= hiExclusive) {
        return std::numeric_limits<Int>::max();
    }
    return Int(std::trunc(d));
}
} // namespace detail

class Object;
class RootedObjectHolder;

class Value {
public:
    enum class Type : uint8_t { Undefined = 0, Null = 1, Number = 2, Boolean = 3, String = 4, Object = 5 };

    static Value Undefined;

    Value() { _u.number = 0; }
    explicit Value(bool v);
    explicit Value(uint8_t v);
    explicit Value(int32_t v);
    explicit Value(uint32_t v);
    explicit Value(uint64_t v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(Object* object, bool autoRoot = false);
    explicit Value(const RootedObjectHolder& holder, bool autoRoot = false);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    // Numbers and the other immediates need nothing released.
    ~Value() {
        if (_type == Type::String || _type == Type::Object) {
            changeType(Type::Undefined);
        }
    }

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    // The immediates are assigned inline: every argument of a bound call goes through them.
    void assignUndefined() { setImmediateType(Type::Undefined); }
    void assignNull() { setImmediateType(Type::Null); }
    void assignBool(bool v) {
        setImmediateType(Type::Boolean);
        _u.boolean = v;
    }
    void assignInt8(int8_t v);
    void assignUInt8(uint8_t v);
    void assignInt16(int16_t v);
    void assignUInt16(uint16_t v);
    void assignInt32(int32_t v) { assignDouble(v); }
    void assignUInt32(uint32_t v) { assignDouble(v); }
    void assignInt64(int64_t v);
    void assignUInt64(uint64_t v);
    void assignFloat(float v) { assignDouble(v); }
    void assignDouble(double v) {
        setImmediateType(Type::Number);
        _u.number = v;
    }
    // A null pointer gives Null.
    void assignCString(const char* v);
    void assignString(const std::string& v);
    // A null pointer gives Null.
    void assignObject(Object* object, bool autoRoot);
    void assignHeldObject(const RootedObjectHolder& holder, bool autoRoot);
    // An argument of a bound call: auto-rooted, but the root is taken only
    // when the value is copied or moved out, since JavaScriptCore keeps the
    // call's arguments alive until the call returns.
    void assignArgumentObject(Object* object);

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Undefined || _type == Type::Null; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }
    bool isAutoRooted() const { return _autoRoot; }
    // An auto-rooted argument whose root has not been taken yet.
    bool isRootDeferred() const { return _rootDeferred; }

    // Numeric readers take a Number or a Boolean; integers truncate toward
    // zero and saturate at their range, NaN gives 0.
    double asDouble() const {
        assert((_type == Type::Number || _type == Type::Boolean) && "numeric read of a non-number");
        if (_type == Type::Boolean) {
            return _u.boolean ? 1.0 : 0.0;
        }
        return _type == Type::Number ? _u.number : 0.0;
    }
    float asFloat() const { return float(asDouble()); }
    int8_t asInt8() const;
    uint8_t asUInt8() const;
    int16_t asInt16() const;
    uint16_t asUInt16() const;
    int32_t asInt32() const { return detail::saturate<int32_t>(asDouble()); }
    uint32_t asUInt32() const { return detail::saturate<uint32_t>(asDouble()); }
    int64_t asInt64() const;
    uint64_t asUInt64() const;
    bool asBool() const;
    const std::string& asString() const;
    // No reference is added.
    Object* asObject() const;

    // The text the console and the conversions use ("%.17g" for numbers).
    std::string toDisplayString() const;

private:
    // The single place where a payload is released.
    void changeType(Type type);
    void setImmediateType(Type type) {
        if (_type == type) {
            return;
        }
        // Nothing to release: what changeType does for an immediate, inline.
        if (_type != Type::String && _type != Type::Object) {
            _u.number = 0;
            _autoRoot = false;
            _type = type;
            return;
        }
        changeType(type);
    }
    void releaseObject();

    union {
        double number;
        bool boolean;
        std::string* string;
        Object* object;
    } _u;
    Type _type = Type::Undefined;
    bool _autoRoot = false;
    bool _rootDeferred = false;
};

using ValueArray = std::vector<Value>;

// Returned by se::State::args for a call state made without arguments.
extern const ValueArray EmptyValueArray;

} // namespace se
