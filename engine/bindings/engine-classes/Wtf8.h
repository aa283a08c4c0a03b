#pragma once
// WTF-8: UTF-8 that also carries lone surrogates, each in its three-byte form
// (ED A0 80 to ED BF BF), so that any sequence of UTF-16 code units survives
// a trip through bytes. Valid UTF-16 gives plain UTF-8, and plain UTF-8 reads
// back as before. Pure functions, any thread.

#include "engine/script-engine/Utf.h"

#include <cstddef>
#include <string>

namespace jsb::wtf8 {

// A surrogate pair becomes its four-byte form; a lone surrogate its three.
inline void fromUtf16(const JSChar* units, size_t length, std::string* out) {
    se::utf16ToUtf8(units, length, out, true);
}

// The bytes' code units: surrogates in three-byte form come back as
// themselves, and each maximal invalid stretch (as UTF-8 decoding counts it)
// becomes U+FFFD.
inline std::u16string toUtf16(const char* bytes, size_t length) { return se::utf8ToUtf16(bytes, length, true); }

} // namespace jsb::wtf8
