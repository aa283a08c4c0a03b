/*
 * Checks the text form of an input replay: parse() turns each line of frame number, event name and
 * arguments into one event, in file order, and a single malformed line makes it refuse the whole
 * text.
 */
#include "app/TouchReplay.h"

#include <gtest/gtest.h>

using app::TouchReplay;

TEST(TouchReplay, ReadsTouchAndLifecycleLines) {
    auto replay = TouchReplay::parse("# a comment\n"
                                     "\n"
                                     "3 began 1 10 20 2 30.5 40   # two fingers\n"
                                     "4 moved 1 11 21\n"
                                     "4 ended 1 11 21\n"
                                     "6 cancelled 2 30.5 40\n"
                                     "9 hide\n"
                                     "12 show\n"
                                     "12 text abc\n");
    ASSERT_TRUE(replay);
    const auto& events = replay->events();
    // Nine lines give seven events, because the comment and the blank line are skipped. Two events
    // may share a frame, as at 4 and 12.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].frame, 3u);
    EXPECT_EQ(events[0].kind, TouchReplay::Kind::BEGAN);
    ASSERT_EQ(events[0].touches.size(), 2u);
    EXPECT_EQ(events[0].touches[1].id, 2u);
    EXPECT_EQ(events[0].touches[1].x, 30.5f);
    EXPECT_EQ(events[3].kind, TouchReplay::Kind::CANCELLED);
    EXPECT_EQ(events[4].kind, TouchReplay::Kind::HIDE);
    EXPECT_TRUE(events[4].touches.empty());
    EXPECT_EQ(events[5].frame, 12u);
    EXPECT_EQ(events[6].kind, TouchReplay::Kind::TEXT);
    EXPECT_EQ(events[6].text, "abc");
}

TEST(TouchReplay, RefusesMalformedLines) {
    // Touches come in threes of id, x and y; ids and frames are plain unsigned integers, and
    // coordinates must be finite. Frames may not go backwards, and 18446744073709551616 is 2^64,
    // one past the 64-bit maximum.
    const char* bad[] = {
        "x began 1 2 3",       "3 tap 1 2 3",   "3 began",        "3 began 1 2",
        "3 began 1 2 3 4",     "3 hide 1 2 3",  "5 began 1 2 3\n4 ended 1 2 3",
        "3 began 1 2 three",   "-1 hide",       "1.5 hide",       "3 began -1 2 3",
        "3 began 2.5 2 3",     "3 began 1e2 2 3", "3 began 1 inf 3", "18446744073709551616 hide",
        "3 text",              "3 text a b",    "5 hide\n4 text a",
    };
    for (const char* text : bad) EXPECT_FALSE(TouchReplay::parse(text)) << text;
    EXPECT_FALSE(TouchReplay::load("/nonexistent/replay.txt"));
}
