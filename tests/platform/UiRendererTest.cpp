// The renderer: a label over a coloured view written as PNG and read back by
// Pillow; the overlay composited over a game frame, with and without a view
// that hosts the frame.

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace platform::ui;

namespace {

std::string runPython(const std::string& script, const std::string& argument) {
    testsupport::Spawned run = testsupport::shell("/usr/bin/python3 -c '" + script + "' " + argument + " 2>&1");
    if (run.status != 0) run.out += " (exit " + std::to_string(run.status) + ")";
    return run.out;
}

RgbaImage solid(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
    return image;
}

} // namespace

TEST(UiRenderer, LabelOverColourAsPngReadByPillow) {
    auto box = View::create({0, 0, 100, 50});
    box->setBackgroundColor({1, 0, 0, 1});
    auto label = Label::create({10, 10, 80, 30});
    label->setText("HI");
    label->setFontSize(24);
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    box->addSubview(label);
    std::string path = std::string(ENGINE_BINARY_DIR) + "/ui-label.png";
    ASSERT_TRUE(Renderer::writePng(Renderer::renderView(*box, 2), path));

    // 200x100 pixels; red everywhere outside the label's box; white text
    // inside it, centred (as many white pixels left and right of the middle).
    const char* check = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
px = im.load()
w, h = im.size
assert (w, h) == (200, 100), im.size
white = [(x, y) for y in range(h) for x in range(w) if px[x, y][0] > 240 and px[x, y][1] > 240]
assert white, "no text"
assert all(20 <= x < 180 and 20 <= y < 80 for x, y in white), "text outside the label"
left = sum(1 for x, y in white if x < 100)
right = len(white) - left
assert abs(left - right) < 0.35 * len(white), (left, right)
assert px[0, 0] == (255, 0, 0, 255) and px[199, 99] == (255, 0, 0, 255), (px[0, 0], px[199, 99])
print("ok")
)";
    EXPECT_EQ(runPython(check, path), "ok\n");
}

TEST(UiRenderer, OverlayOverGameFrame) {
    TestDriver driver;
    auto& app = Application::instance();
    app.setScreen({100, 50}, 2);
    auto window = Window::create({0, 0, 100, 50});
    auto toast = View::create({0, 0, 50, 50});
    toast->setBackgroundColor({1, 1, 1, 0.5});
    window->addSubview(toast);
    RgbaImage frame = solid(200, 100, 0, 0, 200);
    // No window shown: the frame is left alone.
    EXPECT_FALSE(app.renderOverlay(frame.pixels.data(), 200, 100));
    EXPECT_EQ(frame.pixels[0], 0);

    window->makeKeyAndVisible();
    ASSERT_TRUE(app.renderOverlay(frame.pixels.data(), 200, 100));
    const uint8_t* covered = frame.at(10, 10);
    EXPECT_NEAR(covered[0], 128, 1);
    EXPECT_NEAR(covered[2], 228, 1);
    EXPECT_EQ(covered[3], 255);
    const uint8_t* clear = frame.at(150, 50);
    EXPECT_EQ((std::vector<int>{clear[0], clear[1], clear[2], clear[3]}), (std::vector<int>{0, 0, 200, 255}));

    // A game view at alpha 0.5 shows the frame at half over black, under its subviews.
    auto glView = View::create({0, 0, 100, 50});
    glView->setHostsGameFrame(true);
    glView->setAlpha(0.5);
    window->insertSubview(glView, 0);
    frame = solid(200, 100, 0, 0, 200);
    ASSERT_TRUE(app.renderOverlay(frame.pixels.data(), 200, 100));
    EXPECT_NEAR(frame.at(150, 50)[2], 100, 1);
    EXPECT_NEAR(frame.at(10, 10)[0], 128, 1);
    EXPECT_NEAR(frame.at(10, 10)[2], 178, 1);
}

TEST(UiRenderer, CompositeRefusesMismatchedSizes) {
    RgbaImage overlay = solid(4, 4, 1, 2, 3);
    std::vector<uint8_t> frame(5 * 4 * 4, 0);
    EXPECT_FALSE(Renderer::composite(overlay, frame.data(), 5, 4));
    EXPECT_TRUE(Renderer::composite(overlay, frame.data(), 4, 4));
    EXPECT_EQ(frame[0], 1);
    EXPECT_FALSE(Renderer::writePng({}, std::string(ENGINE_BINARY_DIR) + "/ui-empty.png"));
}
