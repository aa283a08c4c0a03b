// build/tools/ui_snapshot writes the speed button and the rate panel as PNG
// files (a 667 x 375 landscape screen at scale 2); pixel probes check what a
// player would see.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Png {
    cairo_surface_t* surface = nullptr;
    explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    bool near(int x, int y, int r, int g, int b, int tolerance = 12) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[x];
        return std::abs(int((p >> 16) & 0xff) - r) <= tolerance && std::abs(int((p >> 8) & 0xff) - g) <= tolerance &&
               std::abs(int(p & 0xff) - b) <= tolerance;
    }
};

std::string snap(const std::string& screen) {
    std::string path = testsupport::tempPath(screen + ".png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
    EXPECT_EQ(run.status, 0) << screen;
    return path;
}

TEST(SpeedSnapshot, ButtonIsABlueCircleAtTheLeftEdge) {
    std::string path = snap("speed-button");
    Png png(path);
    ASSERT_TRUE(png.ok());
    // Centre (25, 125) points, radius 25: blue inside, the game's grey at
    // the square's corner outside the circle.
    EXPECT_TRUE(png.near(50, 250 + 40, 73, 155, 248));
    EXPECT_TRUE(png.near(50 + 40, 250, 73, 155, 248));
    EXPECT_FALSE(png.near(96, 204, 73, 155, 248));
    std::filesystem::remove(path);
}

TEST(SpeedSnapshot, PanelIsAWhiteCardCentredOnTheScreen) {
    std::string path = snap("speed-panel");
    Png png(path);
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), 1334);
    // Along a row below the warning text: the card's white run.
    int y = 375 + 130, left = -1, right = -1;
    for (int x = 0; x < png.width(); ++x) {
        if (png.near(x, y, 255, 255, 255, 2)) {
            if (left < 0) left = x;
            right = x;
        }
    }
    ASSERT_GE(left, 0);
    EXPECT_NEAR(right - left + 1, 630, 4); // 315 points
    EXPECT_NEAR((left + right) / 2.0, 667, 3);
    // The start button's red right of the track.
    EXPECT_TRUE(png.near(667 - 315 + 2 * 287, 375 - 140 + 2 * 37, 255, 0, 0));
    std::filesystem::remove(path);
}

} // namespace
