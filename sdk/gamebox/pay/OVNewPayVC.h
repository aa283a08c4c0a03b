#pragma once
// The game-box pay centre: opened for one order by the facade, it asks the
// platform for the player's pay ways ("pay/getPayWayios"), shows the product,
// the struck-through amount, the discounted price and the balances, lets the
// player pick a pay way (styles 1 to 6) and a voucher (OVCouponsVC), and
// hands the payment to the pay flows (doPay, a hook until they exist).
//
// Each pay centre keeps its own order and callbacks, so a second entry call
// opens a second centre that reports only to its own caller. The back
// button ends the payment as a failure ("取消充值", "1", amount); the pay
// flows close through closePayCentre and report themselves.
//
// Prices are Decimal texts cut down at two places; coin amounts are
// ⌈yuan × 10⌉ in single precision (Decimal.h).
//
// Ownership: the navigation controller presented on the top window holds
// the centre; request callbacks hold it weakly. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdk::gamebox {

struct OVCouponsModel;

class OVNewPayVC : public OVBaseVC {
public:
    using Success = std::function<void(const std::string& message, const std::string& amount)>;
    using Failed = std::function<void(const std::string& message, const std::string& code, const std::string& amount)>;

    // The order of one pay centre.
    struct Order {
        std::string roleid, ServiceID, money, cpExtend, productName, productDesc;
        std::optional<std::string> realMoney, djqMoney, cid;
        Success success;
        Failed failed;
    };

    static constexpr const char* kBoard = "OVNewPayVC";
    static constexpr const char* kIdentifier = "OVNewPayVC";

    // The entry: a bad amount shows "金额格式异常" and opens nothing; else
    // the floating button hides and a centre opens on the top window.
    static void loadToPayVCWithroleid(const std::string& roleid, const std::string& ServiceID,
                                      const std::string& aliPayMoney, const std::string& cpExtend,
                                      const std::string& productName, const std::string& productDesc,
                                      Success success, Failed faild);
    // Digits and one point at most, at least one digit, at most 8 digits
    // before the point and 4 after it.
    static bool isPayAmount(const std::string& amount);

    static std::shared_ptr<OVNewPayVC> create();

    Order& order() { return order_; }
    const Order& order() const { return order_; }
    float discount() const { return discount_; }
    unsigned payStyle() const { return payStyle_; }
    unsigned firstSelected() const { return firstSelected_; }
    bool isAlipayTwo() const { return isAlipayTwo_; }
    bool isWxpayTwo() const { return isWxpayTwo_; }
    std::shared_ptr<platform::ui::ProgressHUD> hud() const { return hud_; }

    void setPayStyle(unsigned style);
    void setPayViewWithPayStyle(unsigned style, const std::shared_ptr<platform::ui::Button>& currentBtn);
    void initUI();
    void loadData();
    // The voucher button: presents OVCouponsVC with the amount.
    void goToCoupons();
    // A voucher chosen in OVCouponsVC.
    void chooseCoupon(const OVCouponsModel& model);
    // The pay button: the pay flows' hook (nothing but a log line until set).
    void doPay();
    static void setPayFlowHook(std::function<void(OVNewPayVC&)> hook);

    // The back button: the closing steps, then failure("取消充值", "1", amount).
    void popAction() override;
    // The closing steps alone (used by the pay flows).
    void closePayCentre();
    bool shouldAutorotate() const override { return false; }

    // The row of a style 1..6 (its view's height is 0 when hidden), and labels.
    std::shared_ptr<platform::ui::View> row(unsigned style) const;
    std::shared_ptr<platform::ui::Button> rowButton(unsigned style) const;
    std::shared_ptr<platform::ui::Label> realMoneyL() const { return realMoneyL_; }
    std::shared_ptr<platform::ui::Label> discountL() const { return discountL_; }
    std::shared_ptr<platform::ui::Label> moneyL() const { return moneyL_; }
    std::shared_ptr<platform::ui::Label> remainPtbL() const { return remainPtbL_; }
    std::shared_ptr<platform::ui::Label> remainDjqL() const { return remainDjqL_; }
    std::shared_ptr<platform::ui::Button> couponsBtn() const { return couponsBtn_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void handlePayWays(const std::optional<platform::Value>& reply);
    void failureExit();
    void hideHud();
    std::string discountText() const; // "%f" of the discount
    std::string discountLabel() const; // "（%.1f折）"
    void setRowHeight(unsigned style, double height);
    void layoutRows();

    Order order_;
    float discount_ = 1.0f;
    unsigned payStyle_ = 0, firstSelected_ = 0;
    bool isAlipayTwo_ = false, isWxpayTwo_ = false;
    std::weak_ptr<platform::ui::Button> selectedIconBtn_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    std::shared_ptr<platform::ui::Label> productNameL_, moneyL_, realMoneyL_, discountL_, remainPtbL_, remainDjqL_;
    std::shared_ptr<platform::ui::Button> couponsBtn_, payBtn_;
    std::shared_ptr<platform::ui::View> rowsView_;
    std::array<std::shared_ptr<platform::ui::View>, 6> rows_;
    std::array<std::shared_ptr<platform::ui::Button>, 6> rowButtons_;
    std::array<double, 6> rowHeights_{};
};

} // namespace sdk::gamebox
