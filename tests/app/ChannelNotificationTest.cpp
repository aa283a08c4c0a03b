// The channel SDK's notifications turned into script calls and launch-state
// changes, delivered on the main thread whichever thread posted them.

#include "LaunchFixture.h"

#include "engine/files/FileUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassMethodRegistry.h"
#include "platform/runtime/ClassRegistry.h"
#include "sdk/channel/QxChannelSDK.h"
#include "sdk/channel/sdkpayinfo.h"
#include "tests/support/InfoPlistFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using launchtest::events;
using launchtest::LaunchFixture;

namespace {

using Scripts = std::vector<std::string>;

// Posted on the main thread, the answer has been handled by the time this returns, so tests check
// state and scripts on the next line. Posted from another thread, it waits for the next turn().
void post(const char* name, const char* error) {
    platform::NotificationCenter::defaultCenter().postNotification(name, {{"error", error}});
}

// Compares the whole event string and looks only at what was recorded since events() was last
// cleared.
bool happened(const std::string& event) {
    return std::find(events().begin(), events().end(), event) != events().end();
}

// Launched with a stand-in that answers nothing: the test posts the answers.
class ChannelNotifications : public LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        // Leaves the launch's own channel start unanswered, so the first init result a test posts
        // counts as the answer to it.
        launch({.post = false});
        // Drops what the launch itself recorded, so the tests count only the starts and logins
        // they cause.
        events().clear();
    }
};

// A channel class that answers inside its calls, as the aggregation package
// does: the start and every login, with the errors of the test case.
struct AtOnceAnswers {
    int initError = 0;
    int loginError = 0;
};
// One shared object, because the channel is chosen by class name and a test has no instance to
// hand its errors to. It is read at each call, so a test sets it before it launches.
AtOnceAnswers& atOnce() {
    static AtOnceAnswers answers;
    return answers;
}

class AtOnceChannel : public sdk::QxChannelSDK {
public:
    // The callback runs before this returns, so the launching code gets the answer while it is
    // still inside its own start call. The return value stays 0 even when the callback reports an
    // error.
    int32_t SdkInit(sdk::sdkInitConfigure&, const sdk::LaunchOptions&) override {
        sdk::DataSDK::defaultInstance().QXInitCallBack(atOnce().initError ? "1" : "0", "at once");
        return 0;
    }
    int32_t SdkLogin() override {
        sdk::DataSDK::defaultInstance().QXLoginCallBack(atOnce().loginError ? "1" : "0", "at once");
        return 0;
    }
};

// Makes the class available under the name that a test writes to Info.plist as channelsdkname.
PLATFORM_REGISTER_CLASS(AtOnceChannel, sdk::QxChannelSDK);

} // namespace

TEST_F(ChannelNotifications, InitResultWithAndWithoutAPendingLogin) {
    ASSERT_NE(platform::ClassMethodRegistry::findMethod("AppController", "login"), nullptr);
    struct Case {
        const char* error;
        bool pending;
        bool initialised;
        bool pendingAfter;
        bool loginStarted;
        Scripts scripts;
    };
    // The second row traced: result "0" with a login pending sets channelInitialised, uses up
    // loginPending and starts a login. No script runs yet, because that login has not been
    // answered.
    const Case cases[] = {
        {"0", false, true, false, false, {}},
        {"0", true, true, false, true, {}},
        {"1", false, false, false, false, {}},
        // The script is told; the login stays pending for a later start.
        {"1", true, false, true, false, {"cc.NativeCallLogCancelSucc('test');"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string("error ") + test.error + (test.pending ? ", login pending" : ""));
        // Replaces the whole state, not just the one flag, so channelInitialised and loginRunning
        // from the previous case cannot satisfy the next one.
        app::AppController::launchState() = {.loginPending = test.pending};
        scripts.clear();
        events().clear();
        controller->startChannelInit(); // the first case answers the launch's own start
        post("SDK_CALLBACK_INIT", test.error);
        const auto& state = app::AppController::launchState();
        EXPECT_EQ(state.channelInitialised, test.initialised);
        EXPECT_EQ(state.loginPending, test.pendingAfter);
        EXPECT_EQ(happened("DataSDK.login"), test.loginStarted);
        EXPECT_EQ(state.loginRunning, test.loginStarted);
        EXPECT_EQ(scripts, test.scripts);
        // Only the first answer to a start is taken.
        post("SDK_CALLBACK_INIT", "0");
        // Rows 3 and 4 give this its point: after an error "1", the late "0" finds no start
        // waiting for it, so channelInitialised must stay false.
        EXPECT_EQ(app::AppController::launchState().channelInitialised, test.initialised);
    }
}

TEST_F(ChannelNotifications, FailedInitCanBeStartedAgainAndThenRunsThePendingLogin) {
    // Set by hand, as if a login had been asked for while the launch's start was still unanswered.
    // The failure posted next answers that start and must leave the flag set.
    app::AppController::launchState().loginPending = true;
    post("SDK_CALLBACK_INIT", "1");
    // The second call runs only if the first returned true. A first call that was wrongly refused
    // would also make the expression false, and the count of one initWithConfig on the next line
    // rules that out.
    EXPECT_FALSE(controller->startChannelInit() && controller->startChannelInit()); // one start at a time
    EXPECT_EQ(std::count(events().begin(), events().end(), "DataSDK.initWithConfig"), 1);
    post("SDK_CALLBACK_INIT", "0");
    EXPECT_TRUE(app::AppController::launchState().channelInitialised);
    EXPECT_TRUE(happened("DataSDK.login"));
    EXPECT_FALSE(controller->startChannelInit()); // initialised: nothing to start
}

TEST_F(ChannelNotifications, LoginLogoutAndPayResults) {
    struct Case {
        const char* name;
        const char* error;
        Scripts scripts;
        const char* logLine;
    };
    // Logout treats "2" like "0": the game restarts and no error is logged, while "1" logs the
    // error and runs no script. Payment results run no script either way.
    const Case cases[] = {
        {"SDK_CALLBACK_LOGIN", "0", {"cc.NativeCallLoginSucc('test');"}, "cp收到通知：登录成功\n"},
        {"SDK_CALLBACK_LOGIN", "1", {"cc.NativeCallLogCancelSucc('test');"}, "cpLoginResult error:1\n"},
        {"SDK_CALLBACK_LOGOUT", "0", {"cc.NativeCallGameRestart('test');"}, "cpLogoutResult\n"},
        {"SDK_CALLBACK_LOGOUT", "2", {"cc.NativeCallGameRestart('test');"}, "cpLogoutResult\n"},
        {"SDK_CALLBACK_LOGOUT", "1", {}, "cpLogoutResult error:1\n"},
        {"SDK_CALLBACK_PAY", "0", {}, "支付成功\n"},
        {"SDK_CALLBACK_PAY", "1", {}, "cpPaySuccsee error:1\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " error " + test.error);
        // Set before each case so the last check can tell the kinds apart: a login result must
        // clear it, while logout and payment results must leave it true.
        app::AppController::launchState().loginRunning = true;
        scripts.clear();
        testing::internal::CaptureStdout();
        post(test.name, test.error);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(scripts, test.scripts);
        EXPECT_NE(log.find(test.logLine), std::string::npos) << log;
        // Every login result clears login-running, so a new login is accepted.
        EXPECT_EQ(app::AppController::launchState().loginRunning, std::string(test.name) != "SDK_CALLBACK_LOGIN");
    }
}

TEST_F(ChannelNotifications, PaymentLogShowsOnlyTheLastFourCharactersOfTheOrderNumber) {
    // The stars keep the length: "standin-order-1" has 15 characters, so 11 stars come before the
    // last 4. The last row has 7 characters, giving 3 stars, where counting UTF-8 bytes would give
    // 9.
    struct Case {
        const char* order;
        const char* shown;
    } cases[] = {
        {"standin-order-1", "***********er-1"},
        {"12345", "*2345"},
        {"1234", "1234"},
        {"", ""},
        {"订单号A-12", "***A-12"}, // characters, not bytes
    };
    for (const Case& c : cases) {
        sdk::sdkpayinfo::defaultInstance().setSdkOrderID(c.order);
        testing::internal::CaptureStdout();
        post("SDK_CALLBACK_PAY", "0");
        // Compares the complete output, so an extra line that showed the full order number would
        // fail too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("支付成功\n渠道的订单号：") + c.shown + "\n")
            << c.order;
    }
}

// The table test above only searches for the expected line, so it would not notice a success line
// printed beside the error. This one does.
TEST_F(ChannelNotifications, FailedLoginIsNotLoggedAsSuccess) {
    testing::internal::CaptureStdout();
    post("SDK_CALLBACK_LOGIN", "1");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("登录成功"), std::string::npos);
}

TEST_F(ChannelNotifications, PostedFromAnotherThreadRunsOnTheMainQueue) {
    // A default-constructed id equals no running thread, so the last check fails if the script
    // never ran.
    std::thread::id ranOn;
    // The fixture's controller goes first, so that only the one with the thread-recording
    // evaluateScript can receive the answer.
    controller.reset();
    auto s = settings();
    s.evaluateScript = [&](const std::string& script) {
        scripts.push_back(script);
        ranOn = std::this_thread::get_id();
    };
    controller = std::make_unique<app::AppController>(s);
    controller->applicationDidFinishLaunchingWithOptions();

    // The join makes sure the post is complete. Scripts still being empty then shows that the
    // answer was queued and did not run on the posting thread.
    std::thread([] { post("SDK_CALLBACK_LOGIN", "0"); }).join();
    EXPECT_TRUE(scripts.empty());
    turn();
    EXPECT_EQ(scripts, Scripts{"cc.NativeCallLoginSucc('test');"});
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(ChannelNotifications, QueuedAnswerForAGoneControllerDoesNothing) {
    std::thread([] { post("SDK_CALLBACK_LOGIN", "0"); }).join();
    // The answer was queued while the controller was alive and comes up in turn() after its end,
    // so the queued work must notice that its controller is gone.
    controller.reset();
    turn();
    EXPECT_TRUE(scripts.empty());
}

TEST_F(LaunchFixture, StandInAnswersEndToEndThroughTheLoginClassMethod) {
    launch({});
    turn(); // the stand-in's init answer
    ASSERT_TRUE(app::AppController::launchState().channelInitialised);
    const platform::ClassMethod* login = platform::ClassMethodRegistry::findMethod("AppController", "login");
    ASSERT_NE(login, nullptr);
    login->invoke({});
    EXPECT_TRUE(app::AppController::launchState().loginRunning);
    turn();
    EXPECT_EQ(scripts, std::vector<std::string>{"cc.NativeCallLoginSucc('test');"});
    EXPECT_FALSE(app::AppController::launchState().loginRunning);
}

TEST_F(LaunchFixture, AChannelThatAnswersInsideTheCallsAnswersEveryLogin) {
    const platform::ClassMethod* login = platform::ClassMethodRegistry::findMethod("AppController", "login");
    ASSERT_NE(login, nullptr);
    testsupport::writeInfoPlist(bundleDirectory, {{"channelsdkname", "AtOnceChannel"}});
    // Drops cached files, so that an Info.plist read before the rewrite cannot hide the new
    // channel name.
    engine::FileUtils::getInstance()->purgeCachedEntries();
    const std::string success = "cc.NativeCallLoginSucc('test');";
    const std::string cancel = "cc.NativeCallLogCancelSucc('test');";
    struct Case {
        AtOnceAnswers answers;
        Scripts scripts;
        int starts;
        int logins;
    };
    // Each row holds the init and login errors, the scripts, the starts and the logins. In the
    // first row the launch makes the one start and the two invokes make two logins; in the last,
    // the launch and both invokes each make a start, and no login is reached.
    const Case cases[] = {
        {{0, 0}, {success, success}, 1, 2},
        {{0, 1}, {cancel, cancel}, 1, 2},
        // The start failed inside the launch's call: each login asks for it
        // again, which fails at once too, and is told.
        {{1, 0}, {cancel, cancel}, 3, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("init error " + std::to_string(test.answers.initError) + ", login error " +
                     std::to_string(test.answers.loginError));
        controller.reset();
        app::AppController::launchState() = {};
        // Must precede the new controller, because the launch below calls SdkInit at once and
        // reads the errors there.
        atOnce() = test.answers;
        scripts.clear();
        // Cleared before the launch, so the launch's own start is included in the expected count.
        events().clear();
        controller = std::make_unique<app::AppController>(settings());
        controller->applicationDidFinishLaunchingWithOptions();
        login->invoke({});
        // No turn() comes between the two calls. The second is accepted only if the answer that
        // arrived inside the first left loginRunning false; setting the flag after the channel
        // call returned would leave it stuck at true.
        login->invoke({});
        EXPECT_EQ(scripts, test.scripts);
        EXPECT_EQ(std::count(events().begin(), events().end(), "DataSDK.initWithConfig"), test.starts);
        EXPECT_EQ(std::count(events().begin(), events().end(), "DataSDK.login"), test.logins);
        EXPECT_FALSE(app::AppController::launchState().loginRunning);
    }
}
