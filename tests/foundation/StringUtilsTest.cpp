#include "engine/foundation/StringUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

TEST(StringUtils, FormatsPrintfStyle) {
    EXPECT_EQ(engine::StringUtils::format("%d-%s-%.2f", 7, "ab", 1.5), "7-ab-1.50");
    EXPECT_EQ(engine::StringUtils::format("%s", ""), "");
}

TEST(StringUtils, LongOutputIsNotCut) {
    const std::string big(199990, 'x');
    const std::string text = engine::StringUtils::format("<%s>%08d", big.c_str(), 42);
    ASSERT_EQ(text.size(), 200000u);
    EXPECT_EQ(text, "<" + big + ">00000042");
}

TEST(StringUtils, FormatterErrorGivesAnEmptyString) {
    // A wide character that the C locale cannot convert makes vsnprintf fail.
    EXPECT_EQ(engine::StringUtils::format("a%lsb", L"\u00e9"), "");
}

TEST(StringUtils, NextPowerOfTwo) {
    struct Case {
        uint32_t in, out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {33, 64}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u},
                 {0x80000001u, 0}};
    for (const Case& c : cases) EXPECT_EQ(engine::nextPowerOfTwo(c.in), c.out) << c.in;
}

TEST(StringUtils, SecondsNowIsTheWallClock) {
    const double wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(engine::utils::secondsNow(), wall, 1.0);
}
