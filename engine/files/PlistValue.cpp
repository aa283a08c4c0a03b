/*
 * Converts between property-list bytes and Value trees through libplist. parse checks the raw
 * bytes with PlistDepth first, lets libplist build its tree only if they pass, and then copies
 * that tree with toValue. The toXml overloads go the other way: fromMap or fromVector builds a
 * libplist tree, calling fromValue for each child, and serialize turns it into text and frees it.
 * Both directions recurse and carry a depth that is checked against kMaxDepth.
 */
#include "engine/files/PlistValue.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

#include "engine/files/PlistDepth.h"
#include "engine/foundation/Log.h"

namespace engine::PlistValue {

namespace {

// Keeps our recursion bounded whatever the input nests.
constexpr int kMaxDepth = 512;

struct FreePlist {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, FreePlist>;

// Copies a libplist node and its children into out. The root has depth 0, so a node at depth 512
// is converted and one at 513 makes the call return false. A failure passes up through every
// caller and can leave out half filled; parse clears it.
bool toValue(plist_t node, Value& out, int depth)
{
    if (depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        // libplist hands over its own copy of the string, which is freed once out has been
        // assigned.
        out = text ? text : "";
        std::free(text);
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        out = flag != 0;
        return true;
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        out = real;
        return true;
    }
    case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // Keeps the low 32 bits and reads them as signed: 2^32 + 7 becomes 7, and a stored -1, all
        // bits set, stays -1.
        out = static_cast<int>(static_cast<int32_t>(raw));
        return true;
    }
    case PLIST_DICT: {
        out.reset(Value::Type::MAP);
        // Taken after the reset, which is what makes out a map.
        ValueMap& map = out.asValueMap();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end of the dictionary.
            if (!item) {
                std::free(key);
                break;
            }
            Value child;
            ok = toValue(item, child, depth + 1);
            // A key that occurs twice keeps its last value.
            if (ok)
                map[key ? key : ""] = std::move(child);
            std::free(key);
            // Leaves the loop rather than the function, so that the iterator is freed on failure
            // too.
            if (!ok)
                break;
        }
        std::free(it);
        return ok;
    }
    case PLIST_ARRAY: {
        out.reset(Value::Type::VECTOR);
        ValueVector& vector = out.asValueVector();
        uint32_t count = plist_array_get_size(node);
        vector.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Value child;
            if (!toValue(plist_array_get_item(node, i), child, depth + 1))
                return false;
            vector.push_back(std::move(child));
        }
        return true;
    }
    default:
        // Dates, data and uids end here. fromValue refuses none, so a tree holding one of them
        // cannot be written back with toXml.
        out = Value();
        return true;
    }
}

plist_t fromValue(const Value& value, int depth);

plist_t fromMap(const ValueMap& map, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    // Owns the dictionary while it is being filled, so an early return frees it with the items
    // already added. Each added item belongs to the dictionary, and release passes the whole tree
    // to the caller.
    PlistPtr dict(plist_new_dict());
    for (const auto& [key, child] : map) {
        plist_t item = fromValue(child, depth + 1);
        // One child that cannot be written rejects the whole tree; nothing is silently left out.
        if (!item)
            return nullptr;
        plist_dict_set_item(dict.get(), key.c_str(), item);
    }
    return dict.release();
}

plist_t fromVector(const ValueVector& vector, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    PlistPtr array(plist_new_array());
    for (const Value& child : vector) {
        plist_t item = fromValue(child, depth + 1);
        if (!item)
            return nullptr;
        plist_array_append_item(array.get(), item);
    }
    return array.release();
}

// Returns a new node owned by the caller, or null when the value has no property-list form. Depth
// goes through unchanged, since fromMap and fromVector check it and add one per level.
plist_t fromValue(const Value& value, int depth)
{
    switch (value.getType()) {
    case Value::Type::BYTE:
    case Value::Type::INTEGER:
        // Negative numbers travel as two's complement and are written signed.
        return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value.asInt())));
    case Value::Type::UNSIGNED:
        return plist_new_uint(value.asUnsignedInt());
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return plist_new_real(value.asDouble());
    case Value::Type::BOOLEAN:
        return plist_new_bool(value.asBool());
    case Value::Type::STRING:
        return plist_new_string(value.asString().c_str());
    case Value::Type::VECTOR:
        return fromVector(value.asValueVector(), depth);
    case Value::Type::MAP:
        return fromMap(value.asValueMap(), depth);
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
    return nullptr;
}

// Takes ownership of root and frees it on every path. A null root is how fromMap and fromVector
// report failure. The xml argument is assigned only on success.
bool serialize(plist_t root, std::string& xml)
{
    PlistPtr owned(root);
    FAIL_IF(!root, false, "value cannot be written as a property list");
    char* text = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &text, &length);
    FAIL_IF(!text, false, "property list serialisation failed");
    xml.assign(text, length);
    plist_to_xml_free(text);
    return true;
}

} // namespace

bool parse(const char* bytes, size_t size, Value& root)
{
    // Cleared first, so a failed parse never leaves the caller's earlier value in root.
    root = Value();
    FAIL_IF(!bytes || size == 0, false, "empty property list");
    // libplist takes 32-bit lengths; without this check a size of 2^32 + 10 would be passed on as
    // 10.
    FAIL_IF(size > std::numeric_limits<uint32_t>::max(), false, "property list too large: %zu bytes", size);
    // libplist recurses per level (binary reading, freeing any tree) and
    // aborts on reading a string that holds U+0000, so both are checked on
    // the bytes first.
    bool binary = plist_is_binary(bytes, static_cast<uint32_t>(size)) != 0;
    PlistDepth::Verdict verdict =
        binary ? PlistDepth::scanBinary(reinterpret_cast<const unsigned char*>(bytes), size, kMaxDepth)
               : PlistDepth::scanXml(bytes, size, kMaxDepth);
    FAIL_IF(verdict == PlistDepth::Verdict::TooDeep, false, "property list nests deeper than %d levels", kMaxDepth);
    FAIL_IF(verdict == PlistDepth::Verdict::Malformed, false,
            "property list is malformed or holds U+0000 in a string (%zu bytes)", size);
    FAIL_IF(verdict == PlistDepth::Verdict::TooLarge, false,
            "binary property list repeats shared containers past its object limit (%zu bytes)", size);
    plist_t node = nullptr;
    plist_from_memory(bytes, static_cast<uint32_t>(size), &node);
    PlistPtr owned(node);
    FAIL_IF(!node, false, "property list does not parse (%zu bytes)", size);
    if (!toValue(node, root, 0)) {
        // Discards what toValue had converted before it reached the limit.
        root = Value();
        FAIL_IF(true, false, "property list nests deeper than %d levels", kMaxDepth);
    }
    return true;
}

bool toXml(const ValueMap& root, std::string& xml)
{
    return serialize(fromMap(root, 0), xml);
}

bool toXml(const ValueVector& root, std::string& xml)
{
    return serialize(fromVector(root, 0), xml);
}

} // namespace engine::PlistValue
