#pragma once
// The SDKs' values: the null marker, bool, integer, double, text, array and
// dictionary (its keys in insertion order), with JSON in and out. Requests
// are built with them and replies read into them; a reply is JSON of outside
// origin, so it is read through engine::parseJson (no recursion, nesting
// refused past engine::kJsonMaxDepth). A JSON document's top level must be
// an object or an array; text that is not UTF-8 and numbers that are not
// finite fail, with one log line.
//
// Threads: a value belongs to one thread at a time; copies are independent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Value {
public:
    enum class Type { Null, Bool, Integer, Double, Text, Array, Dictionary };
    using Array = std::vector<Value>;
    using Entry = std::pair<std::string, Value>;

    Value(); // the null marker
    Value(std::nullptr_t);
    Value(bool b);
    Value(int i);
    Value(int64_t i);
    Value(double d);
    Value(const char* text);
    Value(std::string text);
    Value(Array items);
    static Value dictionary();
    static Value array() { return Value(Array{}); }

    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept;
    Value& operator=(Value&&) noexcept;
    ~Value();

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Double; }

    // Readings; a value of another type reads as the fallback (numbers read
    // as either kind: a double as an integer is truncated toward zero).
    bool asBool(bool fallback = false) const;
    int64_t asInteger(int64_t fallback = 0) const;
    double asDouble(double fallback = 0) const;
    const std::string& asText() const; // "" for a value that is no text

    // Arrays (empty for other types).
    size_t size() const;
    const Value& at(size_t index) const; // the null marker past the end
    void append(Value item);             // makes a null value an array first

    // Dictionaries: entries in the order their keys were first set.
    const std::vector<Entry>& entries() const;
    bool has(const std::string& key) const;
    const Value& get(const std::string& key) const; // the null marker when missing
    void set(std::string key, Value value);         // makes a null value a dictionary first
    // Room for `count` items of an array or entries of a dictionary.
    void reserve(size_t count);
    bool remove(const std::string& key);

    bool operator==(const Value& other) const;

    // JSON text (compact); empty with one log line when a double is not
    // finite or a text or key is not UTF-8.
    std::string toJson() const;
    // The value of a JSON text whose top level is an object or an array;
    // nothing, with one log line naming `what`, otherwise.
    static std::optional<Value> fromJson(const std::string& text, const char* what = "JSON");
    // The same with the reason put into *error instead of the log.
    static std::optional<Value> fromJson(const std::string& text, const char* what, std::string* error);

private:
    struct Items;
    Type type_ = Type::Null;
    int64_t integer_ = 0;
    double double_ = 0;
    std::string text_;
    std::unique_ptr<Items> items_; // arrays and dictionaries
};

} // namespace platform
