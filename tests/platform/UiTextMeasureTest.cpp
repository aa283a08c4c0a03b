// Text measuring with pango: one line when unconstrained, wrapping at the
// width (between characters when asked), CJK text, empty text.

#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::ui;

TEST(UiTextMeasure, OneLineGrowsWithTextAndFontSize) {
    Size one = TextMeasure::boundingRect("Hello", 16, {kUnbounded, 40});
    Size two = TextMeasure::boundingRect("Hello Hello", 16, {kUnbounded, 40});
    Size big = TextMeasure::boundingRect("Hello", 32, {kUnbounded, 40});
    EXPECT_GT(one.width, 20);
    EXPECT_GT(two.width, one.width * 1.8);
    EXPECT_NEAR(big.width, one.width * 2, one.width * 0.05);
    EXPECT_EQ(one.height, two.height);
    EXPECT_GT(one.height, 16);
    EXPECT_LT(one.height, 32);
    // The height constraint never cuts: it is a single line anyway.
    EXPECT_EQ(TextMeasure::boundingRect("Hello", 16, {kUnbounded, 1}), one);
    EXPECT_EQ(TextMeasure::boundingRect("", 16, {100, kUnbounded}), (Size{0, 0}));
}

TEST(UiTextMeasure, WidthConstraintWraps) {
    const std::string word(60, 'm'); // no break opportunity but between characters
    Size line = TextMeasure::boundingRect("m", 16, {kUnbounded, kUnbounded});
    struct Case {
        std::string text;
        TextWrap wrap;
    } cases[] = {{word, TextWrap::Char}, {word, TextWrap::Word}, {"一二三四五六七八九十一二三四五六七八九十一二三", TextWrap::Char}};
    for (const auto& c : cases) {
        Size single = TextMeasure::boundingRect(c.text, 16, {kUnbounded, kUnbounded}, c.wrap);
        Size wrapped = TextMeasure::boundingRect(c.text, 16, {100, kUnbounded}, c.wrap);
        SCOPED_TRACE(c.text);
        EXPECT_GT(single.width, 200);
        EXPECT_LE(wrapped.width, 100);
        int lines = int(std::lround(wrapped.height / line.height));
        EXPECT_GE(lines, int(std::ceil(single.width / 100)));
        EXPECT_NEAR(wrapped.height, lines * line.height, 0.5);
    }
    // CJK: each character about one em wide.
    Size cjk = TextMeasure::boundingRect("中文字", 20, {kUnbounded, kUnbounded});
    EXPECT_NEAR(cjk.width, 60, 3);
}
