// The font texts read in one pass against the patterns they stand for, run by
// std::regex (ECMAScript, first match) on texts short enough for it.

#include "engine/canvas/FontTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

using engine::CanvasFontSpec;
using engine::fontSourcePath;
using engine::parseCanvasFont;

namespace {

CanvasFontSpec fontByPattern(const std::string& text) {
    static const std::regex pattern("(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$)",
                                    std::regex::ECMAScript);
    CanvasFontSpec spec;
    std::smatch m;
    if (std::regex_search(text, m, pattern)) {
        spec.bold = m[1].matched;
        spec.size = std::strtod(m[2].str().c_str(), nullptr);
        spec.family = m[5].str();
    }
    return spec;
}

std::string sourceByPattern(const std::string& source) {
    static const std::regex pattern("url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)", std::regex::ECMAScript);
    std::smatch m;
    return std::regex_search(source, m, pattern) ? m[1].str() : std::string();
}

std::string show(const CanvasFontSpec& s) {
    return s.family + " " + std::to_string(s.size) + (s.bold ? " bold" : "");
}

TEST(FontTexts, CanvasFontCases) {
    struct Case {
        std::string text;
        CanvasFontSpec expected;
    };
    const Case cases[] = {
        {"bold 24px Arial", {"Arial", 24, true}},
        {"italic bold 12.5px sans-serif", {"sans-serif", 12.5, true}},
        {"Bold 20px Georgia", {"Georgia", 20, false}},
        {"12pt Arial", {"Arial", 30, false}},
        {"16px \"My Font\"", {"\"My Font\"", 16, false}},
        {"16px \"My Font\" x", {"Arial", 30, false}},  // a quoted family must end the text
        {"16px \"\"", {"Arial", 30, false}},
        {"boldbold 9px A", {"A", 9, true}},            // the first "bold" is followed by no digits
        {"bold\t\n9px\tA_b-c", {"A_b-c", 9, true}},
        {"1.5.2px X", {"X", 5.2, false}},              // "1.5" is not followed by px; "5.2" is
        {"3.px X", {"Arial", 30, false}},
        {"007px -", {"-", 7, false}},
        {"9px Mono 10px Sans", {"Mono", 9, false}},
        {"9px \"Mono\" 10px Sans", {"Sans", 10, false}},
        {"9px\n\"A B\"", {"\"A B\"", 9, false}},
        {"9px é", {"Arial", 30, false}},                 // \w is ASCII
        {"", {"Arial", 30, false}},
        // Long texts read as short ones do.
        {std::string(5000, ' ') + "bold 12px Georgia", {"Georgia", 12, true}},
        {std::string(5000, '1') + "px A", {"A", HUGE_VAL, false}},
        {std::string(5000, '1') + ".5p", {"Arial", 30, false}},
        // Texts that cost a reader going back over them the square of their
        // length: a hang here fails on the test's time-out.
        {std::string(1 << 20, ' ') + "1p", {"Arial", 30, false}},
        {std::string(1 << 20, '1') + "px", {"Arial", 30, false}},
        {[] { std::string t; for (int i = 0; i < 100000; ++i) t += "bold 1px \"a"; return t; }(), {"Arial", 30, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(parseCanvasFont(c.text)), show(c.expected)) << c.text.substr(0, 60);
        if (c.text.size() < 100) {
            EXPECT_EQ(show(fontByPattern(c.text)), show(c.expected)) << c.text;
        }
    }
}

TEST(FontTexts, FontSourceCases) {
    struct Case {
        std::string source;
        std::string path;
    };
    const Case cases[] = {
        {"url('fonts/title.ttf')", "fonts/title.ttf"},
        {"url( ' fonts/title.ttf ' )", "fonts/title.ttf"},
        {"fonts/title.ttf", ""},
        {"url(\"fonts/title.ttf\")", ""},
        {"url('')", ""},
        {"url('a b')", "a b"},
        {"url('a') url('b')", "a"},
        {"url('a')x", "a"},                 // the match need not end the text
        {"local(x), url('a.ttf') format('truetype')", "a.ttf"},
        {"url('a' ) ')", "a"},              // the shortest text that closes
        {"url('a')b')", "a"},
        {"url('a'b')", "a'b"},
        {"url('a\nb')", ""},                // "." takes no line end
        {"url('a\rb')", ""},
        {"url('a\n')", "a"},                // white space before the quote may
        {"url('\n a')", "a"},
        {"url('a\tb\v')", "a\tb"},
        {std::string("url('a\0b')", 10), std::string("a\0b", 3)},
        {"URL('a')", ""},
        {"url ('a')", ""},
        {"url('x\n url('y')", "y"},         // the first fails at the line end
        {"url('" + std::string(3000, ' ') + "p" + std::string(3000, ' ') + "')", "p"},
        // The source that took a backtracking engine seconds.
        {"url(' " + std::string(1000, ' '), ""},
        {"url(' " + std::string(1000, ' ') + "'", ""},
        {"url('" + std::string(2000, 'a') + "')", std::string(2000, 'a')},
        {std::string(2000, '(') + "url('" + std::string(2000, '\'') + ")", std::string(1999, '\'')},
        // Sources that cost a reader going back over them the square or the
        // cube of their length: a hang here fails on the test's time-out.
        {"url(' " + std::string(1 << 20, ' '), ""},
        {"url('" + std::string(1 << 20, ' ') + "a" + std::string(1 << 20, ' ') + "'", ""},
        {[] { std::string t; for (int i = 0; i < 100000; ++i) t += "url('a "; return t; }(), ""},
        {[] { std::string t; for (int i = 0; i < 100000; ++i) t += "url('a' "; return t; }(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fontSourcePath(c.source), c.path) << c.source.substr(0, 60);
        if (c.source.size() < 100) {
            EXPECT_EQ(sourceByPattern(c.source), c.path) << c.source;
        }
    }
}

// Random texts over the characters that matter to the patterns.
TEST(FontTexts, AgreeWithThePatternsOnRandomTexts) {
    std::mt19937 random(49);
    const std::string fontAlphabet = std::string("bold 0123.px\"\t\nA_-é") + '\0';
    const std::string sourceAlphabet = std::string("url()' \t\n\rab\"") + '\0';
    auto text = [&](const std::string& alphabet, const char* seed) {
        std::string t = seed;
        const size_t length = random() % 24;
        for (size_t i = 0; i < length; ++i) t.insert(random() % (t.size() + 1), 1, alphabet[random() % alphabet.size()]);
        return t;
    };
    const char* fontSeeds[] = {"", "bold 9px A", "12.5px \"A B\"", "9px"};
    const char* sourceSeeds[] = {"", "url('a')", "url( ' a ' )", "url('"};
    for (int i = 0; i < 40000; ++i) {
        const std::string font = text(fontAlphabet, fontSeeds[i % 4]);
        ASSERT_EQ(show(parseCanvasFont(font)), show(fontByPattern(font))) << font;
        const std::string source = text(sourceAlphabet, sourceSeeds[i % 4]);
        ASSERT_EQ(fontSourcePath(source), sourceByPattern(source)) << source;
    }
}

} // namespace
