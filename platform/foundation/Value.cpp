/*
 * Implements a tagged value: type_ tells which field holds the content, and arrays and
 * dictionaries keep theirs in a heap-allocated Items. JSON goes out through the recursive write
 * and comes in through engine::parseJson and the recursive read, with UTF-8 checked in both
 * directions. Lookups that miss return a reference to one shared null value instead of failing.
 */
#include "platform/foundation/Value.h"

#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace platform {

// Kept behind a pointer because it contains Values itself. An array uses only the first member; a
// dictionary uses the other two, which must change together: index holds exactly one valid
// position for each entry.
struct Value::Items {
    Array array;
    std::vector<Entry> entries;
    // Key → position in entries: a reply's dictionary of many keys is read
    // in linear time, not with a scan per key.
    std::unordered_map<std::string, size_t> index;
};

namespace {

// Allocated once and never freed, so the references that at and get hand out stay valid even while
// other statics are destroyed at exit.
const Value& nullValue() {
    static const Value* value = new Value();
    return *value;
}

const std::vector<Value::Entry>& noEntries() {
    static const auto* entries = new std::vector<Value::Entry>();
    return *entries;
}

// Takes one character at a time: the lead byte tells how many continuation bytes follow, and the
// code point put together from them must be one that this length may encode. An empty text is
// valid.
bool validUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
        // ASCII eight bytes at a time.
        for (uint64_t word; n - i >= 8; i += 8) {
            // Copied rather than cast, since s + i need not be aligned for a 64-bit read. The mask
            // tests the top bit of all eight bytes; if one is set, the code below goes on from the
            // same i.
            memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
        }
        if (i == n) break;
        unsigned c = s[i];
        // more counts the continuation bytes; 4 marks a byte that cannot start a character, such
        // as a stray 0x80 or 0xFF. The next line also refuses a sequence cut off by the end of the
        // text.
        size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (more == 4 || i + more >= n) return false;
        // The mask keeps the lead byte's payload bits, 0x0F when more is 2. The bytes E2 82 AC
        // thus give 0x2, then 0x82, then 0x20AC.
        uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // For instance, C0 80 decodes to 0, below the 0x80 that a two-byte form must reach, so it
        // is refused.
        if (code < least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += more + 1;
    }
    return true;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Recurses into containers and gives up at the first failure, which may leave part of a document
// in the buffer; toJson discards it.
bool write(const Value& value, Writer& out) {
    switch (value.type()) {
    case Value::Type::Null: return out.Null();
    case Value::Type::Bool: return out.Bool(value.asBool());
    case Value::Type::Integer: return out.Int64(value.asInteger());
    case Value::Type::Double: {
        double d = value.asDouble();
        // JSON has no notation for NaN or infinity.
        FAIL_IF(!std::isfinite(d), false, "JSON: a number that is not finite cannot be written");
        return out.Double(d);
    }
    case Value::Type::Text:
        FAIL_IF(!validUtf8(value.asText()), false, "JSON: a text that is not UTF-8 cannot be written");
        // The length is passed along, so a text with a zero byte inside is written whole.
        return out.String(value.asText().data(), rapidjson::SizeType(value.asText().size()));
    case Value::Type::Array:
        if (!out.StartArray()) return false;
        for (size_t i = 0; i < value.size(); ++i)
            if (!write(value.at(i), out)) return false;
        return out.EndArray();
    case Value::Type::Dictionary:
        if (!out.StartObject()) return false;
        for (const auto& [key, item] : value.entries()) {
            FAIL_IF(!validUtf8(key), false, "JSON: a key that is not UTF-8 cannot be written");
            if (!out.Key(key.data(), rapidjson::SizeType(key.size())) || !write(item, out)) return false;
        }
        return out.EndObject();
    }
    return false;
}

// The document is at most kJsonMaxDepth deep (parseJson refused deeper ones).
Value read(const rapidjson::Value& json) {
    if (json.IsNull()) return {};
    if (json.IsBool()) return Value(json.GetBool());
    // Tested before the general number case so that 64-bit integers keep every digit. 17 becomes
    // an Integer and 1.5 a Double; an integer too large for int64_t becomes a Double too.
    if (json.IsInt64()) return Value(json.GetInt64());
    if (json.IsNumber()) return Value(json.GetDouble());
    if (json.IsString()) return Value(std::string(json.GetString(), json.GetStringLength()));
    if (json.IsArray()) {
        Value::Array items;
        items.reserve(json.Size());
        for (const auto& item : json.GetArray()) items.push_back(read(item));
        return Value(std::move(items));
    }
    Value dictionary = Value::dictionary();
    dictionary.reserve(json.MemberCount());
    for (const auto& member : json.GetObject())
        dictionary.set(std::string(member.name.GetString(), member.name.GetStringLength()), read(member.value));
    return dictionary;
}

} // namespace

Value::Value() = default;
Value::Value(std::nullptr_t) {}
// A bool is kept in integer_ as 0 or 1, so asBool, asInteger and operator== can treat both types
// alike.
Value::Value(bool b) : type_(Type::Bool), integer_(b) {}
Value::Value(int i) : type_(Type::Integer), integer_(i) {}
Value::Value(int64_t i) : type_(Type::Integer), integer_(i) {}
Value::Value(double d) : type_(Type::Double), double_(d) {}
// A null pointer becomes the empty text, because constructing a std::string from null is
// undefined.
Value::Value(const char* text) : type_(Type::Text), text_(text ? text : "") {}
Value::Value(std::string text) : type_(Type::Text), text_(std::move(text)) {}
Value::Value(Array items) : type_(Type::Array), items_(std::make_unique<Items>()) { items_->array = std::move(items); }

Value Value::dictionary() {
    Value value;
    value.type_ = Type::Dictionary;
    value.items_ = std::make_unique<Items>();
    return value;
}

// The unique_ptr rules out a default copy. Copying Items copies its nested Values through this
// same constructor, so the whole tree is duplicated.
Value::Value(const Value& other)
    : type_(other.type_), integer_(other.integer_), double_(other.double_), text_(other.text_),
      items_(other.items_ ? std::make_unique<Items>(*other.items_) : nullptr) {}

// The copy is complete before the old content is released, so a value can be assigned one of its
// own elements.
Value& Value::operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
}

Value::~Value() = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value&&) noexcept = default;

bool Value::asBool(bool fallback) const {
    if (type_ == Type::Bool || type_ == Type::Integer) return integer_ != 0;
    if (type_ == Type::Double) return double_ != 0;
    return fallback;
}

int64_t Value::asInteger(int64_t fallback) const {
    if (type_ == Type::Integer || type_ == Type::Bool) return integer_;
    // The bound lies just below 2^63, about 9.22e18, since converting a double outside int64_t's
    // range is undefined. Larger values, infinity and NaN give the fallback; -2.9 gives -2.
    if (type_ == Type::Double && std::isfinite(double_) && std::fabs(double_) < 9.2e18) return int64_t(double_);
    return fallback;
}

// A Bool gives the fallback here, although asInteger reads it as 0 or 1.
double Value::asDouble(double fallback) const {
    if (type_ == Type::Double) return double_;
    if (type_ == Type::Integer) return double(integer_);
    return fallback;
}

const std::string& Value::asText() const {
    static const std::string* empty = new std::string();
    return type_ == Type::Text ? text_ : *empty;
}

size_t Value::size() const { return type_ == Type::Array ? items_->array.size() : 0; }

const Value& Value::at(size_t index) const {
    return type_ == Type::Array && index < items_->array.size() ? items_->array[index] : nullValue();
}

void Value::append(Value item) {
    if (type_ == Type::Null) *this = Value(Array{});
    FAIL_IF(type_ != Type::Array, , "append to a value that is no array");
    items_->array.push_back(std::move(item));
}

const std::vector<Value::Entry>& Value::entries() const {
    return type_ == Type::Dictionary ? items_->entries : noEntries();
}

bool Value::has(const std::string& key) const {
    return type_ == Type::Dictionary && items_->index.count(key) != 0;
}

// The reference points into entries, so a later set, remove or reserve on this dictionary may
// invalidate it; copy the value to keep it longer.
const Value& Value::get(const std::string& key) const {
    if (type_ != Type::Dictionary) return nullValue();
    auto found = items_->index.find(key);
    return found == items_->index.end() ? nullValue() : items_->entries[found->second].second;
}

void Value::set(std::string key, Value value) {
    if (type_ == Type::Null) *this = dictionary();
    FAIL_IF(type_ != Type::Dictionary, , "set a key of a value that is no dictionary");
    // The size before the insertion is the position the new entry will get. For a known key,
    // emplace changes nothing, so setting a, b and a again keeps the order a, b and replaces only
    // a's value. The index copies the key because the entry then takes it by move.
    auto [at, added] = items_->index.emplace(key, items_->entries.size());
    if (added) items_->entries.emplace_back(std::move(key), std::move(value));
    else items_->entries[at->second].second = std::move(value);
}

void Value::reserve(size_t count) {
    if (type_ == Type::Array) {
        items_->array.reserve(count);
    } else if (type_ == Type::Dictionary) {
        items_->entries.reserve(count);
        items_->index.reserve(count);
    }
}

bool Value::remove(const std::string& key) {
    if (type_ != Type::Dictionary) return false;
    auto found = items_->index.find(key);
    if (found == items_->index.end()) return false;
    // Saved first, because the erase below invalidates found.
    size_t position = found->second;
    items_->index.erase(found);
    items_->entries.erase(items_->entries.begin() + std::ptrdiff_t(position));
    // Entries behind the gap have moved down by one, so their positions must follow. Removing b
    // from a=0, b=1, c=2 leaves a at 0 and puts c at 1. A removal therefore takes time linear in
    // the number of entries.
    for (auto& [name, at] : items_->index)
        if (at > position) --at;
    return true;
}

// Types must match, so Integer 1 differs from Double 1.0. Dictionaries compare entry by entry in
// order, so the same keys set in another order make them unequal.
bool Value::operator==(const Value& other) const {
    if (type_ != other.type_) return false;
    switch (type_) {
    case Type::Null: return true;
    case Type::Bool:
    case Type::Integer: return integer_ == other.integer_;
    case Type::Double: return double_ == other.double_;
    case Type::Text: return text_ == other.text_;
    case Type::Array: return items_->array == other.items_->array;
    case Type::Dictionary: return items_->entries == other.items_->entries;
    }
    return false;
}

std::string Value::toJson() const {
    rapidjson::StringBuffer buffer;
    Writer out(buffer);
    if (!write(*this, out)) return {};
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<Value> Value::fromJson(const std::string& text, const char* what) {
    std::string error;
    auto value = fromJson(text, what, &error);
    if (!value) engine::log("%s", error.c_str());
    return value;
}

// Does the work for both overloads. error is written without a null check, so callers must pass a
// valid pointer.
std::optional<Value> Value::fromJson(const std::string& text, const char* what, std::string* error) {
    if (!validUtf8(text)) {
        *error = std::string(what) + ": the text is not UTF-8";
        return std::nullopt;
    }
    rapidjson::Document doc;
    if (!engine::parseJson(text.data(), text.size(), doc, what, error)) return std::nullopt;
    if (!doc.IsObject() && !doc.IsArray()) {
        *error = std::string(what) + ": the top level is neither an object nor an array";
        return std::nullopt;
    }
    return read(doc);
}

} // namespace platform
