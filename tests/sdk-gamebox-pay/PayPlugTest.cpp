// The app-pay bridge as the facade meets it: the pay call hands the signed
// order string and "OrvikAliPayScheme<game id>" to the payment app's client
// stand-in, and the return URLs handed to the facade's URL handling come
// back through the bridge's callback as status texts and errors.

#include "AccountServer.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/pay/OVPayPlug.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace sdk::gamebox;

namespace {

struct Result {
    unsigned payWay = 99;
    std::string status;
    std::optional<OVPayPlug::Error> error;
};

class PayPlug : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        writePlist(); // game id "g7"
        OVPayPlug::sharedInstance().reset();
        platform::PaymentAppClient::defaultService().clear();
    }
    void TearDown() override {
        OVPayPlug::sharedInstance().reset();
        platform::PaymentAppClient::defaultService().clear();
        AccountServer::TearDown();
    }
    static AlipayInfo order(const std::string& signStr) {
        AlipayInfo info;
        info.signStr = Value(signStr);
        return info;
    }
    // Starts an Alipay app payment whose results land in `results`.
    static void startPayment(std::vector<Result>& results, unsigned payWay = OVPayPlug::kPayWayAlipay) {
        OVPayPlug::sharedInstance().pay(order("app_id=1&sign=abc%2B%3D&biz=支付"), payWay,
                                        [&results](unsigned way, const std::string& status,
                                                   const std::optional<OVPayPlug::Error>& error) {
                                            results.push_back({way, status, error});
                                        });
    }
};

TEST_F(PayPlug, PayOrderGetsTheSignedStringAndTheGamesScheme) {
    std::vector<Result> results;
    startPayment(results);
    const auto& lines = platform::PaymentAppClient::defaultService().lines();
    ASSERT_EQ(lines.size(), 1u);
    auto line = Value::fromJson(lines[0]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->get("op"), Value("payOrder"));
    EXPECT_EQ(line->get("orderString"), Value("app_id=1&sign=abc%2B%3D&biz=支付")); // exactly as signed
    EXPECT_EQ(line->get("fromScheme"), Value("OrvikAliPaySchemeg7"));
    EXPECT_TRUE(results.empty()); // results come only with the return URL
}

TEST_F(PayPlug, ReturnURLsMapToStatusAndError) {
    struct Case {
        const char* query;
        const char* status;
        const char* domain; // null: no error
        int64_t code;
        std::optional<std::string> info;
    };
    const Case cases[] = {
        {"resultStatus=9000&memo=ok", "充值成功", nullptr, 0, std::nullopt},
        {"resultStatus=6001&memo=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88", "取消充值", "支付失败,用户取消支付", 6001,
         std::string("用户取消")},
        {"resultStatus=4000&memo=busy", "充值失败", "支付失败", 4000, std::string("busy")},
        {"resultStatus=abc&memo=x", "充值失败", "支付失败", 0, std::string("x")},
        {"resultStatus=8000", "充值失败", "支付失败", 8000, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<Result> results;
        startPayment(results);
        OrvikSDK::handleOpenURL(std::string("OrvikAliPaySchemeg7://safepay?") + c.query);
        ASSERT_EQ(results.size(), 1u) << c.query;
        const Result& r = results[0];
        EXPECT_EQ(r.payWay, 0u);
        EXPECT_EQ(r.status, c.status) << c.query;
        if (!c.domain) {
            EXPECT_FALSE(r.error) << c.query;
            continue;
        }
        ASSERT_TRUE(r.error) << c.query;
        EXPECT_EQ(r.error->domain, c.domain) << c.query;
        EXPECT_EQ(r.error->code, c.code) << c.query;
        EXPECT_EQ(r.error->errorInfo, c.info) << c.query;
    }
}

TEST_F(PayPlug, WithoutACallbackTheResultIsOnlyStored) {
    OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=9000&memo=m");
    auto& plug = OVPayPlug::sharedInstance();
    ASSERT_TRUE(plug.alipayResultDic());
    EXPECT_EQ(plug.alipayResultDic()->get("resultStatus"), Value("9000"));
    EXPECT_FALSE(plug.block());
}

TEST_F(PayPlug, OtherPayWayOnlyStoresTheCallback) {
    std::vector<Result> results;
    startPayment(results, 1);
    EXPECT_TRUE(platform::PaymentAppClient::defaultService().lines().empty());
    EXPECT_TRUE(OVPayPlug::sharedInstance().block());
    EXPECT_TRUE(results.empty());
}

TEST_F(PayPlug, OnlyOurSchemeAndSafepayReachTheBridge) {
    std::vector<Result> results;
    startPayment(results);
    for (const char* url : {"OrvikAliPaySchemeg8://safepay?resultStatus=9000", "OrvikAliPaySchemeg7://other?resultStatus=9000",
                            "otherapp://safepay?resultStatus=9000"})
        OrvikSDK::handleOpenURL(url);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(OVPayPlug::sharedInstance().alipayResultDic());
    // The callback stays set, but an order hears its answer once: a second
    // return of it is only stored.
    OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=6001");
    OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=9000");
    EXPECT_TRUE(OVPayPlug::sharedInstance().block());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, "取消充值");
    EXPECT_EQ(OVPayPlug::sharedInstance().alipayResultDic()->get("resultStatus"), Value("9000"));
}

// Each answer goes to the order it names, once, through the callback that
// order was handed with: orders A (decided at its verdict), B (answered)
// and C (in the app) are out, and the returns come in every shape.
TEST_F(PayPlug, AnAnswerReachesOnlyTheOrderItNames) {
    struct Case {
        const char* name;
        std::string query;
        bool heard; // C's callback hears it
        const char* orderC = "order_C"; // C's order string
    };
    const Case cases[] = {
        {"C's own answer", "resultStatus=9000&result=order_C", true},
        {"A's answer after its verdict", "resultStatus=9000&result=order_A", false},
        {"B's second answer", "resultStatus=6001&result=order_B", false},
        {"an order never handed", "resultStatus=9000&result=order_Z", false},
        {"naming none while A's answer is owed", "resultStatus=9000", false},
        {"an order string with escapes", "resultStatus=9000&result=order%26C%3D1", true, "order&C=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& plug = OVPayPlug::sharedInstance();
        plug.reset();
        std::vector<std::string> heard;
        auto handOver = [&](const std::string& name, const std::string& orderString) {
            plug.pay(order(orderString), OVPayPlug::kPayWayAlipay,
                     [&heard, name](unsigned, const std::string&, const std::optional<OVPayPlug::Error>&) {
                         heard.push_back(name);
                     });
        };
        handOver("A", "order_A");
        plug.decide(plug.handedOrderId());
        handOver("B", "order_B");
        OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=6001&result=order_B");
        handOver("C", c.orderC);
        ASSERT_EQ(heard, std::vector<std::string>{"B"});
        EXPECT_TRUE(plug.isAwaitingResult());
        heard.clear();
        OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?" + c.query);
        EXPECT_EQ(heard, c.heard ? std::vector<std::string>{"C"} : std::vector<std::string>{});
        EXPECT_EQ(plug.isAwaitingResult(), !c.heard) << "C awaited until its own answer";
        EXPECT_EQ(plug.alipayResultDic()->get("resultStatus").asText(), c.query.substr(13, 4)) << "stored";
    }
}

// An order decided without the app's answer stays known however many
// orders follow it (each answered by name): a later return naming no order
// could be its answer, so it is never taken for the order in the app.
TEST_F(PayPlug, ADecidedOrderIsRememberedWhateverFollows) {
    for (int answered : {63, 200}) {
        SCOPED_TRACE(std::to_string(answered) + " answered orders between");
        auto& plug = OVPayPlug::sharedInstance();
        plug.reset();
        std::vector<std::string> heard;
        auto handOver = [&](const std::string& orderString) {
            plug.pay(order(orderString), OVPayPlug::kPayWayAlipay,
                     [&heard, orderString](unsigned, const std::string&, const std::optional<OVPayPlug::Error>&) {
                         heard.push_back(orderString);
                     });
        };
        handOver("order_A");
        plug.decide(plug.handedOrderId());
        for (int i = 0; i < answered; ++i) {
            handOver("order_" + std::to_string(i));
            OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=9000&result=order_" +
                                    std::to_string(i));
        }
        handOver("order_last");
        ASSERT_EQ(heard.size(), size_t(answered));
        heard.clear();
        OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=9000");
        EXPECT_TRUE(heard.empty()) << "a nameless 9000 taken for " << (heard.empty() ? "" : heard[0]);
        EXPECT_TRUE(plug.isAwaitingResult());
        OrvikSDK::handleOpenURL("OrvikAliPaySchemeg7://safepay?resultStatus=6001&result=order_last");
        EXPECT_EQ(heard, std::vector<std::string>{"order_last"});
        EXPECT_FALSE(plug.isAwaitingResult());
    }
}

} // namespace

namespace {

// Returns come from outside, as often as anything sends them: the bridge and
// the payment app's client keep a bounded number of them (and of the orders
// handed), however many come, and the latest is still the one kept last.
TEST_F(PayPlug, ReturnsAndOrdersAreKeptInABoundedNumber) {
    std::vector<Result> results;
    auto& plug = OVPayPlug::sharedInstance();
    auto& client = platform::PaymentAppClient::defaultService();
    const int returns = 2000;
    for (int i = 0; i < returns; ++i) {
        if (i % 10 == 0) {
            startPayment(results);
            plug.decide(plug.handedOrderId());
        }
        OrvikSDK::handleOpenURL("OrvikAliPayScheme" "g7://safepay?resultStatus=6001&memo=m" + std::to_string(i));
    }
    EXPECT_LE(plug.receivedResults().size(), OVPayPlug::kKeptResults);
    EXPECT_LE(client.lines().size(), platform::PaymentAppClient::kKeptLines);
    ASSERT_FALSE(plug.receivedResults().empty());
    EXPECT_EQ(plug.receivedResults().back().get("memo"), Value("m" + std::to_string(returns - 1)));
    EXPECT_EQ(plug.alipayResultDic()->get("memo"), Value("m" + std::to_string(returns - 1)));
    EXPECT_NE(client.lines().back().find("m" + std::to_string(returns - 1)), std::string::npos);
    EXPECT_TRUE(results.empty()) << "a decided order's answer reached its callback";
    // The next order still gets its own answer.
    startPayment(results);
    OrvikSDK::handleOpenURL("OrvikAliPayScheme" "g7://safepay?resultStatus=9000&result=" +
                            std::string("app_id%3D1%26sign%3Dabc%252B%253D%26biz%3D%E6%94%AF%E4%BB%98"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, "充值成功");
}

} // namespace
