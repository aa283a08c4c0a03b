#include "platform/foundation/Md5.h"

#include <gtest/gtest.h>

#include <string>

// Digests from RFC 1321's test suite, plus a zero byte inside the text and
// non-ASCII UTF-8, which peers sign over byte for byte.
TEST(Md5Test, DigestsMatchTheReference) {
    struct Case { std::string text; const char* hex; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        {"温馨提示", "947d983961bd9a8fcc2ea78818fbd5f1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::md5Hex(c.text), c.hex) << c.text;
    }
}

TEST(Md5Test, UpperCaseOnRequest) {
    EXPECT_EQ(platform::md5Hex("abc", platform::HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
}
