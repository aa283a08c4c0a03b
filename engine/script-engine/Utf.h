#pragma once
// Text crossing the script boundary: UTF-16 from JavaScriptCore to UTF-8 and
// back, with lengths (U+0000 is kept) and with U+FFFD in place of lone
// surrogates and invalid UTF-8. Any thread (pure functions).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <string>

namespace se {

// keepLoneSurrogates / keepSurrogates: WTF-8, where a lone surrogate crosses
// in its three-byte form instead of becoming U+FFFD.
void utf16ToUtf8(const JSChar* chars, size_t length, std::string* out, bool keepLoneSurrogates = false);
std::u16string utf8ToUtf16(const char* bytes, size_t length, bool keepSurrogates = false);

// A new JavaScriptCore string (the caller releases it) from UTF-8 text.
JSStringRef createJSString(const char* bytes, size_t length);
inline JSStringRef createJSString(const std::string& text) { return createJSString(text.data(), text.size()); }

} // namespace se
