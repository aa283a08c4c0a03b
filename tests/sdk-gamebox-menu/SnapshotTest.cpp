// build/tools/ui_snapshot writes the floating button (out at the right edge,
// with the bundle's orange icon) and the open menu (white panel on the left).
// The welfare and server-opening tabs show their fixture lists; the home page
// its fixture player and the messages page its rows.

#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Red, green, blue of a pixel of the PNG at `path`.
void pixel(const std::string& path, int x, int y, int* r, int* g, int* b) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(surface), 1334);
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                  size_t(y) * cairo_image_surface_get_stride(surface));
    uint32_t p = row[x];
    *r = int((p >> 16) & 0xff), *g = int((p >> 8) & 0xff), *b = int(p & 0xff);
    cairo_surface_destroy(surface);
}

std::string snap(const std::string& screen) {
    std::string path = testsupport::tempPath(screen + ".png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
    EXPECT_EQ(run.status, 0) << screen;
    return path;
}

} // namespace

TEST(MenuSnapshot, FloatingButtonShowsTheBundleIconOut) {
    int r, g, b;
    // Out at (617, 130): the disc's orange just left of the centre line.
    pixel(snap("floating-button"), 617 * 2 - 40, 130 * 2, &r, &g, &b);
    EXPECT_GT(r, 200);
    EXPECT_GT(g, 90);
    EXPECT_LT(g, 170);
    EXPECT_LT(b, 80);
}

TEST(MenuSnapshot, OpenMenuShowsTheWhitePanel) {
    int r, g, b;
    std::string path = snap("floating-menu");
    pixel(path, 300, 600, &r, &g, &b); // the page area
    EXPECT_GT(r, 240);
    EXPECT_GT(g, 240);
    EXPECT_GT(b, 240);
    pixel(path, 1000, 600, &r, &g, &b); // the dimmed game beside it
    EXPECT_LT(r, 140);
}

TEST(MenuSnapshot, WelfareShowsThePacksWithTheirBars) {
    int r, g, b;
    std::string path = snap("welfare");
    pixel(path, 100, 445, &r, &g, &b); // the open pack's orange share bar (65 %)
    EXPECT_GT(r, 230);
    EXPECT_GT(g, 100);
    EXPECT_LT(g, 150);
    EXPECT_LT(b, 40);
    pixel(path, 500, 445, &r, &g, &b); // beyond the bar's end
    EXPECT_GT(b, 200);
}

TEST(MenuSnapshot, ServerOpeningShowsTheTabsAndAlternatingRows) {
    int r, g, b;
    std::string path = snap("server-opening");
    pixel(path, 160, 30, &r, &g, &b); // the selected tab "已开服"
    EXPECT_GT(r, 230);
    EXPECT_LT(b, 40);
    pixel(path, 20, 250, &r, &g, &b); // the second row, light grey
    EXPECT_EQ(r, 240);
    EXPECT_EQ(b, 240);
    pixel(path, 20, 180, &r, &g, &b); // the first row, white
    EXPECT_EQ(b, 255);
}

TEST(MenuSnapshot, WebPageShowsItsProgressLine) {
    int r, g, b;
    std::string path = snap("menu-web");
    pixel(path, 40, 90, &r, &g, &b); // the orange line under the title bar, part-way
    EXPECT_GT(r, 230);
    EXPECT_GT(g, 100);
    EXPECT_LT(g, 150);
    EXPECT_LT(b, 40);
    pixel(path, 580, 90, &r, &g, &b); // beyond its end: the white page
    EXPECT_GT(b, 200);
}

TEST(MenuSnapshot, HomeShowsTheRealNameButtonOnItsFixture) {
    int r, g, b;
    std::string path = snap("menu-home");
    pixel(path, 440, 48, &r, &g, &b); // the orange real-name button
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 0);
}

TEST(MenuSnapshot, MessagesShowTheRedActivityTagAndTheBlueOthers) {
    int r, g, b;
    std::string path = snap("menu-messages");
    pixel(path, 34, 129, &r, &g, &b); // "活动" on the first row
    EXPECT_EQ(r, 239);
    EXPECT_EQ(g, 86);
    EXPECT_EQ(b, 81);
    pixel(path, 34, 309, &r, &g, &b); // "公告" on the second
    EXPECT_EQ(r, 90);
    EXPECT_EQ(g, 185);
    EXPECT_EQ(b, 253);
}
