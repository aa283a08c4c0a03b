// The pure tables of the platform layer: frame pacing, languages, locales,
// the device profile file.

#include "engine/application/DisplayLinkRate.h"
#include "engine/foundation/LanguageType.h"
#include "platform/device/DeviceProfile.h"

#include <gtest/gtest.h>

using engine::displayLinkRate;
using engine::sanitizePreferredFramesPerSecond;

// Runs tables of inputs through small conversion functions and compares each result with the
// expected value in its row. The tests share no state, and each failure message carries the row's
// input, so one bad row does not hide the others. The pacing tests cover the choice between a
// preferred rate and a whole frame interval, the language tests cover identifiers and locale
// names, and the profile tests cover defaults, overrides and refused input.
TEST(DisplayLinkRate, FollowsTheSystemVersion) {
    struct Case {
        int fps;
        float version;
        bool preferred;
        int value; // preferred rate or frame interval
        int timerFps;
    } cases[] = {
        {30, 16.4f, true, 30, 30}, {30, 9.0f, false, 2, 30}, {7, 9.0f, false, 8, 7},
        {60, 9.0f, false, 1, 60},  {7, 10.0f, true, 7, 7},   {45, 9.3f, false, 1, 60},
    };
    for (const Case& c : cases) {
        auto rate = displayLinkRate(c.fps, c.version);
        EXPECT_EQ(rate.usesPreferredFramesPerSecond, c.preferred) << c.fps << " " << c.version;
        // The value column is a rate or an interval, depending on the row. Intervals are whole
        // divisions of 60: 7 fps gives 60 / 7 = 8, and 45 fps gives 1.
        EXPECT_EQ(c.preferred ? rate.preferredFramesPerSecond : rate.frameInterval, c.value) << c.fps;
        // With an interval the timer follows what the display will really deliver: 45 fps on 9.3
        // has interval 1 and so runs at 60, and interval 8 gives 60 / 8 = 7.
        EXPECT_EQ(rate.framesPerSecond(), c.timerFps) << c.fps << " " << c.version;
    }
}

TEST(DisplayLinkRate, GuardsRatesThatWouldGiveNoInterval) {
    // The result is an optional, so false means that the rate was refused, not that it was zero.
    EXPECT_FALSE(sanitizePreferredFramesPerSecond(-1));
    EXPECT_FALSE(sanitizePreferredFramesPerSecond(-60));
    EXPECT_EQ(sanitizePreferredFramesPerSecond(0), 60); // the display rate
    EXPECT_EQ(sanitizePreferredFramesPerSecond(120), 60);
    EXPECT_EQ(sanitizePreferredFramesPerSecond(1), 1);
    // Sanitised rates never give a zero interval on old systems.
    for (int fps : {0, 1, 59, 60, 61, 1000}) {
        // Dereferencing is fine because the list holds no negative rate. Without the cap at 60, a
        // rate of 61 or 1000 would divide down to an interval of 0.
        EXPECT_GE(displayLinkRate(*sanitizePreferredFramesPerSecond(fps), 9.0f).frameInterval, 1) << fps;
    }
}

TEST(LanguageType, MapsTheLanguagePartOfTheIdentifier) {
    struct Case {
        const char* identifier;
        int type;
    } cases[] = {
        {"zh-Hans-CN", 1}, {"sv", 0},    {"pt-BR", 11}, {"", 0},     {"en-GB", 0}, {"nb-NO", 13},
        {"bg", 18},        {"ja_JP", 9}, {"DE-de", 4},  {"nl", 6},   {"no", 0},    {"-", 0},
    };
    // Only the part before the hyphen or underscore counts, in either case. Type 0 is both the
    // answer for en-GB and the fallback for unlisted or empty identifiers; "no" falls back too,
    // while "nb" has its own type.
    for (const Case& c : cases) {
        EXPECT_EQ(int(engine::languageTypeFromIdentifier(c.identifier)), c.type) << c.identifier;
    }
}

TEST(DeviceProfile, TurnsLocalesIntoLanguageTags) {
    struct Case {
        const char* locale;
        const char* tag;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN"}, {"zh_TW", "zh-Hant-TW"}, {"zh_HK.UTF-8", "zh-Hant-HK"},
        {"zh", "zh-Hans"},             {"pt_BR", "pt-BR"},      {"nl_NL.UTF-8@euro", "nl-NL"},
        {"sv", "sv"},                  {"C", ""},               {"POSIX", ""},
        {"C.UTF-8", ""},               {"", ""},
    };
    // Encoding and modifier are cut off and the underscore becomes a hyphen, so nl_NL.UTF-8@euro
    // gives nl-NL. Chinese also gains a script: Hans for CN or no region, Hant for TW and HK. C
    // and POSIX name no language and give an empty tag.
    for (const Case& c : cases) EXPECT_EQ(platform::localeToLanguageTag(c.locale), c.tag) << c.locale;
}

TEST(DeviceProfile, DefaultsAreAnIphoneAtScaleTwo) {
    platform::DeviceProfile profile;
    EXPECT_EQ(profile.pixelWidth(), 750);
    EXPECT_EQ(profile.pixelHeight(), 1334);
    EXPECT_EQ(profile.idiom, "phone");
    EXPECT_FALSE(platform::DeviceProfile::defaults().languages.empty());
}

TEST(DeviceProfile, ReadsAProfileOverTheDefaults) {
    platform::DeviceProfile profile;
    ASSERT_TRUE(platform::DeviceProfile::parse(
        R"({"screenWidth": 1024, "screenHeight": 768, "scale": 1.5, "idiom": "pad",
            "AppleLanguages": ["zh-Hans-CN", "en"], "battery": 0.5})",
        &profile));
    // 1024 * 1.5 = 1536 and 768 * 1.5 = 1152. The unknown "battery" key does not make the parse
    // fail.
    EXPECT_EQ(profile.pixelWidth(), 1536);
    EXPECT_EQ(profile.pixelHeight(), 1152);
    EXPECT_EQ(profile.idiom, "pad");
    EXPECT_EQ(profile.systemVersion, "16.4"); // absent: the default
    EXPECT_EQ(profile.languages, (std::vector<std::string>{"zh-Hans-CN", "en"}));

    // An empty list is accepted but does not leave the profile without a language: it becomes
    // "en", replacing the two entries read before.
    ASSERT_TRUE(platform::DeviceProfile::parse(R"({"AppleLanguages": []})", &profile));
    EXPECT_EQ(profile.languages, std::vector<std::string>{"en"});
}

TEST(DeviceProfile, RefusesBadValuesAndKeepsTheProfile) {
    const char* bad[] = {
        "not json", "[1]", R"({"scale": 0})", R"({"scale": "2"})", R"({"idiom": "watch"})",
        R"({"AppleLanguages": "en"})", R"({"AppleLanguages": [1]})", R"({"screenWidth": -3})",
    };
    for (const char* json : bad) {
        // A new profile for each row, so a value that slipped through cannot affect the next row.
        // The width depends on both screenWidth and scale and would show a change to either.
        platform::DeviceProfile profile;
        EXPECT_FALSE(platform::DeviceProfile::parse(json, &profile)) << json;
        EXPECT_EQ(profile.pixelWidth(), 750) << json;
    }
    platform::DeviceProfile profile;
    EXPECT_FALSE(platform::DeviceProfile::load("/nonexistent/profile.json", &profile));
}
