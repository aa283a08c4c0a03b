// The platform's notice and the play-time-limit view: the notice's close
// button with and without a callback, its read-only text, and the game-over
// view's layout and its hold on every press over the game.

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/account/OVGameOverView.h"
#include "sdk/gamebox/account/OVNoticeVC.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

struct NoticeViews : ::testing::Test {
    TestDriver driver;
    std::shared_ptr<Window> game;
    std::shared_ptr<ViewController> host;
    NoticeViews() {
        Application::instance().setScreen({667, 375}, 2);
        game = Window::create({0, 0, 667, 375});
        host = std::make_shared<ViewController>();
        game->setRootViewController(host);
        game->makeKeyAndVisible();
    }

    // The notice as the login follow-up shows it: from the storyboard, its
    // view over the host's, the controller a child of the host.
    std::shared_ptr<OVNoticeVC> showNotice(const std::string& text) {
        auto notice = std::dynamic_pointer_cast<OVNoticeVC>(Storyboard::instantiate("OVUserShow", "OVNoticeVC"));
        EXPECT_TRUE(notice);
        if (!notice) return nullptr;
        host->view()->addSubview(notice->view());
        notice->textView()->setText(text);
        host->addChildViewController(notice);
        driver.settle();
        return notice;
    }
};

} // namespace

TEST_F(NoticeViews, ClosingWithoutACallbackLeavesTheNotice) {
    auto notice = showNotice("维护公告");
    ASSERT_TRUE(notice);
    ASSERT_TRUE(driver.tapText("关闭"));
    EXPECT_TRUE(notice->view()->window());
    EXPECT_TRUE(TestDriver::isShown(*notice->textView()));
    EXPECT_EQ(notice->parentViewController(), host);
}

TEST_F(NoticeViews, ClosingWithACallbackHandsOverTheNotice) {
    auto notice = showNotice("维护公告");
    ASSERT_TRUE(notice);
    int calls = 0;
    notice->setNoticeHiddenBlock([&](OVNoticeVC& closed) {
        ++calls;
        EXPECT_EQ(&closed, notice.get());
        closed.view()->removeFromSuperview();
        closed.removeFromParentViewController();
    });
    ASSERT_TRUE(driver.tapText("关闭"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(notice->view()->window());
    EXPECT_EQ(notice->parentViewController(), nullptr);
}

TEST_F(NoticeViews, NoticeTextCannotBeEdited) {
    auto notice = showNotice("维护公告");
    ASSERT_TRUE(notice);
    auto text = notice->textView();
    EXPECT_FALSE(text->isEditable());
    EXPECT_FALSE(driver.type(text, "改"));
    EXPECT_FALSE(driver.typeText("改"));
    EXPECT_FALSE(driver.pressReturn());
    EXPECT_EQ(text->text(), "维护公告");
}

TEST_F(NoticeViews, GameOverPanelLayout) {
    auto over = OVGameOverView::initWithFrame(Application::instance().screenBounds());
    EXPECT_EQ(over->backgroundColor(), (Color{0, 0, 0, 0.2}));
    ASSERT_EQ(over->subviews().size(), 1u);
    auto panel = over->subviews()[0];
    EXPECT_EQ(panel->frame(), (Rect{183.5, 37.5, 300, 300}));
    EXPECT_EQ(panel->backgroundColor(), Color::white());
    EXPECT_EQ(panel->cornerRadius(), 8);
    EXPECT_TRUE(panel->clipsToBounds());
    ASSERT_EQ(panel->subviews().size(), 2u);
    auto title = std::dynamic_pointer_cast<Label>(panel->subviews()[0]);
    auto message = std::dynamic_pointer_cast<Label>(panel->subviews()[1]);
    ASSERT_TRUE(title && message);
    EXPECT_EQ(title->text(), "防沉迷提示");
    EXPECT_EQ(title->frame().y, 15);
    EXPECT_DOUBLE_EQ(title->center().x, 150);
    EXPECT_EQ(title->frame().size(), title->sizeThatFits());
    EXPECT_EQ(message->frame(), (Rect{25, 100, 250, 100}));
    EXPECT_EQ(message->textColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(message->numberOfLines(), 0);
    EXPECT_EQ(message->fontSize(), 16);
}

TEST_F(NoticeViews, GameOverViewTakesEveryPressOverTheGame) {
    // The game's window as the runtime has it: the GL view hosting the
    // frame, with a control of the game's (a button over the GL view).
    auto gl = View::create(Application::instance().screenBounds());
    gl->setHostsGameFrame(true);
    host->view()->addSubview(gl);
    int gameButton = 0;
    auto button = Button::create({20, 20, 100, 40});
    button->setTouchUpInsideTarget([&](Button&) { ++gameButton; });
    host->view()->addSubview(button);
    ASSERT_FALSE(driver.tap(Point{400, 360})); // the game's before the notice
    ASSERT_TRUE(driver.tap(Point{70, 40}));
    ASSERT_EQ(gameButton, 1);

    game->addSubview(OVGameOverView::initWithFrame(Application::instance().screenBounds()));
    const Point points[] = {{1, 1}, {70, 40}, {333.5, 187.5}, {333.5, 60}, {666, 374}, {400, 360}, {200, 300}};
    for (Point p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        auto& app = Application::instance();
        EXPECT_TRUE(app.pressBegan(1, p)); // not the game's
        app.pressEnded(1, p);
        EXPECT_TRUE(driver.tap(p));
    }
    EXPECT_EQ(gameButton, 1);
}
