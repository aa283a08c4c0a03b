// build/tools/ui_snapshot writes the login screen and the sub-account
// screen; pixel probes check what a player sees: the game dimmed to half
// behind the white, rounded form with its orange button, and the grey
// sub-account page with its white list and orange add button.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr double kScale = 2;

struct Png {
    cairo_surface_t* surface = nullptr;
    explicit Png(const std::string& screen) {
        std::string path = testsupport::tempPath(screen + ".png");
        auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
        EXPECT_EQ(run.status, 0) << screen;
        surface = cairo_image_surface_create_from_png(path.c_str());
    }
    ~Png() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    // The colour at a point (in points) as 0xRRGGBB.
    void rgb(double x, double y, int* r, int* g, int* b) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y * kScale) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[size_t(x * kScale)];
        *r = int((p >> 16) & 0xff), *g = int((p >> 8) & 0xff), *b = int(p & 0xff);
    }
    bool near(double x, double y, int r0, int g0, int b0) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return std::abs(r - r0) < 8 && std::abs(g - g0) < 8 && std::abs(b - b0) < 8;
    }
    bool orange(double x, double y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r > 240 && g > 100 && g < 150 && b < 70;
    }
};

} // namespace

TEST(LoginScreenSnapshot, FormOverTheDimmedGame) {
    Png png("login-screen");
    ASSERT_TRUE(png.ok());
    // The game's grey (0.55, 0.6, 0.65) under black at 50 %.
    EXPECT_TRUE(png.near(20, 20, 70, 77, 83));
    EXPECT_TRUE(png.near(650, 360, 70, 77, 83));
    // The 300 x 310 form centred: white inside, rounded at its corners.
    EXPECT_TRUE(png.near(200, 45, 255, 255, 255));
    EXPECT_TRUE(png.near(470, 330, 255, 255, 255));
    EXPECT_TRUE(png.near(184.5, 33.5, 70, 77, 83)); // cut off by the corner radius
    EXPECT_TRUE(png.orange(333.5, 260));
}

TEST(LoginScreenSnapshot, SubAccountScreen) {
    Png png("subname");
    ASSERT_TRUE(png.ok());
    EXPECT_TRUE(png.near(5, 5, 245, 245, 245));        // the page
    EXPECT_TRUE(png.near(400, 250, 255, 255, 255));    // the list
    EXPECT_TRUE(png.orange(60, 345));                  // the add button
}
