// build/tools/ui_snapshot writes the real-name form; pixel probes check what
// a person would see: the white panel centred over the dimmed game, the bold
// title, the grey-bordered fields and the two buttons side by side.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct Png {
    cairo_surface_t* surface = nullptr;
    explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    // Red, green, blue of an opaque pixel (0..255).
    void rgb(int x, int y, int* r, int* g, int* b) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[x];
        *r = int((p >> 16) & 0xff), *g = int((p >> 8) & 0xff), *b = int(p & 0xff);
    }
    bool near(int x, int y, int r0, int g0, int b0, int tolerance = 24) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return std::abs(r - r0) <= tolerance && std::abs(g - g0) <= tolerance && std::abs(b - b0) <= tolerance;
    }
};

// A point of the form (300 x 310, centred on the 667 x 375 screen) in pixels.
int px(double formX) { return int((667.0 / 2 - 150 + formX) * 2); }
int py(double formY) { return int((375.0 / 2 - 155 + formY) * 2); }

} // namespace

TEST(RealNameSnapshot, PanelFieldsAndButtons) {
    std::string path = testsupport::tempPath("realname.png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", "realname", path});
    ASSERT_EQ(run.status, 0);
    Png png(path);
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), 1334);
    // The game, dimmed by 20 % black, around the panel; the panel white.
    EXPECT_TRUE(png.near(px(-20), py(150), 112, 123, 133, 8));
    EXPECT_TRUE(png.near(px(5), py(300), 255, 255, 255, 4));
    EXPECT_TRUE(png.near(px(295), py(5), 255, 255, 255, 4));
    // The title's dark glyphs on its row.
    int dark = 0;
    for (int y = py(18); y < py(43); ++y)
        for (int x = px(100); x < px(200); ++x) dark += png.near(x, y, 0, 0, 0, 60);
    EXPECT_GT(dark, 150);
    // Each field's 1-point light grey border, white inside.
    for (double fieldY : {122.0, 178.0}) {
        EXPECT_TRUE(png.near(px(18) + 1, py(fieldY), 170, 170, 170)) << fieldY;
        EXPECT_TRUE(png.near(px(18) + 6, py(fieldY), 255, 255, 255, 4)) << fieldY;
    }
    // Refuse (light grey) on the left, submit (orange) on the right.
    EXPECT_TRUE(png.near(px(25), py(236), 230, 230, 230, 6));
    EXPECT_TRUE(png.near(px(165), py(236), 255, 128, 0, 6));
    EXPECT_TRUE(png.near(px(275), py(268), 255, 128, 0, 6));
    std::filesystem::remove(path);
}
