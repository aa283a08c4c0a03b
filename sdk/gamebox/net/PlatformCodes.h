#pragma once
// How the game-box platform's replies are read: the one reader of its codes
// ("z", "code", "a", "b" ...) and of the fields beside them, for every reply
// the SDK reads. The platform sends a flag as a text or a number alike, so
// each reading starts from the value's text:
//
// - textOf: a text itself, byte for byte; an integer its decimal digits;
//   another number the shortest exact decimal of its value, never an
//   exponent and no fraction when whole (1.0 "1", 1.5 "1.5"); true and false
//   "true" and "false"; absent, null, a list or a dictionary: no text.
// - asInteger ("as integer"): the text's leading decimal integer, after
//   white space and one sign; reading stops at the first other character
//   ("1.0", "1abc" read 1); no digits, or no text, read 0; held at the 64-bit
//   bounds, so a huge number never wraps round to a small one.
// - equals: the text compared with a text (a number by its text, so 1 and
//   1.0 equal "1"; a value without text equals nothing).
// - isText: only a JSON text equal to it (the account calls, which take no
//   number for their flag).
// - cleanInteger: the integer the platform meant, read with certainty: a
//   JSON integer, or a text of one optional sign and decimal digits only
//   ("01", "+1"), within 64 bits. A fraction, white space, another type or
//   digits past the range are not.
// - shownText: what may be shown from a reply field (a toast, a label): a
//   JSON text as it stands; any other value shows nothing, never "(null)",
//   "1" for true, a number's digits or a list's brackets.
// - readsAsAmount: a balance or amount the client may show or reckon with:
//   a JSON number not below 0, or a text of digits with at most one "."
//   between digits ("6.00", "57"; not "-5", "abc", "inf", " 5", "5.", ".5").
// - asFlag: the yes/no fields ("frz"): true, a number other than 0, a text
//   whose first character past white space, one sign and zeros is 1 to 9,
//   "Y", "y", "T" or "t".
//
// Where money moves, a reply is read toward the unknown outcome only: the
// platform's success however spelled is a success, a refusal is only a
// flag that reads cleanly, and anything else is a reply the client cannot
// read (`Verdict::Unknown`), never a refusal.
//
// Any thread (plain values).

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdk::gamebox::codes {

std::optional<std::string> textOf(const platform::Value& value);
std::optional<std::string> textOf(const std::optional<platform::Value>& value);
int64_t asIntegerText(std::string_view text);
int64_t asInteger(const platform::Value& value);
bool equals(const platform::Value& value, std::string_view text);
bool isText(const platform::Value& value, std::string_view text);
std::optional<int64_t> cleanInteger(const platform::Value& value);
std::optional<std::string> shownText(const platform::Value& value);
std::optional<std::string> shownText(const std::optional<platform::Value>& value);
bool readsAsAmount(const platform::Value& value);
bool asFlag(const platform::Value& value);

// What a reply to a payment says of the money.
enum class Verdict {
    Paid,         // the charge taken, or the order made
    NothingToPay, // an order's 11: nothing is left to pay
    Refused,      // the platform's refusal: a flag read cleanly, another value
    Unknown,      // a flag the client cannot read: the platform may have charged
};
// A coin or voucher-balance charge's "z": as integer 1 is paid.
Verdict ofCharge(const platform::Value& flag);
// An order's "z" (or "code"): as integer 1 is the order, 11 nothing to pay.
Verdict ofOrder(const platform::Value& flag);
const char* nameOf(Verdict verdict); // for log lines

} // namespace sdk::gamebox::codes
