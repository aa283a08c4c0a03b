/*
 * Turns a reply dictionary into a voucher model and shows it in a fixed card layout. At program
 * start a factory is registered under the cell's nib name, so a table can make cells by that name.
 * Each cell lays itself out once in awakeFromNib and is then refilled by setModel for whatever row
 * it serves.
 */
#include "sdk/gamebox/menu/OVSuCouponCell.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"

#include <cctype>

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The comma expression runs the registration while this constant is initialised, then yields true.
const bool registered = (Nib::registerNib(OVSuCouponCell::kNib,
                                          [] { return std::vector<std::shared_ptr<View>>{OVSuCouponCell::create()}; }),
                         true);

constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
constexpr Color kAccent{1.0, 127 / 255.0, 0.0, 1};

// Accepts "2" or "used_1" but rejects "", "a.b" and "a/b". The loop variable is unsigned because
// std::isalnum is undefined for negative values, which the bytes of UTF-8 text can give where char
// is signed.
bool namePart(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
    return true;
}

} // namespace

std::shared_ptr<OVSuCouponModel> OVSuCouponModel::fromDictionary(const Value& entry) {
    auto m = std::make_shared<OVSuCouponModel>();
    m->status = listText(entry, "status");
    m->gamename = listText(entry, "gamename");
    m->av_time = listText(entry, "av_time");
    m->use = listText(entry, "use");
    m->coupon_money = listText(entry, "coupon_money");
    m->pay_money = listText(entry, "pay_money");
    return m;
}

std::shared_ptr<OVSuCouponCell> OVSuCouponCell::create() {
    (void)registered;
    auto cell = std::make_shared<OVSuCouponCell>();
    cell->awakeFromNib();
    return cell;
}

// The 81-point card has 6 points above and below, which makes the row height of 93. Clipping lets
// the card's rounded corners cut the square band on its left.
void OVSuCouponCell::awakeFromNib() {
    setFrame({0, 0, 300, kHeight});
    setBackgroundColor(rgb(245, 245, 245));
    auto card = View::create({10, 6, 280, 81});
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(6);
    card->setClipsToBounds(true);
    addSubview(card);
    auto band = View::create({0, 0, 84, 81});
    band->setBackgroundColor(rgb(255, 242, 229));
    card->addSubview(band);
    auto label = [&card](Rect frame, const std::string& name, double size, Color color) {
        auto l = Label::create(frame);
        l->setName("OVSuCouponCell." + name);
        l->setFontSize(size);
        l->setTextColor(color);
        card->addSubview(l);
        return l;
    };
    couponL_ = label({0, 20, 84, 40}, "couponL", 26, kAccent);
    couponL_->setTextAlignment(TextAlignment::Center);
    couponL_->setWeight(FontWeight::Bold);
    nameL_ = label({94, 10, 130, 20}, "nameL", 15, Color::black());
    timeL_ = label({94, 36, 180, 16}, "timeL", 11, rgb(120, 120, 120));
    moneyL_ = label({94, 56, 180, 16}, "moneyL", 11, rgb(120, 120, 120));
    // Added last so that it lies over the texts: it spans x 222 to 276 and overlaps the right ends
    // of the name and time labels.
    stateImageView_ = ImageView::create({222, 4, 54, 54});
    stateImageView_->setName("OVSuCouponCell.stateImageView");
    card->addSubview(stateImageView_);
}

// The status is tested first, so an ended voucher gets the end stamp whatever its `use` holds.
// Otherwise a `use` of "2" gives "OV_suCouponState_2.png".
std::string OVSuCouponCell::stateImageName(const OVSuCouponModel& model) {
    if (model.status == "1") return "OV_suCouponState_end.png";
    if (!namePart(model.use)) return {};
    return "OV_suCouponState_" + model.use + ".png";
}

void OVSuCouponCell::setModel(const OVSuCouponModel& model) {
    model_ = model;
    nameL_->setText(model.gamename);
    timeL_->setText("· 有效期：" + model.av_time);
    moneyL_->setText("· 满" + model.pay_money + "元可用");
    couponL_->setText(model.coupon_money);
    std::string name = stateImageName(model);
    // The image is set even when there is no name: the null clears the stamp a reused cell still
    // has from its previous row.
    stateImageView_->setImage(
        name.empty() ? nullptr
                     : Image::named(NSStringURLEncode::getImagePath(name), NSStringURLEncode::applicationBundlePath()));
}

} // namespace sdk::gamebox
