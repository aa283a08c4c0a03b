// The "0" channel's test login screen, driven as a player would through the
// test driver on the manual clock.

#include "ChannelFixture.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/RegisController.h"
#include "sdk/channel/sdkuserinfo.h"

using channeltest::ChannelFixture;

namespace {

// Puts an empty root controller in a window, giving the login screen something to be presented on.
// The test then works through what open() returns and checks `root` to see whether the screen is
// still up.
class RegisScreen : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        // The channel name has to be in place before open() calls login(), because the tests
        // expect the controller that belongs to channel "0".
        plist({{"channelsdkname", "0"}});
        driver = std::make_unique<platform::ui::TestDriver>(loop, clock);
        window = platform::ui::Window::create(platform::ui::Application::instance().screenBounds());
        root = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // These go before the base fixture is torn down, since the driver was built on its loop
        // and clock.
        window.reset();
        root.reset();
        driver.reset();
        ChannelFixture::TearDown();
    }
    // Gives null if nothing was presented or if the controller is of another type, so callers
    // assert on it first. Advancing by 0.5 lets the presentation happen without real waiting.
    std::shared_ptr<sdk::RegisController> open() {
        sdk::DataSDK::defaultInstance().login();
        driver->advance(0.5);
        return std::dynamic_pointer_cast<sdk::RegisController>(root->presentedViewController());
    }
    std::unique_ptr<platform::ui::TestDriver> driver;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
};

} // namespace

TEST_F(RegisScreen, NamesAreCheckedThenTheTestUserIsWritten) {
    auto screen = open();
    ASSERT_TRUE(screen);
    // The login success came as the screen appeared, before any name.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "SDK_CALLBACK_LOGIN");
    EXPECT_EQ(posted[0].error, "0");
    EXPECT_EQ(screen->loginText()->placeholder(), "请输入用户名");

    struct Rejected {
        std::string name;
        const char* message;
    };
    // The second name has ten characters, one over the limit. The limit counts characters, not
    // bytes: each takes three bytes in UTF-8, and the nine-character name further down passes with
    // 27.
    for (const Rejected& r : {Rejected{"", "请输入用户名"}, Rejected{"一二三四五六七八九十", "长度不得大于9"}}) {
        SCOPED_TRACE(r.name);
        screen->loginText()->setText(r.name);
        ASSERT_TRUE(driver->tapText("登录"));
        driver->advance(0.5);
        auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "温馨提示");
        EXPECT_EQ(alert->message(), r.message);
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0].title, "好的");
        // The alert has to be gone before the next round, or the lookup there could find this one
        // instead of a new one.
        EXPECT_TRUE(alert->tapAction(0));
        driver->advance(0.5);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(root->presentedViewController(), screen); // still on the screen
        EXPECT_EQ(sdk::sdkuserinfo::defaultInstance().sdkChannelUID(), "");
    }

    // Nine characters is the longest name accepted.
    screen->loginText()->setText("一二三四五六七八九");
    ASSERT_TRUE(driver->tapText("登录"));
    driver->advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr); // dismissed
    const sdk::sdkuserinfo& user = sdk::sdkuserinfo::defaultInstance();
    EXPECT_EQ(user.sdkChannelUID(), "selfServer一二三四五六七八九");
    EXPECT_EQ(user.sdkUserNick(), user.sdkChannelUID());
    EXPECT_EQ(user.sdkToken(), "selfServer100200300");
    // The single post dates from the opening of the screen; confirming a name fills in sdkuserinfo
    // without posting again.
    EXPECT_EQ(posted.size(), 1u); // no second callback
}

TEST_F(RegisScreen, TheInterworkingTestNameLogsInAsQxtestOnChannel400) {
    auto screen = open();
    ASSERT_TRUE(screen);
    // An ordinary name is appended whole to "selfServer", but this one yields "selfServerqxtest",
    // without the "ht", and also sets the channel id.
    screen->loginText()->setText("htqxtest");
    ASSERT_TRUE(driver->tapText("登录"));
    driver->advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    const sdk::sdkuserinfo& user = sdk::sdkuserinfo::defaultInstance();
    EXPECT_EQ(user.sdkChannelUID(), "selfServerqxtest");
    EXPECT_EQ(user.sdkUserNick(), "selfServerqxtest");
    EXPECT_EQ(user.sdkChannelId(), "400");
}
