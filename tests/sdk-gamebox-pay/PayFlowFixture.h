#pragma once
// The pay flows' fixture: the pay-centre fixture with the fake platform's
// payment settings, the recording web view, the payment app's stand-in and
// the app-pay bridge reset around each test, and the player's steps through
// a payment (open, pick a way and pay, leave the pay page, read the orders
// the fake platform took and the polls it answered).

#include "PayCentreFixture.h"
#include "platform/payapp/PaymentAppClient.h"
#include "platform/ui/FakeWebViewBackend.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/OVPayPlug.h"
#include "sdk/gamebox/pay/OVWebPayVC.h"
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace paytest {

using platform::Value;
using namespace sdk::gamebox;
using platform::ui::SystemURL;

class PayFlowFixture : public PayCentreFixture {
protected:
    void SetUp() override {
        PayCentreFixture::SetUp();
        SystemURL::reset();
        platform::ui::FakeWebViewBackend::install(false);
        platform::PaymentAppClient::defaultService().clear();
        OVPayPlug::sharedInstance().reset();
    }
    void TearDown() override {
        platform::ui::Timer::invalidateAll();
        OVPayPlug::sharedInstance().reset();
        SystemURL::reset();
        PayCentreFixture::TearDown();
    }
    void payments(const std::string& spec) { control("/__pay", spec); }
    // A button of the game under where the centre sits: a tap reaching it
    // shows nothing of the SDK is left over the game.
    std::shared_ptr<platform::ui::Button> addGameButton(int& taps) {
        auto button = platform::ui::Button::create({283.5, 137.5, 100, 100});
        button->setTouchUpInsideTarget([&taps](platform::ui::Button&) { ++taps; });
        game_->rootViewController()->view()->addSubview(button);
        return button;
    }
    // The centre open now (the last one opened), or null.
    std::shared_ptr<OVNewPayVC> centre() {
        auto all = centres();
        return all.empty() ? nullptr : all.back();
    }
    // Opens a centre for 6.00 with these pay-way codes (discount 0.95, and
    // the fake's settings `more`, JSON members after a comma) and waits
    // until their reply is handled. The fake forgets its orders and settings
    // first unless `reset` is false.
    std::shared_ptr<OVNewPayVC> open(const std::string& ways, Outcome& o, const std::string& amount = "6.00",
                                     const std::string& more = "", bool reset = true) {
        payments(std::string(R"({"reset": )") + (reset ? "true" : "false") + R"(, "discount": "0.95", "ways": )" +
                 ways + more + "}");
        openCentre(amount, o);
        driver_.advance(0.5);
        auto c = centre();
        if (!c) return nullptr;
        waitUntil([&] { return c->hud() == nullptr; });
        driver_.advance(0.5);
        return c;
    }
    // Selects the style's row (a style outside 1..6 directly) and taps pay.
    bool pay(OVNewPayVC& c, unsigned style) {
        if (style >= 1 && style <= 6) {
            if (!driver_.tap(c.rowButton(style))) return false;
        } else {
            c.setPayStyle(style);
        }
        driver_.settle();
        return driver_.tap(c.payBtn());
    }
    // The requests to "/sdkapicoupon/<path>" so far.
    Value sentTo(const std::string& path) {
        Value all = requests(), out = Value::array();
        for (size_t i = 0; i < all.size(); ++i)
            if (all.at(i).get("path").asText() == "/sdkapicoupon/" + path) out.append(all.at(i));
        return out;
    }
    bool waitForRequests(const std::string& path, size_t count) {
        return waitUntil([&] { return sentTo(path).size() >= count; });
    }
    size_t polls() {
        auto v = Value::fromJson(control("/__polls"));
        return v ? v->size() : 0;
    }
    bool waitForPolls(size_t count) {
        return waitUntil([&] { return polls() >= count; });
    }
    std::shared_ptr<OVWebPayVC> webPage(OVNewPayVC& c) {
        auto nav = c.navigationController();
        return nav ? std::dynamic_pointer_cast<OVWebPayVC>(nav->viewControllers().back()) : nullptr;
    }
    // Pays on the web way (style 1) and leaves the pay page as a player
    // returning from the payment app does; the notice is then up.
    std::shared_ptr<OVNewPayVC> payOnTheWebAndReturn(Outcome& o) {
        auto c = open(R"(["3", "2"])", o);
        if (!c || !pay(*c, 1) || !waitForRequests("H5pay/pay", 1)) return nullptr;
        if (!waitUntil([&] { return webPage(*c) != nullptr; })) return nullptr;
        driver_.advance(0.5);
        // The poll starts here: the clock stays at its first tick.
        platform::ui::TestDriver::postDidBecomeActive();
        driver_.settle();
        return c;
    }
    std::string noticeText(OVNewPayVC& c) { return c.noticeView()->statusL()->text(); }
    // The orders the fake accepted from "player01", each with "charged".
    Value orders() { return Value::fromJson(control("/__pay")).value_or(Value()).get("player01"); }
    // Taps pay and waits for the order at `path`; checks that it carries the
    // price `sent` and that the fake platform, pricing it itself, charged
    // that; then closes what the payment left open. The order's parameters.
    Value payAtPrice(OVNewPayVC& c, Outcome& o, const std::string& path, const std::string& sent) {
        size_t before = sentTo(path).size();
        EXPECT_TRUE(driver_.tap(c.payBtn()));
        EXPECT_TRUE(waitForRequests(path, before + 1));
        Value all = sentTo(path);
        Value params = all.size() > before ? all.at(before).get("params") : Value::dictionary();
        EXPECT_EQ(params.get("b"), Value(sent));
        EXPECT_TRUE(waitUntil([&] { return orders().size() == 1; }));
        if (orders().size() == 1) EXPECT_EQ(orders().at(0).get("charged"), Value(sent));
        waitUntil([&] { return o.successes > 0 || webPage(c); });
        if (auto nav = c.navigationController()) nav->dismiss(false);
        driver_.advance(1);
        return params;
    }
    static std::shared_ptr<platform::ui::Button> back(platform::ui::ViewController& c) {
        return std::dynamic_pointer_cast<platform::ui::Button>(backButton(c));
    }
    bool noticeShown(OVNewPayVC& c) {
        auto cover = c.coverView();
        return cover->superview().get() == REZWindowManager::topWindow().get() &&
               c.noticeView()->superview() == cover;
    }
    // Advances virtual time in 2 s steps until `count` polls have reached
    // the server, each within its step.
    bool pollUntil(size_t count) {
        while (polls() < count) {
            size_t before = polls();
            driver_.advance(2);
            if (!waitForPolls(before + 1)) return false;
        }
        return true;
    }
    static constexpr const char* kAllWays = R"(["3", "2", "1", "4", "5", "6"])";
    const std::string returnUrl = std::string("OrvikAliPayScheme") + "g7://safepay?";

    // The notice is up: nothing of the centre under it takes a tap, its
    // cover lies over the whole window and the card is in its middle.
    void expectNothingOfTheCentreTakesATap(OVNewPayVC& c) {
        auto window = c.coverView()->superview();
        ASSERT_TRUE(window);
        EXPECT_EQ(platform::ui::TestDriver::screenFrame(*c.coverView()), window->bounds());
        auto card = platform::ui::TestDriver::screenFrame(*c.noticeView());
        EXPECT_EQ(card.center(), window->bounds().center());
        size_t sent = ordersAndQueries();
        EXPECT_FALSE(driver_.tap(c.payBtn())) << "the pay button under the notice";
        for (unsigned s = 1; s <= 6; ++s) EXPECT_FALSE(driver_.tap(c.rowButton(s))) << "row " << s;
        EXPECT_FALSE(driver_.tap(c.couponsBtn()));
        if (auto b = back(c)) EXPECT_FALSE(driver_.tap(b));
        // As if a tap got through anyway.
        c.doPay();
        c.goToCoupons();
        c.popAction();
        driver_.advance(0.5);
        settleFor(0.3);
        EXPECT_EQ(ordersAndQueries(), sent) << "nothing sent from under the notice";
        EXPECT_FALSE(c.presentedViewController()) << "no voucher chooser over the notice";
        EXPECT_TRUE(noticeShown(c));
    }
    // After the flow: no centre or cover over the game, which takes taps,
    // and the next payment opens a centre (left with its back button).
    void expectGoneAndTheNextOpens(OVNewPayVC& c, const std::shared_ptr<platform::ui::Button>& gameButton, int& taps) {
        driver_.advance(1);
        EXPECT_TRUE(centres().empty()) << driver_.dumpTree();
        EXPECT_FALSE(c.coverView()->superview());
        int before = taps;
        EXPECT_TRUE(driver_.tap(gameButton));
        EXPECT_EQ(taps, before + 1) << "a tap on the game reaches it";
        Outcome next;
        auto again = open(kAllWays, next, "6.00", "", false);
        ASSERT_TRUE(again) << "the next payment opens";
        EXPECT_EQ(next.failures, 0);
        ASSERT_TRUE(driver_.tap(back(*again)));
        driver_.advance(1);
        EXPECT_EQ(next.failures, 1);
        EXPECT_TRUE(centres().empty());
    }
    // The payment app returns with `query` for the last order handed to
    // it, naming that order in "result" as the app does.
    void appReturns(const std::string& query) { appReturnsFor(handedOrder(), query); }
    // ... for the order `order` (its order string; "": naming none).
    void appReturnsFor(const std::string& order, const std::string& query) {
        OrvikSDK::handleOpenURL(returnUrl + query + (order.empty() ? "" : "&result=" + escaped(order)));
        driver_.settle();
    }
    // A query value, percent-encoded.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (unsigned char ch : text) {
            if (std::isalnum(ch) || ch == '_' || ch == '-' || ch == '.') {
                out += char(ch);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", ch);
                out += hex;
            }
        }
        return out;
    }
    // The order string of the `n`-th order handed to the payment app
    // (counting from 0; -1: the last), "" when there is none.
    std::string handedOrder(int n = -1) {
        std::vector<std::string> handed;
        for (const auto& line : platform::PaymentAppClient::defaultService().lines())
            if (auto v = Value::fromJson(line); v && v->get("op").asText() == "payOrder")
                handed.push_back(v->get("orderString").asText());
        if (n < 0) n += int(handed.size());
        return n >= 0 && n < int(handed.size()) ? handed[size_t(n)] : std::string();
    }
    // Opens a centre (six ways, the fake's settings `more`), pays on the
    // Alipay app and taps back while the app holds the order.
    std::shared_ptr<OVNewPayVC> payInTheAppAndGoBack(Outcome& o, const std::string& more = "") {
        auto centre = open(kAllWays, o, "6.00", more);
        if (!centre || !pay(*centre, 5) || !appHasTheOrder(handedToTheApp() + 1)) return nullptr;
        driver_.settle();
        return driver_.tap(back(*centre)) ? centre : nullptr;
    }
    size_t handedToTheApp() {
        size_t handed = 0;
        for (const auto& line : platform::PaymentAppClient::defaultService().lines())
            handed += line.find("\"op\":\"payOrder\"") != std::string::npos;
        return handed;
    }
    // Waits until `orders` orders in all have been handed to the payment app.
    bool appHasTheOrder(size_t orders = 1) {
        return waitUntil([&] { return handedToTheApp() >= orders; });
    }
    size_t owedToasts() {
        auto all = toasts();
        return size_t(std::count(all.begin(), all.end(), std::string(OVNewPayVC::kAppAnswerOwed)));
    }
    // A new centre pays in the app: its order goes to the app (no toast
    // that an earlier one's answer is owed), and its own "9000" is its
    // outcome.
    void theNextAppPaymentGoesThrough(const std::string& ways = kAllWays) {
        size_t handed = handedToTheApp(), owed = owedToasts();
        Outcome next;
        auto again = open(ways, next, "6.00", "", false);
        ASSERT_TRUE(again) << "the next payment opens";
        ASSERT_TRUE(pay(*again, 5));
        EXPECT_TRUE(appHasTheOrder(handed + 1)) << "the app gets the next order";
        EXPECT_EQ(owedToasts(), owed);
        ASSERT_EQ(handedToTheApp(), handed + 1);
        appReturns("resultStatus=9000");
        ASSERT_TRUE(noticeShown(*again));
        ASSERT_TRUE(driver_.tap(again->noticeView()->cancelButton()));
        driver_.advance(1);
        EXPECT_EQ(next.successes, 1);
        EXPECT_EQ(next.message, "充值成功");
        EXPECT_TRUE(centres().empty());
    }
    // The game heard one outcome for 6.00: the unknown one.
    static void expectHeardUnknown(const Outcome& o) {
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, OVNewPayVC::kOutcomeUnknown);
        EXPECT_EQ(o.code, OVNewPayVC::kOutcomeUnknownCode);
        EXPECT_EQ(o.amount, "6.00");
    }
    // The platform's API requests so far but the result poll's.
    size_t ordersAndQueries() {
        Value all = requests();
        size_t count = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string& path = all.at(i).get("path").asText();
            count += path.rfind("/sdkapicoupon/", 0) == 0 && path != "/sdkapicoupon/Pay/getUserSuccess";
        }
        return count;
    }
};

} // namespace paytest
