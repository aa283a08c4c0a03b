// The pay centre, the voucher chooser and the result notice as a player
// meets them, against the fake platform: prices, pay-way rows, the amount
// check, the back button, a second payment refused, voucher cards and the card
// of the result notice.

#include "PayCentreFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace sdk::gamebox;

namespace {

using paytest::Outcome;

class PayCentre : public paytest::PayCentreFixture {
protected:
    // Opens without scripting a reply or waiting for a centre, for payments that are expected to
    // be refused.
    static void open(const std::string& amount, Outcome& o) { openCentre(amount, o); }
    std::vector<unsigned> visibleRows(const OVNewPayVC& centre) {
        std::vector<unsigned> v;
        // A row counts as absent when it is hidden or squeezed to zero height. Styles are tried in
        // ascending order, so the result compares directly with a list such as {3, 4}.
        for (unsigned s = 1; s <= 6; ++s)
            if (!centre.row(s)->isHidden() && centre.row(s)->frame().height > 0) v.push_back(s);
        return v;
    }
};

using paytest::ways;

} // namespace

TEST_F(PayCentre, PricesDiscountAndCoinsAsShown) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* amount;
        const char* discount;
        const char* price;
        const char* label;
        const char* coins;
    } cases[] = {
        {"6.00", "\"0.95\"", "5.7元", "（9.5折）", "57平台币"},
        {"6.00", "\"0\"", "6元", "（10.0折）", "60平台币"},
        {"1.99", "0.33", "0.65元", "（3.3折）", "7平台币"},
        {"100.00", "\"1.0\"", "100元", "（10.0折）", "1000平台币"},
        {"60", "\"0.5\"", "30元", "（5.0折）", "300平台币"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        Outcome o;
        // The code "2" comes first, so its row starts selected and the price reads in yuan; the
        // code "1" adds the coin row, style 3, which is tapped below.
        auto centre = openWith(c.amount, ways(R"([{"z": "2"}, {"z": "1"}])", c.discount), o);
        ASSERT_TRUE(centre);
        // The original amount keeps the caller's text, "6.00" and not "6", and is struck through
        // beside the discounted price.
        EXPECT_EQ(centre->moneyL()->text(), std::string(c.amount) + "元");
        EXPECT_TRUE(centre->moneyL()->strikeThrough());
        EXPECT_EQ(centre->payStyle(), 2u);
        EXPECT_EQ(centre->realMoneyL()->text(), c.price);
        EXPECT_EQ(centre->discountL()->text(), c.label);
        ASSERT_TRUE(tapRow(*centre, 3));
        EXPECT_EQ(centre->payStyle(), 3u);
        EXPECT_EQ(centre->realMoneyL()->text(), c.coins);
        // The balances come from the same reply: "ttb" as it is sent, "djq" with two decimals, so
        // 12.5 reads 12.50.
        EXPECT_EQ(centre->remainPtbL()->text(), "（余额:100平台币）");
        EXPECT_EQ(centre->remainDjqL()->text(), "（余额:12.50元）");
        // The next case needs this centre gone, or its payment would be refused as a second one.
        // The callbacks also refer to o, which ends with this turn of the loop.
        centre->closePayCentre();
        driver_.advance(1);
    }
    // The pay-ways request's keys.
    auto seen = requests();
    EXPECT_EQ(seen.at(0).get("params"), Value::fromJson(R"({"zz":"player01","z":"a3","b":"g7","bb":"ag9","os":"ios"})"));
}

TEST_F(PayCentre, PayWayRowsAndFailureExits) {
    ASSERT_TRUE(startServer());
    struct Case {
        const char* name;
        std::string reply;
        std::vector<unsigned> rows;
        // The style the first code selects: "1" gives 3 and "32" gives 6. It is 0 when that code
        // is unknown or the list is empty, and stays 2, with all six rows in view, when the reply
        // is refused or malformed.
        unsigned style;
        // Null means no toast at all is expected, not merely that its text is left unchecked.
        const char* toast;
    } cases[] = {
        {"coins and vouchers", ways(R"([{"z": "1"}, {"z": "4"}])"), {3, 4}, 3, nullptr},
        {"official WeChat two", ways(R"([{"z": "32"}])"), {6}, 6, nullptr},
        // A first code outside the table selects no row (nor the row its
        // integer would name).
        {"unknown code", ways(R"([{"z": "7"}])"), {}, 0, nullptr},
        {"unknown code naming a row by its digits", ways(R"([{"z": "3abc"}, {"z": "1"}])"), {3}, 0, nullptr},
        {"empty list", ways("[]"), {}, 0, nullptr},
        // The platform's 1 as a number, and the codes by their text.
        {"code as a number", R"({"code": 1, "msg": "请求失败", "data": [{"z": 1}, {"z": 32}]})", {3, 6}, 3, nullptr},
        {"data an object", R"({"code": "1", "msg": "", "data": {"z": "1"}})", {1, 2, 3, 4, 5, 6}, 2, "数据格式错误"},
        {"null djq", ways(R"([{"z": "1"}])", "\"0.9\"", "null"), {1, 2, 3, 4, 5, 6}, 2, nullptr},
        // A refusal without a text "msg" toasts nothing.
        {"refused without msg", R"({"code": "0"})", {1, 2, 3, 4, 5, 6}, 2, nullptr},
        {"refused with null msg", R"({"code": "0", "msg": null})", {1, 2, 3, 4, 5, 6}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auto centre = openWith("6.00", c.reply, o);
        ASSERT_TRUE(centre);
        // The progress view has to go on the failing replies too, or it would stay over the
        // centre.
        EXPECT_EQ(centre->hud(), nullptr);
        EXPECT_EQ(visibleRows(*centre), c.rows);
        EXPECT_EQ(centre->payStyle(), c.style);
        // Style 0 has no row, so the button is looked up only for 1 to 6.
        if (c.style >= 1 && c.style <= 6) EXPECT_TRUE(centre->rowButton(c.style)->isSelected());
        if (std::string(c.name) == "official WeChat two") EXPECT_TRUE(centre->isWxpayTwo());
        if (c.style == 0)
            for (unsigned s = 1; s <= 6; ++s) EXPECT_FALSE(centre->rowButton(s)->isSelected());
        auto shown = toasts();
        if (c.toast) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), c.toast), shown.end());
        } else {
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty list.
            EXPECT_TRUE(shown.empty()) << shown.front();
        }
        for (const auto& toast : shown) EXPECT_EQ(toast.find("null"), std::string::npos) << toast;
        // Toasts add up across centres; without this a later case would see the ones shown here.
        clearToasts();
        centre->closePayCentre();
        driver_.advance(3);
    }
    // "ttb" equal to the stored balance is not written again; another is.
    ShareVale::sharedInstance().setPtbValue(Value("100"));
    // Shared ownership, because the defaults object keeps the writer and with it the counter,
    // possibly beyond this test.
    auto writes = std::make_shared<int>(0);
    platform::UserDefaults::standard().configure(scratch_ / "writable",
                                                 [writes](const std::string& path, const std::string& bytes, unsigned mode) {
                                                     ++*writes;
                                                     // Each write still reaches the file through the
                                                     // usual writer; only the count is added.
                                                     return gbtest::atomicWriter()(path, bytes, mode);
                                                 });
    for (const char* stored : {"100", "90"}) {
        SCOPED_TRACE(stored);
        // Storing the start value may itself write, so the counter is cleared after this line and
        // counts only what the centre does.
        ShareVale::sharedInstance().setPtbValue(Value(stored));
        *writes = 0;
        Outcome o;
        auto centre = openWith("6.00", ways(R"([{"z": "1"}])"), o);
        ASSERT_TRUE(centre);
        // The reply's "ttb" is 100 in both turns: a stored 100 needs no write, a stored 90 needs
        // exactly one.
        EXPECT_EQ(*writes, std::string(stored) == "100" ? 0 : 1);
        EXPECT_EQ(ShareVale::sharedInstance().ptbValue(), std::optional<Value>(Value("100")));
        EXPECT_EQ(centre->remainPtbL()->text(), "（余额:100平台币）");
        centre->closePayCentre();
        driver_.advance(1);
    }
}

TEST_F(PayCentre, TitleShowsTheBundlesIcon) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = openWith("6.00", ways(R"([{"z": "1"}])"), o);
    ASSERT_TRUE(centre);
    auto nav = centre->navigationController();
    ASSERT_TRUE(nav);
    auto title = nav->navigationBar()->viewWithTag(OVBaseVC::kTitleViewTag);
    ASSERT_TRUE(title);
    std::shared_ptr<platform::ui::ImageView> icon;
    // Only direct subviews of the title are searched, and the last image view among them is taken.
    for (const auto& sub : title->subviews())
        if (auto image = std::dynamic_pointer_cast<platform::ui::ImageView>(sub)) icon = image;
    ASSERT_TRUE(icon);
    ASSERT_TRUE(icon->image());
    EXPECT_EQ(icon->image()->size(), (platform::ui::Size{60, 60}));
    EXPECT_TRUE(platform::ui::TestDriver::isShown(*icon));
    // On screen: the coin's orange beside its centre (the yuan sign is white).
    auto& app = platform::ui::Application::instance();
    auto frame = app.screenBounds();
    // Rendered at two pixels to the point, which is why the point coordinates below are doubled
    // before a pixel is read.
    auto shot = platform::ui::Renderer::renderWindows(app.visibleWindows(), frame.size(), int(frame.width * 2),
                                                      int(frame.height * 2));
    auto at = platform::ui::TestDriver::screenFrame(*icon);
    // Samples 5 points in from the icon's left edge at half its height, on the coin's face and
    // clear of the white sign in the middle.
    const uint8_t* px = shot.at(int((at.x + 5) * 2), int((at.y + at.height / 2) * 2));
    EXPECT_GT(px[0], 230);
    // Strong red, green between 81 and 129 and very little blue make orange; a white or missing
    // icon fails at least one of these bounds.
    EXPECT_GT(px[1], 80);
    EXPECT_LT(px[1], 130);
    EXPECT_LT(px[2], 40);
}

// A bad amount opens nothing and sends nothing, and the payment is still
// answered: its failure comes on the next turn, once.
TEST_F(PayCentre, BadAmountsOpenNothingAndTheBackButtonEndsAsACancel) {
    ASSERT_TRUE(startServer());
    // Refused here are text without digits, a second point, nine whole digits, five decimals, a
    // minus sign and a leading space. Eight whole digits with four decimals, opened further down,
    // still pass.
    for (const char* amount : {"abc", "", ".", "1.2.3", "123456789", "1.23456", "-6", "-6.00", " 6"}) {
        SCOPED_TRACE(amount);
        Outcome o;
        open(amount, o);
        // A caller may not be ready for its callback while the call still runs, so nothing may be
        // answered before the time is advanced.
        EXPECT_EQ(o.successes + o.failures, 0) << "answered inside the call";
        driver_.advance(0.5);
        EXPECT_TRUE(centres().empty());
        // Comparing the whole list also proves that the toast comes once.
        EXPECT_EQ(toasts(), std::vector<std::string>{OVNewPayVC::kBadAmount});
        EXPECT_EQ(o.successes, 0);
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, OVNewPayVC::kBadAmount);
        EXPECT_EQ(o.code, "1");
        // The failure hands back the caller's own text, even the empty one, so that the caller can
        // match it to its request.
        EXPECT_EQ(o.amount, amount);
        clearToasts();
    }
    // Has to stand before the valid amount below, whose centre asks for the pay ways.
    EXPECT_EQ(requests().size(), 0u) << "nothing sent for a bad amount";
    Outcome big;
    auto opened = openWith("12345678.1234", ways(R"([{"z": "2"}])"), big);
    ASSERT_TRUE(opened);
    opened->closePayCentre();
    driver_.advance(1);

    // Two entry calls: the second fails at once, the first answers its own
    // caller at its back button.
    REZHelperBtn::shared()->create(); // the floating button a login leaves
    ShareVale::sharedInstance().setLoginStyle(1);
    Outcome first, second;
    auto a = openWith("6.00", ways(R"([{"z": "2"}])"), first);
    ASSERT_TRUE(a);
    // The plain entry is used because openWith would wait for a centre and return the first one,
    // as this payment opens none.
    openCentre("3.00", second);
    driver_.advance(0.5);
    EXPECT_EQ(centres().size(), 1u);
    EXPECT_EQ(second.failures, 1);
    EXPECT_EQ(second.message, OVNewPayVC::kPaymentOpen);
    EXPECT_EQ(second.code, "1");
    EXPECT_EQ(second.amount, "3.00");
    // Refusing the second payment must leave the first one undecided.
    EXPECT_EQ(first.failures + first.successes, 0);
    auto key = REZHelperBtn::shared()->md5Key();
    ASSERT_TRUE(REZWindowManager::windowForKey(key));
    // The floating button's window is hidden, not destroyed, while a centre is open, so the same
    // key finds it again after the close.
    EXPECT_TRUE(REZWindowManager::windowForKey(key)->isHidden());
    ASSERT_TRUE(driver_.tap(backButton(*a)));
    driver_.advance(1);
    EXPECT_EQ(first.failures, 1);
    EXPECT_EQ(first.message, "取消充值");
    EXPECT_EQ(first.code, "1");
    EXPECT_EQ(first.amount, "6.00");
    // Still one: the end of the first payment must not answer the second caller again.
    EXPECT_EQ(second.failures, 1);
    EXPECT_FALSE(REZWindowManager::windowForKey(key)->isHidden()); // the floating button is back
    EXPECT_TRUE(centres().empty());
}

// Closing a centre shows the floating button again only while a player is
// logged in: not when its account session ended while it was open (the
// centre closes with it), nor after a logout (the menu's and the game's are
// one), when no centre opens at all.
TEST_F(PayCentre, ClosingShowsTheFloatingButtonOnlyWhenLoggedIn) {
    ASSERT_TRUE(startServer());
    REZHelperBtn::shared()->create();
    auto key = REZHelperBtn::shared()->md5Key();
    enum class End { Back, SessionEnds, LoggedOutBefore };
    struct Case {
        const char* name;
        End end;
        bool shown;
    } cases[] = {
        {"logged in", End::Back, true},
        {"the session ended while open", End::SessionEnds, false},
        {"after a logout", End::LoggedOutBefore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gbtest::playAs("player01");
        // Every case starts with the button in view; otherwise the hidden state left by the
        // previous case would satisfy the checks below.
        REZHelperBtn::show();
        Outcome o;
        // Without a player there is no centre to wait for, so this case only lets time pass for
        // the failure and then leaves the loop's turn.
        if (c.end == End::LoggedOutBefore) {
            logOutOfGameBox();
            open("6.00", o);
            driver_.advance(1);
            EXPECT_TRUE(centres().empty());
            EXPECT_EQ(o.failures, 1);
            EXPECT_EQ(o.message, OVNewPayVC::kNoPlayer);
            EXPECT_TRUE(REZWindowManager::windowForKey(key)->isHidden());
            continue;
        }
        auto centre = openWith("6.00", ways(R"([{"z": "2"}])"), o);
        ASSERT_TRUE(centre);
        EXPECT_TRUE(REZWindowManager::windowForKey(key)->isHidden());
        if (c.end == End::Back) {
            ASSERT_TRUE(driver_.tap(backButton(*centre)));
        } else {
            // No tap follows: the centre has to close by itself and report the changed account in
            // place of a cancel.
            gbtest::endSession();
        }
        driver_.advance(1);
        EXPECT_EQ(o.failures, 1);
        EXPECT_EQ(o.message, c.end == End::Back ? "取消充值" : OVNewPayVC::kAccountChanged);
        EXPECT_TRUE(centres().empty());
        EXPECT_EQ(!REZWindowManager::windowForKey(key)->isHidden(), c.shown);
    }
}

TEST_F(PayCentre, VoucherChooserCardsAndDeduction) {
    ASSERT_TRUE(startServer());
    Outcome o;
    auto centre = openWith("6.00", ways(R"([{"z": "1"}, {"z": "4"}, {"z": "2"}])", "\"0.9\""), o);
    ASSERT_TRUE(centre);
    // Ids and thresholds arrive as numbers or as text, and the list has to take both. The rows are
    // a usable general voucher, one worth more than the 6.00 to pay, and one marked unusable with
    // "av" 0.
    const std::string vouchers = R"([{"body": {"code": "1", "data": [
        {"cid": 17, "coupon_name": "满5减3", "pay_money": 5, "coupon_money": "3", "av_time": "2099-12-31", "av": "1", "gid": "0"},
        {"cid": 1.5, "coupon_name": "大券", "pay_money": "5", "coupon_money": "10", "av_time": "x", "av": "1", "gid": "12"},
        {"cid": "9", "coupon_name": "不可用", "pay_money": "50", "coupon_money": "8", "av_time": "x", "av": "0", "gid": 0}]}}])";
    auto chooser = openChooser(*centre, vouchers, 3);
    ASSERT_TRUE(chooser);
    // The voucher request is the latest one, since opening the chooser sends it.
    Value sent = requests().at(requests().size() - 1);
    EXPECT_EQ(sent.get("path"), Value("/sdkapicoupon/pay/getcoupons"));
    EXPECT_EQ(sent.get("params"), Value::fromJson(R"({"z":"player01","b":"a3","e":"g7","f":"ag9","mm":"6.00"})"));
    // Ids are kept as text in their shortest form, 17 as "17" and 1.5 as "1.5", and the order
    // carries the same text.
    EXPECT_EQ(chooser->dataSource()[0].cid, "17");
    EXPECT_EQ(chooser->dataSource()[1].cid, "1.5");
    auto table = chooser->tableView();
    auto cell = [&](int row) {
        // A table holds cells only for rows in view, so the row is scrolled in before its cell is
        // asked for.
        table->scrollToRow({0, row}, false);
        return std::dynamic_pointer_cast<OVCouponsCell>(table->cellForRow({0, row}));
    };
    ASSERT_TRUE(cell(0) && cell(1) && cell(2));
    // A "gid" of 0 labels the voucher as general, another value as one for a particular game.
    EXPECT_EQ(cell(0)->showL()->text(), "通用券");
    EXPECT_EQ(cell(1)->showL()->text(), "专用券");
    EXPECT_TRUE(cell(0)->btn()->isEnabled());
    EXPECT_FALSE(cell(2)->btn()->isEnabled());
    EXPECT_EQ(cell(2)->btn()->backgroundColor(), (platform::ui::Color{170 / 255.0, 170 / 255.0, 170 / 255.0, 1}));
    // The unusable voucher's button takes no choice.
    chooseRow(*chooser, 2);
    driver_.advance(0.5);
    EXPECT_EQ(centre->order().cid, std::nullopt);
    // Neither a choice nor a dismissal may come from the disabled button.
    EXPECT_EQ(centre->presentedViewController(), chooser);

    // Style 4 shows the voucher-balance price; the record arrives before
    // the chooser goes.
    chooser->doCancel();
    driver_.advance(1);
    ASSERT_TRUE(tapRow(*centre, 4));
    chooser = openChooser(*centre, vouchers, 3);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooseRow(*chooser, 0));
    EXPECT_EQ(centre->order().cid, std::optional<std::string>("17"));
    EXPECT_TRUE(centre->presentedViewController());
    driver_.advance(1);
    EXPECT_FALSE(centre->presentedViewController());
    EXPECT_EQ(centre->couponsBtn()->title(), "满5减3");
    EXPECT_EQ(centre->order().djqMoney, std::optional<std::string>("3"));
    // The voucher comes off before the discount: 6.00 - 3 is 3, and 3 x 0.9 is 2.7. Discounting
    // first would give 5.4 - 3 = 2.4.
    EXPECT_EQ(centre->order().realMoney, std::optional<std::string>("2.7"));
    // The voucher balance pays the undiscounted 3, so the discount label is empty for this style,
    // while coins are counted from 2.7 and give 27.
    EXPECT_EQ(centre->realMoneyL()->text(), "3元");
    EXPECT_EQ(centre->discountL()->text(), "");
    ASSERT_TRUE(tapRow(*centre, 3));
    EXPECT_EQ(centre->realMoneyL()->text(), "27平台币");
    // A voucher above the amount: "0", starting again from the amount.
    chooser = openChooser(*centre, vouchers, 3);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooseRow(*chooser, 1));
    driver_.advance(1);
    EXPECT_EQ(centre->order().cid, std::optional<std::string>("1.5"));
    // 6.00 - 10 would be negative; both amounts stop at "0".
    EXPECT_EQ(centre->order().djqMoney, std::optional<std::string>("0"));
    EXPECT_EQ(centre->order().realMoney, std::optional<std::string>("0"));
    chooser = openChooser(*centre, vouchers, 3);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(chooseRow(*chooser, 0));
    driver_.advance(1);
    // Taking 3 off the previous result of 0 would leave 0; 2.7 shows that a new choice replaces
    // the old voucher and does not add to it.
    EXPECT_EQ(centre->order().realMoney, std::optional<std::string>("2.7"));

    // "code" 1 with [] gives an empty list.
    auto empty = openChooser(*centre, R"([{"body": {"code": 1, "data": []}}])", 0);
    ASSERT_TRUE(empty);
    // A list not yet filled also has zero rows, so openChooser's wait may end before the reply is
    // handled. The further waiting here is what gives the checks below their meaning.
    size_t before = requests().size();
    request(before);
    settleFor(0.5);
    EXPECT_TRUE(empty->dataSource().empty());
    EXPECT_EQ(empty->numberOfRows(*empty->tableView(), 0), 0);
}

// Needs neither server nor pay centre: the card is put in a bare window, and whether it still has
// a superview tells if it is showing.
TEST(PayNotice, ButtonsHandOverTheOutcomeCurrentAtTheTap) {
    platform::ui::TestDriver driver;
    platform::ui::Application::instance().setScreen({667, 375}, 2);
    auto window = platform::ui::Window::create({0, 0, 667, 375});
    window->makeKeyAndVisible();
    auto cover = platform::ui::View::create({0, 0, 667, 375});
    window->addSubview(cover);
    auto card = OVPayNoticeView::create();
    card->setCenter({333.5, 187.5});
    cover->addSubview(card);
    // Without callbacks both buttons do nothing and the card stays.
    driver.tap(card->cancelButton());
    driver.tap(card->goButton());
    EXPECT_EQ(card->superview(), cover);

    // Each tap is recorded as the error and status handed over, one list per button, so a call
    // through the wrong block would show as well.
    std::vector<std::pair<OVPayNoticeView::PayError, std::string>> game, apply;
    card->setGoToGameBlock([&](const OVPayNoticeView::PayError& e, const std::string& s) { game.push_back({e, s}); });
    card->setGoToApplyBlock([&](const OVPayNoticeView::PayError& e, const std::string& s) { apply.push_back({e, s}); });
    card->payError = std::string("web payment pending");
    card->payStatus = "支付失败";
    // The label differs from payStatus on purpose here: the block must receive the field, not the
    // text on the card.
    card->statusL()->setText("支付中...");
    ASSERT_TRUE(driver.tap(card->goButton())); // keeps the card
    EXPECT_EQ(card->superview(), cover);
    // Exactly one entry also shows that the tap made before the blocks were set was not kept for
    // later.
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].first, OVPayNoticeView::PayError("web payment pending"));
    EXPECT_EQ(apply[0].second, "支付失败");
    // A confirmation before the tap turns it into success.
    card->payError.reset();
    // The blocks were set while the card held an error; changing the fields afterwards shows that
    // they are read at the tap.
    card->payStatus = "支付成功";
    ASSERT_TRUE(driver.tap(card->cancelButton()));
    // The cancel button takes the card away, unlike the go button above.
    EXPECT_EQ(card->superview(), nullptr);
    ASSERT_EQ(game.size(), 1u);
    // No error in the optional is how success is told to the receiver.
    EXPECT_EQ(game[0].first, std::nullopt);
    EXPECT_EQ(game[0].second, "支付成功");
}


// A text the platform left out shows nothing, never "<null>": the coin
// balance without "ttb", the voucher card without its name, threshold or
// validity. A voucher without a usable id or threshold cannot be applied,
// so no order carries the id "<null>".
TEST_F(PayCentre, MissingTextsShowNothing) {
    ASSERT_TRUE(startServer());
    // The balance is once absent and once null; both must give an empty label, not brackets around
    // nothing.
    for (const char* reply : {R"({"code": "1", "msg": "ok", "djq": "1", "discount": "0.95", "data": [{"z": "1"}]})",
                              R"({"code": "1", "msg": "ok", "ttb": null, "djq": "1", "discount": "0.95",
                                  "data": [{"z": "1"}]})"}) {
        SCOPED_TRACE(reply);
        Outcome o;
        auto centre = openWith("6.00", reply, o);
        ASSERT_TRUE(centre);
        EXPECT_EQ(centre->remainPtbL()->text(), "");
        centre->closePayCentre();
        driver_.advance(1);
    }
    Outcome o;
    auto centre = openWith("6.00", ways(R"([{"z": "1"}])"), o);
    ASSERT_TRUE(centre);
    // Every voucher has "av" 1, so a disabled button can only come from what is missing: the first
    // lacks its name, threshold and validity, the second its id, the third has a null id and the
    // fourth a null threshold.
    const std::string vouchers = R"([{"body": {"code": "1", "data": [
        {"cid": "21", "coupon_money": "3", "av": "1", "gid": "0"},
        {"coupon_name": "无号", "pay_money": "5", "coupon_money": "3", "av_time": "x", "av": "1", "gid": "0"},
        {"cid": null, "coupon_name": "空号", "pay_money": "5", "coupon_money": "3", "av_time": "x", "av": "1", "gid": "0"},
        {"cid": "24", "coupon_name": "无门槛", "pay_money": null, "coupon_money": "3", "av_time": "x", "av": "1", "gid": "0"}]}}])";
    auto chooser = openChooser(*centre, vouchers, 4);
    ASSERT_TRUE(chooser);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        auto cell = chooserCell(*chooser, row);
        ASSERT_TRUE(cell);
        for (const auto& view : {cell->showL(), cell->couponsL()}) EXPECT_EQ(view->text().find("null"), std::string::npos);
        // The whole view tree is searched as well, which covers texts that the two labels above do
        // not hold.
        std::string all = driver_.dumpTree();
        EXPECT_EQ(all.find("<null>"), std::string::npos);
        EXPECT_FALSE(cell->btn()->isEnabled()) << "no usable id or threshold";
        // Goes past the disabled button straight to the centre, which has to refuse the voucher on
        // its own and leave the order and the button's title as they were.
        centre->chooseCoupon(chooser->dataSource().at(size_t(row))); // as if the tap got through
        EXPECT_EQ(centre->order().cid, std::nullopt);
        EXPECT_EQ(centre->couponsBtn()->title(), "选择代金券");
    }
    // Absent texts are stored as empty strings, so the cards can show them without a check for
    // null.
    EXPECT_EQ(chooser->dataSource().at(0).coupon_name, "");
    EXPECT_EQ(chooser->dataSource().at(0).av_time, "");
    EXPECT_EQ(chooser->dataSource().at(0).pay_money, "");
}
