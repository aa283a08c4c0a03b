/*
 * Loads font files through loadFont and follows the result from the returned family name, through
 * the script-name map, to the font a canvas context picks. The single test depends on its order:
 * the installed families are checked before anything is registered, and the context is made after
 * the loads.
 */
#include "CanvasTestSupport.h"

#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/canvas/FontLoader.h"
#include "engine/files/FileUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string url(const std::string& path) { return "url('" + path + "')"; }

// One sequence: fonts stay registered for the life of the process.
TEST(FontLoader, RegistersNewFamiliesAndMapsTheScriptName) {
    ASSERT_NE(engine::FileUtils::getInstance(), nullptr);
    const std::vector<std::string> installed = engine::getFontFamilyNames();
    ASSERT_FALSE(installed.empty());
    // rfind from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& family : installed) ASSERT_EQ(family.rfind("DejaVu", 0), 0u) << family;

    struct Case {
        const char* family;
        std::string source;
        std::optional<std::string> result;
    };
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const Case cases[] = {
        {"Title", canvastest::kFreeSans, std::nullopt},                // no url form
        {"Title", "url(\"" + std::string(canvastest::kFreeSans) + "\")", std::nullopt},  // double quotes
        {"Title", "url('/no/such/font.ttf')", std::nullopt},
        {"Title", "url('" + std::string(ENGINE_SOURCE_DIR) + "/tests/canvas/fonts.conf.in')", std::nullopt},
        {"Plain", url(dejavu), std::nullopt},                          // already installed
        {"Title", "url( ' " + std::string(canvastest::kFreeSans) + " ' )", "FreeSans"},
        {"Title", url(canvastest::kFreeSans), std::nullopt},           // the same file again
        {"Title", url(canvastest::kFreeSerif), "FreeSerif"},           // Title keeps FreeSans
    };
    // The rows build on each other: FreeSans is refused the second time because an earlier row
    // registered it, and FreeSerif is registered although Title is already taken.
    for (const Case& c : cases) {
        EXPECT_EQ(engine::loadFont(c.family, c.source), c.result) << c.source;
    }
    EXPECT_EQ(engine::getFontFamilyNameMap().at("Title"), "FreeSans");
    EXPECT_EQ(engine::getFontFamilyNameMap().count("Plain"), 0u);

    engine::CanvasRenderingContext2D ctx(10, 10);
    // The script's name Title is turned into the family the file itself carries.
    ctx.setFont("24px Title");
    EXPECT_EQ(ctx.backend().describeFont(), "FreeSans 24px");
    ctx.setFont("24px FreeSerif");
    EXPECT_EQ(ctx.backend().describeFont(), "FreeSerif 24px");
}

} // namespace
