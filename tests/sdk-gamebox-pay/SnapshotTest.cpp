// build/tools/ui_snapshot writes the pay centre, the voucher chooser and
// the result notice; pixel probes check what a player sees: the centre's
// grey page with its white cards, the orange coin price and pay button and
// the six rows with the coin row's dot filled; the chooser's grey panel over
// the dimmed game with its title and box link; the notice's white card with
// its title, status and two buttons.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr double kScale = 2;

struct Rgb {
    int r, g, b;
};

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
    // The colour at a pixel of the 2x image.
    Rgb pixel(int x, int y) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[size_t(x)];
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    // The colour at a point (in points) is near r, g, b.
    bool near(double x, double y, int r, int g, int b) const {
        Rgb p = pixel(int(x * kScale), int(y * kScale));
        return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8;
    }
    // The pixels of a box (in points) that `is` accepts: text drawn there.
    int count(double x, double y, double w, double h, const std::function<bool(Rgb)>& is) const {
        int n = 0;
        for (int py = int(y * kScale); py < int((y + h) * kScale); ++py)
            for (int px = int(x * kScale); px < int((x + w) * kScale); ++px) n += is(pixel(px, py)) ? 1 : 0;
        return n;
    }
};

bool orange(Rgb p) { return p.r > 240 && p.g > 80 && p.g < 130 && p.b < 40; }
bool blue(Rgb p) { return p.r < 70 && p.g > 120 && p.g < 170 && p.b > 220; }
bool dark(Rgb p) { return p.r < 90 && p.g < 90 && p.b < 90; }
bool white(Rgb p) { return p.r > 245 && p.g > 245 && p.b > 245; }

} // namespace

TEST(PayUiSnapshot, PayCentreChooserAndNoticeAreWritten) {
    {
        SCOPED_TRACE("pay-centre");
        Png png("pay-centre");
        ASSERT_TRUE(png.ok());
        EXPECT_EQ(cairo_image_surface_get_width(png.surface), 1334);
        EXPECT_TRUE(png.near(5, 200, 240, 240, 240));   // the page
        EXPECT_TRUE(png.near(300, 60, 255, 255, 255));  // the product card
        EXPECT_TRUE(png.near(550, 70, 255, 102, 0));    // the pay button
        EXPECT_TRUE(png.near(300, 180, 255, 255, 255)); // the rows' card
        // The price in orange and its discount beside it.
        EXPECT_GT(png.count(27, 116, 85, 24, orange), 150) << "60平台币";
        EXPECT_GT(png.count(190, 116, 60, 24, orange), 40) << "（10.0折）";
        // Six row titles, one a row; only the coin row's dot is filled.
        for (int row = 0; row < 6; ++row) EXPECT_GT(png.count(27, 163 + 36 * row, 60, 20, dark), 40) << row;
        EXPECT_TRUE(png.near(333.5, 247, 40, 144, 249));
        EXPECT_TRUE(png.near(333.5, 175, 255, 255, 255));
        EXPECT_GT(png.count(325, 166, 17, 17, blue), 20) << "an empty ring";
    }
    {
        SCOPED_TRACE("pay-coupons");
        Png png("pay-coupons");
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(png.near(5, 5, 84, 92, 100));       // the game dimmed
        EXPECT_TRUE(png.near(50, 200, 240, 240, 240));  // the panel
        EXPECT_TRUE(png.near(5, 200, 84, 92, 100));     // beside it
        EXPECT_GT(png.count(290, 62, 90, 22, dark), 100) << "选择代金券";
        EXPECT_GT(png.count(260, 290, 150, 22, blue), 100) << "去盒子领取更多代金券";
    }
    {
        SCOPED_TRACE("pay-notice");
        Png png("pay-notice");
        ASSERT_TRUE(png.ok());
        EXPECT_TRUE(png.near(5, 5, 84, 92, 100));        // the game dimmed
        EXPECT_TRUE(png.near(205, 120, 255, 255, 255));  // the card
        EXPECT_TRUE(png.near(230, 230, 170, 170, 170));  // 返回游戏
        EXPECT_TRUE(png.near(350, 230, 255, 102, 0));    // 前往盒子
        EXPECT_GT(png.count(295, 122, 80, 22, dark), 150) << "支付提示";
        EXPECT_GT(png.count(300, 162, 70, 20, dark), 80) << "支付中...";
        EXPECT_GT(png.count(240, 220, 60, 20, white), 80) << "the button's title";
    }
}
