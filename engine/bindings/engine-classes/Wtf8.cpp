/*
 * Converts between UTF-16 code units and bytes without losing lone surrogates. fromUtf16 joins
 * proper pairs and hands each code point to append; toUtf16 repeats decodeOne and splits large
 * code points into pairs again. The functions share no state.
 */
#include "engine/bindings/engine-classes/Wtf8.h"

namespace jsb::wtf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates get no special case and take the three-byte branch: 0xD800 gives ED, A0, 80. The
// caller has to keep c at or below 0x10FFFF.
void append(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-8 decoding with one change: after ED the second byte may be A0 to BF
// too, which is a surrogate. Advances *i past the sequence, or past the
// maximal valid prefix of an invalid one (then false).
bool decodeOne(const unsigned char* s, size_t length, size_t* i, char32_t* out) {
    const unsigned char b = s[*i];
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
        // The raised lower bound refuses overlong forms, such as E0 80 80 for zero. For F4 below,
        // the upper bound 8F stops at U+10FFFF.
        lo = b == 0xE0 ? 0xA0 : 0x80;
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
        const unsigned char lower = k == 0 ? lo : 0x80;
        const unsigned char upper = k == 0 ? hi : 0xBF;
        // The offending byte is not consumed: E2 82 41 gives one replacement, then "A". Since j
        // starts past the lead byte, the caller's loop always advances.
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

void fromUtf16(const char16_t* units, size_t length, std::string* out) {
    out->clear();
    out->reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = units[i];
        // The i + 1 test comes before the read of the next unit. D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        append(c, out);
    }
}

std::u16string toUtf16(const char* bytes, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        char32_t c;
        if (!decodeOne(s, length, &i, &c)) {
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

} // namespace jsb::wtf8
