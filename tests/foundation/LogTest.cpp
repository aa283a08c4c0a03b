#include "engine/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string logged(const char* format, const char* text) {
    testing::internal::CaptureStdout();
    engine::log(format, text);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(Log, WritesOneLine) {
    EXPECT_EQ(logged("value %s", "7"), "value 7\n");
}

TEST(Log, LongMessageIsCutTo16380Characters) {
    const std::string message(20000, 'm');
    EXPECT_EQ(logged("%s", message.c_str()), std::string(16380, 'm') + "\n");
    const std::string fits(16380, 'f');
    EXPECT_EQ(logged("%s", fits.c_str()), fits + "\n");
}

#include "engine/foundation/LogText.h"

TEST(LogText, UrlForLogHidesUserInformationAndQuery) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://user:secret@127.0.0.1:8080/a/b?token=x#f", "https://127.0.0.1:8080/a/b?\xE2\x80\xA6"},
        {"http://user@localhost/file.zip", "http://localhost/file.zip"},
        {"ws://a:b@c@127.0.0.1?k=1", "ws://127.0.0.1?\xE2\x80\xA6"},
        {"http://127.0.0.1/p@q/r", "http://127.0.0.1/p@q/r"},
        {"https://127.0.0.1/x#frag", "https://127.0.0.1/x?\xE2\x80\xA6"},
        {"//u:p@127.0.0.1/x", "//127.0.0.1/x"},
        {"relative/path?x=1", "relative/path?\xE2\x80\xA6"},
        {"no/authority/u:p@h", "no/authority/u:p@h"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::urlForLog(c.url), c.shown) << c.url;
}

TEST(LogText, UrlForLogClipsLongPaths) {
    const std::string url = "http://u:p@127.0.0.1/" + std::string(1000, 'x');
    const std::string shown = engine::urlForLog(url);
    EXPECT_EQ(shown.find("u:p"), std::string::npos);
    EXPECT_LE(shown.size(), engine::kLogTextMaxBytes + 3);
}
