// Our CSS colours against headless Chromium's fillStyle normalisation: every
// named colour and in-range rgb()/hsl() forms, one Chromium run. The texts
// we read differently on purpose are listed in css-deliberate-differences.txt.

#include "engine/canvas/CSSColorParser.h"
#include "tests/webgl/scenes/ChromiumOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    int r = 0, g = 0, b = 0;
    double a = 1;
};

// "#rrggbb" or "rgba(r, g, b, a)"; false for anything else (the sentinel kept).
bool parseNormalised(const std::string& s, Colour* c) {
    if (s.size() == 7 && s[0] == '#') {
        unsigned v = 0;
        if (std::sscanf(s.c_str() + 1, "%6x", &v) != 1) return false;
        *c = {int(v >> 16), int((v >> 8) & 0xFF), int(v & 0xFF), 1};
        return true;
    }
    return std::sscanf(s.c_str(), "rgba(%d, %d, %d, %lf)", &c->r, &c->g, &c->b, &c->a) == 4;
}

std::string jsString(const std::string& s) { return "'" + s + "'"; }

TEST(CSSColorChromium, AgreesWithChromiumOnNamesAndInRangeForms) {
    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    std::vector<std::string> cases;
    size_t count = 0;
    const engine::CSSNamedColor* names = engine::cssNamedColors(&count);
    for (size_t i = 0; i < count; ++i) cases.push_back(names[i].name);
    for (int r : {0, 17, 128, 255})
        for (int g : {0, 99, 255}) cases.push_back("rgb(" + std::to_string(r) + ", " + std::to_string(g) + ", 200)");
    for (const char* p : {"0%", "50%", "100%", "33%"}) cases.push_back(std::string("rgb(") + p + "," + p + ",10%)");
    for (const char* a : {"0", "0.25", "0.5", "1"}) cases.push_back(std::string("rgba(10,20,30,") + a + ")");
    for (int h = -90; h <= 450; h += 30)
        for (const char* s : {"0%", "25%", "100%"})
            for (const char* l : {"0%", "25%", "50%", "75%", "100%"})
                cases.push_back("hsl(" + std::to_string(h) + "," + s + "," + l + ")");
    cases.push_back("hsla(200,60%,40%,0.5)");

    std::vector<std::string> deliberate;
    std::ifstream list(std::string(ENGINE_SOURCE_DIR) + "/tests/canvas/css-deliberate-differences.txt");
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') deliberate.push_back(line);
    ASSERT_EQ(deliberate.size(), 3u);

    std::ostringstream script;
    script << "var CASES = [";
    for (const std::string& c : cases) script << jsString(c) << ",";
    for (const std::string& c : deliberate) script << jsString(c) << ",";
    script << "];\nfunction normalise() {\n"
              "  var ctx = document.createElement('canvas').getContext('2d');\n"
              "  return CASES.map(function (t) { ctx.fillStyle = '#010203'; ctx.fillStyle = t; return ctx.fillStyle; })"
              ".join('\\n');\n}\n";
    std::string error;
    const std::string out = ChromiumOracle::evaluate({script.str()}, "normalise()", &error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), cases.size() + deliberate.size());

    auto same = [](const engine::CSSColor& ours, const Colour& theirs, int tolerance) {
        return std::abs(ours.r - theirs.r) <= tolerance && std::abs(ours.g - theirs.g) <= tolerance &&
               std::abs(ours.b - theirs.b) <= tolerance && std::fabs(ours.a - theirs.a) <= 0.005;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Colour theirs;
        ASSERT_TRUE(parseNormalised(lines[i], &theirs)) << cases[i] << " -> " << lines[i];
        ASSERT_FALSE(lines[i] == "#010203") << cases[i] << " is not a colour to Chromium";
        const engine::CSSColor ours = engine::parseCSSColor(cases[i]);
        // hsl is single precision here, double there.
        const int tolerance = cases[i].rfind("hsl", 0) == 0 ? 1 : 0;
        EXPECT_TRUE(same(ours, theirs, tolerance)) << cases[i] << ": ours " << int(ours.r) << "," << int(ours.g)
                                                   << "," << int(ours.b) << "," << ours.a << ", Chromium " << lines[i];
    }
    for (size_t i = 0; i < deliberate.size(); ++i) {
        Colour theirs;
        const std::string& line = lines[cases.size() + i];
        const bool readable = parseNormalised(line, &theirs) && line != "#010203";
        EXPECT_FALSE(readable && same(engine::parseCSSColor(deliberate[i]), theirs, 0))
            << deliberate[i] << " is listed as a deliberate difference but agrees";
    }
}

} // namespace
