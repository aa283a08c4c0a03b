#include "sdk/gamebox/pay/OVCouponsVC.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/PlatformCodes.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

const bool registered =
    (Storyboard::registerController(OVNewPayVC::kBoard, OVCouponsVC::kIdentifier, [] { return OVCouponsVC::create(); }),
     Nib::registerNib(OVCouponsCell::kNib, [] { return std::vector<std::shared_ptr<View>>{OVCouponsCell::create()}; }), true);

constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// A field as the platform's client reads it (its text: a number by its
// own, true "true"), and a field shown to the player (a text only).
std::string textForm(const Value& v) { return codes::textOf(v).value_or(std::string()); }
std::string shownForm(const Value& v) { return codes::shownText(v).value_or(std::string()); }

// An amount shown and deducted: digits with at most one point between them.
bool plainNumber(const std::string& text) { return codes::readsAsAmount(Value(text)); }

} // namespace

OVCouponsModel OVCouponsModel::initWithDictionary(const Value& entry) {
    OVCouponsModel m;
    m.gamename = shownForm(entry.get("gamename"));
    m.cid = textForm(entry.get("cid"));
    m.coupon_name = shownForm(entry.get("coupon_name"));
    m.pay_money = textForm(entry.get("pay_money"));
    m.coupon_money = textForm(entry.get("coupon_money"));
    m.av_time = shownForm(entry.get("av_time"));
    m.av = textForm(entry.get("av"));
    m.gid = textForm(entry.get("gid"));
    return m;
}

bool OVCouponsModel::valueIsNumber() const { return plainNumber(coupon_money); }

bool OVCouponsModel::canApply() const { return valueIsNumber() && plainNumber(pay_money) && !cid.empty(); }

std::shared_ptr<OVCouponsCell> OVCouponsCell::create() {
    auto cell = std::make_shared<OVCouponsCell>();
    cell->awakeFromNib();
    return cell;
}

void OVCouponsCell::awakeFromNib() {
    Rect screen = Application::instance().screenBounds();
    double width = screen.width - 20;
    setFrame({0, 0, screen.width, 100});
    setBackgroundColor(Color::clear());
    setOpaque(false);
    bgView_ = View::create({10, 8, width, 84});
    bgView_->setName("OVCouponsCell.bgView");
    bgView_->setBackgroundColor(Color::white());
    bgView_->setCornerRadius(5);
    bgView_->setClipsToBounds(true);
    addSubview(bgView_);
    auto label = [this](Rect frame, const std::string& name, double size, Color color) {
        auto l = Label::create(frame);
        l->setName(name);
        l->setFontSize(size);
        l->setTextColor(color);
        bgView_->addSubview(l);
        return l;
    };
    couponsL_ = label({10, 10, 100, 34}, "OVCouponsCell.couponsL", 24, rgb(255, 102, 0));
    moneyL_ = label({10, 50, 100, 20}, "OVCouponsCell.moneyL", 12, rgb(120, 120, 120));
    nameL_ = label({120, 10, width - 230, 22}, "OVCouponsCell.nameL", 15, Color::black());
    showL_ = label({120, 34, 80, 18}, "OVCouponsCell.showL", 12, rgb(40, 144, 249));
    timeL_ = label({120, 56, width - 230, 18}, "OVCouponsCell.timeL", 12, rgb(120, 120, 120));
    btn_ = Button::create({width - 90, 26, 76, 32});
    btn_->setName("OVCouponsCell.btn");
    btn_->setTitle("立即使用");
    btn_->setTitleColor(Color::white());
    btn_->setFontSize(13);
    btn_->setCornerRadius(5);
    btn_->setClipsToBounds(true);
    std::weak_ptr<View> weak = weak_from_this();
    btn_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVCouponsCell>(weak.lock())) self->btnClick();
    });
    bgView_->addSubview(btn_);
}

void OVCouponsCell::setModel(const OVCouponsModel& model) {
    model_ = model;
    hasModel_ = true;
    // A value that is no number would price the order at nothing.
    bool worth = model.valueIsNumber();
    if (!worth) engine::log("OVCouponsCell: voucher %s is worth \"%s\", no number; greyed", model.cid.c_str(),
                            model.coupon_money.c_str());
    // Without an id or a threshold the voucher cannot go on an order.
    if (worth && !model.canApply())
        engine::log("OVCouponsCell: voucher \"%s\" has no usable id or threshold; greyed", model.cid.c_str());
    bool usable = model.av == "1" && model.canApply();
    btn_->setEnabled(usable);
    // Enabled blue, disabled grey.
    btn_->setBackgroundColor(usable ? rgb(48, 146, 246) : rgb(170, 170, 170));
    nameL_->setText(model.coupon_name);
    couponsL_->setText(worth ? model.coupon_money + "元" : std::string());
    moneyL_->setText(plainNumber(model.pay_money) ? "满" + model.pay_money + "元可用" : std::string());
    timeL_->setText(model.av_time.empty() ? std::string() : "有效期:" + model.av_time);
    showL_->setText(codes::asIntegerText(model.gid) != 0 ? "专用券" : "通用券");
}

void OVCouponsCell::btnClick() {
    if (hasModel_ && couponsBlock_) {
        auto block = couponsBlock_;
        block(model_);
    }
}

std::shared_ptr<OVCouponsVC> OVCouponsVC::create() { return std::make_shared<OVCouponsVC>(); }

void OVCouponsVC::loadView() {
    (void)registered;
    Rect screen = Application::instance().screenBounds();
    auto root = View::create(screen);
    root->setBackgroundColor(Color::black(0.4));
    root->setOpaque(false);
    double left = screen.width > screen.height && Application::instance().safeAreaBottom() > 0 ? 40 : 10;
    couponsView_ = View::create({left, 50, screen.width - 2 * left, screen.height - 100});
    couponsView_->setName("OVCouponsVC.couponsView");
    couponsView_->setBackgroundColor(rgb(240, 240, 240));
    couponsView_->setCornerRadius(5);
    couponsView_->setClipsToBounds(true);
    root->addSubview(couponsView_);
    auto title = Label::create({0, 10, couponsView_->frame().width, 25});
    title->setText("选择代金券");
    title->setFontSize(16);
    title->setTextAlignment(TextAlignment::Center);
    couponsView_->addSubview(title);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVCouponsVC>(weak.lock()); };
    auto cancel = Button::create({couponsView_->frame().width - 50, 5, 45, 35});
    cancel->setName("OVCouponsVC.cancel");
    cancel->setTitle("关闭");
    cancel->setTitleColor(Color::darkGray());
    cancel->setTouchUpInsideTarget([self](Button&) {
        if (auto s = self()) s->doCancel();
    });
    couponsView_->addSubview(cancel);
    auto box = Button::create({10, couponsView_->frame().height - 40, couponsView_->frame().width - 20, 34});
    box->setName("OVCouponsVC.gameBox");
    box->setTitle("去盒子领取更多代金券");
    box->setTitleColor(rgb(40, 144, 249));
    box->setFontSize(14);
    box->setTouchUpInsideTarget([self](Button&) {
        if (auto s = self()) s->goToGameBox();
    });
    couponsView_->addSubview(box);
    setView(root);
}

std::shared_ptr<TableView> OVCouponsVC::tableView() {
    if (!tableView_) {
        Rect screen = Application::instance().screenBounds();
        double panelWidth = couponsView_ ? couponsView_->frame().width : screen.width;
        double panelHeight = couponsView_ ? couponsView_->frame().height : screen.height;
        // The table ends above the box-app button.
        tableView_ = TableView::create({0, 45, panelWidth, panelHeight - 45 - 45});
        tableView_->setName("OVCouponsVC.tableView");
        tableView_->setBackgroundColor(rgb(240, 240, 240));
        tableView_->setRowHeight(100);
        tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
        tableView_->registerCell(OVCouponsCell::kNib, [](const std::string&) -> std::shared_ptr<TableViewCell> {
            return std::dynamic_pointer_cast<TableViewCell>(Nib::load(OVCouponsCell::kNib));
        });
        tableView_->setContentInset({0, 0, 50, 0});
        tableView_->setDataSource(std::static_pointer_cast<OVCouponsVC>(shared_from_this()));
    }
    return tableView_;
}

void OVCouponsVC::viewDidLoad() {
    ViewController::viewDidLoad();
    couponsView_->addSubview(tableView());
    loadData();
}

void OVCouponsVC::loadData() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    requestCoupons(session_, money_, [weak](std::vector<OVCouponsModel> listed) {
        auto self = std::static_pointer_cast<OVCouponsVC>(weak.lock());
        if (!self) return;
        for (auto& model : listed) self->dataSource_.push_back(std::move(model));
        self->tableView()->reloadData();
    });
}

void OVCouponsVC::requestCoupons(AccountSession::Id session, const std::string& money,
                                 std::function<void(std::vector<OVCouponsModel>)> listed,
                                 std::function<void()> none) {
    if (!AccountSession::stillOpen(session, "the vouchers")) {
        if (none) none();
        return;
    }
    auto& share = ShareVale::sharedInstance();
    Value p = Value::dictionary();
    setObjectForField(p, AccountSession::account().userName, "z");
    setObjectForField(p, share.appID(), "b");
    setObjectForField(p, share.gameID(), "e");
    setObjectForField(p, share.chanelid(), "f");
    setObjectForField(p, Value(money), "mm");
    NetWorkManager::sharedInstance().POST(
        apiBase() + api::kPayCoupons, p,
        [session, listed = std::move(listed), none](const std::optional<Value>& reply) {
            engine::log("结果 = %s", platform::description(reply).c_str());
            const bool list = reply && reply->type() == Value::Type::Dictionary &&
                              AccountSession::stillOpen(session, "a voucher list") &&
                              codes::asInteger(reply->get("code")) == 1;
            if (!list) {
                if (none) none();
                return;
            }
            std::vector<OVCouponsModel> models;
            const Value& data = reply->get("data");
            for (size_t i = 0; i < data.size(); ++i)
                if (data.at(i).type() == Value::Type::Dictionary)
                    models.push_back(OVCouponsModel::initWithDictionary(data.at(i)));
            if (listed) listed(std::move(models));
        },
        [none](const std::optional<std::string>&) {
            if (none) none();
        });
}

int OVCouponsVC::numberOfRows(TableView&, int) { return int(dataSource_.size()); }

std::shared_ptr<TableViewCell> OVCouponsVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::static_pointer_cast<OVCouponsCell>(table.dequeueReusableCell(OVCouponsCell::kNib));
    if (!cell || path.row < 0 || size_t(path.row) >= dataSource_.size()) return cell;
    cell->setModel(dataSource_[size_t(path.row)]);
    std::weak_ptr<ViewController> weak = weak_from_this();
    cell->setCouponsBlock([weak](const OVCouponsModel& model) {
        auto self = std::static_pointer_cast<OVCouponsVC>(weak.lock());
        if (!self || !self->couponsBlock_) return;
        auto block = self->couponsBlock_;
        block(model); // the pay centre has the record before the chooser goes
        self->dismiss(true);
    });
    return cell;
}

void OVCouponsVC::doCancel() { dismiss(true); }

void OVCouponsVC::goToGameBox() {
    const std::string scheme = api::kBoxScheme;
    if (SystemURL::canOpenURL(scheme)) {
        SystemURL::openURL(scheme);
    } else {
        std::string chanel = platform::description(ShareVale::sharedInstance().chanelid());
        SystemURL::openURL(boxDownloadPage() + "?ag=" + chanel);
    }
    dismiss(true);
}

} // namespace sdk::gamebox
