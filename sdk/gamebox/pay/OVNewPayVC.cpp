#include "sdk/gamebox/pay/OVNewPayVC.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/PlatformCodes.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/Decimal.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
#include "sdk/gamebox/pay/OVPayNoticeView.h"
#include "sdk/gamebox/pay/PayFloatingButton.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <cstdio>
#include <cstdlib>

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

const bool registered = (Storyboard::registerController(OVNewPayVC::kBoard, OVNewPayVC::kIdentifier,
                                                        [] { return OVNewPayVC::create(); }),
                         true);

// Style → row: name, log text. Styles are 1-based.
struct StyleRow {
    const char* name;
    const char* title;
    const char* log;
};
constexpr StyleRow kStyles[6] = {
    {"wx", "微信支付", "微信H5"},           {"alipay", "支付宝支付", "支付宝H5"},
    {"ptb", "平台币支付", "平台币"},         {"djq", "代金券余额支付", "代金券支付"},
    {"GFAlipay", "支付宝APP支付", "支付宝APP"}, {"GFWx", "微信官方支付", "官方微信H5"},
};
constexpr double kRowHeight = 36;

// The platform's way codes → our styles; 0 for a code outside the table.
unsigned styleOfCode(const std::string& code) {
    if (code == "3") return 1;
    if (code == "2") return 2;
    if (code == "1") return 3;
    if (code == "4") return 4;
    if (code == "5" || code == "31") return 5;
    if (code == "6" || code == "32") return 6;
    return 0;
}

constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// A pay way's code as the platform compares it: its text ("3" or 3 alike).
unsigned styleOf(const Value& code) {
    const auto text = codes::textOf(code);
    return text ? styleOfCode(*text) : 0;
}

// A balance shown only when it reads as an amount, exactly as it came: a
// text of digits as it stands, a number by its own decimal text.
std::optional<std::string> balanceOf(const Value& v) {
    if (!codes::readsAsAmount(v)) return std::nullopt;
    return codes::textOf(v);
}

// An amount's text with two places, cut (never rounded up): "12.5" 12.50.
std::string withTwoPlaces(const std::string& amount) {
    const size_t point = amount.find('.');
    std::string whole = amount.substr(0, point), places = point == std::string::npos ? "" : amount.substr(point + 1);
    places.resize(2, '0');
    return whole + "." + places;
}

// The reply's discount: a number, or a text that reads as one, above 0 and
// at most 1; anything else keeps the full price.
float discountOf(const Value& v) {
    float discount = 0;
    if (v.isNumber()) discount = float(platform::doubleValue(v));
    else if (v.type() == Value::Type::Text && Decimal::parse(v.asText())) discount = std::strtof(v.asText().c_str(), nullptr);
    if (discount > 0 && discount <= 1) return discount;
    // 0 is the platform's "no discount"; anything else is a fault of the reply.
    if (!(v.isNumber() || v.type() == Value::Type::Text) || discount != 0)
        engine::log("OVNewPayVC: discount %s is no factor above 0 and at most 1; full price", platform::description(v).c_str());
    return 1.0f;
}

bool isBelowZero(const std::string& money) { return std::strtof(money.c_str(), nullptr) < 0; }

// Logged in now: the game plays an account session.
bool playerLoggedIn() { return AccountSession::played() != 0; }

} // namespace

bool OVNewPayVC::isPayAmount(const std::string& amount) {
    int before = 0, after = 0, points = 0;
    for (char c : amount) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (c >= '0' && c <= '9') {
            (points ? after : before) += 1;
        } else {
            return false;
        }
    }
    return before + after > 0 && before <= 8 && after <= 4;
}

std::shared_ptr<OVNewPayVC> OVNewPayVC::create() { return std::make_shared<OVNewPayVC>(); }

void OVNewPayVC::loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                       const std::string& aliPayMoney, const std::string& cpExtend,
                                       const std::string& productName, const std::string& productDesc,
                                       Success success, Failed faild, Unknown unknown) {
    (void)registered;
    // A malformed amount would be sent to the platform and make an invalid
    // decimal: nothing opens, and the payment fails on the next turn, so a
    // caller never waits for an answer that cannot come.
    if (!isPayAmount(aliPayMoney)) {
        engine::log("OVNewPayVC: the amount \"%s\" is no pay amount; the payment is refused", aliPayMoney.c_str());
        REZMessage::showMessage(std::string(kBadAmount));
        if (faild)
            MainQueue::async([faild = std::move(faild), aliPayMoney] { faild(kBadAmount, "1", aliPayMoney); });
        return;
    }
    auto centre = std::dynamic_pointer_cast<OVNewPayVC>(Storyboard::instantiate(kBoard, kIdentifier));
    FAIL_IF(!centre, , "the pay centre is not registered");
    Order& o = centre->order_;
    o.roleid = roleid;
    o.ServiceID = ServiceID;
    o.money = aliPayMoney;
    o.realMoney = aliPayMoney;
    o.djqMoney = aliPayMoney;
    o.cpExtend = cpExtend;
    o.productName = productName;
    o.productDesc = productDesc;
    o.success = std::move(success);
    o.failed = std::move(faild);
    o.unknown = std::move(unknown);
    // The platform charges the account the game plays: with none (nobody
    // logged in, or a login still under way) an order would go out for an
    // account the game does not play, or for "".
    const AccountSession::Id session = AccountSession::played();
    if (!session) {
        engine::log("OVNewPayVC: no player is logged in; the payment is refused");
        if (auto failed = o.failed) failed(kNoPlayer, "1", aliPayMoney);
        return;
    }
    // One payment at a time: a second centre would be presented over the
    // first, and the first's closing would take it away unreported.
    if (auto open = openCentre().lock(); open && open->isOpen()) {
        engine::log("OVNewPayVC: a payment is open; the new one is refused");
        if (auto failed = o.failed) failed(kPaymentOpen, "1", aliPayMoney);
        return;
    }
    auto leaving = openCentre().lock();
    centre->session_ = session;
    std::weak_ptr<ViewController> weak = centre;
    centre->sessionEnd_ = AccountSession::whenEnded(session, [weak] {
        if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->sessionEnded();
    });
    centre->generation_ = GameGeneration::current();
    centre->generationEnd_ = GameGeneration::whenEnded(centre->generation_, [weak] {
        if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->gameRestarted();
    });
    PayFloatingButton::hide();
    auto nav = OVBaseNav::create(centre);
    nav->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    auto present = [centre, nav] {
        centre->presentPending_ = false;
        // Its session or its game ended meanwhile: never shown, so whoever
        // waits for it to leave goes on now.
        if (centre->hasEnded()) return centre->dismissed();
        auto top = REZWindowManager::topWindow();
        FAIL_IF(!top || !top->rootViewController(), , "no window to present the pay centre on");
        top->rootViewController()->present(nav, true);
    };
    openCentre() = centre;
    // The previous payment was reported but its centre still leaves: a
    // centre presented now would sit on the leaving one and go with it.
    if (leaving && leaving != centre) {
        centre->presentPending_ = true;
        leaving->afterDismissal(present);
        return;
    }
    present();
}

std::weak_ptr<OVNewPayVC>& OVNewPayVC::openCentre() {
    static std::weak_ptr<OVNewPayVC> centre;
    return centre;
}

bool OVNewPayVC::isOpen() const {
    if (awaitingApp_) return true;
    // Reported (or ended with its game): whatever its dismissal still does,
    // or the presentation it waited for, the payment is over.
    if (reported_) return false;
    if (presentPending_) return true;
    auto nav = navigationController();
    return nav && nav->presentingViewController();
}

void OVNewPayVC::afterDismissal(std::function<void()> then) {
    auto nav = navigationController();
    // One still waiting to be presented is not on the window yet, but the
    // one it waits for is: the next waits for that one too.
    if (!presentPending_ && (!nav || !nav->presentingViewController())) return then();
    whenDismissed_.push_back(std::move(then));
}

void OVNewPayVC::dismissed() {
    auto waiting = std::move(whenDismissed_);
    whenDismissed_.clear();
    for (auto& then : waiting) then();
}

void OVNewPayVC::loadView() {
    Rect screen = Application::instance().screenBounds();
    auto root = View::create(screen);
    root->setBackgroundColor(rgb(240, 240, 240));
    double left = 15;
    if (screen.width > screen.height && Application::instance().safeAreaBottom() > 0) left = 30;
    double width = screen.width - 2 * left;

    auto info = View::create({left, 8, width, 96});
    info->setName("OVNewPayVC.info");
    info->setBackgroundColor(Color::white());
    info->setCornerRadius(5);
    root->addSubview(info);
    auto label = [](Rect frame, const std::string& name, double size, Color color) {
        auto l = Label::create(frame);
        l->setName(name);
        l->setFontSize(size);
        l->setTextColor(color);
        return l;
    };
    productNameL_ = label({12, 8, width - 24, 22}, "OVNewPayVC.productNameL", 16, Color::black());
    moneyL_ = label({12, 36, 120, 20}, "OVNewPayVC.moneyL", 14, rgb(150, 150, 150));
    moneyL_->setStrikeThrough(true);
    realMoneyL_ = label({12, 62, 160, 26}, "OVNewPayVC.realMoneyL", 20, rgb(255, 102, 0));
    discountL_ = label({172, 66, 120, 20}, "OVNewPayVC.discountL", 14, rgb(255, 102, 0));
    info->addSubview(productNameL_);
    info->addSubview(moneyL_);
    info->addSubview(realMoneyL_);
    info->addSubview(discountL_);
    couponsBtn_ = Button::create({width - 132, 60, 120, 28});
    couponsBtn_->setName("OVNewPayVC.couponsBtn");
    couponsBtn_->setTitle("选择代金券");
    couponsBtn_->setTitleColor(rgb(40, 144, 249));
    couponsBtn_->setFontSize(14);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVNewPayVC>(weak.lock()); };
    couponsBtn_->setTouchUpInsideTarget([self](Button&) {
        if (auto s = self()) s->goToCoupons();
    });
    info->addSubview(couponsBtn_);

    rowsView_ = View::create({left, 112, width, 6 * kRowHeight});
    rowsView_->setName("OVNewPayVC.rows");
    rowsView_->setBackgroundColor(Color::white());
    rowsView_->setCornerRadius(5);
    rowsView_->setClipsToBounds(true);
    root->addSubview(rowsView_);
    for (unsigned i = 0; i < 6; ++i) {
        auto r = View::create({0, i * kRowHeight, width, kRowHeight});
        r->setName(std::string("OVNewPayVC.row.") + kStyles[i].name);
        r->setClipsToBounds(true);
        auto title = label({12, 8, 140, 20}, "", 15, Color::black());
        title->setText(kStyles[i].title);
        r->addSubview(title);
        auto button = Button::create({0, 0, width, kRowHeight});
        button->setName(std::string("OVNewPayVC.btn.") + kStyles[i].name);
        button->setTitle("○", ControlState::Normal);
        button->setTitle("●", ControlState::Selected);
        button->setTitleColor(rgb(40, 144, 249));
        unsigned style = i + 1;
        button->setTouchUpInsideTarget([self, style](Button&) {
            if (auto s = self()) {
                if (s->priceHeld()) {
                    engine::log("OVNewPayVC: pay way held while an order is out");
                    return;
                }
                engine::log("%s", kStyles[style - 1].log);
                if (s->phase_ == Phase::Loading) s->chosenWhileLoading_ = style;
                s->setPayStyle(style);
            }
        });
        r->addSubview(button);
        rows_[i] = r;
        rowButtons_[i] = button;
        rowHeights_[i] = kRowHeight;
        rowsView_->addSubview(r);
    }
    remainPtbL_ = label({150, 8, 200, 20}, "OVNewPayVC.remainPtbL", 13, rgb(150, 150, 150));
    rows_[2]->addSubview(remainPtbL_);
    remainDjqL_ = label({150, 8, 200, 20}, "OVNewPayVC.remainDjqL", 13, rgb(150, 150, 150));
    rows_[3]->addSubview(remainDjqL_);

    // Beside the product, so the six rows fit a landscape screen below.
    payBtn_ = Button::create({width - 132, 8, 120, 40});
    payBtn_->setName("OVNewPayVC.payBtn");
    payBtn_->setTitle("立即支付");
    payBtn_->setTitleColor(Color::white());
    payBtn_->setBackgroundColor(rgb(255, 102, 0));
    payBtn_->setCornerRadius(5);
    payBtn_->setTouchUpInsideTarget([self](Button&) {
        if (auto s = self()) s->doPay();
    });
    payBtn_->setEnabled(false); // until the pay ways answer
    info->addSubview(payBtn_);
    setView(root);
}

void OVNewPayVC::viewDidLoad() {
    OVBaseVC::viewDidLoad();
    SetBarTitleViewWithTitle("充值中心", bundleImage("orv_pay_titleIcon"));
    discount_ = 1.0f;
    initUI();
    loadData();
}

std::string OVNewPayVC::discountText() const {
    char text[64];
    std::snprintf(text, sizeof text, "%f", discount_);
    return text;
}

std::string OVNewPayVC::discountLabel() const {
    char text[64];
    std::snprintf(text, sizeof text, "（%.1f折）", discount_ * 10);
    return text;
}

void OVNewPayVC::initUI() {
    productNameL_->setText(order_.productName);
    moneyL_->setText(order_.money + "元");
    // A voucher or a way chosen before the pay ways answered stays applied.
    applyPrices();
}

void OVNewPayVC::applyPrices() {
    std::string rest = order_.money;
    order_.djqMoney = order_.money;
    order_.cid.reset();
    if (coupon_) {
        std::string difference = calculateMoney(order_.money, coupon_->coupon_money, "-");
        order_.djqMoney = isBelowZero(difference) ? std::string("0") : difference;
        order_.cid = coupon_->cid;
        rest = difference;
    }
    std::string real = calculateMoney(rest, discountText(), "*");
    order_.realMoney = isBelowZero(real) ? std::string("0") : real;
    showPrice(payStyle_);
}

void OVNewPayVC::showPrice(unsigned style) {
    if (style == 3) {
        realMoneyL_->setText(std::to_string(coinAmount(order_.realMoney.value_or(""))) + "平台币");
        discountL_->setText(discountLabel());
    } else if (style == 4) {
        realMoneyL_->setText(order_.djqMoney.value_or("") + "元");
        discountL_->setText("");
    } else {
        realMoneyL_->setText(order_.realMoney.value_or("") + "元");
        discountL_->setText(discountLabel());
    }
}

bool OVNewPayVC::priceIsSound() const {
    const auto& price = payStyle_ == 4 ? order_.djqMoney : order_.realMoney;
    return price && Decimal::parse(*price) && Decimal::parse(order_.money);
}

void OVNewPayVC::loadData() {
    // Ended before it was ever shown (its view loads as it closes): no HUD
    // over the game, no request.
    if (hasEnded()) return;
    if (!AccountSession::stillOpen(session_, "the pay ways")) return;
    auto top = REZWindowManager::topWindow();
    // Asked again after a refusal: the pay button waits, the rest of the
    // centre (back included) stays open to the player.
    if (top && !refreshing_) {
        hud_ = ProgressHUD::show(top, true);
        hud_->setBoxColor(Color{0, 0, 0, 0.1});
    }
    auto& share = ShareVale::sharedInstance();
    Value p = Value::dictionary();
    setObjectForField(p, AccountSession::account().userName, "zz");
    setObjectForField(p, share.appID(), "z");
    setObjectForField(p, share.gameID(), "b");
    setObjectForField(p, share.chanelid(), "bb");
    setObjectForField(p, Value("ios"), "os");
    std::weak_ptr<ViewController> weak = weak_from_this();
    waysAsked_ = true;
    NetWorkManager::sharedInstance().POST(
        apiBase() + api::kPayWays, p,
        [weak](const std::optional<Value>& reply) {
            if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->handlePayWays(reply);
        },
        [weak](const std::optional<std::string>&) {
            if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->failureExit();
        });
}

void OVNewPayVC::hideHud() {
    if (hud_) hud_->hide(true);
    hud_.reset();
}

void OVNewPayVC::failureExit() {
    if (phase_ != Phase::Loading) return;
    // Asked again after a refusal: the way and the prices shown stay.
    if (!refreshing_) setPayStyle(2);
    waysAnswered();
}

void OVNewPayVC::waysAnswered() {
    hideHud();
    refreshing_ = false;
    waysAsked_ = false;
    readyWhenAnswered();
}

void OVNewPayVC::readyWhenAnswered() {
    // Until both answered the discount or the voucher was unknown: an order
    // would go out at a price the screen no longer shows.
    if (phase_ == Phase::Loading && !waysAsked_ && !couponAsked_) setPhase(Phase::Ready);
}

void OVNewPayVC::recheckCoupon() {
    if (!coupon_) return;
    couponAsked_ = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto asked = [weak] {
        auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock());
        if (s && s->couponAsked_) s->couponAsked_ = false;
        else s = nullptr;
        return s;
    };
    OVCouponsVC::requestCoupons(
        session_, order_.money,
        [asked](std::vector<OVCouponsModel> listed) {
            auto s = asked();
            if (!s) return;
            if (s->phase_ == Phase::Loading) s->couponListed(listed);
            s->readyWhenAnswered();
        },
        // No list (a failure, a reply that is no list): the voucher chosen
        // stays, as what is shown stays when the pay ways fail.
        [asked] {
            if (auto s = asked()) s->readyWhenAnswered();
        });
}

void OVNewPayVC::couponListed(const std::vector<OVCouponsModel>& listed) {
    if (!coupon_) return;
    for (const auto& model : listed) {
        if (model.cid != coupon_->cid) continue;
        if (model.av != "1" || !model.canApply()) break;
        coupon_ = model; // as the platform values it now
        couponsBtn_->setTitle("满" + model.pay_money + "减" + model.coupon_money, ControlState::Normal);
        applyPrices();
        return;
    }
    // Withdrawn at the platform: every retry with it would be refused.
    engine::log("OVNewPayVC: voucher %s is no longer offered; unchosen", coupon_->cid.c_str());
    coupon_.reset();
    couponsBtn_->setTitle("选择代金券", ControlState::Normal);
    applyPrices();
}

void OVNewPayVC::handlePayWays(const std::optional<Value>& object) {
    engine::log("支付方式 = %s", platform::description(object).c_str());
    if (phase_ != Phase::Loading) return; // closed while loading
    if (!object || object->type() != Value::Type::Dictionary) return failureExit();
    const Value& reply = *object;
    // A null "djq" leaves the reply unused; it ends like the other failures
    // so the HUD does not stay over the screen.
    if (reply.has("djq") && reply.get("djq").isNull()) return failureExit();
    if (!codes::equals(reply.get("code"), "1")) {
        // Only a message the platform wrote as a text, and not an empty one.
        if (auto message = codes::shownText(reply.get("msg")); message && !message->empty())
            REZMessage::showMessage(message);
        return failureExit();
    }
    const Value& data = reply.get("data");
    if (data.type() != Value::Type::Array) {
        REZMessage::showMessage(std::string("数据格式错误"));
        return failureExit();
    }
    // The first way listed is selected; a code outside the table selects
    // no row (its integer could name a row that is not offered).
    if (data.size() > 0) firstSelected_ = styleOf(data.at(0).get("z"));
    auto& share = ShareVale::sharedInstance();
    const Value& ttb = reply.get("ttb");
    auto stored = share.ptbValue();
    if (!stored || !platform::isEqualValue(*stored, ttb)) share.setPtbValue(ttb);
    // A balance shows only when it reads as an amount: never "-5", "abc",
    // "inf" or a list, and nothing when the reply left it out.
    const auto coins = balanceOf(ttb);
    if (!coins) engine::log("OVNewPayVC: the coin balance %s is no amount; not shown", platform::description(ttb).c_str());
    remainPtbL_->setText(coins ? "（余额:" + *coins + "平台币）" : std::string());
    const Value& djqValue = reply.get("djq");
    const auto vouchers = balanceOf(djqValue);
    if (!vouchers)
        engine::log("OVNewPayVC: the voucher balance %s is no amount; not shown", platform::description(djqValue).c_str());
    remainDjqL_->setText(vouchers ? "（余额:" + withTwoPlaces(*vouchers) + "元）" : std::string());
    discount_ = discountOf(reply.get("discount"));
    bool offered[6] = {};
    for (size_t i = 0; i < data.size(); ++i) {
        const Value& code = data.at(i).get("z");
        unsigned style = styleOf(code);
        if (!style) continue;
        offered[style - 1] = true;
        if (style == 5) isAlipayTwo_ = codes::equals(code, "31");
        if (style == 6) isWxpayTwo_ = codes::equals(code, "32");
    }
    // Asked again after a refusal, a way may come back.
    for (unsigned s = 1; s <= 6; ++s) setRowHeight(s, offered[s - 1] ? kRowHeight : 0);
    initUI();
    // A way the player chose while the reply loaded stays when it is
    // offered; else the first way listed. No way offered (an empty list, or
    // none the centre knows): none selected, so no order goes out on a row
    // that is not shown.
    bool keep = chosenWhileLoading_ && offered[chosenWhileLoading_ - 1];
    const unsigned chosen = keep ? chosenWhileLoading_ : firstSelected_;
    if (chosen >= 1 && chosen <= 6 && offered[chosen - 1]) {
        setPayStyle(chosen);
    } else {
        if (payStyle_) engine::log("OVNewPayVC: no way offered is selected");
        selectNone();
    }
    waysAnswered();
}

void OVNewPayVC::selectNone() {
    payStyle_ = 0;
    if (auto selected = selectedIconBtn_.lock()) selected->setSelected(false);
    selectedIconBtn_.reset();
    showPrice(0);
}

void OVNewPayVC::setRowHeight(unsigned style, double height) {
    rowHeights_[style - 1] = height;
    layoutRows();
}

void OVNewPayVC::layoutRows() {
    double y = 0;
    for (unsigned i = 0; i < 6; ++i) {
        Rect f = rows_[i]->frame();
        rows_[i]->setFrame({f.x, y, f.width, rowHeights_[i]});
        rows_[i]->setHidden(rowHeights_[i] == 0);
        y += rowHeights_[i];
    }
}

std::shared_ptr<View> OVNewPayVC::row(unsigned style) const {
    return style >= 1 && style <= 6 ? rows_[style - 1] : nullptr;
}
std::shared_ptr<Button> OVNewPayVC::rowButton(unsigned style) const {
    return style >= 1 && style <= 6 ? rowButtons_[style - 1] : nullptr;
}

void OVNewPayVC::setPayStyle(unsigned style) {
    payStyle_ = style;
    if (style >= 1 && style <= 6) setPayViewWithPayStyle(style, rowButtons_[style - 1]);
}

void OVNewPayVC::setPayViewWithPayStyle(unsigned style, const std::shared_ptr<Button>& currentBtn) {
    auto selected = selectedIconBtn_.lock();
    if (selected && selected == currentBtn) return;
    showPrice(style);
    if (currentBtn) currentBtn->setSelected(true);
    if (selected) selected->setSelected(false);
    selectedIconBtn_ = currentBtn;
}

void OVNewPayVC::goToCoupons() {
    if (priceHeld()) return;
    // A second tap while the first chooser comes or goes would present over
    // the leaving one and stay on the window when it goes.
    if (presentedViewController()) {
        engine::log("OVNewPayVC: the voucher chooser is already up or leaving");
        return;
    }
    auto chooser = std::dynamic_pointer_cast<OVCouponsVC>(Storyboard::instantiate(kBoard, OVCouponsVC::kIdentifier));
    FAIL_IF(!chooser, , "the voucher chooser is not registered");
    chooser->setMoney(order_.money);
    chooser->setSession(session_);
    std::weak_ptr<ViewController> weak = weak_from_this();
    chooser->setCouponsBlock([weak](const OVCouponsModel& model) {
        if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->chooseCoupon(model);
    });
    chooser->setModalPresentationStyle(ModalPresentationStyle::Custom); // cross-dissolves
    present(chooser, true);
}

void OVNewPayVC::chooseCoupon(const OVCouponsModel& model) {
    if (priceHeld()) {
        engine::log("OVNewPayVC: voucher %s not applied while an order is out", model.cid.c_str());
        return;
    }
    if (!model.canApply()) {
        engine::log("OVNewPayVC: voucher \"%s\" (worth \"%s\", from \"%s\") cannot be applied", model.cid.c_str(),
                    model.coupon_money.c_str(), model.pay_money.c_str());
        return;
    }
    coupon_ = model;
    couponsBtn_->setTitle("满" + model.pay_money + "减" + model.coupon_money, ControlState::Normal);
    applyPrices();
}

void OVNewPayVC::closePayCentre() {
    if (phase_ == Phase::Ended) return;
    setPhase(Phase::Ended);
    hideHud();
    pause();
    // The notice's cover sits on the top window: it must not outlive the centre.
    if (coverView_) coverView_->removeFromSuperview();
    if (playerLoggedIn()) PayFloatingButton::show();
    order_.realMoney.reset();
    order_.djqMoney.reset();
    order_.cid.reset();
    coupon_.reset();
    // What the centre presented (the voucher chooser) goes with it, at once:
    // the navigation controller's dismissal would leave it on the window.
    if (presentedViewController()) dismiss(false);
    hiddenLeftBtn();
    auto nav = navigationController();
    if (!nav) return;
    if (auto title = nav->navigationBar()->viewWithTag(kTitleViewTag)) title->removeFromSuperview();
    // The centre leaves whole, whatever its stack holds (a pay page) or
    // animates (a push or pop still running): a pop would leave it on
    // screen, ended. Its own presenter dismisses it: the navigation
    // controller's dismiss would take whatever it presents instead.
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (auto presenter = nav->presentingViewController())
        presenter->dismiss(true, [weak] {
            if (auto s = std::static_pointer_cast<OVNewPayVC>(weak.lock())) s->dismissed();
        });
}

void OVNewPayVC::popAction() {
    if (phase_ == Phase::InApp) {
        // The app may have taken the money: its answer, whenever it comes,
        // is the outcome, and meanwhile the platform is asked.
        auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
        closePayCentre();
        awaitingApp_ = true;
        keepAlive_ = keep;
        engine::log("OVNewPayVC: closed while the payment app holds the order; waiting for its result");
        loadTimer();
        return;
    }
    // An order out decides the outcome itself: the platform may have taken
    // the money already.
    if (phase_ != Phase::Loading && phase_ != Phase::Ready) {
        engine::log("OVNewPayVC: back ignored while %s", phaseName(phase_));
        return;
    }
    auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
    closePayCentre();
    // A payment left with the back button ends as a failure, so the caller
    // never waits for an outcome that cannot come.
    report({false, "取消充值", "1"});
}

void OVNewPayVC::sessionEnded() {
    sessionEnd_ = 0;
    if (reported_) return; // its outcome is out; the centre only closes
    // The end changes when the game is told, never what: what the client
    // knows now.
    const Known known = knownNow(kAccountChanged);
    engine::log("OVNewPayVC: the account session ended while %s; the payment ends with it (%s)",
                awaitingApp_ ? "waiting for the payment app" : phaseName(phase_), known.message.c_str());
    auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
    endNow();
    report(known);
}

OVNewPayVC::Known OVNewPayVC::knownNow(const char* nothingOrdered) {
    const Known unknown = unknownOutcome();
    if (awaitingApp_) return unknown;
    switch (phase_) {
    case Phase::Loading:
    case Phase::Ready: return {false, nothingOrdered, "1"}; // nothing ordered, or only refused
    case Phase::Notice: return noticeKnows(noticeView()->payError, noticeView()->payStatus);
    case Phase::Ordering: // the order may have been taken, the charge made
    case Phase::OnPage:
    case Phase::InApp:
    case Phase::Ended: break;
    }
    return unknown;
}

OVNewPayVC::Known OVNewPayVC::noticeKnows(const std::optional<std::string>& error, const std::string& status) {
    if (!error) return {true, status, ""};
    // The status is the centre's own text, never a platform's code.
    if (status == kOutcomeUnknown) return unknownOutcome();
    return {false, status, "1"};
}

void OVNewPayVC::gameRestarted() {
    generationEnd_ = 0;
    if (reported_) return; // its outcome is out; the centre leaves on its own
    // Told what the client knows now, as at its session's end: the native
    // side that asked (the channel road's observers) outlives the restart,
    // and a success the notice shows must not be lost with the game.
    const Known known = knownNow(kGameRestarted);
    const std::string noticeSays = phase_ == Phase::Notice ? " (" + noticeView()->statusL()->text() + ")" : "";
    engine::log("OVNewPayVC: the game that asked the payment of %s restarted while %s%s; the payment ends with it "
                "(%s)",
                order_.money.c_str(), awaitingApp_ ? "waiting for the payment app" : phaseName(phase_),
                noticeSays.c_str(), known.message.c_str());
    auto keep = std::static_pointer_cast<OVNewPayVC>(shared_from_this());
    AccountSession::forget(sessionEnd_);
    sessionEnd_ = 0;
    endNow();
    report(known);
    // Nothing after the restart reaches the callers of the game that went.
    order_.success = nullptr;
    order_.failed = nullptr;
    order_.unknown = nullptr;
}

void OVNewPayVC::endNow() {
    if (!awaitingApp_) return closePayCentre();
    awaitingApp_ = false;
    verdictDue_ = false;
    pause();
    keepAlive_.reset();
}

void OVNewPayVC::report(const Known& known) {
    // The payment is decided: its order in the app no longer holds the way,
    // and the app's answer, if it comes now, is only logged.
    decideAppOrder();
    if (reported_) {
        engine::log("OVNewPayVC: a second outcome of one payment (%s) is dropped", known.message.c_str());
        return;
    }
    reported_ = true;
    if (known.paid) {
        if (auto success = order_.success) success(known.message, order_.money);
    } else if (auto unknown = order_.unknown; known.unknown && unknown) {
        unknown(known.message, order_.money);
    } else if (auto failed = order_.failed) {
        failed(known.message, known.code, order_.money);
    }
}

const char* OVNewPayVC::phaseName(Phase phase) {
    switch (phase) {
    case Phase::Loading: return "the pay ways load";
    case Phase::Ready: return "ready";
    case Phase::Ordering: return "a payment request is in flight";
    case Phase::OnPage: return "the pay page is up";
    case Phase::InApp: return "the payment app holds the order";
    case Phase::Notice: return "the result notice is up";
    case Phase::Ended: return "closing";
    }
    return "?";
}

} // namespace sdk::gamebox
