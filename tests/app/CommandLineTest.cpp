/*
 * Checks how an argument list becomes the run's options or one exact error message, and which
 * OpenAL driver lists count as starting with the null driver.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using app::parseCommandLine;

TEST(CommandLine, ParsesEveryOption) {
    std::string error;
    auto line = parseCommandLine({"--bundle", "b", "--writable", "w", "--window", "--frames", "12", "--fast",
                                  "--screenshot", "s.png", "--touch-replay", "t", "--profile", "p"},
                                 error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->bundle, "b");
    EXPECT_EQ(line->writable, "w");
    EXPECT_TRUE(line->window);
    EXPECT_EQ(line->frames, 12);
    EXPECT_TRUE(line->fast);
    EXPECT_EQ(line->screenshot, "s.png");
    EXPECT_EQ(line->touchReplay, "t");
    EXPECT_EQ(line->profile, "p");
}

TEST(CommandLine, DefaultsToHeadlessWithoutFrameLimit) {
    std::string error;
    auto line = parseCommandLine({}, error);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->window);
    // A count of -1 means no limit; since the parser refuses "-3", a negative count does not come
    // from the tested command lines.
    EXPECT_EQ(line->frames, -1);
}

TEST(CommandLine, RejectsBadArguments) {
    // A count must be digits to its end: "5x" is refused whole, not read as 5.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "ten"}, "--frames needs a count, got \"ten\""},
        {{"--frames", "-3"}, "--frames needs a count, got \"-3\""},
        {{"--frames", "5x"}, "--frames needs a count, got \"5x\""},
        {{"--colour"}, "unknown argument \"--colour\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

// Which ALSOFT_DRIVERS values leave a headless run on OpenAL Soft's null
// device, whose mix then follows virtual time under --fast.
TEST(CommandLine, FirstOpenALDriverIsNull) {
    // The first usable entry decides. Empty entries and those excluded with a leading "-" are
    // skipped, so "-pulse,null" and ",null" count, while "wave,null" does not. Names match whole,
    // apart from surrounding spaces.
    struct Case {
        const char* drivers;
        bool null;
    } cases[] = {
        {nullptr, false},     {"", false},          {"null", true},      {" null ", true},
        {"null,", true},      {"-pulse,null", true}, {",null", true},     {"wave", false},
        {"wave,null", false}, {"pulse,", false},    {"nullx", false},    {"-null", false},
    };
    for (const auto& c : cases) {
        // A null pointer stands for an unset variable and must not be streamed as a string, hence
        // the replacement text.
        EXPECT_EQ(app::firstOpenALDriverIsNull(c.drivers), c.null) << (c.drivers ? c.drivers : "(unset)");
    }
}
