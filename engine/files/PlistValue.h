#pragma once
// Converts property lists (XML or binary) to engine::Value and back to XML.
// Any thread.
//
// Reading: strings, booleans, reals (as double), dictionaries and arrays map
// to their Value types; integers are cut to 32 bits (Value has no 64-bit
// integer), so 2^31 + 5 reads as -2147483643; dates, data and uids read as none.

#include <cstddef>
#include <string>

#include "engine/foundation/Value.h"

namespace engine::PlistValue {

// The root of an XML or binary property list; false and a log line when the
// bytes do not parse.
bool parse(const char* bytes, size_t size, Value& root);

// XML property-list text. False when a value cannot be written: none, an
// integer-key map, or nesting deeper than a property list reader takes.
bool toXml(const ValueMap& root, std::string& xml);
bool toXml(const ValueVector& root, std::string& xml);

} // namespace engine::PlistValue
