// The payment app's client stand-in: the result read from a return URL, and
// the pay-order line kept with its texts quoted.

#include "platform/payapp/PaymentAppClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::PaymentAppClient;
using platform::Value;

TEST(PaymentAppClientTest, ResultFromTheReturnURLQuery) {
    struct Case {
        const char* url;
        const char* status;
        const char* memo;
        const char* result = ""; // the order the return names
    };
    const Case cases[] = {
        {"OrvikAliPayScheme1001://safepay/?resultStatus=9000&memo=ok", "9000", "ok"},
        // Percent escapes decoded, UTF-8 included; '+' stays as written.
        {"s://safepay?memo=%E7%94%A8%E6%88%B7%E5%8F%96%E6%B6%88+x%26y&resultStatus=6001", "6001", "用户取消+x&y"},
        // A fragment is no part of the query; a broken escape stays as it is.
        {"s://safepay?resultStatus=4000&memo=50%25%zz#memo=no", "4000", "50%%zz"},
        // The order answered, as the app was handed it (escaped in the URL).
        {"s://safepay?resultStatus=9000&result=order_string_PO000001", "9000", "", "order_string_PO000001"},
        {"s://safepay?result=app_id%3D1%26sign%3Dabc%252B&resultStatus=6001", "6001", "", "app_id=1&sign=abc%2B"},
        // Absent keys read "", other keys are ignored.
        {"s://safepay?result=1", "", "", "1"},
        {"s://safepay?order=PO1&trade_no=7", "", ""},
        {"s://safepay", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::optional<Value> got;
        PaymentAppClient::defaultService().processOrderWithPaymentResult(c.url, [&](const Value& r) { got = r; });
        ASSERT_TRUE(got);
        EXPECT_EQ(got->get("resultStatus"), Value(c.status));
        EXPECT_EQ(got->get("memo"), Value(c.memo));
        EXPECT_EQ(got->get("result"), Value(c.result));
    }
}

TEST(PaymentAppClientTest, PayOrderKeepsOneJsonLineAndSwitchesNowhere) {
    auto& client = PaymentAppClient::defaultService();
    client.clear();
    bool called = false;
    client.payOrder("biz=\"a\\b\"\n&sign=x", "OrvikAliPayScheme1001", [&](const Value&) { called = true; });
    ASSERT_EQ(client.lines().size(), 1u);
    std::optional<Value> line = Value::fromJson(client.lines()[0]);
    ASSERT_TRUE(line) << client.lines()[0];
    EXPECT_EQ(line->get("op"), Value("payOrder"));
    EXPECT_EQ(line->get("orderString"), Value("biz=\"a\\b\"\n&sign=x"));
    EXPECT_EQ(line->get("fromScheme"), Value("OrvikAliPayScheme1001"));
    EXPECT_FALSE(called);
}
