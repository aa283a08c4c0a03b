// The whole runtime in-process with a bundle whose Info.plist names
// "QKsdk": the shell's launch initialises the channel class, which drives
// the aggregation package stand-in and the scripted adapter (registered in
// this executable only); the bundle logs in, reports a role and a chat
// line, pays and logs out through the shell's class methods, and the
// reports reach the fake statistics service. Run again with a first start
// that fails, its login makes the shell start the channel again.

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

namespace {

class InProcessQKsdk : public ChannelFixture {
protected:
    // Runs the bundle's script to its end (`passes` checks, none failed),
    // gives the statistics reports time to arrive, and returns the log.
    std::string run(const char* folder, int passes, size_t reports) {
        sdk::QKsdk::setSleep([](double) {});
        app::AppController::launchState() = {};
        std::string log;
        {
            testsupport::InProcessRuntime runtime(testsupport::sourceFile(folder));
            EXPECT_TRUE(runtime.launch());
            int passed = 0, failed = 0;
            EXPECT_TRUE(runtime.runUntil([&] { return runtime.finished(&passed, &failed); }));
            EXPECT_EQ(failed, 0) << runtime.log();
            EXPECT_EQ(passed, passes);
            // The reports are on their way while frames run (the server prints a line for each).
            runtime.runUntil([&] { return server.lines().size() >= reports; }, 10);
            runtime.frames(10);
            log = runtime.log();
        }
        engine::setEngineScheduler(scheduler); // the application's went with it
        sdk::QKsdk::stopObserving();
        sdk::QKsdk::setSleep(nullptr);
        sdk::AggregationPackage::instance().reset();
        return log;
    }
    static size_t lines(const std::string& log, const std::string& line) {
        size_t count = 0;
        for (size_t at = 0; (at = log.find("\n" + line + "\n", at)) != std::string::npos; ++at) ++count;
        return count;
    }
};

} // namespace

TEST_F(InProcessQKsdk, RuntimeWithTheAggregationChannel) {
    startServer();
    channeltest::adapterScript() = {};
    const std::string log = run("tests/sdk-channel/qksdk-bundle/", 5, 5);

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

// The same bundle when the first start fails: the script's login starts the
// channel again, and the adapter answers the payment twice. The script sees
// one login and one logout; the shell hears each result once.
TEST_F(InProcessQKsdk, StartedAgainAfterAFailedStartTheShellHearsEachResultOnce) {
    startServer();
    channeltest::adapterScript() = {};
    channeltest::adapterScript().failingInits = 1;
    channeltest::adapterScript().rechargeAnswers = 2;
    const std::string log = run("tests/sdk-channel/qksdk-bundle/", 5, 5);
    EXPECT_EQ(lines(log, "渠道初始化失败"), 1u) << log;
    EXPECT_EQ(lines(log, "cp收到初始化成功"), 1u) << log;
    EXPECT_EQ(lines(log, "cp收到通知：登录成功"), 1u) << log;
    EXPECT_EQ(lines(log, "支付成功"), 1u) << log;
    EXPECT_EQ(lines(log, "cpLogoutResult"), 1u) << log;
    std::multiset<std::string> paths;
    for (const auto& r : received("/v2/")) paths.insert(r.get("path").asText());
    EXPECT_EQ(paths.count("/v2/sdk_init"), 1u); // sent for the start that succeeded
}
