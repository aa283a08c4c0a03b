// build/tools/ui_snapshot writes the menu's trade page (the orange head row
// over the listings) and the my-vouchers page (the indicator under the
// first tab, the stamp of a usable voucher) with fixture data.

#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Rgb {
    int r, g, b;
};

// A pixel of the PNG at `path` (1334 pixels wide: the landscape phone at scale 2).
Rgb pixelAt(const std::string& path, int x, int y) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    Rgb out{-1, -1, -1};
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface) == 1334) {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[x];
        out = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    cairo_surface_destroy(surface);
    return out;
}

std::string snap(const std::string& screen) {
    std::string path = testsupport::tempPath(screen + ".png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
    EXPECT_EQ(run.status, 0) << screen;
    return path;
}

bool orange(Rgb p) { return p.r > 230 && p.g > 100 && p.g < 150 && p.b < 40; }

} // namespace

TEST(ListSnapshot, TradePageShowsTheHeadRowAndListings) {
    std::string path = snap("menu-trade");
    EXPECT_TRUE(orange(pixelAt(path, 100, 40)));  // the head row's button
    Rgb row = pixelAt(path, 450, 330);            // a listing's white background
    EXPECT_GT(row.r, 240);
    EXPECT_GT(row.b, 240);
    Rgb android = pixelAt(path, 24, 360);         // the first listing's Android mark
    EXPECT_GT(android.g, android.r + 60);
}

TEST(ListSnapshot, VouchersPageShowsTheIndicatorAndStamps) {
    std::string path = snap("menu-vouchers");
    EXPECT_TRUE(orange(pixelAt(path, 517, 225)));  // the indicator under "可用代金券"
    EXPECT_TRUE(orange(pixelAt(path, 884, 301)));  // the usable voucher's stamp
    Rgb tick = pixelAt(path, 838, 488);            // the used voucher's green ring
    EXPECT_GT(tick.g, tick.r + 60);
}
