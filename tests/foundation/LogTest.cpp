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
