// The reply-shape table, through the pay centre: the replies whose reading
// (or what follows it) depends on the moment they arrive in, each field in
// every shape of the oracle's table (ReplyShapeTable.h), at each such
// moment: the pay ways (the centre opening, and asked again after a
// refusal), the result poll (under the web notice, and while the centre
// closed by back waits for the payment app), the payment app's answer (in
// the app, under the notice its "processing" left, and after back), and
// the order's page address or order string. Every row ends as a player
// ends it and keeps the class rules: the game hears each payment once, a
// success seen is a success, an unknown outcome is never a refusal or a
// cancel, no second order is invited, nothing is left over the game.

#include "ReplyShapeTable.h"

#include <map>

namespace {

using namespace shapetable;
using namespace sdk::gamebox;
using oracle::Outcome;

// The platform's way codes and the centre's styles.
unsigned styleOfCode(const std::optional<std::string>& code) {
    static const std::map<std::string, unsigned> styles = {{"3", 1}, {"2", 2}, {"1", 3},  {"4", 4},
                                                           {"5", 5}, {"31", 5}, {"6", 6}, {"32", 6}};
    auto it = code ? styles.find(*code) : styles.end();
    return it == styles.end() ? 0 : it->second;
}

// A balance's text with two places, cut.
std::string withTwoPlaces(const std::string& amount) {
    const size_t point = amount.find('.');
    std::string places = point == std::string::npos ? "" : amount.substr(point + 1);
    places.resize(2, '0');
    return amount.substr(0, point) + "." + places;
}

class ReplyShapesOnScreen : public paytest::PayFlowFixture {
protected:
    void SetUp() override {
        PayFlowFixture::SetUp();
        ASSERT_TRUE(startServer());
        payments(R"({"reset": true, "discount": "0.95", "users": {"player01": {"ptb": 100000000}}})");
    }
    std::vector<unsigned> visibleRows(const OVNewPayVC& centre) {
        std::vector<unsigned> v;
        for (unsigned s = 1; s <= 6; ++s)
            if (!centre.row(s)->isHidden() && centre.row(s)->frame().height > 0) v.push_back(s);
        return v;
    }
    unsigned selectedRow(const OVNewPayVC& centre) {
        for (unsigned s = 1; s <= 6; ++s)
            if (centre.rowButton(s)->isSelected()) return s;
        return 0;
    }
    // Whatever is left of a row's centre goes, and the game heard at most
    // one outcome of it.
    void endRow(paytest::Outcome& o) {
        // The app's client keeps its last lines only: each row counts its own.
        struct Cleared {
            ~Cleared() { platform::PaymentAppClient::defaultService().clear(); }
        } cleared;
        if (auto left = centre()) {
            if (noticeShown(*left)) driver_.tap(left->noticeView()->cancelButton());
            else left->closePayCentre();
        }
        driver_.advance(1);
        clearToasts();
        EXPECT_LE(o.successes + o.failures, 1) << "a payment answered twice";
        EXPECT_TRUE(centres().empty()) << "a centre left over the game";
        ++rowsRun();
    }
    // The failure exit of the pay ways on the centre's first load.
    void expectFailureExit(const OVNewPayVC& c) {
        EXPECT_EQ(visibleRows(c), (std::vector<unsigned>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(c.payStyle(), 2u);
    }
};

// The pay ways as the centre opens: "code", "msg", "data", the first way's
// "z", and the balances "ttb" and "djq", each in every shape.
TEST_F(ReplyShapesOnScreen, PayWaysAsTheCentreOpens) {
    const oracle::Reply& reply = *oracle::reply("pay_ways");
    const std::map<std::string, std::string> good = {{"code", R"("1")"},
                                                     {"msg", R"("msg")"},
                                                     {"ttb", R"("100")"},
                                                     {"djq", R"("12.5")"},
                                                     {"discount", R"("0.95")"},
                                                     {"data", R"([{"z": "1"}, {"z": "4"}])"}};
    auto bodyWith = [&](const std::string& field, const oracle::Shape& shape,
                        const std::map<std::string, std::string>& overrides = {}) {
        std::string rest;
        for (const auto& [key, value] : good) {
            if (key == field) continue;
            auto o = overrides.find(key);
            rest += (rest.empty() ? "" : ", ") + ("\"" + key + "\": " + (o == overrides.end() ? value : o->second));
        }
        return oracle::withField(field, shape, rest);
    };
    for (const char* field : {"code", "msg", "data", "z", "ttb", "djq"}) {
        for (const auto& shape : oracle::kShapes) {
            const std::string name = field;
            SCOPED_TRACE("pay ways: \"" + name + "\" " + std::string(shape.name));
            std::string body;
            if (name == "msg") {
                body = bodyWith("msg", shape, {{"code", R"("0")"}});
            } else if (name == "z") {
                // The first way's code in the shape, the voucher balance's way after it.
                const std::string data = "[" + oracle::withField("z", shape) + R"(, {"z": "4"}])";
                body = bodyWith("data", oracle::Shape{"", data.c_str(), nullptr, 0, false});
            } else {
                body = bodyWith(name, shape);
            }
            paytest::Outcome o;
            auto c = openWith("6.00", body, o);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->hud(), nullptr) << "the loading indicator left over the centre";
            const OracleField f(shape);
            const auto shown = toasts();
            if (name == "code") {
                const auto e = oracle::expect(reply, f.field);
                if (e.outcome == Outcome::Success) {
                    EXPECT_EQ(visibleRows(*c), (std::vector<unsigned>{3, 4}));
                    EXPECT_EQ(c->payStyle(), 3u);
                    EXPECT_TRUE(shown.empty());
                } else {
                    expectFailureExit(*c);
                    EXPECT_EQ(shown, std::vector<std::string>{"msg"});
                }
            } else if (name == "msg") {
                expectFailureExit(*c);
                const auto text = oracle::shownText(f.field);
                EXPECT_EQ(shown, text && !text->empty() ? std::vector<std::string>{*text} : std::vector<std::string>{});
            } else if (name == "data") {
                if (f.field && f.field->IsArray()) {
                    EXPECT_TRUE(shown.empty());
                    EXPECT_TRUE(visibleRows(*c).empty()) << "no way offered";
                    EXPECT_EQ(selectedRow(*c), 0u);
                } else {
                    expectFailureExit(*c);
                    EXPECT_EQ(shown, std::vector<std::string>{"数据格式错误"});
                }
            } else if (name == "z") {
                const unsigned style = styleOfCode(oracle::textOf(f.field));
                std::vector<unsigned> offered = {4};
                if (style && style != 4) offered.insert(style < 4 ? offered.begin() : offered.end(), style);
                EXPECT_EQ(visibleRows(*c), offered);
                EXPECT_EQ(selectedRow(*c), style) << "the first way's row, or none";
                EXPECT_EQ(c->payStyle(), style);
            } else if (name == "ttb") {
                EXPECT_EQ(c->remainPtbL()->text(),
                          oracle::readsAsAmount(f.field) ? "（余额:" + *oracle::textOf(f.field) + "平台币）" : "");
            } else if (name == "djq") {
                if (f.field && f.field->IsNull()) {
                    expectFailureExit(*c);
                } else {
                    EXPECT_EQ(c->remainDjqL()->text(), oracle::readsAsAmount(f.field)
                                                           ? "（余额:" + withTwoPlaces(*oracle::textOf(f.field)) + "元）"
                                                           : "");
                }
            }
            // Nothing on a row that is not shown is selected.
            if (c->payStyle() >= 1 && c->payStyle() <= 6) {
                const auto rows = visibleRows(*c);
                EXPECT_NE(std::find(rows.begin(), rows.end(), c->payStyle()), rows.end()) << "a hidden way selected";
            }
            endRow(o);
        }
    }
}

// The pay ways asked again after a refusal (a coin charge the platform
// refused): the platform's success applies the new ways and keeps the way
// chosen when it is still offered; any other reply keeps what is shown.
// Either way the pay button comes back, never on a hidden way.
TEST_F(ReplyShapesOnScreen, PayWaysAskedAgainAfterARefusal) {
    const oracle::Reply& reply = *oracle::reply("pay_ways");
    for (const auto& shape : oracle::kShapes) {
        SCOPED_TRACE(std::string("pay ways again: \"code\" ") + std::string(shape.name));
        paytest::Outcome o;
        auto c = openWith("6.00", paytest::ways(R"([{"z": "1"}, {"z": "4"}, {"z": "2"}])"), o);
        ASSERT_TRUE(c);
        ASSERT_TRUE(tapRow(*c, 3));
        script("Ttbpaynew/ttbnew", R"([{"body": {"z": "0", "c": "refused"}}])");
        script("pay/getPayWayios",
               R"([{"body": )" +
                   oracle::withField("code", shape,
                                     R"("msg": "msg", "ttb": "90", "djq": "12.5", "discount": "0.95", "data": [{"z": "1"}, {"z": "2"}])") +
                   "}]");
        ASSERT_TRUE(driver_.tap(c->payBtn()));
        ASSERT_TRUE(waitUntil([&] { return o.failures == 1; }));
        ASSERT_TRUE(waitUntil([&] { return c->payBtn()->isEnabled(); })) << "the pay button back";
        driver_.settle();
        const OracleField f(shape);
        if (oracle::expect(reply, f.field).outcome == Outcome::Success) {
            EXPECT_EQ(visibleRows(*c), (std::vector<unsigned>{2, 3}));
            EXPECT_EQ(c->remainPtbL()->text(), "（余额:90平台币）");
        } else {
            EXPECT_EQ(visibleRows(*c), (std::vector<unsigned>{2, 3, 4}));
            EXPECT_EQ(c->remainPtbL()->text(), "（余额:100平台币）");
        }
        EXPECT_EQ(c->payStyle(), 3u) << "the way chosen stays";
        EXPECT_EQ(o.code, "0");
        endRow(o);
    }
}

// The result poll's "z" in every shape, under the web notice and while the
// centre closed by back waits for the payment app: only a "z" equal to "1"
// confirms (the notice "支付成功", or the success itself); anything else
// leaves the payment pending, and closing its notice tells the unknown
// outcome, never a failure the platform did not give.
TEST_F(ReplyShapesOnScreen, ResultPoll) {
    const oracle::Reply& reply = *oracle::reply("result_poll");
    for (const bool app : {false, true}) {
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE(std::string(app ? "waiting for the app: " : "the web notice: ") + "poll \"z\" " +
                         std::string(shape.name));
            script("Pay/getUserSuccess", R"([{"body": )" + oracle::withField("z", shape) + R"(}, {"body": {"z": "0"}, "repeat": true, "optional": true}])");
            paytest::Outcome o;
            auto c = open(kAllWays, o);
            ASSERT_TRUE(c);
            const OracleField f(shape);
            const bool confirms = oracle::expect(reply, f.field).outcome == Outcome::Success;
            const size_t polled = sentTo("Pay/getUserSuccess").size();
            if (app) {
                ASSERT_TRUE(pay(*c, 5));
                ASSERT_TRUE(appHasTheOrder());
                driver_.settle();
                ASSERT_TRUE(driver_.tap(back(*c)));
                ASSERT_TRUE(waitForRequests("Pay/getUserSuccess", polled + 1));
                waitUntil([&] { return o.successes + o.failures > 0; }, confirms ? 10 : 0.3);
                if (confirms) {
                    EXPECT_EQ(o.successes, 1);
                    EXPECT_EQ(o.message, "支付成功");
                } else {
                    EXPECT_EQ(o.successes + o.failures, 0) << "told before its verdict";
                    EXPECT_TRUE(c->isAwaitingAppResult());
                    appReturns("resultStatus=6001"); // the app's answer ends it
                    EXPECT_EQ(o.failures, 1);
                    EXPECT_EQ(o.message, "取消充值");
                }
            } else {
                ASSERT_TRUE(pay(*c, 1));
                ASSERT_TRUE(waitUntil([&] { return webPage(*c) != nullptr; }));
                driver_.advance(0.5);
                platform::ui::TestDriver::postDidBecomeActive();
                driver_.settle();
                ASSERT_TRUE(waitForRequests("Pay/getUserSuccess", polled + 1));
                waitUntil([&] { return noticeText(*c) == "支付成功"; }, confirms ? 10 : 0.3);
                EXPECT_EQ(noticeText(*c), confirms ? "支付成功" : "支付中...");
                EXPECT_FALSE(c->payBtn()->isEnabled());
                ASSERT_TRUE(driver_.tap(c->noticeView()->cancelButton()));
                driver_.advance(1);
                if (confirms) {
                    EXPECT_EQ(o.successes, 1);
                    EXPECT_EQ(o.message, "支付成功");
                } else {
                    expectHeardUnknown(o);
                }
            }
            EXPECT_EQ(orders().size(), 1u) << "one order";
            endRow(o);
            payments(R"({"reset": true, "discount": "0.95"})");
        }
    }
}

// The payment app's "resultStatus" in every shape a return URL can carry
// (a text, or none), in the app, under the notice its "processing" left,
// and after back: 9000 is paid, 6001 and 4000 the app's cancel and
// failure, anything else says nothing of the money (the poll decides).
TEST_F(ReplyShapesOnScreen, PaymentAppAnswers) {
    const oracle::Reply& reply = *oracle::reply("app_pay_result");
    enum class When { InApp, PendingNotice, AfterBack };
    for (const When when : {When::InApp, When::PendingNotice, When::AfterBack}) {
        for (const auto& shape : oracle::kShapes) {
            if (shape.json && shape.json[0] != '"') continue; // a URL carries texts only
            SCOPED_TRACE(std::string(when == When::InApp ? "in the app" : when == When::PendingNotice ? "pending" : "after back") +
                         ": resultStatus " + std::string(shape.name));
            paytest::Outcome o;
            auto c = open(kAllWays, o);
            ASSERT_TRUE(c);
            ASSERT_TRUE(pay(*c, 5));
            ASSERT_TRUE(appHasTheOrder());
            driver_.settle();
            if (when == When::PendingNotice) {
                appReturns("resultStatus=8000");
                ASSERT_EQ(noticeText(*c), "支付中...");
            }
            if (when == When::AfterBack) {
                ASSERT_TRUE(driver_.tap(back(*c)));
                driver_.advance(0.1);
            }
            const OracleField f(shape);
            const auto e = oracle::expect(reply, f.field);
            const auto status = oracle::textOf(f.field);
            appReturns(status ? "resultStatus=" + escaped(*status) + "&memo=m" : std::string("memo=m"));
            const char* told = !status ? "" : *status == "9000" ? "充值成功" : *status == "6001" ? "取消充值" : "充值失败";
            if (when == When::AfterBack) {
                if (e.outcome == Outcome::Unknown) {
                    EXPECT_EQ(o.successes + o.failures, 0) << "told before its verdict";
                    EXPECT_TRUE(c->isAwaitingAppResult());
                } else {
                    EXPECT_EQ(o.successes, e.outcome == Outcome::Success ? 1 : 0);
                    EXPECT_EQ(o.failures, e.outcome == Outcome::Refusal ? 1 : 0);
                    EXPECT_EQ(o.message, told);
                    if (e.outcome == Outcome::Refusal) EXPECT_EQ(o.code, "1");
                }
            } else {
                ASSERT_TRUE(noticeShown(*c));
                EXPECT_EQ(noticeText(*c), e.outcome == Outcome::Unknown ? "支付中..." : told);
                EXPECT_EQ(c->isPolling(), e.outcome == Outcome::Unknown) << "the poll decides";
                ASSERT_TRUE(driver_.tap(c->noticeView()->cancelButton()));
                driver_.advance(1);
                if (e.outcome == Outcome::Unknown) {
                    expectHeardUnknown(o);
                } else {
                    EXPECT_EQ(o.successes, e.outcome == Outcome::Success ? 1 : 0);
                    EXPECT_EQ(o.failures, e.outcome == Outcome::Refusal ? 1 : 0);
                    EXPECT_EQ(o.message, told);
                    if (e.outcome == Outcome::Refusal) EXPECT_EQ(o.code, "1");
                }
            }
            if (c->isAwaitingAppResult()) appReturns("resultStatus=4000");
            endRow(o);
        }
    }
}

// The order's page address ("c"; "data" for official WeChat) or the app's
// order string ("c") in every shape, the order taken ("z" 1): only a text
// that is not empty opens the page or goes to the app; anything else is
// refused with nothing opened, and the centre is ready for another try.
TEST_F(ReplyShapesOnScreen, OrderAddressOrOrderString) {
    struct Way {
        const char* path;
        unsigned style;
        const char* field;
    } ways[] = {{"H5pay/pay", 1, "c"}, {"wxh5/h5pay", 6, "data"}, {"Alipayapp/apppayios", 5, "c"}};
    for (const auto& way : ways) {
        for (const auto& shape : oracle::kShapes) {
            SCOPED_TRACE(std::string(way.path) + ": \"" + way.field + "\" " + std::string(shape.name));
            const std::string spec =
                shape.json ? R"({"drop": {}, "replace": {")" + std::string(way.path) + R"(": {")" + way.field + R"(": )" +
                                 shape.json + "}}}"
                           : R"({"replace": {}, "drop": {")" + std::string(way.path) + R"(": [")" + way.field + R"("]}})";
            paytest::Outcome o;
            auto c = open(kAllWays, o, "6.00", ", \"drop\": {}, \"replace\": {}");
            ASSERT_TRUE(c);
            payments(spec);
            const size_t handed = handedToTheApp();
            ASSERT_TRUE(pay(*c, way.style));
            ASSERT_TRUE(waitUntil([&] {
                return webPage(*c) || handedToTheApp() > handed || o.failures > 0;
            }));
            driver_.settle();
            const OracleField f(shape);
            const auto text = oracle::shownText(f.field);
            const bool usable = text && !text->empty();
            if (usable) {
                if (way.style == 5) EXPECT_EQ(handedOrder(), *text);
                else EXPECT_TRUE(webPage(*c));
                EXPECT_EQ(o.failures, 0);
            } else {
                EXPECT_FALSE(webPage(*c));
                EXPECT_EQ(handedToTheApp(), handed) << "nothing handed to the app";
                EXPECT_EQ(o.failures, 1);
                EXPECT_EQ(o.code, "3");
                EXPECT_EQ(toasts(), std::vector<std::string>{OVNewPayVC::kOrderUnusable});
                EXPECT_TRUE(waitUntil([&] { return c->payBtn()->isEnabled(); }));
            }
            if (webPage(*c)) {
                platform::ui::TestDriver::postDidBecomeActive();
                driver_.settle();
            }
            if (c->isAppPayOpen()) appReturns("resultStatus=6001");
            endRow(o);
        }
    }
}

// A coin or voucher charge the platform took ("z" 1), its message "c" and
// order id "b" in every shape: the game hears one success, with the
// message only when the platform wrote it as a text; nothing is toasted
// over the closing centre and nothing is charged again.
TEST_F(ReplyShapesOnScreen, ChargeTakenWithEveryMessageAndOrderId) {
    const struct {
        unsigned style;
        const char* path;
    } ways[] = {{3, "Ttbpaynew/ttbnew"}, {4, "Ttbpaynew/djqpay"}};
    for (const auto& way : ways) {
        for (const char* field : {"c", "b"}) {
            for (const auto& shape : oracle::kShapes) {
                SCOPED_TRACE(std::string(way.path) + ": \"" + field + "\" " + std::string(shape.name));
                const std::string path = way.path;
                const std::string more =
                    std::string(R"(, "users": {"player01": {"ptb": 1000, "djq": 1000}}, )") +
                    (shape.json ? R"("drop": {}, "replace": {")" + path + R"(": {")" + field + R"(": )" + shape.json + "}}"
                                : R"("replace": {}, "drop": {")" + path + R"(": [")" + field + R"("]})");
                paytest::Outcome o;
                auto c = open(kAllWays, o, "6.00", more);
                ASSERT_TRUE(c);
                ASSERT_TRUE(pay(*c, way.style));
                ASSERT_TRUE(waitUntil([&] { return o.successes + o.failures > 0 || noticeShown(*c); }));
                driver_.advance(1);
                EXPECT_EQ(o.successes, 1);
                EXPECT_EQ(o.failures, 0);
                const OracleField f(shape);
                const std::string fixed = "支付成功";
                EXPECT_EQ(o.message, std::string(field) == "c" ? oracle::shownText(f.field).value_or("") : fixed);
                EXPECT_TRUE(toasts().empty()) << "a toast over a charge that was taken";
                EXPECT_EQ(orders().size(), 1u);
                endRow(o);
            }
        }
    }
}

} // namespace
