#pragma once
// How Foundation reads a value as a number, a truth value or a text, for
// replies whose values the platform sends as texts or numbers alike:
//
// - integerValue / doubleValue: a number as it is (a double truncated
//   toward zero for the integer); a text's leading white space, an optional
//   sign and digits (and for a double a fraction and exponent), no digits
//   giving 0, saturating at the type's limits; true 1, false 0; anything
//   else 0.
// - boolValue: a number other than 0; a text whose first character after
//   white space, an optional sign and zeros is 1 to 9, "Y", "y", "T" or "t".
// - description: what "%@" prints: "(null)" for an absent value, "<null>"
//   for the null marker, "1"/"0" for truth values, "17" and "1.5" for
//   numbers (the shortest text that reads back), a text as it is, and
//   dictionaries and arrays in the log layout (a tab-indented entry per
//   line, the last comma dropped).
// - isEqualValue: equality that respects the type: a text never equals a
//   number; numbers compare by value.
//
// Any thread.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

int64_t integerValue(const Value& value);
int32_t intValue(const Value& value); // the integer value saturated to 32 bits
double doubleValue(const Value& value);
bool boolValue(const Value& value);
std::string description(const Value& value);
std::string description(const std::optional<Value>& value);
bool isEqualValue(const Value& a, const Value& b);

// The text rules alone.
int64_t integerValueOfText(const std::string& text);
double doubleValueOfText(const std::string& text);
bool boolValueOfText(const std::string& text);

} // namespace platform
