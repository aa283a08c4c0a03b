#pragma once
// CSS colour texts as scripts give them to a canvas's fill and stroke styles:
// names, "#rgb", "#rrggbb", rgb(), rgba(), hsl() and hsla(). Never fails: a
// text it cannot read gives opaque black. Pure; any thread.

#include <cstdint>
#include <string>

namespace engine {

struct CSSColor {
    uint8_t r = 0, g = 0, b = 0;
    float a = 1.0f;
    bool operator==(const CSSColor&) const = default;
};

CSSColor parseCSSColor(const std::string& text);

// The named colours in table order ("transparent" first); for tests.
struct CSSNamedColor {
    const char* name;
    CSSColor color;
};
const CSSNamedColor* cssNamedColors(size_t* count);

} // namespace engine
