#pragma once
// A tagged value for configuration, property lists and values exchanged with
// scripts. A value owns its string or container and copies it deeply.
// Threads: a plain value; any thread, one thread at a time per object.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

class Value {
public:
    enum class Type : uint32_t {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        UNSIGNED = 3,
        FLOAT = 4,
        DOUBLE = 5,
        BOOLEAN = 6,
        STRING = 7,
        VECTOR = 8,
        MAP = 9,
        INT_KEY_MAP = 10,
    };

    // The empty value other code hands out by reference.
    static const Value Null;

    constexpr Value() noexcept : _field{}, _type(Type::NONE) {}
    Value(unsigned char v);
    Value(int v);
    Value(unsigned int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    Value(const char* v); // null gives the empty string
    Value(const std::string& v);
    Value(std::string&& v);
    Value(const ValueVector& v);
    Value(ValueVector&& v);
    Value(const ValueMap& v);
    Value(ValueMap&& v);
    Value(const ValueMapIntKey& v);
    Value(ValueMapIntKey&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    // Every assignment builds the new payload before it frees the old one, so
    // the source may live inside this value (v = v.asValueMap()["child"]).
    // Copying into a value of the same container type keeps its container.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(std::string&& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    // Same type and equal contents; a byte 1 is not equal to an integer 1.
    bool operator==(const Value& other) const;

    // Conversions never fail: what does not convert gives 0, false or "".
    // Doubles and floats go toward zero and saturate at the integer's range.
    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const; // of a string: false only for "0" and "false"
    std::string asString() const;

    // On another type the const forms give a shared empty container; the
    // others log and give a cleared per-thread container, so nothing written
    // through one reaches a shared object.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Frees the owned string or container; the value becomes none.
    void clear();
    // Switches to the type, keeping the payload when the type is unchanged;
    // a new string or container starts empty and scalars start at 0.
    void reset(Type type);

private:
    union Field {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    // Frees the old payload and takes the given one.
    void adopt(Type type, Field field);

    Field _field;
    Type _type;
};

} // namespace engine
