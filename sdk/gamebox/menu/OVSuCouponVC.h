#pragma once
// The my-vouchers page ("OVSuCouponVC" on the "OVSuspendVC" board): the
// player's vouchers under two tabs in one table, "可用代金券" (tag 100,
// "home/getCoupons") and "全部记录" (tag 101, "home/getCouponsLog"), each a
// menu list with "username". The tab header (300 x 40) shows the selected
// tab as a disabled button with the accent title and slides a 2-point
// indicator under it in 0.25 s; a switch reloads page 1 of the other path.
// As the platform's page does, both tabs share the page number and the rows:
// until the new tab's reply comes the table shows the old tab's rows, and a
// reply is shown under whichever tab is selected when it arrives.
//
// Ownership: whoever presents the page holds it; the page holds its header
// (which owns the buttons and the indicator) and its table.
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/menu/OVSuCouponCell.h"

namespace sdk::gamebox {

class OVSuCouponVC : public OVListPage<OVSuCouponModel> {
public:
    static constexpr const char* kIdentifier = "OVSuCouponVC";
    static constexpr int kFirstTabTag = 100;
    static constexpr double kIndicatorHeight = 2;

    // The tab header, built on first use.
    std::shared_ptr<platform::ui::View> midView();
    std::shared_ptr<platform::ui::View> indicator() const { return indicator_.lock(); }
    std::shared_ptr<platform::ui::Button> chooseBtn() const { return chooseBtn_.lock(); }
    // The tab button of index 0 or 1 (null before the header exists).
    std::shared_ptr<platform::ui::Button> tabButton(int index) const;
    // The tab buttons' action.
    void btnClick(const std::shared_ptr<platform::ui::Button>& button);

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::string listPath() const override;
    void addListParameters(platform::Value& form) const override;

private:
    std::shared_ptr<platform::ui::View> midView_;
    std::weak_ptr<platform::ui::View> indicator_;
    std::weak_ptr<platform::ui::Button> chooseBtn_;
};

} // namespace sdk::gamebox
