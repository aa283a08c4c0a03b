// The "0" channel's test charge against the fake charge service, which
// reads the raw body and checks the MD5 sign over its raw text; against a
// hostile server, a charge answered late, dripping, or closed without an
// answer; the unconfigured SDK, whose reports and charge are refused before
// any lookup.

#include "ChannelFixture.h"

#include "platform/device/DeviceProfile.h"
#include "sdk/channel/DataSDK.h"
#include "sdk/channel/ProductSettings.h"
#include "sdk/channel/StandInChannel.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"
#include "sdk/net/Endpoints.h"
#include "sdk/net/SdkRequest.h"

#include <chrono>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using channeltest::ChannelFixture;

namespace {

constexpr const char* kChargePath = "/charge/Datasdk/appid/10020030040";

void order(int32_t amount) {
    sdk::sdkroleinfo& role = sdk::sdkroleinfo::defaultInstance();
    role.setServerId("s1");
    role.setGameRoleID("r9");
    sdk::sdkpayinfo& o = sdk::sdkpayinfo::defaultInstance();
    o.setCpOrderID("o7");
    o.setExtrasParams("x");
    o.setAmount(amount);
    o.setCount(1);
}

void pay() {
    sdk::DataSDK::defaultInstance().payOrderInfo(sdk::sdkpayinfo::defaultInstance(),
                                                 sdk::sdkroleinfo::defaultInstance());
}

// A port on this machine that nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class TestCharge : public ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        plist({{"channelsdkname", "0"}});
    }
    const channeltest::Posted* payResult() {
        for (const auto& p : posted)
            if (p.name == "SDK_CALLBACK_PAY") return &p;
        return nullptr;
    }
};

} // namespace

TEST_F(TestCharge, SignedFormVerifiedByTheServiceAndItsReply) {
    startServer();
    script(kChargePath, R"([{"encoding": "json", "body": {"errno": "0", "transactionId": "T1"}}])");
    sdk::sdkuserinfo::defaultInstance().setSdkChannelUID("selfServerbob");
    order(6);
    testing::internal::CaptureStdout();
    pay();
    ASSERT_TRUE(waitFor([&] { return payResult() != nullptr; }));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(payResult()->error, "0");
    EXPECT_TRUE(payResult()->mainThread);
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "T1");
    EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().extrasParams(), "s1Data-S-DKr9Data-S-DKo7Data-S-DKx");
    auto charges = waitReceived("/charge/", 1);
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0].get("method").asText(), "POST");
    EXPECT_FALSE(charges[0].get("headers").has("Content-Type"));
    const platform::Value& form = charges[0].get("params");
    EXPECT_EQ(form.get("fee").asText(), "600");
    EXPECT_EQ(form.get("cbi").asText(), "s1Data-S-DKr9Data-S-DKo7Data-S-DKx");
    EXPECT_EQ(form.get("uid").asText(), "selfServerbob");
    EXPECT_TRUE(charges[0].get("signOk").asBool()) << form.toJson();
    // The sign text is logged with the key masked; the key itself never.
    EXPECT_NE(log.find("签名sign值（原）--->cbi=s1Data-S-DKr9Data-S-DKo7Data-S-DKx&fee=600&uid=selfServerbob***"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(sdk::ProductSettings::kTestProductKey), std::string::npos);
    EXPECT_NE(log.find("9.0以上操作系统，返回支付成功---"), std::string::npos);
}

// The values go as they are: the service reads the raw text and its sign
// verifies whatever the pass-through holds.
TEST_F(TestCharge, AFormValueHoldingSeparatorsArrivesWholeAndTheSignVerifies) {
    startServer();
    sdk::sdkuserinfo::defaultInstance().setSdkChannelUID("selfServera&fee=1");
    order(1);
    sdk::sdkpayinfo::defaultInstance().setExtrasParams("p=1&q=%2B+ü 2");
    pay();
    ASSERT_TRUE(waitFor([&] { return payResult() != nullptr; }));
    EXPECT_EQ(payResult()->error, "0"); // the service's default answer to a good sign
    auto charges = waitReceived("/charge/", 1);
    ASSERT_EQ(charges.size(), 1u);
    const platform::Value& form = charges[0].get("params");
    EXPECT_EQ(form.get("uid").asText(), "selfServera&fee=1");
    EXPECT_EQ(form.get("fee").asText(), "100");
    EXPECT_EQ(form.get("cbi").asText(), "s1Data-S-DKr9Data-S-DKo7Data-S-DKp=1&q=%2B+ü 2");
    EXPECT_EQ(form.entries().size(), 4u);
    EXPECT_TRUE(charges[0].get("signOk").asBool());
}

TEST_F(TestCharge, FailuresEndInErrorOne) {
    startServer();
    struct Case {
        const char* replies; // nullptr: the service's port is closed
        const char* line;
    };
    const Case cases[] = {
        {R"([{"encoding": "json", "body": {"errno": "1"}}])", "9.0以上操作系统，返回支付失败"},
        {R"([{"encoding": "json", "body": {"transactionId": "T9"}}])", "9.0以上操作系统，返回支付失败"},
        {R"([{"mode": "empty"}])", "torvell支付请求失败"},
        {nullptr, "torvell支付请求失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies ? c.replies : "closed port");
        if (c.replies) {
            script(kChargePath, c.replies);
        } else {
            setenv("SDK_CHARGE_BASE", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/").c_str(), 1);
            sdk::net::Endpoints::reload(bundle);
        }
        posted.clear();
        sdk::sdkpayinfo::defaultInstance().setSdkOrderID("before");
        order(6);
        testing::internal::CaptureStdout();
        pay();
        bool answered = waitFor([&] { return payResult() != nullptr; });
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(answered);
        EXPECT_EQ(payResult()->error, "1");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(sdk::sdkpayinfo::defaultInstance().sdkOrderID(), "before");
    }
}

// The charge's 5 s count from the send, the bound on the whole exchange
// holds, and the charge is sent once.
TEST_F(TestCharge, ALateDrippingOrClosedChargeFailsWithinItsBoundsAndIsSentOnce) {
    startServer();
    testsupport::Peer hostile;
    ASSERT_TRUE(hostile.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    struct Case {
        const char* base;
        double bound; // on the whole exchange (0: the default)
        const char* error;
        double least, most; // seconds from the payment
    } cases[] = {
        {"/late/8/", 0, "1", 4.9, 6.5},   // answered after the 5 s
        {"/drip/", 2, "1", 1.9, 4},       // 2 bytes a second until the bound
        {"/close/", 0, "1", 0, 1},        // closed without an answer
        {"/close-reused/", 0, "0", 0, 1}, // a reused connection would close
    };
    auto charges = [&hostile] {
        size_t count = 0;
        for (const std::string& line : hostile.lines())
            if (line.find("/charge/Datasdk/appid/") != std::string::npos) ++count;
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        sdk::net::SdkRequest::setMaxExchangeSeconds(c.bound);
        setenv("SDK_CHARGE_BASE", hostile.url(c.base).c_str(), 1);
        sdk::net::Endpoints::reload(bundle);
        // A kept-alive connection to the service first.
        std::optional<sdk::net::SdkResponse> warm;
        sdk::net::SdkRequest::send(hostile.url("/ok/warm"), {"POST", {}, "{}"},
                                   [&](const sdk::net::SdkResponse& r) { warm = r; });
        ASSERT_TRUE(waitFor([&] { return warm.has_value(); }));
        posted.clear();
        order(6);
        const size_t before = charges();
        auto start = std::chrono::steady_clock::now();
        pay();
        ASSERT_TRUE(waitFor([&] { return payResult() != nullptr; }));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(payResult()->error, c.error);
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a second send would be in by now
        EXPECT_EQ(charges() - before, 1u);
    }
    sdk::net::SdkRequest::setMaxExchangeSeconds(0);
}

TEST_F(TestCharge, FeeIsComputedWithoutOverflow) {
    EXPECT_EQ(sdk::DataSDK::feeText(6), "600");
    EXPECT_EQ(sdk::DataSDK::feeText(21474836), "2147483600");
    EXPECT_EQ(sdk::DataSDK::feeText(21474837), "2147483700");
    EXPECT_EQ(sdk::DataSDK::feeText(2147483647), "214748364700");
    EXPECT_EQ(sdk::DataSDK::feeText(-1), "-100");
}

// Every base unconfigured: each report and the charge is refused with one
// line and no lookup, and the charge ends in error 1.
TEST_F(ChannelFixture, UnconfiguredRefusesEveryRequestBeforeAnyLookup) {
    for (const char* mode : {"0", "StandInChannel"}) {
        SCOPED_TRACE(mode);
        plist({{"channelsdkname", mode}});
        sdk::StandInChannel::Answers answers;
        answers.payError = 1; // as the stand-in answers without a file of its own
        sdk::StandInChannel::useAnswers(answers, &loop);
        posted.clear();
        testing::internal::CaptureStdout();
        sdk::DataSDK& facade = sdk::DataSDK::defaultInstance();
        facade.initWithConfig(sdk::sdkInitConfigure::defaultInstance(), {});
        waitFor([&] { return !posted.empty(); });
        facade.login();
        waitFor([&] { return posted.size() >= 2; });
        facade.updateRoleInfoWith(sdk::sdkroleinfo::defaultInstance(), false, false);
        facade.payOrderInfo(sdk::sdkpayinfo::defaultInstance(), sdk::sdkroleinfo::defaultInstance());
        waitFor([&] { return posted.size() >= 3; });
        pump();
        std::string log = testing::internal::GetCapturedStdout();
        size_t refusals = 0;
        for (size_t at = log.find("sdk-net: request to '' refused"); at != std::string::npos;
             at = log.find("sdk-net: request to '' refused", at + 1))
            ++refusals;
        // init, login start, login success, role, pay (+ the charge in "0").
        EXPECT_EQ(refusals, std::string(mode) == "0" ? 6u : 5u) << log;
        ASSERT_EQ(posted.size(), 3u);
        EXPECT_EQ(posted[2].name, "SDK_CALLBACK_PAY");
        EXPECT_EQ(posted[2].error, "1");
        EXPECT_EQ(log.find(sdk::ProductSettings::kTestProductKey), std::string::npos);
    }
    EXPECT_TRUE(lookedUpNames().empty());
}

// The device profile's system version (read as a number) still picks the
// reply's log lines: 9.0 and below the old ones, above the new ones.
TEST_F(TestCharge, OldSystemsLogTheirOwnLinesAndDeviceQueriesReadTheProfile) {
    platform::DeviceProfile saved = platform::DeviceProfile::current();
    platform::DeviceProfile profile = saved;
    ASSERT_TRUE(platform::DeviceProfile::parse(
        R"({"systemVersion": "9.0.2", "vendorIdentifier": "11111111-2222-3333-4444-555555555555", "deviceName": "Pad"})",
        &profile));
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(sdk::DataSDK::getUUID(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(sdk::DataSDK::getiPhoneName(), "Pad");
    EXPECT_EQ(sdk::DataSDK::getSystemVersion(), "9.0.2");
    startServer();
    order(6);
    testing::internal::CaptureStdout();
    pay();
    bool answered = waitFor([&] { return payResult() != nullptr; });
    std::string log = testing::internal::GetCapturedStdout();
    platform::DeviceProfile::setCurrent(saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(payResult()->error, "0");
    EXPECT_NE(log.find("9.0以下操作系统，返回支付成功---"), std::string::npos) << log;
}
