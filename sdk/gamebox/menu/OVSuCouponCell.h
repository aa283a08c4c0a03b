#pragma once
// The my-vouchers list's rows: `OVSuCouponModel` (one voucher, every field
// the reply key's value as text) and `OVSuCouponCell` (amount, game,
// validity, minimum payment and a state stamp), laid out in code and
// registered as an interface file under its class name. The stamp is
// "OV_suCouponState_end.png" for an ended voucher (status "1"), else
// "OV_suCouponState_<use>.png" from the SDK bundle, where `use` must be
// letters, digits, "-" and "_": any other value names no file and shows no
// stamp, so a server's text never walks out of the bundle ("../").
//
// Ownership: the table holds the cells. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

struct OVSuCouponModel {
    std::string status, gamename, av_time, use, coupon_money, pay_money;
    static std::shared_ptr<OVSuCouponModel> fromDictionary(const platform::Value& entry);
};

class OVSuCouponCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVSuCouponCell";
    static constexpr double kHeight = 93;
    static std::shared_ptr<OVSuCouponCell> create();
    OVSuCouponCell() : TableViewCell(kNib) {}
    void awakeFromNib();

    void setModel(const OVSuCouponModel& model);
    const OVSuCouponModel& model() const { return model_; }
    // The stamp's file name for a voucher; "" when its `use` names none.
    static std::string stateImageName(const OVSuCouponModel& model);

    std::shared_ptr<platform::ui::Label> nameL() const { return nameL_; }
    std::shared_ptr<platform::ui::Label> couponL() const { return couponL_; }
    std::shared_ptr<platform::ui::Label> moneyL() const { return moneyL_; }
    std::shared_ptr<platform::ui::Label> timeL() const { return timeL_; }
    std::shared_ptr<platform::ui::ImageView> stateImageView() const { return stateImageView_; }

private:
    OVSuCouponModel model_;
    std::shared_ptr<platform::ui::Label> nameL_, couponL_, moneyL_, timeL_;
    std::shared_ptr<platform::ui::ImageView> stateImageView_;
};

} // namespace sdk::gamebox
