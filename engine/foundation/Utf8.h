#pragma once
// Strict UTF-8 validation, shared by the script engine (script sources) and
// the WebSocket client (text messages, close reasons), and the encoder of one
// code point. Any thread.

#include <cstddef>
#include <string>

namespace engine {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool isValidUtf8(const char* bytes, size_t length);
inline bool isValidUtf8(const unsigned char* bytes, size_t length) {
    return isValidUtf8(reinterpret_cast<const char*>(bytes), length);
}

// Appends the UTF-8 form of `c` (below U+110000). A surrogate gets its
// three-byte form, as WTF-8 writes a lone half; callers that want strict
// UTF-8 replace surrogates first.
void appendUtf8(char32_t c, std::string* out);

} // namespace engine
