// The aggregation channel class against the aggregation package stand-in
// and the scripted adapter: the handler table, the pass-through, the whole
// road through the facade, the splash on the virtual clock, and the relays.

#include "ChannelFixture.h"
#include "ScriptedChannelAdapter.h"

#include "engine/files/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/QKsdk.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"

#include <algorithm>
#include <fstream>

using channeltest::adapterCalls;
using channeltest::adapterScript;
using channeltest::ChannelFixture;

namespace {

// A 2 x 2 orange PNG.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xdf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x2d, 0xee, 0x05, 0xfd,
    0x8b, 0x3f, 0x6e, 0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Sets up each test with the QKsdk class named in the Info.plist and the scripted adapter named in
// the package's configuration. The package, the adapter's script and its call list outlive a
// single test, so they are put back at the start or the end.
class QKsdkTest : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        // Adds up the requested seconds instead of waiting, so a start takes no real time and its
        // pause can still be checked. The function holds a pointer to this fixture, which is why
        // TearDown has to take it away again.
        sdk::QKsdk::setSleep([this](double seconds) { slept += seconds; });
        adapterScript() = {};
        adapterCalls().clear();
        config({{"com.torvell.channel", "1310"}});
        plist({{"channelsdkname", "QKsdk"}, {"torvell_code", "977001"}});
    }
    void TearDown() override {
        // QKsdk lets go of its notifications before the package is reset and the base fixture is
        // taken down, so no result can reach it in between or in the next test.
        sdk::QKsdk::stopObserving();
        sdk::QKsdk::setSleep(nullptr);
        sdk::AggregationPackage::instance().reset();
        ChannelFixture::TearDown();
    }
    void config(std::map<std::string, std::string> keys) {
        // emplace keeps an entry that is already there, so a test may name another adapter.
        // config({}) therefore still writes a file with an adapter, just without a channel.
        keys.emplace("adapterClass", "ScriptedChannelAdapter");
        std::string json = "{";
        // A comma goes before each pair but the first: at that point the text is just "{", with
        // size 1. Nothing is escaped, so keys and values must not contain quotes or backslashes.
        for (const auto& [k, v] : keys) json += (json.size() > 1 ? "," : "") + std::string("\"") + k + "\":\"" + v + "\"";
        std::ofstream(bundle + "aggregator-config.json") << json << "}";
        // The stream was a temporary, so the file is already written and closed here. Some tests
        // write it more than once, and cached entries must not hide the new state.
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }
    long count(const std::string& name) const {
        return std::count_if(posted.begin(), posted.end(), [&](const channeltest::Posted& p) { return p.name == name; });
    }
    // Returns the newest notification of that name, or null if there is none. The pointer leads
    // into posted, so it is good only until something is posted or the list is cleared.
    const channeltest::Posted* last(const std::string& name) {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    double slept = 0;
};

} // namespace

// Calls the four handlers directly, without the package, to pin down how its error codes become
// the game's "0" and "1".
TEST_F(QKsdkTest, HandlerTable) {
    sdk::QKsdk& q = sdk::QKsdk::defaultInstance();
    using Handler = void (sdk::QKsdk::*)(const platform::Notification&);
    struct Row {
        const char* what;
        Handler handler;
        const char* notification;
        // Expected "error" for 0, 5, missing, -400, -401 ("" = nothing posted).
        const char* expected[5];
    };
    // A missing error counts as success in each row. Init and login turn any of the other codes
    // into "1". Logout reports success alone. Recharge passes on -400 and -401 as failures but
    // stays silent on 5.
    const Row rows[] = {
        {"init", &sdk::QKsdk::aggregatorInitResult, "SDK_CALLBACK_INIT", {"0", "1", "0", "1", "1"}},
        {"login", &sdk::QKsdk::aggregatorLoginResult, "SDK_CALLBACK_LOGIN", {"0", "1", "0", "1", "1"}},
        {"logout", &sdk::QKsdk::aggregatorLogoutResult, "SDK_CALLBACK_LOGOUT", {"0", "", "0", "", ""}},
        {"recharge", &sdk::QKsdk::aggregatorRechargeResult, "SDK_CALLBACK_PAY", {"0", "", "0", "1", "1"}},
    };
    // The order must match the five columns of expected, since both are read with the same index.
    const char* errors[5] = {"0", "5", nullptr, "-400", "-401"};
    for (const Row& row : rows) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(row.what) + " error " + (errors[i] ? errors[i] : "missing"));
            posted.clear();
            // All cases use the order "agg-7". Without this the recharge case with a missing error
            // would post nothing, because the case with "0" has already reported that order as
            // paid.
            sdk::DataSDK::defaultInstance().forgetPaidOrders(); // each case a fresh order
            platform::Notification n{"x", {{"orderId", "agg-7"}, {"cpOrderId", "o1"}, {"user_token", "tok"}}};
            // For the missing case the key is left out, not set to an empty text.
            if (errors[i]) n.userInfo["error"] = errors[i];
            (q.*row.handler)(n);
            if (*row.expected[i]) {
                ASSERT_EQ(posted.size(), 1u);
                EXPECT_EQ(posted[0].name, row.notification);
                EXPECT_EQ(posted[0].error, row.expected[i]);
            } else {
                EXPECT_TRUE(posted.empty());
            }
        }
    }
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "agg-7");
}

// The login notification's line names the token by its first characters only.
TEST_F(QKsdkTest, LoginLineKeepsTheTokenOutOfTheLog) {
    // Of these 32 characters the log may show the first four, "7001", followed by an ellipsis. The
    // second check looks for the remaining 28, and the last one makes sure that the stored token
    // is still whole.
    const std::string token = "7001c0ffee7001c0ffee7001c0ffee70";
    testing::internal::CaptureStdout();
    sdk::QKsdk::defaultInstance().aggregatorLoginResult(
        platform::Notification{"x", {{"error", "0"}, {"user_token", token}}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("登录成功通知{error = 0, user_token = 7001…}"), std::string::npos) << out;
    EXPECT_EQ(out.find(token.substr(4)), std::string::npos) << out;
    EXPECT_EQ(sdk::sdkuserinfo::defaultInstance().sdkToken(), token);
}

TEST_F(QKsdkTest, PassThroughIsEscapedAsTheChannelExpects) {
    // The separators come through unchanged, while the space inside a name becomes "+" and the
    // ampersand "%26".
    EXPECT_EQ(sdk::QKsdk::escapePassThrough("1Data-S-DK9Data-S-DKS 1Data-S-DKA&BData-S-DKo1Data-S-DK"),
              "1Data-S-DK9Data-S-DKS+1Data-S-DKA%26BData-S-DKo1Data-S-DK");
    // The marks - _ . ~ * and ? stay as they are, and the other ones here become percent codes. A
    // character outside ASCII is escaped byte by byte in UTF-8, so "中" gives three codes.
    EXPECT_EQ(sdk::QKsdk::escapePassThrough("!'();:@&=+$,/ %#[]-_.~*?中"),
              "%21%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F+%25%23%5B%5D-_.~*?%E4%B8%AD");
    sdk::QKsdk::defaultInstance().SdkInit(sdk::sdkInitConfigure::defaultInstance(), {});
    sdk::sdkroleinfo& role = sdk::sdkroleinfo::defaultInstance();
    role.setServerId("1");
    role.setGameRoleID("9");
    role.setServerName("S 1");
    role.setGameRoleName("A&B");
    sdk::sdkpayinfo& order = sdk::sdkpayinfo::defaultInstance();
    order.setCpOrderID("o1");
    order.setExtrasParams("x y");
    // The adapter stays silent on this payment: the test is about what is handed over, not about a
    // result.
    adapterScript().answerRecharge = false;
    // A different object from the one that ran SdkInit, so paying must not depend on anything kept
    // in that object.
    sdk::QKsdk q;
    EXPECT_EQ(q.SdkPay(order, role), 0);
    // SdkPay replaces the order's extras with the joined text: server id, role id, server name,
    // role name, order id, then the old extras. "S 1" has become "S+1", but "x y" keeps its space,
    // so the game's own extras are added after the escaping.
    EXPECT_EQ(order.extrasParams(), "1Data-S-DK9Data-S-DKS+1Data-S-DKA%26BData-S-DKo1Data-S-DKx y");
    ASSERT_FALSE(adapterCalls().empty());
    // The adapter gets the package's order id "agg-1", the game's "o1", the same joined text, and
    // the role id 9.
    EXPECT_EQ(adapterCalls().back(), "buy:agg-1:o1:1Data-S-DK9Data-S-DKS+1Data-S-DKA%26BData-S-DKo1Data-S-DKx y:9");
}

// The whole road through the facade: init, login, logout, pay (paid and failed).
TEST_F(QKsdkTest, ThroughTheFacade) {
    startServer();
    sdk::DataSDK& facade = sdk::DataSDK::defaultInstance();
    facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
    // The start asks for pauses of two seconds in total, which the replaced sleep has added up.
    EXPECT_EQ(slept, 2.0);
    // Nothing is pumped before this check, so the result has to arrive inside initWithConfig. The
    // ASSERT protects the pointer used in the next lines.
    ASSERT_NE(last("SDK_CALLBACK_INIT"), nullptr);
    EXPECT_EQ(last("SDK_CALLBACK_INIT")->error, "0");
    EXPECT_TRUE(last("SDK_CALLBACK_INIT")->mainThread);
    EXPECT_EQ(sdk::sdkuserinfo::defaultInstance().sdkChannelId(), "1310");
    EXPECT_EQ(sdk::sdkuserinfo::defaultInstance().channel_sdk_v(), "2.4.6");
    // The channel id from the configuration file has gone through the package to the adapter, and
    // no other adapter call came before it.
    EXPECT_EQ(adapterCalls().front(), "init:1310");

    facade.login();
    ASSERT_NE(last("SDK_CALLBACK_LOGIN"), nullptr);
    EXPECT_EQ(last("SDK_CALLBACK_LOGIN")->error, "0");
    // The facade reads these from the shared user record, so they show that the login result was
    // stored as well as announced.
    EXPECT_EQ(facade.uid(), "u-42");
    EXPECT_EQ(facade.userNick(), "nick-42");
    EXPECT_EQ(facade.userToken(), "sess-42");

    facade.logout();
    ASSERT_NE(last("SDK_CALLBACK_LOGOUT"), nullptr);
    EXPECT_EQ(last("SDK_CALLBACK_LOGOUT")->error, "0");

    sdk::sdkpayinfo::defaultInstance().setCpOrderID("o1");
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    ASSERT_NE(last("SDK_CALLBACK_PAY"), nullptr);
    EXPECT_EQ(last("SDK_CALLBACK_PAY")->error, "0");
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "agg-1");

    adapterScript().rechargeError = "-31"; // the adapter's failure becomes the package's -400
    posted.clear();
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].error, "1");
    // A failed payment uses up an order id too: the package numbers its orders, and this second
    // attempt is "agg-2".
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "agg-2");

    // Role data goes to the adapter with the shared record's power.
    sdk::sdkroleinfo::defaultInstance().setGameRolePower("77");
    facade.updateRoleInfoWith(sdk::sdkroleinfo::defaultInstance(), true, false);
    // Searches the whole list, so the check does not depend on the role call being the adapter's
    // latest.
    EXPECT_NE(std::find(adapterCalls().begin(), adapterCalls().end(), "role:0:77:create"), adapterCalls().end());

    // The reports carry the channel class's version.
    auto inits = waitReceived("/v2/sdk_init", 1);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].get("params").get("channel_sdk_v").asText(), "2.4.6");
    // This is the id the channel was started with, as given in the configuration, not the class
    // name from the Info.plist.
    EXPECT_EQ(inits[0].get("params").get("real_channel_code").asText(), "1310");
}

// The shell starts the channel again after a failed start (a login asked
// for meanwhile): every later result still reaches the game once.
TEST_F(QKsdkTest, StartedAgainAfterAFailedStartEachResultComesOnce) {
    // The adapter refuses the first start and accepts the second.
    adapterScript().failingInits = 1;
    sdk::DataSDK& facade = sdk::DataSDK::defaultInstance();
    facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
    ASSERT_EQ(count("SDK_CALLBACK_INIT"), 1);
    EXPECT_EQ(last("SDK_CALLBACK_INIT")->error, "1");
    // Clears away the failed result, so that the counts below cover the second start and what
    // follows it.
    posted.clear();
    facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
    ASSERT_EQ(count("SDK_CALLBACK_INIT"), 1);
    EXPECT_EQ(last("SDK_CALLBACK_INIT")->error, "0");
    // Both starts must reach the adapter. A second one answered from memory would also post "0",
    // but would show up here as 1.
    EXPECT_EQ(std::count(adapterCalls().begin(), adapterCalls().end(), "init:1310"), 2);

    facade.login();
    // If the second start had registered the result handlers again beside the first ones, each
    // result would arrive twice. The same holds for the payment and logout counts below.
    EXPECT_EQ(count("SDK_CALLBACK_LOGIN"), 1);
    sdk::sdkpayinfo::defaultInstance().setCpOrderID("o1");
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 1);
    facade.logout();
    EXPECT_EQ(count("SDK_CALLBACK_LOGOUT"), 1);
}

// Whatever the package repeats, one success per order reaches the game;
// refusals before it do (a refused way, then a way that pays).
TEST_F(QKsdkTest, OneSuccessPerOrderReachesTheGame) {
    sdk::DataSDK& facade = sdk::DataSDK::defaultInstance();
    facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
    // Posts a recharge result as the package would, so it runs through the handlers that SdkInit
    // registered. The order id and the error can then be repeated at will.
    auto packageSays = [](const char* error, const char* orderId) {
        platform::NotificationCenter::defaultCenter().postNotification(
            sdk::kAggregatorRechargeNotification, {{"error", error}, {"orderId", orderId}, {"cpOrderId", "o1"}});
    };
    // With the adapter silent, the results for agg-1 are exactly those the test posts itself.
    adapterScript().answerRecharge = false;
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance()); // agg-1
    posted.clear();
    packageSays("-400", "agg-1");
    packageSays("0", "agg-1");
    packageSays("0", "agg-1");
    packageSays("-401", "agg-1");
    // Of the four results two get through: the refusal, because the order was still open, and the
    // first success. That success closes the order, so its repeat and the late -401 are dropped.
    ASSERT_EQ(count("SDK_CALLBACK_PAY"), 2);
    EXPECT_EQ(posted[0].error, "1");
    EXPECT_EQ(posted[1].error, "0");

    // An adapter that answers twice: one success.
    adapterScript().answerRecharge = true;
    adapterScript().rechargeAnswers = 2;
    posted.clear();
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance()); // agg-2
    // The adapter's two answers belong to the same order, agg-2, so the second is swallowed. A new
    // order is not held back by agg-1 having been paid.
    ASSERT_EQ(count("SDK_CALLBACK_PAY"), 1);
    EXPECT_EQ(posted[0].error, "0");
    // A late result of the first order changes nothing.
    packageSays("0", "agg-1");
    EXPECT_EQ(count("SDK_CALLBACK_PAY"), 1);

    // A channel that names no order: no more successes than payments.
    plist({});
    posted.clear();
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    // Without a channel name the payment above has already posted its own success, as in the mode
    // table. This success and the failure after it have no open payment left and must be dropped.
    // The next payment opens a new one, which makes two successes in total.
    facade.QXPayCallBack("0", "success");
    facade.QXPayCallBack("1", "fail");
    facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
    ASSERT_EQ(count("SDK_CALLBACK_PAY"), 2);
    EXPECT_EQ(posted[0].error, "0");
    EXPECT_EQ(posted[1].error, "0");
}

TEST_F(QKsdkTest, DefaultChannelWithoutConfiguration) {
    // The file is still there and names the adapter, but has no channel id, so the start falls
    // back to 1200.
    config({});
    sdk::QKsdk().SdkInit(sdk::sdkInitConfigure::defaultInstance(), {});
    EXPECT_EQ(sdk::sdkuserinfo::defaultInstance().sdkChannelId(), "1200");
}

TEST_F(QKsdkTest, SplashOnTheVirtualClock) {
    // The picture lies in the bundle for both cases. Whether the splash shows it must therefore
    // depend on the channel: 1310 does, 1200 gets a splash without an image.
    std::ofstream(bundle + "splash1.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    struct Case {
        const char* channel;
        bool image;
    };
    for (const Case& c : {Case{"1310", true}, Case{"1200", false}}) {
        SCOPED_TRACE(c.channel);
        config({{"com.torvell.channel", c.channel}});
        platform::ui::TestDriver driver(loop, clock);
        // The window has to be visible before SdkInit, because the splash is laid over an existing
        // one, as NoWindowNoSplash shows.
        auto window = platform::ui::Window::create(platform::ui::Application::instance().screenBounds());
        auto root = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // This object is gone at the end of the statement, so the splash and its timing must carry
        // on without it.
        sdk::QKsdk().SdkInit(sdk::sdkInitConfigure::defaultInstance(), {});
        EXPECT_EQ(root->view()->alpha(), 0.0);
        std::shared_ptr<platform::ui::ImageView> splash;
        for (const auto& v : window->subviews())
            if (v->name() == "QKsdk.splash") splash = std::static_pointer_cast<platform::ui::ImageView>(v);
        ASSERT_TRUE(splash);
        EXPECT_EQ(bool(splash->image()), c.image);
        // The steps add up: at 1.95 s the root view is still hidden, at 2.95 s the fade is under
        // way, and at 4.05 s it is over. The checks stay slightly off the 2 s and 4 s marks, so
        // they do not hang on a single frame.
        driver.advance(1.95);
        EXPECT_EQ(root->view()->alpha(), 0.0);
        driver.advance(1.0); // half-way through the fade
        // A wide range is enough to show that the fade is running, and it leaves the exact curve
        // open.
        EXPECT_GT(root->view()->alpha(), 0.1);
        EXPECT_LT(root->view()->alpha(), 0.9);
        EXPECT_EQ(splash->superview(), window);
        driver.advance(1.1);
        EXPECT_EQ(root->view()->alpha(), 1.0);
        // The splash must leave the window when the fade ends, not just become invisible, or it
        // would remain above the game's view.
        EXPECT_EQ(splash->superview(), nullptr);
        // Ends this round's observing before the next one runs SdkInit again.
        sdk::QKsdk::stopObserving();
    }
}

TEST_F(QKsdkTest, NoWindowNoSplash) {
    // The test means nothing if an earlier one left a window behind, so that is checked first.
    ASSERT_TRUE(platform::ui::Application::instance().windows().empty());
    platform::ui::TestDriver driver(loop, clock);
    sdk::QKsdk().SdkInit(sdk::sdkInitConfigure::defaultInstance(), {});
    // Goes past the 4.05 s after which the splash test sees everything finished, so a late step
    // that needs a window would run here.
    driver.advance(5);
    EXPECT_TRUE(platform::ui::Application::instance().windows().empty());
}

TEST_F(QKsdkTest, LifecycleAndUrlRelaysReachThePackage) {
    sdk::QKsdk::defaultInstance().SdkInit(sdk::sdkInitConfigure::defaultInstance(), {});
    // Comes after SdkInit, so that the calls made during the start are not counted.
    sdk::CallRecorder::instance().clear();
    sdk::sdkInitConfigure& relay = sdk::sdkInitConfigure::defaultInstance();
    sdk::AggregationPackage& package = sdk::AggregationPackage::instance();
    // As the shell does: the package directly, then the relay.
    package.applicationDidEnterBackground();
    relay.applicationDidEnterBackground();
    package.applicationWillEnterForeground();
    relay.applicationWillEnterForeground();
    package.handleOpenURL("pay://back");
    EXPECT_TRUE(relay.handleOpenURL("pay://back"));
    EXPECT_TRUE(relay.openURL("pay://back", "src", ""));
    // The value comes from the package by way of QKsdk; the base class would answer 1.
    EXPECT_EQ(relay.supportedInterfaceOrientationsForWindow(), 30u);
    auto count = [](const std::string& op) {
        auto lines = sdk::CallRecorder::instance().lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            // Compares with the quotes around the name, so counting "openURL" cannot pick up a
            // longer name that contains it.
            return l.find("\"object\":\"AggregationPackage\"") != std::string::npos &&
                   l.find("\"op\":\"" + op + "\"") != std::string::npos;
        });
    };
    // One call is the direct one and one came through the relay, so the relay must pass on each
    // event exactly once. The last two operations were called through the relay alone and count 1.
    EXPECT_EQ(count("applicationDidEnterBackground"), 2);
    EXPECT_EQ(count("applicationWillEnterForeground"), 2);
    EXPECT_EQ(count("handleOpenURL"), 2);
    EXPECT_EQ(count("openURL"), 1);
    EXPECT_EQ(count("supportedInterfaceOrientationsForWindow"), 1);
    EXPECT_EQ(std::count(adapterCalls().begin(), adapterCalls().end(), "openURL:pay://back"), 2);
}
