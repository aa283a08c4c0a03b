// build/tools/ui_snapshot regis: the test login screen as a person sees it,
// probed pixel by pixel (a 667 x 375 point screen at scale 2).

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

TEST(UiSnapshot, RegisShowsItsTitleFieldAndGreenButton) {
    const std::string path = testsupport::tempPath("regis.png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", "regis", path});
    ASSERT_EQ(run.status, 0);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(png), 1334);
    auto rgb = [&](int x, int y) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                      size_t(y) * cairo_image_surface_get_stride(png));
        return row[x] & 0xffffff;
    };
    auto dark = [&](int x, int y) {
        uint32_t p = rgb(x, y);
        return ((p >> 16) & 0xff) < 90 && ((p >> 8) & 0xff) < 90 && (p & 0xff) < 90;
    };
    // White screen around the controls.
    EXPECT_EQ(rgb(20, 20), 0xffffffu);
    // The title "母包sdk登录": dark glyph pixels in the label's box
    // (0.25 W, H / 5, 0.5 W, H / 10), none above it.
    int glyphs = 0;
    for (int y = 150; y < 225; ++y)
        for (int x = 333; x < 1000; ++x) glyphs += dark(x, y);
    EXPECT_GT(glyphs, 300);
    int above = 0;
    for (int y = 60; y < 140; ++y)
        for (int x = 333; x < 1000; ++x) above += dark(x, y);
    EXPECT_EQ(above, 0);
    // The login button (3 W / 8, 3 H / 5, W / 4, H / 10) is green at its edge.
    uint32_t button = rgb(500 + 8, 450 + 8);
    EXPECT_GT((button >> 8) & 0xff, 200u);
    EXPECT_LT((button >> 16) & 0xff, 60u);
    cairo_surface_destroy(png);
    std::filesystem::remove(path);
}
