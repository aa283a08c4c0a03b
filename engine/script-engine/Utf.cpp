#include "engine/script-engine/Utf.h"

#include "engine/foundation/Utf8.h"

namespace se {

namespace {

using engine::appendUtf8;

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at s[*i] and advances *i past it. An invalid sequence
// (overlong, surrogate, above U+10FFFF, cut short) gives false and advances
// past its maximal valid prefix, so that each bad stretch is one U+FFFD.
// With allowSurrogates (WTF-8) a surrogate's three-byte form is valid too.
bool decodeOne(const unsigned char* s, size_t length, size_t* i, char32_t* out, bool allowSurrogates = false) {
    unsigned char b = s[*i];
    if (b < 0x80) {
        *out = b;
        ++*i;
        return true;
    }
    size_t need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED && !allowSurrogates ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++*i;
        return false;
    }
    size_t j = *i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        unsigned char lower = k == 0 ? lo : 0x80;
        unsigned char upper = k == 0 ? hi : 0xBF;
        if (j >= length || s[j] < lower || s[j] > upper) {
            *i = j;
            return false;
        }
        c = (c << 6) | (s[j] & 0x3F);
    }
    *i = j;
    *out = c;
    return true;
}

} // namespace

void utf16ToUtf8(const JSChar* chars, size_t length, std::string* out, bool keepLoneSurrogates) {
    out->clear();
    out->reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF && !keepLoneSurrogates) {
            c = kReplacement;
        }
        appendUtf8(c, out);
    }
}

std::u16string utf8ToUtf16(const char* bytes, size_t length, bool keepSurrogates) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    out.reserve(length);
    // A leading ASCII run (most text: bodies, JSON) is widened in one tight
    // loop, not decoded and appended a character at a time.
    size_t i = 0;
    while (i < length && s[i] < 0x80) ++i;
    out.resize(i);
    for (size_t k = 0; k < i; ++k) out[k] = char16_t(s[k]);
    if (i == length) return out;
    while (i < length) {
        char32_t c;
        if (!decodeOne(s, length, &i, &c, keepSurrogates)) {
            c = kReplacement;
        }
        if (c < 0x10000) {
            out.push_back(char16_t(c));
        } else {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 | (c >> 10)));
            out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
        }
    }
    return out;
}

JSStringRef createJSString(const char* bytes, size_t length) {
    // Short ASCII text (names, numbers, most values) is widened on the stack.
    JSChar small[256];
    if (length <= sizeof(small) / sizeof(small[0])) {
        size_t i = 0;
        while (i < length && static_cast<unsigned char>(bytes[i]) < 0x80) {
            small[i] = JSChar(bytes[i]);
            ++i;
        }
        if (i == length) {
            return JSStringCreateWithCharacters(small, length);
        }
    }
    std::u16string chars = utf8ToUtf16(bytes, length);
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(chars.data()), chars.size());
}

} // namespace se
