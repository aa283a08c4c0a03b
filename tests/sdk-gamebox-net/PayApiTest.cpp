// The payment API against the fake platform: the exact parameters of every
// call, how each reads its flag (text or number, 11, a rejection, a reply
// that does not decode, a closed port), the pay way of code 2, the game
// details' path, and the two calls that send nothing.

#include "AccountServer.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"
#include "sdk/gamebox/net/OVPayAPI.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace sdk::gamebox;
using Message = OVPayAPI::Message;

namespace {

// Text that does not parse becomes a default Value instead of throwing on an empty optional, so a
// mistyped expectation shows up as a failed comparison.
Value json(const std::string& text) { return Value::fromJson(text).value_or(Value()); }

// Counts calls instead of noting that one came, so a callback run twice reads as 2 and fails the
// checks for 1. The message, code and value are those of the last callback that set them.
struct Outcome {
    int successes = 0, failures = 0, free = 0; // free: code 11, nothing left to pay
    int unknown = 0;                           // a payment's answer that does not say
    Message message, code;
    Text value; // what a value success received
    // Turns true at the first callback of whichever kind. It cannot tell that no second one will
    // follow, so tests that care wait a little longer before they compare the counts.
    bool done() const { return successes + failures + free + unknown > 0; }
};

// Expected as "h" in the three orders and in the pay way query, but as "c" in the coin and voucher
// payments.
const std::string kAdid = "00000000-0000-0000-0000-000000000000";

// The callback holds a reference, so the Outcome must outlive the call's answer; tests wait for
// done() before the Outcome leaves scope. The code is left alone, which is why calls with this
// callback are expected to end with no code.
OVPayAPI::Failed failedInto(Outcome& o) {
    return [&o](const Message& m) {
        ++o.failures;
        o.message = m;
    };
}
OVPayAPI::NothingToPay freeInto(Outcome& o) {
    return [&o] { ++o.free; };
}
OVPayAPI::Unknown unknownInto(Outcome& o) {
    return [&o] { ++o.unknown; };
}
// For the coin and voucher payments, which take no NothingToPay callback: a flag of 11 reaches
// them here, as an ordinary failure with code "11".
OVPayAPI::FailedWithCode failedWithCodeInto(Outcome& o) {
    return [&o](const Message& m, const Message& c) {
        ++o.failures;
        o.message = m;
        o.code = c;
    };
}
// Counts the success and drops the result object. T appears only in the return type and cannot be
// deduced, so each use has to name it.
template <typename T> std::function<void(const T&)> succeedInto(Outcome& o) {
    return [&o](const T&) { ++o.successes; };
}
OVPayAPI::ValueSuccess valueInto(Outcome& o) {
    return [&o](const Text& v) {
        ++o.successes;
        o.value = v;
    };
}

// Gives a present Text; an absent one is written std::nullopt, as the tests do for a missing
// cpExtend.
const Text V(const char* s) { return Value(s); }

// Brings calls with different parameter lists to one signature, so tests can run them by name from
// a table. A call that has no use for cpExtend ignores it.
struct Call {
    const char* name;
    std::function<void(const OVPayAPI&, Outcome&, const Text& cpExtend)> make;
};

// Built on first use and kept until the program ends, so the references that call() hands out stay
// valid.
const std::vector<Call>& calls() {
    static const std::vector<Call> table = {
        {"web",
         [](const OVPayAPI& api, Outcome& o, const Text& cp) {
             // The values differ from each other so that two swapped arguments show up in the sent
             // parameters: "6.00" must arrive as "p", "2.85" as "b", "0.95" as "xx", "ord1" as
             // "x". Here the caller chooses the pay type, "zfb", which is sent as "z".
             api.doH5PayWithMoney(V("6.00"), V("2.85"), V("17"), V("ord1"), V("0.95"), V("zfb"), V("role1"),
                                  V("srv1"), V("元宝"), V("60元宝"), cp, succeedInto<NotifyServer>(o), failedInto(o),
                                  freeInto(o), unknownInto(o));
         }},
        {"alipay app",
         [](const OVPayAPI& api, Outcome& o, const Text& cp) {
             // Unlike the web order, this takes the request path as an argument and no pay type;
             // the "zfb" expected in "z" is put there by the API itself.
             api.doAlipayAppPayWithMoney(V("6.00"), V("2.85"), V("17"), V("ord1"), V("0.95"), V("role1"), V("srv1"),
                                         V("元宝"), V("60元宝"), cp, "Alipayapp/apppayios",
                                         succeedInto<AlipayInfo>(o), failedInto(o), freeInto(o), unknownInto(o));
         }},
        {"wechat",
         [](const OVPayAPI& api, Outcome& o, const Text& cp) {
             // The path is again the caller's, while the expected "z", "wx", comes from the API.
             api.doWxPayWithMoney(V("6.00"), V("2.85"), V("17"), V("ord1"), V("0.95"), V("role1"), V("srv1"),
                                  V("元宝"), V("60元宝"), cp, "wxh5/h5pay", succeedInto<NotifyServer>(o),
                                  failedInto(o), freeInto(o), unknownInto(o));
         }},
        {"coins",
         [](const OVPayAPI& api, Outcome& o, const Text& cp) {
             // The amounts are whole coins, "60" and "29", where the orders pass "6.00" and
             // "2.85". There is no callback for nothing left to pay.
             api.doPtbPayWithMoney(V("60"), V("29"), V("17"), V("ord1"), V("0.95"), V("role1"), V("srv1"), V("元宝"),
                                   V("60元宝"), cp, succeedInto<PtbPay>(o), failedWithCodeInto(o), unknownInto(o));
         }},
        {"vouchers",
         [](const OVPayAPI& api, Outcome& o, const Text& cp) {
             // Takes no order number, so "17" is followed directly by the role.
             api.doDjqPayWithMoney(V("6.00"), V("3"), V("17"), V("role1"), V("srv1"), V("元宝"), V("60元宝"), cp,
                                   succeedInto<DiscountPayWay>(o), failedWithCodeInto(o), unknownInto(o));
         }},
        {"coin balance",
         [](const OVPayAPI& api, Outcome& o, const Text&) {
             api.GetMyPtbMoneyWithsuccess(succeedInto<GetMyPtbResult>(o), failedInto(o));
         }},
        {"voucher balance",
         [](const OVPayAPI& api, Outcome& o, const Text&) {
             api.GetMyDiscountMoneyWithsuccess(succeedInto<GetMyDiscountResult>(o), failedInto(o));
         }},
        {"service",
         [](const OVPayAPI& api, Outcome& o, const Text&) {
             api.GetServiceQQAndPhonesuccess(succeedInto<HelpQQAndTel>(o), failedInto(o));
         }},
        {"records",
         [](const OVPayAPI& api, Outcome& o, const Text&) {
             api.payRecordsWithStatus(V("1"), V("2"), succeedInto<OrderRecords>(o), failedInto(o));
         }},
        {"game", [](const OVPayAPI& api, Outcome& o, const Text&) { api.getGameDetailInfosuccess(valueInto(o), failedInto(o)); }},
        {"pay way", [](const OVPayAPI& api, Outcome& o, const Text&) { api.GetPayWayssuccess(valueInto(o), failedInto(o)); }},
    };
    return table;
}

// The name must match the table's spelling exactly: an unknown one falls back to the first entry,
// "web", and does not fail by itself.
const Call& call(const std::string& name) {
    for (const auto& c : calls())
        if (name == c.name) return c;
    return calls().front();
}

class PayApi : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        writePlist();
    }
    void pay(const std::string& spec) { control("/__pay", spec); }
    // The calls of the open account session (none: only those that need none send).
    static OVPayAPI api() { return OVPayAPI(AccountSession::current()); }
};

} // namespace

// Runs the calls strictly one after another, each waited for before the next, so the n-th request
// the server saw belongs to the n-th call.
TEST_F(PayApi, EachCallSendsItsPathAndExactParameters) {
    ASSERT_TRUE(startServer());
    // The second name must come back as "tr" in every payment, apart from the player's own name in
    // "c" or "f".
    gbtest::playAs("player01", "player01_1");
    const std::string encoded = "text/html", form = "application/x-www-form-urlencoded";
    // The parameters the three orders share. It ends in a comma because each row puts its own "z"
    // in front and "n" and "os" behind.
    const std::string web = R"("p":"6.00","b":"2.85","xx":"0.95","cid":"17","c":"player01","d":"role1","e":"srv1",)"
                            R"("f":"g7","x":"ord1","y":"60元宝","j":"a3","k":"ag9","tr":"player01_1","h":")" +
                            kAdid + R"(","l":"元宝",)";
    // The coin and voucher payments carry much the same values under other letters: the role is
    // "x" and not "d", the server "h" and not "e", cpExtend "y" and not "n". Copying a letter from
    // the order set above would therefore send a value in the wrong place.
    const std::string purse = R"("cid":"17","c":")" + kAdid +
                              R"(","d":"a3","e":"ag9","f":"player01","x":"role1","y":"cp9","j":"g7","k":"元宝",)"
                              R"("tr":"player01_1","h":"srv1","l":"60元宝","os":"ios")";
    struct Row {
        const char* call;
        const char* path;
        std::string contentType;
        std::string params;
    } rows[] = {
        {"web", "H5pay/pay", encoded, R"({"z":"zfb",)" + web + R"("n":"cp9","os":"ios"})"},
        {"alipay app", "Alipayapp/apppayios", form, R"({"z":"zfb",)" + web + R"("n":"cp9","os":"ios"})"},
        {"wechat", "wxh5/h5pay", encoded, R"({"z":"wx",)" + web + R"("n":"cp9","os":"ios"})"},
        // The coin payment takes an order number and sends none.
        {"coins", "Ttbpaynew/ttbnew", encoded, R"({"z":"ptb","p":"60","b":"29","xx":"0.95",)" + purse + "}"},
        {"vouchers", "Ttbpaynew/djqpay", encoded, R"({"z":"djq","p":"6.00","b":"3",)" + purse + "}"},
        {"coin balance", "Ttbpay/getTTB", encoded, R"({"z":"a3","b":"player01"})"},
        {"voucher balance", "Ttbpay/getDJQ", encoded, R"({"z":"a3","b":"player01","c":"g7"})"},
        {"service", "Service/getkefu", encoded, R"({"z":"a3"})"},
        {"records", "pay/payRecords", encoded, R"({"z":"player01","b":"a3","c":"1","d":"2"})"},
        {"game", "d", encoded, R"({"z":"a3","b":"g7"})"},
        {"pay way", "pay/getPayWayios", encoded, R"({"z":"a3","b":"g7","h":")" + kAdid + R"(","os":"ios"})"},
    };
    // The number of requests expected so far. request() counts from 1, so it is raised before each
    // use and carried on through the whole test.
    size_t count = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Outcome o;
        call(row.call).make(api(), o, V("cp9"));
        // Asks for exactly the next request. Had an earlier call sent two, this would pick up the
        // surplus one and the path check would fail.
        Value seen = request(++count);
        EXPECT_EQ(seen.get("method"), Value("POST"));
        EXPECT_EQ(seen.get("path"), Value(std::string("/sdkapicoupon/") + row.path));
        EXPECT_EQ(seen.get("headers").get("Content-Type"), Value(row.contentType));
        // Compares the whole parameter object, so a parameter too many fails just as a missing or
        // changed one does.
        EXPECT_EQ(seen.get("params"), json(row.params));
        // Besides checking that an answer comes, this keeps the Outcome alive until its callback
        // has run; it goes out of scope at the end of each round.
        ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        EXPECT_EQ(o.successes, 1) << o.message.value_or("(none)");
    }
    // The orders were kept for the player: web, Alipay, WeChat, coins, vouchers.
    Value orders = json(control("/__pay"));
    EXPECT_EQ(orders.get("player01").size(), 5u);

    // No cpExtend: no "n".
    Outcome web2;
    call("web").make(api(), web2, std::nullopt);
    Value sent = request(++count).get("params");
    EXPECT_FALSE(sent.has("n"));
    // Shows that the other parameters are still there, so "n" is not missing merely because the
    // whole object is.
    EXPECT_EQ(sent.get("c"), Value("player01"));
    // The payments and the queries that name the player go out only under
    // an open account session: with it ended (or none, as a default-made
    // service has), nothing is sent and the caller hears so once through
    // its failure ("请先登录"; with the code "1" where one is taken, as the
    // pay centre's own refusal for nobody); the others need none.
    const OVPayAPI ended = api();
    // Must come after the service above was made: that one then holds a session that has ended,
    // while each api() from here on finds no open one.
    gbtest::endSession();
    for (const char* name : {"web", "alipay app", "wechat", "coins", "vouchers", "coin balance", "voucher balance",
                             "records"}) {
        SCOPED_TRACE(name);
        Outcome o;
        // Three services without an open session share one Outcome: one whose session ended, one
        // made after the end, one default-made. Each must report once, hence 3 failures below.
        call(name).make(ended, o, V("cp9"));
        call(name).make(api(), o, V("cp9"));
        call(name).make(OVPayAPI(), o, V("cp9"));
        // Leaves time for a repeated callback or a stray request before the counts are read;
        // waiting for done() would return after the first failure.
        settleFor(0.3);
        EXPECT_EQ(o.successes + o.free, 0);
        EXPECT_EQ(o.failures, 3);
        EXPECT_EQ(o.message, Message("请先登录"));
        // Only these two calls take the callback with a code; for the others the code stays empty.
        if (std::string(name) == "coins" || std::string(name) == "vouchers") EXPECT_EQ(o.code, Message("1"));
    }
    // Still 12: the eleven rows and the order without cpExtend. The 24 calls of the loop added
    // none.
    EXPECT_EQ(requests().size(), count) << "nothing sent";
    Outcome service;
    // Made with no session open, and it must still go out, as request 13.
    call("service").make(api(), service, std::nullopt);
    EXPECT_EQ(request(++count).get("path"), Value("/sdkapicoupon/Service/getkefu"));
}

// Each row is taken through five answers in a fixed order. The closed port comes last for all rows
// together, because the server is gone after it.
TEST_F(PayApi, FlagsRejectionsUndecodableRepliesAndAClosedPort) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    // Mirrors the counters and texts of Outcome; check() compares them one by one.
    struct Expect {
        int successes = 0, failures = 0, free = 0, unknown = 0;
        Message message, code;
    };
    auto ok = [] { return Expect{1, 0, 0, 0, {}, {}}; };
    // One failure and nothing else. The code defaults to none, which suits the calls whose failure
    // callback has no code.
    auto fail = [](Message m, Message c = std::nullopt) { return Expect{0, 1, 0, 0, std::move(m), std::move(c)}; };
    const Expect nothingToPay{0, 0, 1, 0, {}, {}};
    // A payment's reply that does not decode: the platform may have taken it.
    const Expect unknown{0, 0, 0, 1, {}, {}};
    // One call, where its reply keeps the flag and the message, and what must follow from each
    // kind of answer. The keys differ between calls: the web order reads "z" and "b", the WeChat
    // order "code" and "msg".
    struct Row {
        const char* call;
        const char* path;
        const char* flag;
        const char* messageKey;
        const char* encoding;
        Expect numberOne, eleven, two, undecodable, closed;
    };
    std::vector<Row> rows = {
        // A closed port: the platform never received the payment, a refusal.
        {"web", "H5pay/pay", "z", "b", "codec", ok(), nothingToPay, fail("msg"), unknown, fail("服务器错误")},
        {"alipay app", "Alipayapp/apppayios", "z", "b", "json", ok(), nothingToPay, fail("msg"), unknown,
         fail("服务器错误")},
        {"wechat", "wxh5/h5pay", "code", "msg", "codec", ok(), nothingToPay, fail("msg"), unknown,
         fail("服务器错误")},
        {"coins", "Ttbpaynew/ttbnew", "z", "c", "codec", ok(), fail("msg", "11"), fail("msg", "2"), unknown,
         fail("服务器错误", "501")},
        {"vouchers", "Ttbpaynew/djqpay", "z", "c", "codec", ok(), fail("msg", "11"), fail("msg", "2"), unknown,
         fail("服务器错误", "501")},
        // The queries read the number 1 by its text "1".
        {"coin balance", "Ttbpay/getTTB", "z", "c", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法连接服务器")},
        {"voucher balance", "Ttbpay/getDJQ", "z", "c", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法连接服务器")},
        {"service", "Service/getkefu", "code", "msg", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法连接服务器")},
        {"records", "pay/payRecords", "code", "msg", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法连接服务器")},
        {"game", "d", "code", "msg", "codec", ok(), fail("msg"), fail("msg"), fail(std::nullopt),
         fail("无法连接服务器")},
    };
    // A lambda of its own so that a failed ASSERT leaves only this check: the remaining answers
    // and rows still run. The trace names the row and the kind of answer, as in "coins, 11".
    auto check = [&](const Row& row, const char* kind, const Expect& expect) {
        SCOPED_TRACE(std::string(row.call) + ", " + kind);
        Outcome o;
        call(row.call).make(api(), o, V("cp9"));
        ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        settleFor(0.2); // a second callback would come now
        EXPECT_EQ(o.successes, expect.successes);
        EXPECT_EQ(o.failures, expect.failures);
        EXPECT_EQ(o.free, expect.free);
        EXPECT_EQ(o.unknown, expect.unknown);
        EXPECT_EQ(o.message, expect.message);
        EXPECT_EQ(o.code, expect.code);
    };
    for (const auto& row : rows) {
        std::string flag = row.flag, key = row.messageKey, enc = row.encoding;
        // The value goes in without quotes, so these flags are JSON numbers. For the web order and
        // 11 the body is {"z": 11, "b": "msg", "data": {}}.
        auto reply = [&](const std::string& value) {
            return R"([{"encoding": ")" + enc + R"(", "body": {")" + flag + R"(": )" + value + R"(, ")" + key +
                   R"(": "msg", "data": {}}}])";
        };
        // The answer has to be scripted before the call that is to receive it, and each script is
        // followed by exactly one call.
        script(row.path, reply("1"));
        check(row, "number 1", row.numberOne);
        script(row.path, reply("11"));
        check(row, "11", row.eleven);
        script(row.path, reply("2"));
        check(row, "2", row.two);
        script(row.path, R"([{"mode": "garbage"}])");
        check(row, "undecodable", row.undecodable);
        // A refusal whose message reads "11" is a refusal, not code 11.
        if (row.eleven.free) {
            // Applies to the three orders that know code 11. The flag is the text "0" and only the
            // message reads "11", so a reader that looked for 11 in the wrong field would report
            // nothing left to pay.
            script(row.path, R"([{"encoding": ")" + enc + R"(", "body": {")" + flag + R"(": "0", ")" + key +
                                 R"(": "11"}}])");
            check(row, "message 11", fail("11"));
        }
    }
    // The fake's own variants: number flags, and 11 for every payment.
    control("/__pay", R"({"flags": "number", "code11": true})");
    for (const char* name : {"web", "alipay app", "wechat"}) {
        SCOPED_TRACE(name);
        Outcome o;
        call(name).make(api(), o, V("cp9"));
        ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        EXPECT_EQ(o.free, 1);
        EXPECT_EQ(o.failures, 0);
    }
    Outcome coins;
    // The player holds 10 coins, less than either amount the call sends (60 and 29), so the fake
    // refuses with its own message and code 2.
    control("/__pay", R"({"code11": false, "users": {"player01": {"ptb": 10}}})");
    call("coins").make(api(), coins, V("cp9"));
    ASSERT_TRUE(waitUntil([&] { return coins.done(); }));
    EXPECT_EQ(coins.message, Message("余额不足"));
    EXPECT_EQ(coins.code, Message("2"));

    // Read before the stop, so that the host can be pointed at the very port that has just been
    // closed.
    int port = server_.port();
    server_.stop();
    useHost("http://127.0.0.1:" + std::to_string(port));
    for (const auto& row : rows) check(row, "closed port", row.closed);
}

// The codec key file cannot be read (run as
// test_sdk_gamebox_net_codec_key_missing_PayApi, which names a file the test
// removes): no encoded request leaves. A payment fails once as one the
// platform never received (a refusal the player may retry, never of
// unknown outcome); a query as a failed connection; the form-encoded
// Alipay order still goes. With the file back the next order is sent.
TEST_F(PayApi, EveryEncodedCallWithoutTheCodecKeyFailsUnsent) {
    // An empty name means the test does not run under the special program name. It is then
    // skipped, since the calls below would find the key and be sent.
    const std::string keyFile = removeCodecKeyFile();
    if (keyFile.empty()) GTEST_SKIP() << "runs as test_sdk_gamebox_net_codec_key_missing_PayApi";
    // Coding must already fail here. If it still worked, the calls below would go out and their
    // results would say nothing about a missing key.
    ASSERT_FALSE(DecodeGzipBase64::codingJSON(json(R"({"a": "1"})"))) << "the key was read before the test";
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    struct Row {
        const char* call;
        int successes;
        Message message, code;
    };
    // The Alipay order has to stay last. The request check in the loop compares the running total
    // with this row's successes, which holds only while no earlier row has sent anything.
    const Row rows[] = {
        {"web", 0, "服务器错误", std::nullopt},
        {"wechat", 0, "服务器错误", std::nullopt},
        {"coins", 0, "服务器错误", "501"},
        {"vouchers", 0, "服务器错误", "501"},
        {"coin balance", 0, "无法连接服务器", std::nullopt},
        {"voucher balance", 0, "无法连接服务器", std::nullopt},
        {"service", 0, "无法连接服务器", std::nullopt},
        {"records", 0, "无法连接服务器", std::nullopt},
        {"game", 0, "无法连接服务器", std::nullopt},
        {"pay way", 0, "无法连接服务器", std::nullopt},
        {"alipay app", 1, std::nullopt, std::nullopt}, // a form, not encoded
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Outcome o;
        call(row.call).make(api(), o, V("cp9"));
        ASSERT_TRUE(waitUntil([&] { return o.done(); }));
        settleFor(0.3); // a second callback would come now
        EXPECT_EQ(o.successes, row.successes);
        // Exactly one callback in either case: 1 failure where nothing was sent, 0 for the form
        // that went through.
        EXPECT_EQ(o.failures, 1 - row.successes);
        EXPECT_EQ(o.unknown, 0) << "a payment the platform never received is of known outcome";
        EXPECT_EQ(o.free, 0);
        EXPECT_EQ(o.message, row.message);
        EXPECT_EQ(o.code, row.code);
        EXPECT_EQ(requests().size(), size_t(row.successes)) << "the platform received a request";
    }
    // The next order must succeed in the same process, so a failed read of the key must not be
    // remembered.
    putCodecKeyBack(keyFile);
    Outcome web;
    call("web").make(api(), web, V("cp9"));
    ASSERT_TRUE(waitUntil([&] { return web.done(); }));
    EXPECT_EQ(web.successes, 1);
    // Request 1 was the Alipay form, so the first encoded request to leave is number 2.
    Value seen = request(2);
    EXPECT_EQ(seen.get("path"), Value("/sdkapicoupon/H5pay/pay"));
    EXPECT_EQ(seen.get("params").get("x"), Value("ord1"));
}

TEST_F(PayApi, PayWayOfCodeTwoGameDetailsAndTheCallsThatSendNothing) {
    ASSERT_TRUE(startServer());
    gbtest::playAs("player01");
    // Three entries to choose from: "3" must be passed over, the number 2 must count like the text
    // "2", and the first match wins. The result is therefore "B", not "C".
    const char* ways = R"({"code": "1", "data": [{"z": "3", "d": "A"}, {"z": 2, "d": "B"}, {"z": "2", "d": "C"}]})";
    script("pay/getPayWayios", std::string("[{\"body\": ") + ways + "}]");
    Outcome o;
    api().GetPayWayssuccess(valueInto(o), failedInto(o));
    ASSERT_TRUE(waitUntil([&] { return o.done(); }));
    EXPECT_EQ(o.value, Text(Value("B")));

    // Only the first element: the reply is handled and nothing is called.
    script("pay/getPayWayios", R"([{"body": {"code": "1", "data": [{"z": "3", "d": "A"}]}}])");
    size_t before = requests().size();
    Outcome none;
    api().GetPayWayssuccess(valueInto(none), failedInto(none));
    // Waits until the query has really arrived. Without this, the silence checked below could just
    // mean that nothing was sent.
    request(before + 1);
    settleFor(1.5);
    EXPECT_FALSE(none.done());

    // Game details at the API base + "d", "data" handed on unchanged.
    script("d", R"([{"body": {"code": "1", "data": {"z": "icon", "n": 3}}}])");
    Outcome game;
    api().getGameDetailInfosuccess(valueInto(game), failedInto(game));
    ASSERT_TRUE(waitUntil([&] { return game.done(); }));
    EXPECT_EQ(game.value, Text(json(R"({"z": "icon", "n": 3})")));
    // requests() is indexed from 0, unlike request(), so the latest one sits at size minus 1.
    EXPECT_EQ(requests().at(requests().size() - 1).get("path"), Value("/sdkapicoupon/d"));

    // The two empty calls: no request, no callback.
    before = requests().size();
    Outcome empty;
    api().getGiffCodeForInfoid(V("5"), valueInto(empty), failedInto(empty));
    api().GetGamePresentHtmlsuccess(valueInto(empty), failedInto(empty));
    // There is no event to wait for when nothing should happen, so a fixed pause gives a request
    // or callback the chance to appear.
    settleFor(1);
    EXPECT_EQ(requests().size(), before);
    EXPECT_FALSE(empty.done());

    // Empty callbacks are skipped, not called.
    Outcome after;
    // Calling an empty std::function throws, so both the reply to this query and the outcome of
    // the payment after it must test their callbacks first.
    api().GetMyPtbMoneyWithsuccess(nullptr, nullptr);
    api().doPtbPayWithMoney(V("1"), V("1"), std::nullopt, std::nullopt, V("1.00"), V("r"), V("s"), V("p"), V("d"),
                          std::nullopt, nullptr, nullptr, nullptr);
    // A last query with real callbacks shows that the service still answers after those two.
    api().GetMyPtbMoneyWithsuccess(succeedInto<GetMyPtbResult>(after), failedInto(after));
    ASSERT_TRUE(waitUntil([&] { return after.done(); }));
    // Gives the replies to the calls without callbacks time to arrive while the test is still
    // running.
    settleFor(0.5);
    EXPECT_EQ(after.successes, 1);
}
