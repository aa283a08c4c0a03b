// build/tools/ui_snapshot writes the login panel in each mode; pixel probes
// check what a player would see: the white panel's size and place, the
// orange main buttons, the two registration icons, the waiting rows.

#include "tests/support/Spawn.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// The panel is centred on a 667 x 375 screen at scale 2.
constexpr double kScale = 2, kPanelX = 183.5;

struct Png {
    cairo_surface_t* surface = nullptr;
    explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int height() const { return cairo_image_surface_get_height(surface); }
    void rgb(int x, int y, int* r, int* g, int* b) const {
        auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                      size_t(y) * cairo_image_surface_get_stride(surface));
        uint32_t p = row[x];
        *r = int((p >> 16) & 0xff), *g = int((p >> 8) & 0xff), *b = int(p & 0xff);
    }
    bool white(int x, int y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r > 245 && g > 245 && b > 245;
    }
    bool orange(int x, int y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r > 240 && g > 100 && g < 150 && b < 70;
    }
    bool grey(int x, int y) const { // the icons' and dots' grey
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return r > 110 && r < 175 && std::abs(r - g) < 8 && std::abs(r - b) < 8;
    }
    bool blue(int x, int y) const {
        int r, g, b;
        rgb(x, y, &r, &g, &b);
        return b > 170 && r < 120;
    }
    // A point of the panel (whose top is `top` points) in pixels.
    bool at(bool (Png::*test)(int, int) const, double x, double y, double top) const {
        return (this->*test)(int((kPanelX + x) * kScale), int((top + y) * kScale));
    }
    // The white panel's rows on the middle column: first and last, in points.
    std::pair<double, double> panelRows() const {
        int x = int(333.5 * kScale), first = -1, last = -1;
        for (int y = 0; y < height(); ++y)
            if (white(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
        return {first / kScale, (last + 1) / kScale};
    }
};

std::string snap(const std::string& screen) {
    std::string path = testsupport::tempPath(screen + ".png");
    auto run = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/tools/ui_snapshot", screen, path});
    EXPECT_EQ(run.status, 0) << screen;
    return path;
}

struct Shot {
    std::string path;
    Png png;
    double top = 0;
    explicit Shot(const std::string& screen, double height) : path(snap(screen)), png(path) {
        top = (375 - height) / 2;
    }
    ~Shot() { std::filesystem::remove(path); }
};

} // namespace

TEST(LoginSnapshot, PanelIsCentredAndAsTallAsItsModesRows) {
    const std::pair<const char*, double> cases[] = {
        {"login-0", 310}, {"login-1", 310}, {"login-2", 310}, {"login-3", 213}, {"login-4", 173}};
    for (const auto& [screen, height] : cases) {
        SCOPED_TRACE(screen);
        Shot shot(screen, height);
        ASSERT_TRUE(shot.png.ok());
        auto [first, last] = shot.png.panelRows();
        EXPECT_NEAR(first, shot.top, 0.5);
        EXPECT_NEAR(last, shot.top + height, 0.5);
        // 300 points wide: white just inside both edges, the game just outside.
        double middle = height / 2;
        EXPECT_TRUE(shot.png.at(&Png::white, 1, middle, shot.top));
        EXPECT_TRUE(shot.png.at(&Png::white, 299, middle, shot.top));
        EXPECT_FALSE(shot.png.at(&Png::white, -1, middle, shot.top));
        EXPECT_FALSE(shot.png.at(&Png::white, 301, middle, shot.top));
    }
}

TEST(LoginSnapshot, LoginFormShowsTheOrangeLoginButton) {
    Shot shot("login-0", 310);
    ASSERT_TRUE(shot.png.ok());
    // loginButton (18, 206, 264, 44): orange near its corners, white title in the middle.
    EXPECT_TRUE(shot.png.at(&Png::orange, 24, 210, shot.top));
    EXPECT_TRUE(shot.png.at(&Png::orange, 276, 246, shot.top));
    EXPECT_FALSE(shot.png.at(&Png::orange, 24, 200, shot.top));
}

// The user icon fills (10, 9) of its 20 x 20 square (the head) and leaves
// (5.8, 10) empty; the phone icon leaves (10, 9) empty (its screen) and
// fills (5.8, 10) (its side).
TEST(LoginSnapshot, RegistrationModesShowTheirOwnIcons) {
    struct Case {
        const char* screen;
        double rowY; // the name row's top in the panel
        bool user;
    };
    for (const Case& c : {Case{"login-1", 80, true}, Case{"login-2", 50, false}}) {
        SCOPED_TRACE(c.screen);
        Shot shot(c.screen, 310);
        ASSERT_TRUE(shot.png.ok());
        double ix = 18 + 10, iy = c.rowY + 10;
        EXPECT_EQ(shot.png.at(&Png::grey, ix + 10, iy + 9, shot.top), c.user);
        EXPECT_EQ(shot.png.at(&Png::grey, ix + 5.8, iy + 10, shot.top), !c.user);
        // The register button under the form.
        double button = c.rowY + 45 + (c.user ? 0 : 45) + 50 + 30;
        EXPECT_TRUE(shot.png.at(&Png::orange, 24, button + 4, shot.top));
        if (!c.user) // the get-code button beside the code field
            EXPECT_TRUE(shot.png.at(&Png::orange, 18 + 158 + 4, 95 + 4, shot.top));
    }
}

TEST(LoginSnapshot, WaitingModesShowDotsAndOnlyLoginHasTheChangeButton) {
    for (const auto& [screen, height] : {std::pair{"login-3", 213.0}, std::pair{"login-4", 173.0}}) {
        SCOPED_TRACE(screen);
        Shot shot(screen, height);
        ASSERT_TRUE(shot.png.ok());
        // Grey dots in the progress row (78, 45, 144, 85).
        int grey = 0, blue = 0;
        for (double y = 45; y < 130; y += 0.5)
            for (double x = 78; x < 222; x += 0.5) grey += shot.png.at(&Png::grey, x, y, shot.top);
        EXPECT_GT(grey, 100);
        // The change-account button's blue border and title (60, 158, 180, 35).
        for (double y = 150; y < 200 && y < height; y += 0.5)
            for (double x = 55; x < 245; x += 0.5) blue += shot.png.at(&Png::blue, x, y, shot.top);
        if (std::string(screen) == "login-3") EXPECT_GT(blue, 200);
        else EXPECT_EQ(blue, 0);
    }
}
