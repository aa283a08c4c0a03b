/*
 * Implements a tagged union whose string and container payloads are heap objects owned by one
 * value. Constructors fill _field first and _type last, clear() frees by _type, and most
 * assignments end in adopt(), which frees the old payload and takes a finished new one. Copies
 * recurse through the containers, since their elements are values too. Conversions switch on _type
 * and fall back to zero or empty, and text goes through the parsing helpers at the top.
 */
#include "engine/foundation/Value.h"

#include "engine/foundation/Atof.h"
#include "engine/foundation/Log.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

namespace engine {

// Initialised at compile time, so static initialisers elsewhere can refer to it whatever order
// they run in.
constinit const Value Value::Null;

namespace {

// Toward zero, clamped to the integer's range; NaN gives 0.
template <typename Int>
Int saturate(double v) {
    constexpr double low = double(std::numeric_limits<Int>::min());
    // One past the maximum is a power of two and so exact as a double: 2147483648.0 for int,
    // 4294967296.0 for unsigned int.
    constexpr double highExclusive = double(std::numeric_limits<Int>::max()) + 1.0;
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // For an unsigned target low is 0, so -3.5 gives 0 and does not wrap.
    if (v <= low) return std::numeric_limits<Int>::min();
    if (v >= highExclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// atoi without its undefined overflow.
int parseInt(const std::string& text) {
    // Leading digits count and the rest is ignored: "12px" gives 12, "px" gives 0. Where long has
    // 32 bits strtol clamps by itself; where it has 64 the two tests below do.
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return int(v);
}

// strtoul as on a 32-bit unsigned long: "-1" wraps to 4294967295, a
// magnitude past 32 bits saturates.
unsigned int parseUnsigned(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // The sign is taken off by hand because strtoull would negate in 64 bits, and the range test
    // below needs the bare magnitude.
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Without this test strtoull would skip more spaces or take a second sign, so that "+-5" would
    // be read as a number.
    if (*p < '0' || *p > '9') return 0;
    // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
    // look like a new one.
    errno = 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT_MAX) return UINT_MAX;
    unsigned int v = static_cast<unsigned int>(magnitude);
    return negative ? 0u - v : v;
}

// What a writable accessor hands out on a type mismatch: per thread, and
// emptied on every use.
template <typename Container>
Container& clearedScratch() {
    // The reference is good until the next mismatch of the same container type on this thread,
    // which empties the same object.
    thread_local Container scratch;
    scratch.clear();
    return scratch;
}

} // namespace

// In all these constructors _type is set last. Value() has already completed, so if a new throws
// the destructor runs; it then sees NONE and deletes nothing.
Value::Value(unsigned char v) : Value() { _field.byteVal = v; _type = Type::BYTE; }
Value::Value(int v) : Value() { _field.intVal = v; _type = Type::INTEGER; }
Value::Value(unsigned int v) : Value() { _field.unsignedVal = v; _type = Type::UNSIGNED; }
Value::Value(float v) : Value() { _field.floatVal = v; _type = Type::FLOAT; }
Value::Value(double v) : Value() { _field.doubleVal = v; _type = Type::DOUBLE; }
Value::Value(bool v) : Value() { _field.boolVal = v; _type = Type::BOOLEAN; }
Value::Value(const char* v) : Value() { _field.strVal = new std::string(v ? v : ""); _type = Type::STRING; }
Value::Value(const std::string& v) : Value() { _field.strVal = new std::string(v); _type = Type::STRING; }
Value::Value(std::string&& v) : Value() { _field.strVal = new std::string(std::move(v)); _type = Type::STRING; }
Value::Value(const ValueVector& v) : Value() { _field.vectorVal = new ValueVector(v); _type = Type::VECTOR; }
Value::Value(ValueVector&& v) : Value() { _field.vectorVal = new ValueVector(std::move(v)); _type = Type::VECTOR; }
Value::Value(const ValueMap& v) : Value() { _field.mapVal = new ValueMap(v); _type = Type::MAP; }
Value::Value(ValueMap&& v) : Value() { _field.mapVal = new ValueMap(std::move(v)); _type = Type::MAP; }
Value::Value(const ValueMapIntKey& v) : Value() { _field.intKeyMapVal = new ValueMapIntKey(v); _type = Type::INT_KEY_MAP; }
Value::Value(ValueMapIntKey&& v) : Value() { _field.intKeyMapVal = new ValueMapIntKey(std::move(v)); _type = Type::INT_KEY_MAP; }

// Copying a container copies each element through this same constructor, so nested values are
// duplicated at every depth and the two trees share no payload.
Value::Value(const Value& other) : Value() {
    switch (other._type) {
    case Type::STRING: _field.strVal = new std::string(*other._field.strVal); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(*other._field.vectorVal); break;
    case Type::MAP: _field.mapVal = new ValueMap(*other._field.mapVal); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = new ValueMapIntKey(*other._field.intKeyMapVal); break;
    default: _field = other._field; break;
    }
    _type = other._type;
}

// The source is left as NONE, so its destructor does not free the payload taken here. Being
// noexcept lets std::vector move its values when it grows, where it would otherwise copy them.
Value::Value(Value&& other) noexcept : _field(other._field), _type(other._type) {
    other._field = Field{};
    other._type = Type::NONE;
}

Value::~Value() { clear(); }

// Deleting a container destroys its elements, which clear themselves in turn. Afterwards the type
// is NONE, so a second call frees nothing.
void Value::clear() {
    switch (_type) {
    case Type::STRING: delete _field.strVal; break;
    case Type::VECTOR: delete _field.vectorVal; break;
    case Type::MAP: delete _field.mapVal; break;
    case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
    default: break;
    }
    _field = Field{};
    _type = Type::NONE;
}

void Value::reset(Type type) {
    // Scalars are kept as well: resetting an INTEGER of 5 to INTEGER leaves 5.
    if (type == _type) return;
    clear();
    switch (type) {
    case Type::STRING: _field.strVal = new std::string(); break;
    case Type::VECTOR: _field.vectorVal = new ValueVector(); break;
    case Type::MAP: _field.mapVal = new ValueMap(); break;
    case Type::INT_KEY_MAP: _field.intKeyMapVal = new ValueMapIntKey(); break;
    default: break;
    }
    // Set after the allocation: if new throws, the value stays a valid NONE.
    _type = type;
}

// Takes ownership of any pointer in field. The old payload is destroyed first, so field must not
// point into it; callers build or detach the new payload beforehand.
void Value::adopt(Type type, Field field) {
    clear();
    _field = field;
    _type = type;
}

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    if (other._type == _type) {
        // Same container type: refill our own object (callers may hold a
        // reference to it). The copy is made before our contents go.
        switch (_type) {
        // Plain assignment is enough for strings: other cannot live inside our string, and the
        // string object stays at its address.
        case Type::STRING: *_field.strVal = *other._field.strVal; return *this;
        case Type::VECTOR: { ValueVector c(*other._field.vectorVal); *_field.vectorVal = std::move(c); return *this; }
        case Type::MAP: { ValueMap c(*other._field.mapVal); *_field.mapVal = std::move(c); return *this; }
        case Type::INT_KEY_MAP: { ValueMapIntKey c(*other._field.intKeyMapVal); *_field.intKeyMapVal = std::move(c); return *this; }
        default: break;
        }
    }
    // Reached for scalars and for differing types. If the copy throws, this value is still
    // untouched.
    Value copy(other);
    return *this = std::move(copy);
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // Detach the source before freeing our payload, which may contain it.
    Field field = other._field;
    Type type = other._type;
    // When other is a child of our container, adopt() destroys it along with the container; as
    // NONE it then frees nothing, and the payload lives on in field.
    other._field = Field{};
    other._type = Type::NONE;
    adopt(type, field);
    return *this;
}

// In the scalar forms v is a parameter of its own, so it survives the clear() inside adopt() even
// when it was read from this value.
Value& Value::operator=(unsigned char v) { Field f{}; f.byteVal = v; adopt(Type::BYTE, f); return *this; }
Value& Value::operator=(int v) { Field f{}; f.intVal = v; adopt(Type::INTEGER, f); return *this; }
Value& Value::operator=(unsigned int v) { Field f{}; f.unsignedVal = v; adopt(Type::UNSIGNED, f); return *this; }
Value& Value::operator=(float v) { Field f{}; f.floatVal = v; adopt(Type::FLOAT, f); return *this; }
Value& Value::operator=(double v) { Field f{}; f.doubleVal = v; adopt(Type::DOUBLE, f); return *this; }
Value& Value::operator=(bool v) { Field f{}; f.boolVal = v; adopt(Type::BOOLEAN, f); return *this; }

// The temporary string is complete before the old payload is touched, so v may point into our own
// text.
Value& Value::operator=(const char* v) { return *this = std::string(v ? v : ""); }

Value& Value::operator=(const std::string& v) {
    if (_type == Type::STRING) {
        *_field.strVal = v; // a string holds no values, so v cannot live inside it
        return *this;
    }
    Field f{};
    // Copied before adopt() frees a container that may hold v.
    f.strVal = new std::string(v);
    adopt(Type::STRING, f);
    return *this;
}

Value& Value::operator=(std::string&& v) {
    // Take the text out first: v may live inside our container.
    std::string taken(std::move(v));
    if (_type == Type::STRING) {
        *_field.strVal = std::move(taken);
        return *this;
    }
    Field f{};
    f.strVal = new std::string(std::move(taken));
    adopt(Type::STRING, f);
    return *this;
}

// These forms go through a temporary and the move assignment, so the old container object is
// deleted even when the type is the same. References from asValueVector() and its siblings become
// invalid, unlike after copying a Value of the same type.
Value& Value::operator=(const ValueVector& v) { return *this = Value(v); }
Value& Value::operator=(ValueVector&& v) { return *this = Value(std::move(v)); }
Value& Value::operator=(const ValueMap& v) { return *this = Value(v); }
Value& Value::operator=(ValueMap&& v) { return *this = Value(std::move(v)); }
Value& Value::operator=(const ValueMapIntKey& v) { return *this = Value(v); }
Value& Value::operator=(ValueMapIntKey&& v) { return *this = Value(std::move(v)); }

// Containers compare element by element through this operator, and the order of map entries does
// not matter. A NaN is unequal even to itself, as usual for floating point.
bool Value::operator==(const Value& other) const {
    if (_type != other._type) return false;
    switch (_type) {
    case Type::NONE: return true;
    case Type::BYTE: return _field.byteVal == other._field.byteVal;
    case Type::INTEGER: return _field.intVal == other._field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal == other._field.unsignedVal;
    case Type::FLOAT: return _field.floatVal == other._field.floatVal;
    case Type::DOUBLE: return _field.doubleVal == other._field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal == other._field.boolVal;
    case Type::STRING: return *_field.strVal == *other._field.strVal;
    case Type::VECTOR: return *_field.vectorVal == *other._field.vectorVal;
    case Type::MAP: return *_field.mapVal == *other._field.mapVal;
    case Type::INT_KEY_MAP: return *_field.intKeyMapVal == *other._field.intKeyMapVal;
    }
    return false;
}

// Wider integers keep their low eight bits: 300 gives 44 and -1 gives 255.
unsigned char Value::asByte() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal);
    // Goes through int first, because casting a float outside the byte's range directly is
    // undefined; 300.7 becomes 300, then 44.
    case Type::FLOAT: return static_cast<unsigned char>(saturate<int>(_field.floatVal));
    case Type::DOUBLE: return static_cast<unsigned char>(saturate<int>(_field.doubleVal));
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return static_cast<unsigned char>(parseInt(*_field.strVal));
    default: return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    // Values above INT_MAX wrap: 4294967295 gives -1.
    case Type::UNSIGNED: return static_cast<int>(_field.unsignedVal);
    case Type::FLOAT: return saturate<int>(_field.floatVal);
    case Type::DOUBLE: return saturate<int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
    case Type::STRING: return parseInt(*_field.strVal);
    default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    // A negative integer wraps, so -1 gives 4294967295, whereas a FLOAT or DOUBLE of -1 saturates
    // to 0.
    case Type::INTEGER: return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return saturate<unsigned int>(_field.floatVal);
    case Type::DOUBLE: return saturate<unsigned int>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1u : 0u;
    case Type::STRING: return parseUnsigned(*_field.strVal);
    default: return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    // A float holds integers exactly up to 16777216; 16777217 already rounds.
    case Type::INTEGER: return static_cast<float>(_field.intVal);
    case Type::UNSIGNED: return static_cast<float>(_field.unsignedVal);
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return static_cast<float>(_field.doubleVal);
    case Type::BOOLEAN: return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING: return static_cast<float>(utils::atof(_field.strVal->c_str()));
    default: return 0.0f;
    }
}

double Value::asDouble() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal;
    case Type::INTEGER: return _field.intVal;
    case Type::UNSIGNED: return _field.unsignedVal;
    case Type::FLOAT: return _field.floatVal;
    case Type::DOUBLE: return _field.doubleVal;
    case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING: return utils::atof(_field.strVal->c_str());
    default: return 0.0;
    }
}

// Numbers are true unless they equal zero, so NaN is true. NONE and containers are false, even a
// container with elements.
bool Value::asBool() const {
    switch (_type) {
    case Type::BYTE: return _field.byteVal != 0;
    case Type::INTEGER: return _field.intVal != 0;
    case Type::UNSIGNED: return _field.unsignedVal != 0;
    case Type::FLOAT: return _field.floatVal != 0.0f;
    case Type::DOUBLE: return _field.doubleVal != 0.0;
    case Type::BOOLEAN: return _field.boolVal;
    case Type::STRING: return *_field.strVal != "0" && *_field.strVal != "false";
    default: return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
    case Type::STRING: return *_field.strVal;
    case Type::BOOLEAN: return _field.boolVal ? "true" : "false";
    // One character, not digits: 65 gives "A", and 0 gives a string of length one holding a NUL.
    case Type::BYTE: return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER: return std::to_string(_field.intVal);
    case Type::UNSIGNED: return std::to_string(_field.unsignedVal);
    case Type::FLOAT:
    case Type::DOUBLE: {
        std::ostringstream out;
        out.imbue(std::locale::classic()); // a point, whatever the global locale
        // Fixed notation keeps trailing zeros: a float 1.5 gives "1.5000000", a double 1.5 has
        // sixteen decimals.
        out << std::fixed;
        if (_type == Type::FLOAT)
            out << std::setprecision(7) << _field.floatVal;
        else
            out << std::setprecision(16) << _field.doubleVal;
        return out.str();
    }
    default: return std::string();
    }
}

ValueVector& Value::asValueVector() {
    // A NONE value does not turn into a vector here; call reset(Type::VECTOR) before filling one.
    FAIL_IF(_type != Type::VECTOR, clearedScratch<ValueVector>(), "value of type %u is not a vector", unsigned(_type));
    return *_field.vectorVal;
}

const ValueVector& Value::asValueVector() const {
    // Created once on first use and handed out as const, so threads can share it.
    static const ValueVector empty;
    return _type == Type::VECTOR ? *_field.vectorVal : empty;
}

ValueMap& Value::asValueMap() {
    FAIL_IF(_type != Type::MAP, clearedScratch<ValueMap>(), "value of type %u is not a map", unsigned(_type));
    return *_field.mapVal;
}

const ValueMap& Value::asValueMap() const {
    static const ValueMap empty;
    return _type == Type::MAP ? *_field.mapVal : empty;
}

ValueMapIntKey& Value::asIntKeyMap() {
    FAIL_IF(_type != Type::INT_KEY_MAP, clearedScratch<ValueMapIntKey>(), "value of type %u is not an int-key map", unsigned(_type));
    return *_field.intKeyMapVal;
}

const ValueMapIntKey& Value::asIntKeyMap() const {
    static const ValueMapIntKey empty;
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : empty;
}

} // namespace engine
