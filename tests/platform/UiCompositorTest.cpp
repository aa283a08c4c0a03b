// The compositor's surfaces on Mesa's software GL: each SDK window and each
// view over the game's window is drawn and uploaded on its own, again only
// when a view in it changed; a fading toast changes only the composition.

#include "platform/gl/Surface.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace platform::ui;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class UiCompositor : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SurfaceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        surface_ = platform::Surface::create(options);
        if (!surface_) GTEST_SKIP() << "no headless GL surface";
        driver_ = std::make_unique<TestDriver>();
        Application::instance().setScreen({double(kWidth), double(kHeight)}, 1);
        game_ = Window::create({0, 0, double(kWidth), double(kHeight)});
        gameView_ = View::create({0, 0, double(kWidth), double(kHeight)});
        gameView_->setHostsGameFrame(true);
        game_->addSubview(gameView_);
        game_->makeKeyAndVisible();
        Compositor::instance().reset();
    }
    void TearDown() override {
        Compositor::instance().reset();
        driver_.reset();
    }

    // The game's frame (blue), the view layer drawn over it; the pixel at (x, y), rows from the top.
    std::array<int, 4> frame(int x, int y) {
        glBindFramebuffer(GL_FRAMEBUFFER, surface_->defaultFramebuffer());
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Compositor::instance().drawOver(surface_->defaultFramebuffer(), kWidth, kHeight);
        uint8_t p[4] = {};
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<platform::Surface> surface_;
    std::unique_ptr<TestDriver> driver_;
    std::shared_ptr<Window> game_;
    std::shared_ptr<View> gameView_;
};

} // namespace

TEST_F(UiCompositor, EachWindowIsASurfaceDrawnAgainOnlyWhenItChanges) {
    auto& compositor = Compositor::instance();
    // A 60-point window at twice the alert level holding a red square, and a
    // label over the game's window.
    auto button = Window::create({10, 10, 60, 60});
    button->setWindowLevel(Window::kLevelAlert * 2);
    auto square = View::create({0, 0, 60, 60});
    square->setBackgroundColor({1, 0, 0, 1});
    button->addSubview(square);
    button->setHidden(false);
    auto label = Label::create();
    label->setFrame({100, 100, 100, 30});
    label->setBackgroundColor({0, 1, 0, 1});
    label->setText("one");
    game_->addSubview(label);

    EXPECT_EQ(frame(40, 40), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(frame(105, 105), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(compositor.surfaceCount(), 2u);
    const uint64_t renders = compositor.renderCount(), rows = compositor.uploadedRows();
    for (int i = 0; i < 5; ++i) frame(0, 0); // idle: nothing drawn or uploaded
    EXPECT_EQ(compositor.renderCount(), renders);
    EXPECT_EQ(compositor.uploadedRows(), rows);

    // The label's text changes: its surface alone is drawn again, and only
    // its changed rows go up.
    label->setText("two");
    EXPECT_EQ(frame(40, 40), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(compositor.renderCount(), renders + 1);
    EXPECT_GT(compositor.uploadedRows(), rows);
    EXPECT_LE(compositor.uploadedRows(), rows + 32 + 2);

    // Hidden, the window shows the game frame again.
    button->setHidden(true);
    EXPECT_EQ(frame(40, 40), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(compositor.surfaceCount(), 1u);
}

TEST_F(UiCompositor, AFadeChangesOnlyTheComposition) {
    auto& compositor = Compositor::instance();
    auto toast = View::create({50, 50, 100, 40});
    toast->setBackgroundColor({0, 0, 0, 1});
    auto text = Label::create();
    text->setFrame({10, 10, 80, 20});
    text->setTextColor({1, 1, 1, 1});
    text->setText("toast");
    toast->addSubview(text);
    game_->addSubview(toast);
    EXPECT_EQ(frame(55, 55), (std::array<int, 4>{0, 0, 0, 255}));
    const uint64_t renders = compositor.renderCount(), rows = compositor.uploadedRows();

    Animation::Options options;
    options.curve = AnimationCurve::Linear;
    Animation::animate(1.0, options, [&] { toast->setAlpha(0); });
    driver_->advance(0.5);
    auto half = frame(55, 55);
    EXPECT_NEAR(half[2], 128, 8); // black over blue at about half
    EXPECT_EQ(half[0], 0);
    driver_->advance(0.25);
    EXPECT_NEAR(frame(55, 55)[2], 191, 10);
    EXPECT_EQ(compositor.renderCount(), renders);
    EXPECT_EQ(compositor.uploadedRows(), rows);
    driver_->advance(0.5);
    EXPECT_EQ(frame(55, 55), (std::array<int, 4>{0, 0, 255, 255}));

    // A subview's alpha is the toast's drawing: drawn again.
    toast->setAlpha(1);
    frame(0, 0);
    text->setAlpha(0.5);
    frame(0, 0);
    EXPECT_EQ(compositor.renderCount(), renders + 1);
}

// A window whose upper rows are half-transparent white and whose lower ones
// are opaque (red over green): at full alpha its opaque rows are copied to
// the frame, faded they are blended; either way the right way up and in
// place.
TEST_F(UiCompositor, OpaqueRowsKeepTheirPlaceCopiedOrBlended) {
    auto window = Window::create({20, 20, 64, 96});
    window->setWindowLevel(Window::kLevelAlert * 2);
    auto veil = View::create({0, 0, 64, 32}), red = View::create({0, 32, 64, 32}),
         green = View::create({0, 64, 64, 32});
    veil->setBackgroundColor({1, 1, 1, 0.5});
    red->setBackgroundColor({1, 0, 0, 1});
    green->setBackgroundColor({0, 1, 0, 1});
    // One view in the window holds them, so that they are one surface.
    auto content = View::create({0, 0, 64, 96});
    for (auto& view : {veil, red, green}) content->addSubview(view);
    window->addSubview(content);
    window->setHidden(false);
    struct Case {
        double alpha;
        std::array<int, 4> veil, red, green; // over the blue game frame
    };
    const Case cases[] = {
        {1.0, {128, 128, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {0.5, {64, 64, 255, 255}, {128, 0, 128, 255}, {0, 128, 128, 255}},
    };
    const std::array<int, 4> blue{0, 0, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        window->setAlpha(c.alpha);
        const std::pair<int, std::array<int, 4>> rows[] = {{19, blue},   {21, c.veil},   {50, c.veil},
                                                           {53, c.red},  {83, c.red},    {85, c.green},
                                                           {115, c.green}, {117, blue}};
        for (const auto& [y, expected] : rows) {
            auto pixel = frame(50, y);
            for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(pixel[k], expected[k], 2) << "row " << y;
        }
    }
}
