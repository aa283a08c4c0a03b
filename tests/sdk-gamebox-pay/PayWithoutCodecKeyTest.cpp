// Paying while the codec key file cannot be read (run as
// test_sdk_gamebox_pay_codec_key_missing, which names a file the test
// removes): no order leaves for the platform, and the player is told of a
// failure he may retry, once per tap, never the unknown outcome's "do not
// pay again"; with the file back the next tap's order is sent and charged.

#include "PayFlowFixture.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include <gtest/gtest.h>

namespace {

using paytest::Outcome;
using namespace sdk::gamebox;
using platform::Value;

class PayWithoutCodecKey : public paytest::PayFlowFixture {};

} // namespace

TEST_F(PayWithoutCodecKey, NothingReachesThePlatformAndThePlayerMayPayAgain) {
    const std::string keyFile = removeCodecKeyFile();
    if (keyFile.empty()) GTEST_SKIP() << "runs as test_sdk_gamebox_pay_codec_key_missing";
    ASSERT_FALSE(DecodeGzipBase64::codingJSON(Value::dictionary())) << "the key was read before the test";
    ASSERT_TRUE(startServer());
    Outcome o;
    // The pay ways cannot be asked either: the centre is ready on its default way.
    auto centre = open(kAllWays, o);
    ASSERT_TRUE(centre);
    ASSERT_EQ(centre->phase(), OVNewPayVC::Phase::Ready);
    struct Case {
        const char* name;
        unsigned style;
        const char* message;
        const char* code;
    };
    const Case cases[] = {
        {"web WeChat", 1, "无法通知服务器", "3"}, {"web Alipay", 2, "无法通知服务器", "3"},
        {"coins", 3, "服务器错误", "501"},        {"voucher balance", 4, "服务器错误", "501"},
        {"official WeChat", 6, "无法通知服务器", "3"},
    };
    int failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        centre->setPayStyle(c.style);
        driver_.settle();
        ASSERT_TRUE(driver_.tap(centre->payBtn()));
        ASSERT_TRUE(waitUntil([&] { return o.failures > failures; }));
        settleFor(0.3); // a second outcome would come now
        EXPECT_EQ(o.failures, ++failures) << "one failure per tap";
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.amount, "6.00");
        EXPECT_EQ(toasts(), std::vector<std::string>{"服务器错误"});
        EXPECT_FALSE(noticeShown(*centre)) << "no notice of unknown outcome";
        EXPECT_EQ(centre, this->centre());
        EXPECT_TRUE(waitUntil([&] { return centre->payBtn()->isEnabled(); }, 5)) << "the player may pay again";
        clearToasts();
    }
    EXPECT_EQ(requests().size(), 0u) << "the platform received a request";
    EXPECT_EQ(orders().size(), 0u);

    // With the file back, the player pays again from a new centre (this
    // one never had the platform's prices): the order reaches the platform,
    // which charges it at the price shown.
    centre->closePayCentre();
    driver_.advance(1);
    putCodecKeyBack(keyFile);
    Outcome again;
    auto next = open(R"(["3"])", again);
    ASSERT_TRUE(next);
    ASSERT_TRUE(tapRow(*next, 1));
    payAtPrice(*next, again, "H5pay/pay", "5.7");
    EXPECT_EQ(again.failures, 0);
    EXPECT_EQ(o.failures, failures) << "nothing more for the first payment";
}
