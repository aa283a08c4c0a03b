/*
 * Runs channel tests against a local fake platform server and resets the process-wide SDK state
 * for each of them. SetUp makes a temporary resource bundle, clears the shared records and
 * collects the callback notifications; a test that needs the server then calls startServer, which
 * directs the service addresses to it. Waiting is done by pumping the scheduler and the main loop
 * on the calling thread, so that callbacks queued there can run. TearDown fails the test if
 * scripted replies were left over or if a lookup or socket strayed.
 */
#include "ChannelFixture.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "platform/net/CurlSetup.h"
#include "platform/ui/MainThread.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/StandInChannel.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"
#include "tests/support/InfoPlistFile.h"
#include "tests/support/LookupGuard.h"
#include "tests/support/Spawn.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace channeltest {

namespace {

// Setting and clearing both go through this list, so no address of one test's server is left for
// the next.
const char* const kBases[] = {"SDK_STATS_BASE", "SDK_CHARGE_BASE", "SDK_IPCHECK_BASE"};

} // namespace

std::set<std::string> commonKeys() {
    return {"product_code", "channel_code", "time",  "real_channel_code", "device_id",  "device_name", "device_os_v",
            "sdk_v",        "sdk_sub_v",    "product_v", "session_id",    "debug",      "ad_id"};
}

// The base set is taken by value, so the caller's own set is not changed. Keys already present are
// simply kept once.
std::set<std::string> with(std::set<std::string> base, std::initializer_list<const char*> more) {
    for (const char* key : more) base.insert(key);
    return base;
}

void ChannelFixture::resetRecords() {
    sdk::sdkuserinfo& user = sdk::sdkuserinfo::defaultInstance();
    for (auto setter : {&sdk::sdkuserinfo::setSdkAppId, &sdk::sdkuserinfo::setChannel_code,
                        &sdk::sdkuserinfo::setChannel_sdk_v, &sdk::sdkuserinfo::setSdkUserNick,
                        &sdk::sdkuserinfo::setSdkChannelUID, &sdk::sdkuserinfo::setTestu,
                        &sdk::sdkuserinfo::setSdkToken})
        (user.*setter)("");
    // A login can change the channel id, so it is put back for each test.
    user.setSdkChannelId("1000");
    user.setDatasdk_sdk_v("3.0.8"); // as every initialisation leaves it
    // The shared records are overwritten in place, so references to them held elsewhere stay
    // valid.
    sdk::sdkpayinfo::defaultInstance() = sdk::sdkpayinfo();
    sdk::sdkroleinfo::defaultInstance() = sdk::sdkroleinfo();
    sdk::sdkchatinfo::defaultInstance() = sdk::sdkchatinfo();
    sdk::sdkInitConfigure& config = sdk::sdkInitConfigure::defaultInstance();
    config.setProductKey("5f2b8c1e9a7d4036b1e8c2f49d0a6e73");
    config.setProductCode("10020030040");
    sdk::DataSDK::defaultInstance().forgetPaidOrders(); // the package's order ids start again
}

void ChannelFixture::SetUp() {
    engine::setEngineScheduler(scheduler);
    testsupport::lookup::clear();
    // Set before anything can open a socket. Refused sockets are listed, and TearDown expects that
    // list to be empty.
    platform::net::setOpenSocketHook(testsupport::lookup::loopbackSocketsOnly);
    bundle = testsupport::tempPath("channel-bundle/");
    std::filesystem::create_directories(bundle);
    engine::FileUtils::getInstance()->setDefaultResourceRootPath(bundle);
    // Comes after the bundle exists, because the addresses are reloaded from it.
    unconfigured();
    resetRecords();
    sdk::StandInChannel::useAnswers({}, &loop);
    for (const char* name : {"SDK_CALLBACK_INIT", "SDK_CALLBACK_LOGIN", "SDK_CALLBACK_LOGOUT", "SDK_CALLBACK_PAY"}) {
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, [this](const platform::Notification& n) {
                auto it = n.userInfo.find("error");
                // A notification without an "error" entry is stored with an empty text. The thread
                // is checked here, during delivery, as it could not be told afterwards.
                posted.push_back({n.name, it == n.userInfo.end() ? "" : it->second, platform::ui::isMainThread()});
            }));
    }
}

void ChannelFixture::TearDown() {
    // A scripted reply no request took: the moment the test wrote it for never came.
    if (server.pid() > 0) {
        std::optional<sdk::net::SdkResponse> unplayed;
        // A plain request to this path returns the replies still waiting, and "[]" means all were
        // used. It has to be sent while the server and the HTTP client are running. No answer
        // counts as an empty text and fails as well.
        sdk::net::SdkRequest::send(server.url("/__script"), {}, [&](const sdk::net::SdkResponse& r) { unplayed = r; });
        EXPECT_TRUE(waitFor([&] { return unplayed.has_value(); }));
        EXPECT_EQ(unplayed ? unplayed->body : "", "[]") << "scripted replies never played";
    }
    for (auto token : observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
    sdk::StandInChannel::clearAnswers();
    engine::network::HttpClient::getInstance()->stop();
    // Work already queued is run off while the scheduler is still registered and the server is
    // still up.
    pump();
    engine::setEngineScheduler(nullptr);
    platform::net::setOpenSocketHook(nullptr);
    server.stop();
    for (const char* name : kBases) unsetenv(name);
    sdk::net::Endpoints::reload(bundle);
    std::error_code ignored;
    // With an error code the call does not throw, so a failed removal cannot break off the checks
    // below.
    std::filesystem::remove_all(bundle, ignored);
    EXPECT_TRUE(testsupport::lookup::strays().empty());
    EXPECT_TRUE(testsupport::lookup::refusedSockets().empty());
}

void ChannelFixture::plist(const std::map<std::string, std::string>& keys) {
    ASSERT_TRUE(testsupport::writeInfoPlist(bundle, keys));
    // A lookup cached before the file was written would otherwise hide the new keys.
    engine::FileUtils::getInstance()->purgeCachedEntries();
}

void ChannelFixture::startServer() {
    ASSERT_TRUE(server.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}));
    // The variables must be set before the reload, which is what picks them up.
    for (const char* name : kBases) setenv(name, server.url("/").c_str(), 1);
    sdk::net::Endpoints::reload(bundle);
}

void ChannelFixture::unconfigured() {
    for (const char* name : kBases) unsetenv(name);
    sdk::net::Endpoints::reload(bundle);
}

void ChannelFixture::pump() {
    scheduler->update(0);
    // The loop runs until a pass finds nothing to do, so work queued by other work is run too. The
    // scheduler gets one update per call.
    while (loop.runOnce() > 0) {
    }
}

bool ChannelFixture::waitFor(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one already met returns at once, even with
    // no time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ChannelFixture::script(const std::string& path, const std::string& replies) {
    std::optional<sdk::net::SdkResponse> answer;
    // The replies are inserted as raw JSON and the path as unescaped text. Path /a with replies []
    // gives {"path": "/a", "replies": []}.
    sdk::net::SdkRequestOptions options{"POST", {"Content-Type: application/json"},
                                        R"({"path": ")" + path + R"(", "replies": )" + replies + "}"};
    sdk::net::SdkRequest::send(server.url("/__script"), options, [&](const sdk::net::SdkResponse& r) { answer = r; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->ok && answer->status == 200) << answer->body;
}

std::vector<platform::Value> ChannelFixture::received(const std::string& pathPrefix) {
    std::optional<sdk::net::SdkResponse> answer;
    sdk::net::SdkRequest::send(server.url("/__log"), {}, [&](const sdk::net::SdkResponse& r) { answer = r; });
    waitFor([&] { return answer.has_value(); });
    std::vector<platform::Value> out;
    // A failed or unreadable answer gives an empty list, which looks the same as no requests.
    if (!answer || !answer->ok) return out;
    std::optional<platform::Value> log = platform::Value::fromJson(answer->body, "server log");
    if (!log) return out;
    for (size_t i = 0; i < log->size(); ++i) {
        const platform::Value& entry = log->at(i);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (entry.get("path").asText().rfind(pathPrefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

std::vector<platform::Value> ChannelFixture::waitReceived(const std::string& pathPrefix, size_t count) {
    std::vector<platform::Value> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        got = received(pathPrefix);
        // Enough requests end the wait early. After ten seconds the function goes on without
        // failing, and the caller has to check the size.
        if (got.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nothing more is on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pump();
    // The log is fetched again, so the result can hold more than count entries and a surplus
    // request shows up in an exact size check.
    return received(pathPrefix);
}

std::vector<std::string> ChannelFixture::lookedUpNames() { return testsupport::lookup::names(); }

std::set<std::string> ChannelFixture::keys(const platform::Value& dictionary) {
    std::set<std::string> out;
    for (const auto& [key, value] : dictionary.entries()) out.insert(key);
    return out;
}

} // namespace channeltest
