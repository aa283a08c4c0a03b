// The launch sequence in its order against the stand-ins, the service classes
// of "project.json", and the lifecycle calls fanned out in their orders.

#include "LaunchFixture.h"

#include "app/RootViewController.h"
#include "app/SystemLifecycle.h"
#include "engine/application/CCEAGLView.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/sdkInitConfigure.h"

#include <gtest/gtest.h>

using launchtest::events;
using launchtest::LaunchFixture;

namespace {

using Events = std::vector<std::string>;

} // namespace

TEST_F(LaunchFixture, LaunchRunsInItsOrderAndStartsTheEngineOnALaterTurn) {
    testing::internal::CaptureStdout();
    app::AppController& c = launch({}, true);
    std::string log = testing::internal::GetCapturedStdout();

    // No turn of the loop has run yet, so this is what the launch does synchronously: service
    // class first, then the channel's key, code and start, then the native application. The
    // application's own applicationDidFinishLaunching must not be in the list yet.
    EXPECT_EQ(events(), (Events{"MyService.applicationDidFinishLaunchingWithOptions",
                                "sdkInitConfigure.setProductKey", "sdkInitConfigure.setProductCode",
                                "DataSDK.initWithConfig", "application.made"}));
    EXPECT_NE(log.find("启动初始化！\n"), std::string::npos);

    // Window, application and root view controller as the launch left them.
    auto& ui = platform::ui::Application::instance();
    ASSERT_TRUE(c.window());
    EXPECT_EQ(ui.keyWindow(), c.window());
    EXPECT_FALSE(c.window()->isHidden());
    EXPECT_EQ(ui.delegateWindow(), c.window());
    EXPECT_EQ(c.window()->rootViewController(), c.viewController());
    EXPECT_TRUE(c.viewController()->view()->hostsGameFrame());
    EXPECT_TRUE(c.isStatusBarHidden());
    ASSERT_NE(c.application(), nullptr);
    EXPECT_TRUE(c.application()->isMultitouch());

    // The engine starts on a later turn, once the view is laid out.
    for (int i = 0; i < 3; ++i) turn();
    EXPECT_EQ(c.application()->getView()->width(), 750);
    EXPECT_EQ(c.application()->getView()->height(), 1334);
    // Looks at the last event alone, so calls that the channel's answer adds during the three
    // turns do not matter here, as long as the engine's start comes after them.
    EXPECT_EQ(events().back(), "application.applicationDidFinishLaunching");
    EXPECT_TRUE(app::AppController::launchState().channelInitialised); // the stand-in answered
}

TEST_F(LaunchFixture, ProductKeyIsGivenToTheChannelButNeverLogged) {
    testing::internal::CaptureStdout();
    launch({});
    turn();
    std::string log = testing::internal::GetCapturedStdout();
    // Checks first that the key did arrive; without this the two searches below would also pass if
    // no key had been set at all.
    EXPECT_EQ(sdk::sdkInitConfigure::defaultInstance().productKey(), sdk::ProductSettings::kTestProductKey);
    EXPECT_EQ(sdk::sdkInitConfigure::defaultInstance().productCode(), sdk::ProductSettings::kTestProductCode);
    EXPECT_EQ(log.find(sdk::ProductSettings::kTestProductKey), std::string::npos);
    // The recorder's lines are a second way out for the key besides standard output, so each of
    // them is searched too.
    for (const auto& line : sdk::CallRecorder::instance().lines())
        EXPECT_EQ(line.find(sdk::ProductSettings::kTestProductKey), std::string::npos) << line;
}

TEST_F(LaunchFixture, AChannelThatRefusesItsStartLeavesTheShellWaiting) {
    // The facade answers 0 whatever the channel returns; a channel that
    // refused its start posts nothing, so the channel is never initialised.
    testing::internal::CaptureStdout();
    launch({.startResult = -3});
    turn();
    std::string log = testing::internal::GetCapturedStdout();
    // The failure text depends on the facade's result, which is 0 here in spite of the -3, so it
    // must not be printed.
    EXPECT_EQ(log.find("不能启动初始"), std::string::npos);
    EXPECT_FALSE(app::AppController::launchState().channelInitialised);
    EXPECT_TRUE(scripts.empty());
    // The rest of the launch went on.
    EXPECT_NE(controller->window(), nullptr);
    // The factory returned null because no application was asked for, yet its event is there.
    // Being the last one, it also shows that the turn after the launch added nothing.
    EXPECT_EQ(events().back(), "application.made");
}

TEST_F(LaunchFixture, OldSystemsGetTheRootViewAsASubview) {
    platform::DeviceProfile profile = platform::DeviceProfile::defaults();
    profile.systemVersion = "5.1";
    // Set before the launch, which picks the way to attach the view by the system version. The
    // next SetUp puts the default profile back.
    platform::DeviceProfile::setCurrent(profile);
    app::AppController& c = launch({});
    // The two ways exclude each other: on 5.1 the window has no root view controller and the view
    // is a direct child of the window.
    EXPECT_EQ(c.window()->rootViewController(), nullptr);
    EXPECT_EQ(c.viewController()->view()->superview(), c.window());
}

TEST(SDKWrapper, ServiceClassesOfProjectJsonKnownAndMissing) {
    testing::internal::CaptureStdout();
    // Runs without the fixture and relies on MyService being registered by the fixture's source
    // file, which is linked into the same program.
    auto wrapper = app::SDKWrapper::fromProjectJson(R"({"serviceClassPath": ["a.b.MyService", "x.Missing"]})");
    std::string log = testing::internal::GetCapturedStdout();
    // An unknown class is skipped and does not spoil the list: two paths go in, one object comes
    // out. The log names both by their last part, the unknown one followed by NSException.
    ASSERT_EQ(wrapper->sdkClasses().size(), 1u);
    EXPECT_NE(log.find("\nMyService\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nMissing\nNSException\n"), std::string::npos) << log;
}

TEST(SDKWrapper, NoServicesFromEmptyOrBadProjectJson) {
    // In turn: an empty list, a string where a list belongs, JSON that is cut off, an object
    // without the key, and no text at all. Each must give a usable wrapper with no classes, not a
    // null pointer or an exception.
    const char* cases[] = {R"({"serviceClassPath": []})", R"({"serviceClassPath": "a.b.MyService"})", "[1, 2",
                           R"({"other": 1})", ""};
    for (const char* json : cases) {
        auto wrapper = app::SDKWrapper::fromProjectJson(json);
        EXPECT_TRUE(wrapper->sdkClasses().empty()) << json;
        wrapper->applicationDidBecomeActive(); // nothing to call
    }
}

TEST_F(LaunchFixture, LifecycleFansOutInItsOrders) {
    app::AppController& c = launch({}, true);
    // Lets the engine start first, so that its own start event cannot turn up in one of the lists
    // below.
    for (int i = 0; i < 3; ++i) turn();

    struct Case {
        void (app::AppController::*call)();
        Events expected;
    };
    // The rule behind the rows: aggregation package, service class, native application, channel
    // SDK. The two active-state rows have no application entry because RecordingApplication
    // records just the background and foreground calls. Terminating has to stay the last row,
    // since it deletes the application that the rows before it need.
    const Case cases[] = {
        {&app::AppController::applicationWillResignActive,
         {"AggregationPackage.applicationWillResignActive", "MyService.applicationWillResignActive",
          "sdkInitConfigure.applicationWillResignActive"}},
        {&app::AppController::applicationDidBecomeActive,
         {"AggregationPackage.applicationDidBecomeActive", "MyService.applicationDidBecomeActive",
          "sdkInitConfigure.applicationDidBecomeActive"}},
        {&app::AppController::applicationDidEnterBackground,
         {"AggregationPackage.applicationDidEnterBackground", "MyService.applicationDidEnterBackground",
          "application.applicationDidEnterBackground", "sdkInitConfigure.applicationDidEnterBackground"}},
        {&app::AppController::applicationWillEnterForeground,
         {"AggregationPackage.applicationWillEnterForeground", "MyService.applicationWillEnterForeground",
          "application.applicationWillEnterForeground", "sdkInitConfigure.applicationWillEnterForeground"}},
        {&app::AppController::applicationWillTerminate,
         {"AggregationPackage.applicationWillTerminate", "MyService.applicationWillTerminate", "application.deleted",
          "sdkInitConfigure.applicationWillTerminate"}},
    };
    for (const auto& test : cases) {
        // Cleared before each call, so that a row is compared with its own events and not with
        // those of the rows above.
        events().clear();
        (c.*test.call)();
        EXPECT_EQ(events(), test.expected);
    }
    // Both the controller's pointer and the engine's global instance must be empty after the
    // delete, or later code could reach a destroyed object.
    EXPECT_EQ(c.application(), nullptr);
    EXPECT_EQ(engine::Application::getInstance(), nullptr);

    // Remote notifications skip the service classes; orientations are asked of both and stay portrait.
    events().clear();
    c.didRegisterForRemoteNotificationsWithDeviceToken("token");
    // 2 is the portrait bit of the orientation mask (1 << 1).
    EXPECT_EQ(c.supportedInterfaceOrientationsForWindow(), 2);
    EXPECT_EQ(events(), (Events{"AggregationPackage.didRegisterForRemoteNotificationsWithDeviceToken",
                                "sdkInitConfigure.didRegisterForRemoteNotificationsWithDeviceToken",
                                "AggregationPackage.supportedInterfaceOrientationsForWindow",
                                "sdkInitConfigure.supportedInterfaceOrientationsForWindow"}));
}

// What a run sees (focus, hide, show) becomes the delegate's calls in a
// device's order; a step that changes nothing calls nothing.
TEST_F(LaunchFixture, SystemLifecycleCallsTheDelegateOncePerChange) {
    app::AppController& c = launch({}, true);
    // Wraps the controller after its launch method has run; from here on the test reaches the
    // delegate through this object alone.
    app::SystemLifecycle lifecycle(c);
    using S = app::SystemLifecycle;
    struct Step {
        void (S::*call)();
        std::vector<std::string> calls; // the aggregation package's, without "application"
        S::State after;
    };
    // The steps form one chain: each starts in the state the step before it left, so a row cannot
    // be moved or removed alone. Hiding shows why: from INACTIVE it makes one call, but from
    // ACTIVE, as in the last row, it has to resign first and then enter the background.
    const Step steps[] = {
        {&S::shown, {}, S::State::INACTIVE}, // launching: not in the background
        {&S::launched, {"DidBecomeActive"}, S::State::ACTIVE},
        {&S::focusGained, {}, S::State::ACTIVE},
        {&S::focusLost, {"WillResignActive"}, S::State::INACTIVE},
        {&S::focusLost, {}, S::State::INACTIVE},
        {&S::hidden, {"DidEnterBackground"}, S::State::BACKGROUND},
        {&S::hidden, {}, S::State::BACKGROUND},
        {&S::focusGained, {}, S::State::BACKGROUND}, // focus does not bring it back
        {&S::shown, {"WillEnterForeground", "DidBecomeActive"}, S::State::ACTIVE},
        {&S::hidden, {"WillResignActive", "DidEnterBackground"}, S::State::BACKGROUND},
    };
    int index = 0;
    for (const Step& step : steps) {
        events().clear();
        (lifecycle.*step.call)();
        std::vector<std::string> calls;
        const std::string prefix = "AggregationPackage.application";
        for (const std::string& e : events()) {
            // rfind with position 0 is a starts-with test.
            // "AggregationPackage.applicationDidBecomeActive" becomes "DidBecomeActive", while the
            // service class's, the application's and the channel's events for the same change are
            // left out.
            if (e.rfind(prefix, 0) == 0) calls.push_back(e.substr(prefix.size()));
        }
        // The index counts from 0 and is printed on failure, as several rows share the same call
        // and could not be told apart otherwise.
        EXPECT_EQ(calls, step.calls) << "step " << index;
        EXPECT_EQ(lifecycle.state(), step.after) << "step " << index;
        ++index;
    }
}

TEST_F(LaunchFixture, TerminateAfterTheApplicationEndedItselfDeletesNothingTwice) {
    app::AppController& c = launch({}, true);
    for (int i = 0; i < 3; ++i) turn();
    c.application()->end(); // a script's close()
    // The application is gone after this turn; the controller must have dropped its pointer by
    // then.
    turn();
    EXPECT_EQ(c.application(), nullptr);
    // Drops what the application's own end recorded. The list below therefore has no
    // "application.deleted": if one appeared, it would come from the terminate call.
    events().clear();
    c.applicationWillTerminate();
    EXPECT_EQ(events(), (Events{"AggregationPackage.applicationWillTerminate", "MyService.applicationWillTerminate",
                                "sdkInitConfigure.applicationWillTerminate"}));
}

// Resigning and becoming active are posted on the default notification
// center after the SDK records, so that engine parts (the audio session)
// follow them without depending on the shell.
TEST_F(LaunchFixture, ActiveStateChangesArePostedAsNotifications) {
    app::AppController& c = launch({}, true);
    turn();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationCenter::ObserverToken> tokens;
    for (const char* name :
         {platform::kApplicationWillResignActiveNotification, platform::kApplicationDidBecomeActiveNotification}) {
        // The center is shared by the whole process, so the tokens are kept for taking the
        // observers off again.
        tokens.push_back(center.addObserver(name, [](const platform::Notification& n) {
            events().push_back("notification." + n.name);
        }));
    }
    events().clear();
    c.applicationWillResignActive();
    c.applicationDidBecomeActive();
    // Done before the comparison. An observer left behind would go on adding events to the lists
    // of later tests.
    for (auto token : tokens) center.removeObserver(token);
    const Events expected = {"AggregationPackage.applicationWillResignActive",
                             "MyService.applicationWillResignActive",
                             "sdkInitConfigure.applicationWillResignActive",
                             "notification.UIApplicationWillResignActiveNotification",
                             "AggregationPackage.applicationDidBecomeActive",
                             "MyService.applicationDidBecomeActive",
                             "sdkInitConfigure.applicationDidBecomeActive",
                             "notification.UIApplicationDidBecomeActiveNotification"};
    // Within each half the notification comes last, after the channel's record. Resigning is
    // finished completely, notification included, before becoming active begins.
    EXPECT_EQ(events(), expected);
}
