#pragma once
// Strict UTF-8 validation, shared by the script engine (script sources) and
// the WebSocket client (text messages, close reasons). Any thread.

#include <cstddef>

namespace engine {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool isValidUtf8(const char* bytes, size_t length);
inline bool isValidUtf8(const unsigned char* bytes, size_t length) {
    return isValidUtf8(reinterpret_cast<const char*>(bytes), length);
}

} // namespace engine
