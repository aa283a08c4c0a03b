// build/tools/ui_snapshot writes the toast, the loading view and an alert
// as PNG files; pixel probes check what a person would see in them.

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
    int height() const { return cairo_image_surface_get_height(surface); }
    // Red, green, blue of an opaque pixel (0..255).
    void rgb(int x, int y, int* r, int* g, int* b) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[x];
        *r = int((p >> 16) & 0xff), *g = int((p >> 8) & 0xff), *b = int(p & 0xff);
    }
    bool dark(int x, int y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r < 60 && g < 60 && b < 60;
    }
    bool white(int x, int y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r > 200 && g > 200 && b > 200;
    }
};

std::string snap(const std::string& screen) {
    std::string path = testsupport::tempPath(screen + ".png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
    EXPECT_EQ(run.status, 0) << screen;
    return path;
}

} // namespace

TEST(UiSnapshot, ToastBoxIsBlackInsideItsEdgesWithWhiteText) {
    Png png(snap("toast"));
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), 1334);
    // Find the box on the middle column: the first dark pixel from the top.
    int x = png.width() / 2, top = -1, bottom = -1;
    for (int y = 0; y < png.height(); ++y)
        if (png.dark(x, y)) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GT(top, png.height() / 2); // two thirds down
    int left = x, right = x;
    int middle = (top + bottom) / 2;
    while (left > 0 && !png.white(left - 1, top + 4) && png.dark(left - 1, top + 4)) --left;
    while (right + 1 < png.width() && png.dark(right + 1, top + 4)) ++right;
    // Just inside each edge: black.
    EXPECT_TRUE(png.dark(left + 3, middle));
    EXPECT_TRUE(png.dark(right - 3, middle));
    EXPECT_TRUE(png.dark(x, top + 3));
    EXPECT_TRUE(png.dark(x, bottom - 3));
    int whites = 0;
    for (int y = top; y <= bottom; ++y)
        for (int i = left; i <= right; ++i) whites += png.white(i, y);
    EXPECT_GT(whites, 100);
    std::filesystem::remove(testsupport::tempPath("toast.png"));
}

TEST(UiSnapshot, LoadingViewShowsDotsAndItsTitle) {
    Png png(snap("loading"));
    ASSERT_TRUE(png.ok());
    // Grey dots on the white view, and grey title text under it.
    int grey = 0;
    for (int y = 240; y < 240 + 170; ++y)
        for (int x = 523; x < 523 + 288; ++x) {
            int r, g, b;
            png.rgb(x, y, &r, &g, &b);
            grey += r > 100 && r < 160 && g > 100 && g < 160 && b > 100 && b < 160;
        }
    EXPECT_GT(grey, 200);
    std::filesystem::remove(testsupport::tempPath("loading.png"));
}

TEST(UiSnapshot, AlertTitleHasDarkGlyphPixels) {
    Png png(snap("alert"));
    ASSERT_TRUE(png.ok());
    // The alert box is 270 points wide, centred; its bold title is the
    // first text row inside it.
    int x0 = (1334 - 540) / 2, x1 = x0 + 540;
    int dark = 0, firstRow = -1;
    for (int y = 0; y < png.height() && firstRow < 0; ++y)
        for (int x = x0 + 40; x < x1 - 40; ++x)
            if (png.dark(x, y)) {
                firstRow = y;
                break;
            }
    ASSERT_GT(firstRow, 0);
    for (int y = firstRow; y < firstRow + 34; ++y)
        for (int x = x0; x < x1; ++x) dark += png.dark(x, y);
    EXPECT_GT(dark, 150); // four CJK glyphs, bold
    std::filesystem::remove(testsupport::tempPath("alert.png"));
}

// The play-time limit's notice: at the screen's scale 2 the 300-point panel
// is pixels (367, 75) to (967, 675) of the 1334 x 750 screen.
TEST(UiSnapshot, GameOverPanelCentredWithTitleAndRedText) {
    Png png(snap("game-over"));
    ASSERT_TRUE(png.ok());
    ASSERT_EQ(png.width(), 1334);
    ASSERT_EQ(png.height(), 750);
    const int left = 367, top = 75, right = 967, bottom = 675;
    auto red = [&](int x, int y) {
        int r, g, b;
        png.rgb(x, y, &r, &g, &b);
        return r > 180 && g < 90 && b < 90;
    };
    // The game is dimmed by the black 20 % around the panel: grey (140, 153,
    // 166) darkened to about (112, 122, 132).
    for (auto [x, y] : {std::pair{100, 100}, {left - 6, 375}, {right + 6, 375}, {667, top - 6}, {667, bottom + 6}}) {
        int r, g, b;
        png.rgb(x, y, &r, &g, &b);
        EXPECT_NEAR(r, 112, 6) << x << "," << y;
        EXPECT_NEAR(b, 132, 6) << x << "," << y;
    }
    // White just inside each edge (the corners are rounded by 8 points).
    EXPECT_TRUE(png.white(left + 4, 375));
    EXPECT_TRUE(png.white(right - 4, 375));
    EXPECT_TRUE(png.white(667, top + 4));
    EXPECT_TRUE(png.white(667, bottom - 4));
    EXPECT_TRUE(png.white(left + 20, top + 20));
    EXPECT_TRUE(png.white(right - 20, bottom - 20));
    // The title's dark glyphs start just below y 15 and stay in the panel's
    // upper band, centred on x 150.
    int firstDark = -1, darkLeft = png.width(), darkRight = 0;
    for (int y = top; y < top + 180; ++y)
        for (int x = left; x < right; ++x)
            if (png.dark(x, y)) {
                if (firstDark < 0) firstDark = y;
                darkLeft = std::min(darkLeft, x);
                darkRight = std::max(darkRight, x);
            }
    ASSERT_GT(firstDark, 0);
    EXPECT_GE(firstDark, top + 30);
    EXPECT_LE(firstDark, top + 30 + 16);
    EXPECT_NEAR((darkLeft + darkRight) / 2.0, 667, 6);
    // Red text only inside (25, 100, 250, 100).
    int inside = 0, outside = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            bool in = x >= left + 50 && x < left + 550 && y >= top + 200 && y < top + 400;
            (in ? inside : outside) += red(x, y);
        }
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(outside, 0);
    std::filesystem::remove(testsupport::tempPath("game-over.png"));
}
