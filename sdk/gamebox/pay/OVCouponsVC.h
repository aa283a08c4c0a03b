#pragma once
// The voucher chooser over the pay centre: asks "pay/getcoupons" for the
// player's vouchers that fit the amount, lists them as OVCouponsCell cards
// (choose button enabled only for "av" "1" and a value that is a number;
// 通用券 for "gid" 0, else
// 专用券), hands the chosen record to the pay centre and then goes; a
// further button opens the game-box app (or its download page).
//
// Ownership: presented by the pay centre, which keeps no reference; rows and
// the reply hold the chooser weakly. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

// One voucher of the reply's "data". The fields read (cid, pay_money,
// coupon_money, av, gid) hold the value's text as the platform's client
// reads it (PlatformCodes.h: "17" for 17, "true" for true); the fields only
// shown (gamename, coupon_name, av_time) hold a text, never a number's
// digits. Anything without text (absent, null, a list) is the empty text.
struct OVCouponsModel {
    std::string gamename, cid, coupon_name, pay_money, coupon_money, av_time, av, gid;
    static OVCouponsModel initWithDictionary(const platform::Value& entry);
    // The value reads as an amount ("3", "1.5"; not "三元", "3.00元", "-3",
    // ".5", null or a missing value), and only such a voucher applies to an
    // order.
    bool valueIsNumber() const;
    // It can go on an order: its value and its threshold ("pay_money") are
    // such numbers and it has an id ("cid").
    bool canApply() const;
};

class OVCouponsCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVCouponsCell";
    static std::shared_ptr<OVCouponsCell> create();
    void awakeFromNib();
    void setModel(const OVCouponsModel& model);
    const OVCouponsModel& model() const { return model_; }
    void setCouponsBlock(std::function<void(const OVCouponsModel&)> block) { couponsBlock_ = std::move(block); }
    void btnClick();
    std::shared_ptr<platform::ui::Button> btn() const { return btn_; }
    std::shared_ptr<platform::ui::Label> showL() const { return showL_; }
    std::shared_ptr<platform::ui::Label> couponsL() const { return couponsL_; }

private:
    OVCouponsModel model_;
    bool hasModel_ = false;
    std::function<void(const OVCouponsModel&)> couponsBlock_;
    std::shared_ptr<platform::ui::Label> nameL_, couponsL_, moneyL_, timeL_, showL_;
    std::shared_ptr<platform::ui::Button> btn_;
    std::shared_ptr<platform::ui::View> bgView_;
};

class OVCouponsVC : public platform::ui::ViewController, public platform::ui::TableViewDataSource {
public:
    static constexpr const char* kIdentifier = "OVCouponsVC";
    static std::shared_ptr<OVCouponsVC> create();

    void setMoney(std::string money) { money_ = std::move(money); }
    // The pay centre's account session: the vouchers asked are its
    // account's, and none are asked, or taken, once it has ended.
    void setSession(AccountSession::Id session) { session_ = session; }
    void setCouponsBlock(std::function<void(const OVCouponsModel&)> block) { couponsBlock_ = std::move(block); }
    const std::vector<OVCouponsModel>& dataSource() const { return dataSource_; }
    std::shared_ptr<platform::ui::TableView> tableView();

    void loadData();
    // "pay/getcoupons" for `money` under `session`: `listed` gets the
    // vouchers of a reply whose "code" is 1 as integer, in order; any other
    // reply, a failure or the session's end calls `none` (when given).
    static void requestCoupons(AccountSession::Id session, const std::string& money,
                               std::function<void(std::vector<OVCouponsModel>)> listed,
                               std::function<void()> none = nullptr);
    void doCancel();
    void goToGameBox();
    bool shouldAutorotate() const override { return false; }

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::string money_;
    AccountSession::Id session_ = 0;
    std::function<void(const OVCouponsModel&)> couponsBlock_;
    std::vector<OVCouponsModel> dataSource_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::View> couponsView_;
};

} // namespace sdk::gamebox
