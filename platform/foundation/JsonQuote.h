#pragma once
// A text as a JSON string literal (also a valid JavaScript string literal for
// the ASCII range): quotes, backslashes and control characters escaped.
// Any thread.

#include <string>

namespace platform {

std::string jsonQuote(const std::string& text);

} // namespace platform
