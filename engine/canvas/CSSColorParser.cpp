/*
 * Turns a colour text into 8-bit red, green and blue plus a float alpha. parseCSSColor first drops
 * spaces and lowers the case, then tries the name table, then the "#" forms, and last the rgb and
 * hsl function forms. The helpers rely on that clean-up, since names are compared in lower case
 * only. Number readers take what they can from the start of a piece and the clamping helpers bring
 * the result into range, so a badly written number yields some colour, while a badly shaped text
 * ends in kUnreadable. The only shared data is constant.
 */
#include "engine/canvas/CSSColorParser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace engine {

namespace {

// "transparent", then the 147 keywords of CSS Color 3, alphabetically.
const CSSNamedColor kNamedColors[] = {
    {"transparent", {0, 0, 0, 0.0f}},
    {"aliceblue", {240, 248, 255, 1.0f}},
    {"antiquewhite", {250, 235, 215, 1.0f}},
    {"aqua", {0, 255, 255, 1.0f}},
    {"aquamarine", {127, 255, 212, 1.0f}},
    {"azure", {240, 255, 255, 1.0f}},
    {"beige", {245, 245, 220, 1.0f}},
    {"bisque", {255, 228, 196, 1.0f}},
    {"black", {0, 0, 0, 1.0f}},
    {"blanchedalmond", {255, 235, 205, 1.0f}},
    {"blue", {0, 0, 255, 1.0f}},
    {"blueviolet", {138, 43, 226, 1.0f}},
    {"brown", {165, 42, 42, 1.0f}},
    {"burlywood", {222, 184, 135, 1.0f}},
    {"cadetblue", {95, 158, 160, 1.0f}},
    {"chartreuse", {127, 255, 0, 1.0f}},
    {"chocolate", {210, 105, 30, 1.0f}},
    {"coral", {255, 127, 80, 1.0f}},
    {"cornflowerblue", {100, 149, 237, 1.0f}},
    {"cornsilk", {255, 248, 220, 1.0f}},
    {"crimson", {220, 20, 60, 1.0f}},
    {"cyan", {0, 255, 255, 1.0f}},
    {"darkblue", {0, 0, 139, 1.0f}},
    {"darkcyan", {0, 139, 139, 1.0f}},
    {"darkgoldenrod", {184, 134, 11, 1.0f}},
    {"darkgray", {169, 169, 169, 1.0f}},
    {"darkgreen", {0, 100, 0, 1.0f}},
    {"darkgrey", {169, 169, 169, 1.0f}},
    {"darkkhaki", {189, 183, 107, 1.0f}},
    {"darkmagenta", {139, 0, 139, 1.0f}},
    {"darkolivegreen", {85, 107, 47, 1.0f}},
    {"darkorange", {255, 140, 0, 1.0f}},
    {"darkorchid", {153, 50, 204, 1.0f}},
    {"darkred", {139, 0, 0, 1.0f}},
    {"darksalmon", {233, 150, 122, 1.0f}},
    {"darkseagreen", {143, 188, 143, 1.0f}},
    {"darkslateblue", {72, 61, 139, 1.0f}},
    {"darkslategray", {47, 79, 79, 1.0f}},
    {"darkslategrey", {47, 79, 79, 1.0f}},
    {"darkturquoise", {0, 206, 209, 1.0f}},
    {"darkviolet", {148, 0, 211, 1.0f}},
    {"deeppink", {255, 20, 147, 1.0f}},
    {"deepskyblue", {0, 191, 255, 1.0f}},
    {"dimgray", {105, 105, 105, 1.0f}},
    {"dimgrey", {105, 105, 105, 1.0f}},
    {"dodgerblue", {30, 144, 255, 1.0f}},
    {"firebrick", {178, 34, 34, 1.0f}},
    {"floralwhite", {255, 250, 240, 1.0f}},
    {"forestgreen", {34, 139, 34, 1.0f}},
    {"fuchsia", {255, 0, 255, 1.0f}},
    {"gainsboro", {220, 220, 220, 1.0f}},
    {"ghostwhite", {248, 248, 255, 1.0f}},
    {"gold", {255, 215, 0, 1.0f}},
    {"goldenrod", {218, 165, 32, 1.0f}},
    {"gray", {128, 128, 128, 1.0f}},
    {"green", {0, 128, 0, 1.0f}},
    {"greenyellow", {173, 255, 47, 1.0f}},
    {"grey", {128, 128, 128, 1.0f}},
    {"honeydew", {240, 255, 240, 1.0f}},
    {"hotpink", {255, 105, 180, 1.0f}},
    {"indianred", {205, 92, 92, 1.0f}},
    {"indigo", {75, 0, 130, 1.0f}},
    {"ivory", {255, 255, 240, 1.0f}},
    {"khaki", {240, 230, 140, 1.0f}},
    {"lavender", {230, 230, 250, 1.0f}},
    {"lavenderblush", {255, 240, 245, 1.0f}},
    {"lawngreen", {124, 252, 0, 1.0f}},
    {"lemonchiffon", {255, 250, 205, 1.0f}},
    {"lightblue", {173, 216, 230, 1.0f}},
    {"lightcoral", {240, 128, 128, 1.0f}},
    {"lightcyan", {224, 255, 255, 1.0f}},
    {"lightgoldenrodyellow", {250, 250, 210, 1.0f}},
    {"lightgray", {211, 211, 211, 1.0f}},
    {"lightgreen", {144, 238, 144, 1.0f}},
    {"lightgrey", {211, 211, 211, 1.0f}},
    {"lightpink", {255, 182, 193, 1.0f}},
    {"lightsalmon", {255, 160, 122, 1.0f}},
    {"lightseagreen", {32, 178, 170, 1.0f}},
    {"lightskyblue", {135, 206, 250, 1.0f}},
    {"lightslategray", {119, 136, 153, 1.0f}},
    {"lightslategrey", {119, 136, 153, 1.0f}},
    {"lightsteelblue", {176, 196, 222, 1.0f}},
    {"lightyellow", {255, 255, 224, 1.0f}},
    {"lime", {0, 255, 0, 1.0f}},
    {"limegreen", {50, 205, 50, 1.0f}},
    {"linen", {250, 240, 230, 1.0f}},
    {"magenta", {255, 0, 255, 1.0f}},
    {"maroon", {128, 0, 0, 1.0f}},
    {"mediumaquamarine", {102, 205, 170, 1.0f}},
    {"mediumblue", {0, 0, 205, 1.0f}},
    {"mediumorchid", {186, 85, 211, 1.0f}},
    {"mediumpurple", {147, 112, 219, 1.0f}},
    {"mediumseagreen", {60, 179, 113, 1.0f}},
    {"mediumslateblue", {123, 104, 238, 1.0f}},
    {"mediumspringgreen", {0, 250, 154, 1.0f}},
    {"mediumturquoise", {72, 209, 204, 1.0f}},
    {"mediumvioletred", {199, 21, 133, 1.0f}},
    {"midnightblue", {25, 25, 112, 1.0f}},
    {"mintcream", {245, 255, 250, 1.0f}},
    {"mistyrose", {255, 228, 225, 1.0f}},
    {"moccasin", {255, 228, 181, 1.0f}},
    {"navajowhite", {255, 222, 173, 1.0f}},
    {"navy", {0, 0, 128, 1.0f}},
    {"oldlace", {253, 245, 230, 1.0f}},
    {"olive", {128, 128, 0, 1.0f}},
    {"olivedrab", {107, 142, 35, 1.0f}},
    {"orange", {255, 165, 0, 1.0f}},
    {"orangered", {255, 69, 0, 1.0f}},
    {"orchid", {218, 112, 214, 1.0f}},
    {"palegoldenrod", {238, 232, 170, 1.0f}},
    {"palegreen", {152, 251, 152, 1.0f}},
    {"paleturquoise", {175, 238, 238, 1.0f}},
    {"palevioletred", {219, 112, 147, 1.0f}},
    {"papayawhip", {255, 239, 213, 1.0f}},
    {"peachpuff", {255, 218, 185, 1.0f}},
    {"peru", {205, 133, 63, 1.0f}},
    {"pink", {255, 192, 203, 1.0f}},
    {"plum", {221, 160, 221, 1.0f}},
    {"powderblue", {176, 224, 230, 1.0f}},
    {"purple", {128, 0, 128, 1.0f}},
    {"red", {255, 0, 0, 1.0f}},
    {"rosybrown", {188, 143, 143, 1.0f}},
    {"royalblue", {65, 105, 225, 1.0f}},
    {"saddlebrown", {139, 69, 19, 1.0f}},
    {"salmon", {250, 128, 114, 1.0f}},
    {"sandybrown", {244, 164, 96, 1.0f}},
    {"seagreen", {46, 139, 87, 1.0f}},
    {"seashell", {255, 245, 238, 1.0f}},
    {"sienna", {160, 82, 45, 1.0f}},
    {"silver", {192, 192, 192, 1.0f}},
    {"skyblue", {135, 206, 235, 1.0f}},
    {"slateblue", {106, 90, 205, 1.0f}},
    {"slategray", {112, 128, 144, 1.0f}},
    {"slategrey", {112, 128, 144, 1.0f}},
    {"snow", {255, 250, 250, 1.0f}},
    {"springgreen", {0, 255, 127, 1.0f}},
    {"steelblue", {70, 130, 180, 1.0f}},
    {"tan", {210, 180, 140, 1.0f}},
    {"teal", {0, 128, 128, 1.0f}},
    {"thistle", {216, 191, 216, 1.0f}},
    {"tomato", {255, 99, 71, 1.0f}},
    {"turquoise", {64, 224, 208, 1.0f}},
    {"violet", {238, 130, 238, 1.0f}},
    {"wheat", {245, 222, 179, 1.0f}},
    {"white", {255, 255, 255, 1.0f}},
    {"whitesmoke", {245, 245, 245, 1.0f}},
    {"yellow", {255, 255, 0, 1.0f}},
    {"yellowgreen", {154, 205, 50, 1.0f}},
};

// The answer for each text of the wrong shape. It equals the entry for "black", so a caller cannot
// tell the two apart.
constexpr CSSColor kUnreadable{0, 0, 0, 1.0f};

// round(v), halves away from zero, into [0, 255]; NaN counts as 0.
uint8_t clampByte(float v) {
    // Negated on purpose: any comparison with NaN is false, so NaN leaves here together with zero
    // and the negatives.
    if (!(v > 0.0f)) return 0;
    float r = std::round(v);
    // The bound is tested before the cast, because converting a float beyond 255 to uint8_t is
    // undefined. Infinity also ends here as 255.
    return r >= 255.0f ? 255 : uint8_t(r);
}

// [0, 1]; NaN counts as 0.
float clampUnit(float v) {
    // With `v <= 0.0f` instead, a NaN would pass both tests and be returned.
    if (!(v > 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point number at the start of the piece: an optional
// sign, digits with an optional fraction, an optional exponent. Nothing
// else is read (no white space, hexadecimal, "inf" or "nan"); no number
// gives 0.
float parseFloat(const std::string& piece) {
    // The scans need no length check: the closing NUL of c_str() is no digit, sign, point or "e",
    // so each of them stops there.
    const char* s = piece.c_str();
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    for (; isDigit(s[i]); ++i) ++digits;
    if (s[i] == '.')
        for (++i; isDigit(s[i]); ++i) ++digits;
    if (digits == 0) return 0.0f;
    // The exponent belongs to the number only if a digit follows it. For "2e+" the index stays
    // before the "e" and the result is 2.
    if (s[i] == 'e' || s[i] == 'E') {
        size_t e = i + 1;
        if (s[e] == '+' || s[e] == '-') ++e;
        if (isDigit(s[e])) {
            for (i = e; isDigit(s[i]); ++i) {}
        }
    }
    // strtof gets only the measured prefix, as by itself it would also accept forms like "0x10",
    // which gives 0 here. A number too large for a float comes back as infinity, so callers must
    // clamp or test it.
    return std::strtof(piece.substr(0, i).c_str(), nullptr);
}

bool endsWithPercent(const std::string& piece) { return !piece.empty() && piece.back() == '%'; }

// An optional sign and decimal digits, saturating instead of overflowing.
long long parseInteger(const std::string& piece) {
    const char* p = piece.c_str();
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; isDigit(*p); ++p) {
        // Below LLONG_MAX / 10, ten times the value plus 9 still fits. Once saturated, the value
        // fails this test for each further digit and stays at LLONG_MAX, whose negation fits too.
        if (value < LLONG_MAX / 10) value = value * 10 + (*p - '0');
        else value = LLONG_MAX;
    }
    return negative ? -value : value;
}

// A percentage goes through float and is rounded: "50%" is 127.5 and becomes 128. A plain number
// is read as an integer, so "12.9" gives 12, and "300" and "-5" are clamped to 255 and 0.
uint8_t integerComponent(const std::string& piece) {
    if (endsWithPercent(piece)) return clampByte(parseFloat(piece) / 100.0f * 255.0f);
    long long v = parseInteger(piece);
    return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v);
}

// Serves alpha, saturation and lightness alike. "50%" and "0.5" both give 0.5, whereas "50"
// without the sign is clamped to 1.
float floatComponent(const std::string& piece) {
    float v = parseFloat(piece);
    if (endsWithPercent(piece)) v /= 100.0f;
    return clampUnit(v);
}

// One colour channel at position h on the colour circle, counted in turns. It climbs from m1 to m2
// in the first sixth, stays at m2 up to one half, falls back by two thirds and then rests at m1. A
// single step of 1 is enough to wrap h, because parseFunction passes values between about -1/3 and
// 4/3.
float hue(float m1, float m2, float h) {
    if (h < 0.0f) h += 1.0f;
    else if (h > 1.0f) h -= 1.0f;
    if (h * 6.0f < 1.0f) return m1 + (m2 - m1) * h * 6.0f;
    if (h * 2.0f < 1.0f) return m2;
    // The falling edge meets its neighbours: at h = 1/2 the factor is (2/3 - 1/2) * 6 = 1, giving
    // m2, and at 2/3 it is 0, giving m1.
    if (h * 3.0f < 2.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
    return m1;
}

// Pieces between commas; a comma at the very end adds no empty piece.
std::vector<std::string> splitParams(const std::string& params) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // "1,,2" gives three pieces with an empty one in the middle, "1,2," gives two, and an empty
    // text gives none. So "rgb(1,2,3,)" still counts as three parameters.
    while (start < params.size()) {
        size_t comma = params.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(params.substr(start));
            break;
        }
        pieces.push_back(params.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

// Hexadecimal digits from the start; the reading stops at the first other
// character (a sign, "0x" or white space included), no digits give 0.
long parseHexDigits(std::string_view digits) {
    // No overflow check is needed while parseHex is the caller, since it passes at most six
    // digits, or 24 bits.
    long v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * 16 + d;
    }
    return v;
}

// Accepts "#" plus three or six characters; any other length is unreadable. The characters
// themselves are not checked: "#1g3456" stops at the "g", so v is 1 and the colour is (0, 0, 1).
CSSColor parseHex(const std::string& css) {
    if (css.size() != 7 && css.size() != 4) return kUnreadable;
    // For "#f80" v is 0xF80, and the short form below makes 0xFF, 0x88 and 0x00 of it, the same as
    // "#ff8800".
    const long v = parseHexDigits(std::string_view(css).substr(1));
    if (css.size() == 7) return {uint8_t((v >> 16) & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF), 1.0f};
    // Each of the three digits doubled.
    return {uint8_t(((v & 0xF00) >> 4) | ((v >> 8) & 0xF)), uint8_t((v & 0xF0) | ((v >> 4) & 0xF)),
            uint8_t(((v & 0xF) << 4) | (v & 0xF)), 1.0f};
}

CSSColor parseFunction(const std::string& css) {
    size_t open = css.find('(');
    size_t close = css.find(')');
    // The first ")" must also be the last character, so trailing text or a second closing
    // parenthesis makes the whole text unreadable.
    if (open == std::string::npos || close == std::string::npos || close + 1 != css.size()) return kUnreadable;
    if (close < open) return kUnreadable;
    const std::string name = css.substr(0, open);
    const std::vector<std::string> params = splitParams(css.substr(open + 1, close - open - 1));
    CSSColor out;
    // The name fixes the number of parameters: "rgb" with four or "rgba" with three falls through
    // to kUnreadable.
    if ((name == "rgba" && params.size() == 4) || (name == "rgb" && params.size() == 3)) {
        out.a = params.size() == 4 ? floatComponent(params[3]) : 1.0f;
        out.r = integerComponent(params[0]);
        out.g = integerComponent(params[1]);
        out.b = integerComponent(params[2]);
    } else if ((name == "hsla" && params.size() == 4) || (name == "hsl" && params.size() == 3)) {
        out.a = params.size() == 4 ? floatComponent(params[3]) : 1.0f;
        // Degrees become turns, so 120 is 1/3. A unit after the number is ignored, as parseFloat
        // stops before it.
        float h = parseFloat(params[0]) / 360.0f;
        // A repeated +-1 never ends for huge or infinite hues.
        if (!std::isfinite(h)) return kUnreadable;
        // Keeps the fraction of a turn and also brings negative hues into range: -90 degrees is
        // -0.25, minus a floor of -1, which gives 0.75.
        h -= std::floor(h);
        const float s = floatComponent(params[1]);
        const float l = floatComponent(params[2]);
        // m2 is the highest and m1 the lowest channel value, and their mean is the lightness. For
        // "hsl(120,100%,50%)" m2 is 1 and m1 is 0; the green lookup at 1/3 gives m2, red and blue
        // give m1, and the result is (0, 255, 0).
        const float m2 = l <= 0.5f ? l * (s + 1.0f) : l + s - l * s;
        const float m1 = l * 2.0f - m2;
        // Red and blue read the same curve as green, shifted by a third of a turn either way.
        out.r = clampByte(hue(m1, m2, h + 1.0f / 3.0f) * 255.0f);
        out.g = clampByte(hue(m1, m2, h) * 255.0f);
        out.b = clampByte(hue(m1, m2, h - 1.0f / 3.0f) * 255.0f);
    } else {
        return kUnreadable;
    }
    out.a = clampUnit(out.a);
    return out;
}

} // namespace

// Writes through `count` without a test, so it must not be null. The table is static: the pointer
// stays valid and the caller must not free it.
const CSSNamedColor* cssNamedColors(size_t* count) {
    *count = sizeof(kNamedColors) / sizeof(kNamedColors[0]);
    return kNamedColors;
}

CSSColor parseCSSColor(const std::string& text) {
    std::string css;
    css.reserve(text.size());
    for (char c : text) {
        // Removes the space character wherever it stands, so "light blue" matches "lightblue".
        // Tabs and line breaks are kept and prevent a name from matching.
        if (c == ' ') continue;
        // Lowers ASCII letters by hand, which keeps the result independent of the current locale.
        css.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    for (const CSSNamedColor& entry : kNamedColors) {
        if (css.size() == std::strlen(entry.name) && css == entry.name) return entry.color;
    }
    // An empty text must not be indexed as a colour code; it goes on to parseFunction, which finds
    // no parenthesis and returns kUnreadable.
    if (!css.empty() && css[0] == '#') return parseHex(css);
    return parseFunction(css);
}

} // namespace engine
