#include "engine/canvas/CSSColorParser.h"
#include "tests/files/FileUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

using engine::CSSColor;
using engine::parseCSSColor;

namespace {

struct Case {
    const char* text;
    CSSColor expected;
};

std::string show(const CSSColor& c) {
    std::ostringstream s;
    s << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << c.a;
    return s.str();
}

TEST(CSSColor, ReadsTheFormsAndGivesOpaqueBlackForTheRest) {
    const Case cases[] = {
        {" Red ", {255, 0, 0, 1}},
        {"RGB(255, 0, 0)", {255, 0, 0, 1}},
        {"transparent", {0, 0, 0, 0}},
        {"#FFF", {255, 255, 255, 1}},
        {"#0f8", {0, 255, 136, 1}},
        {"#12345", {0, 0, 0, 1}},
        {"#abcd", {0, 0, 0, 1}},
        {"#zzz", {0, 0, 0, 1}},
        {"#102030", {16, 32, 48, 1}},
        {"rgb(300,-5,50%)", {255, 0, 128, 1}},
        {"rgb(10.9,20,30)", {10, 20, 30, 1}},
        {"rgba(0,0,0,0.5)", {0, 0, 0, 0.5f}},
        {"rgba(10,20,30,150%)", {10, 20, 30, 1}},
        {"rgba(0,0,0)", {0, 0, 0, 1}},
        {"rgb(0,0,0,1)", {0, 0, 0, 1}},
        {"rgb(1,2,3)x", {0, 0, 0, 1}},
        {"rgb(1,2,3,)", {1, 2, 3, 1}},  // a trailing comma adds no piece
        {"rgb(1,,3)", {1, 0, 3, 1}},
        {"hsl(120,100%,50%)", {0, 255, 0, 1}},
        {"hsl(-120,100%,50%)", {0, 0, 255, 1}},
        {"hsl(0,1,0.5)", {255, 0, 0, 1}},
        {"hsla(240,100%,50%,0.25)", {0, 0, 255, 0.25f}},
        {"", {0, 0, 0, 1}},
        {"rebeccapurple", {0, 0, 0, 1}},
        {"cmyk(1,2,3)", {0, 0, 0, 1}},
        // Long digit strings saturate instead of overflowing.
        {"rgb(99999999999999999999999999,1,-99999999999999999999999999)", {255, 1, 0, 1}},
        // NaN in a channel, saturation, lightness or alpha counts as 0.
        {"rgba(nan%,1,2,nan)", {0, 1, 2, 0}},
        {"hsl(0,nan,nan%)", {0, 0, 0, 1}},
        {"hsla(0,100%,50%,nan%)", {255, 0, 0, 0}},
        {"nan", {0, 0, 0, 1}},
        // Hues that a step-by-one normalisation never finishes.
        {"hsl(1e30,50%,50%)", {191, 64, 64, 1}},  // a whole number of turns
        {"hsl(1e39,1,0.5)", {0, 0, 0, 1}},        // beyond single precision: no hue
        {"hsl(-1e39,1,0.5)", {0, 0, 0, 1}},
        {"hsl(7200000,100%,50%)", {255, 0, 0, 1}},
        // Only the characters named: hexadecimal digits after "#"; a sign
        // and decimal digits for an integer; sign, digits, fraction and
        // exponent for a number. Reading stops at anything else.
        {"#+ff", {0, 0, 0, 1}},
        {"#-ff", {0, 0, 0, 1}},
        {"#0xf", {0, 0, 0, 1}},
        {"#0x1234", {0, 0, 0, 1}},
        {"#\tff", {0, 0, 0, 1}},
        {"#12z", {0, 17, 34, 1}},                  // 0x12 read, then doubled
        {"#ff\t", {0, 255, 255, 1}},
        {"rgb(\t10,0,0)", {0, 0, 0, 1}},
        {"rgb(10\t,0,0)", {10, 0, 0, 1}},
        {"rgb(+10,0,0)", {10, 0, 0, 1}},
        {"rgb(\v50%,0,0)", {0, 0, 0, 1}},
        {"rgb(5e1%,0,0)", {128, 0, 0, 1}},
        {"rgb(1e2,0,0)", {1, 0, 0, 1}},
        {"rgba(0,0,0,\n1)", {0, 0, 0, 0}},
        {"rgba(0,0,0,0x1)", {0, 0, 0, 0}},
        {"rgba(0,0,0,.5e0)", {0, 0, 0, 0.5f}},
        {"rgba(0,0,0,1e)", {0, 0, 0, 1}},
        {"hsl(\t120,100%,50%)", {255, 0, 0, 1}},  // the hue reads as 0
        {"hsl(-inf,1,1)", {255, 255, 255, 1}},
        {"hsl(inf,1,1)", {255, 255, 255, 1}},
        {"hsl(nan,1,1)", {255, 255, 255, 1}},
        {"hsl(0x10,100%,50%)", {255, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(parseCSSColor(c.text)), show(c.expected)) << c.text;
    }
}

// The HSL arithmetic against Python's colorsys; single against double
// precision may differ by one.
TEST(CSSColor, HslAgreesWithPythonColorsys) {
    std::ostringstream input;
    for (int h = -360; h <= 720; h += 37)
        for (int s = 0; s <= 100; s += 20)
            for (int l = 0; l <= 100; l += 10) input << h << " " << s << " " << l << "\n";
    const char* code =
        "import colorsys, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    h, s, l = (float(v) for v in line.split())\n"
        "    r, g, b = colorsys.hls_to_rgb((h / 360.0) % 1.0, l / 100.0, s / 100.0)\n"
        "    print(*(min(255, max(0, int(v * 255 + 0.5))) for v in (r, g, b)))\n";
    const std::string path = std::string(ENGINE_BINARY_DIR) + "/tests/canvas/hsl-cases.txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(input.str().c_str(), f);
    fclose(f);
    std::string output;
    ASSERT_EQ(filetest::python(code, {path}, &output), 0);
    std::istringstream cases(input.str()), expected(output);
    int h, s, l, checked = 0;
    while (cases >> h >> s >> l) {
        int r, g, b;
        ASSERT_TRUE(expected >> r >> g >> b);
        const std::string text =
            "hsl(" + std::to_string(h) + "," + std::to_string(s) + "%," + std::to_string(l) + "%)";
        const CSSColor c = parseCSSColor(text);
        EXPECT_NEAR(c.r, r, 1) << text;
        EXPECT_NEAR(c.g, g, 1) << text;
        EXPECT_NEAR(c.b, b, 1) << text;
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

} // namespace
