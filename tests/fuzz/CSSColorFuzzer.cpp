// CSS colour texts as scripts assign them to fill and stroke styles: any
// bytes give a colour with alpha in [0, 1], the same colour whatever the
// case of the letters or the spaces in between, and "#" with six
// hexadecimal digits gives exactly those bytes.
#include "engine/canvas/CSSColorParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using engine::CSSColor;
using engine::parseCSSColor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CSSColor c = parseCSSColor(text);
    if (!(c.a >= 0.0f && c.a <= 1.0f)) std::abort();

    std::string upper = text, spaced, bare;
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    for (char ch : text) {
        spaced += ch;
        spaced += ' ';
        if (ch != ' ') bare += ch;
    }
    for (const std::string* other : {&upper, &spaced, &bare}) {
        const CSSColor o = parseCSSColor(*other);
        // Bytes are compared; NaN cannot occur (alpha was checked).
        if (!(o == c)) std::abort();
    }

    if (bare.size() == 7 && bare[0] == '#') {
        unsigned v = 0;
        bool hex = true;
        for (size_t i = 1; i < 7 && hex; ++i) {
            const char ch = bare[i];
            const int d = ch >= '0' && ch <= '9' ? ch - '0'
                        : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                        : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                 : -1;
            hex = d >= 0;
            v = v * 16 + unsigned(d);
        }
        if (hex && !(c == CSSColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 1.0f})) std::abort();
    }
    return 0;
}
