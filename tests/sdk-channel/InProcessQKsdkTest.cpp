// The whole runtime in-process with a bundle whose Info.plist names
// "QKsdk": the shell's launch initialises the channel class, which drives
// the aggregation package stand-in and the scripted adapter (registered in
// this executable only); the bundle logs in, reports a role and a chat
// line, pays and logs out through the shell's class methods, and the
// reports reach the fake statistics service.

#include "ChannelFixture.h"
#include "ScriptedChannelAdapter.h"

#include "app/AppController.h"
#include "engine/foundation/SchedulerHolder.h"
#include "sdk/channel/AggregationPackage.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/QKsdk.h"
#include "tests/support/InProcessRuntime.h"

#include <set>

using channeltest::ChannelFixture;

TEST_F(ChannelFixture, InProcessRuntimeWithTheAggregationChannel) {
    startServer();
    sdk::QKsdk::setSleep([](double) {});
    channeltest::adapterScript() = {};
    app::AppController::launchState() = {};
    const std::string bundle = testsupport::sourceFile("tests/sdk-channel/qksdk-bundle/");
    std::string log;
    {
        testsupport::InProcessRuntime runtime(bundle);
        ASSERT_TRUE(runtime.launch());
        int passed = 0, failed = 0;
        EXPECT_TRUE(runtime.runUntil([&] { return runtime.finished(&passed, &failed); }));
        EXPECT_EQ(failed, 0) << runtime.log();
        EXPECT_EQ(passed, 5);
        // The reports are on their way while frames run (the server prints a line for each).
        runtime.runUntil([&] { return server.lines().size() >= 5; }, 10);
        runtime.frames(10);
        log = runtime.log();
    }
    engine::setEngineScheduler(scheduler); // the application's went with it
    sdk::QKsdk::stopObserving();
    sdk::QKsdk::setSleep(nullptr);
    sdk::AggregationPackage::instance().reset();

    // The shell's pay lines: success, and the package's order id "agg-1" masked.
    EXPECT_NE(log.find("支付成功\n"), std::string::npos) << log;
    EXPECT_NE(log.find("渠道的订单号：*gg-1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(sdk::ProductSettings::kTestProductKey), std::string::npos);
    std::multiset<std::string> paths;
    for (const auto& r : received("/v2/")) paths.insert(r.get("path").asText());
    for (const char* path : {"/v2/sdk_init", "/v2/user_login", "/v2/role", "/v2/pay"})
        EXPECT_GE(paths.count(path), 1u) << path;
    EXPECT_EQ(paths.count("/v2/user_login"), 2u); // start and success
    EXPECT_EQ(paths.count("/v2/chat"), 0u);       // the chat monitor stays off
}
