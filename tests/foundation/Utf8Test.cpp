#include "engine/foundation/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

// Each bad form also after an ASCII run of 8 or more, so the word-at-a-time
// path hands over to the byte path at the fault.
TEST(Utf8, StrictValidation) {
    const Utf8Case cases[] = {
        {"empty", "", true},
        {"ascii", "hello, world", true},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
        {"embedded NUL", std::string("a\0b", 3), true},
        {"overlong two bytes", "\xc0\x80", false},
        {"overlong three bytes", "\xe0\x80\x80", false},
        {"overlong four bytes", "\xf0\x80\x80\x80", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte F5", "\xf5\x80\x80\x80", false},
        {"lone continuation", "\x80", false},
        {"cut short", "\xe2\x82", false},
        {"bad continuation", "\xc3\x28", false},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(engine::isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
        const std::string late = "0123456789abcdef" + c.bytes;
        EXPECT_EQ(engine::isValidUtf8(late.data(), late.size()), c.valid) << c.name << " after ASCII";
    }
}

} // namespace
