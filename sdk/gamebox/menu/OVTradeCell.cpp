/*
 * Builds the trade list's two kinds of row in code and fills the listing row from a reply entry.
 * An entry becomes a model in fromDictionary, setModel copies it into the labels and marks, and
 * layoutSubviews then places the iOS mark from the stored model. The head row holds only a button,
 * whose tap ends in openBoxAppPage. Both cells are registered during static initialisation, so
 * that they can be made by name as if they came from interface files.
 */
#include "sdk/gamebox/menu/OVTradeCell.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemURL.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/ShareVale.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The comma expression runs both registrations and then yields true, so initialising this constant
// is what registers the cells. Each factory returns a single new cell that has been through
// awakeFromNib already.
const bool registered =
    (Nib::registerNib(OVTradeCell::kNib, [] { return std::vector<std::shared_ptr<View>>{OVTradeCell::create()}; }),
     Nib::registerNib(OVSuTradeHeadCell::kNib,
                      [] { return std::vector<std::shared_ptr<View>>{OVSuTradeHeadCell::create()}; }),
     true);

// Channels are given as 0 to 255 and stored as 0 to 1, so 51 becomes 0.2. Alpha is fixed at
// opaque.
constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
constexpr Color kAccent{1.0, 127 / 255.0, 0.0, 1};

// Makes a small rounded badge at the origin; the caller names it, places it and adds it to the
// cell.
std::shared_ptr<Label> mark(const std::string& text, Color colour) {
    auto l = Label::create({0, 0, 18, 16});
    l->setText(text);
    l->setFontSize(9);
    l->setTextColor(Color::white());
    l->setTextAlignment(TextAlignment::Center);
    l->setBackgroundColor(colour);
    l->setCornerRadius(3);
    l->setClipsToBounds(true);
    return l;
}

} // namespace

// devicetype stays text like the other fields: setModel reads it as an integer to choose the
// marks, and layoutSubviews compares the text itself.
std::shared_ptr<OVSuTradeModel> OVSuTradeModel::fromDictionary(const Value& entry) {
    auto m = std::make_shared<OVSuTradeModel>();
    m->tradeId = listText(entry, "tradeId");
    m->prices = listText(entry, "prices");
    m->server = listText(entry, "server");
    m->time = listText(entry, "time");
    m->devicetype = listText(entry, "devicetype");
    m->gamename = listText(entry, "gamename");
    m->title = listText(entry, "title");
    m->pic1 = listText(entry, "pic1");
    return m;
}

// Nothing is returned, so a caller can't tell whether the app or the download page was opened.
void openBoxAppPage(const std::string& key) {
    (void)registered;
    // The key goes in as it comes: the link is handed to the opener, never
    // to a shell.
    std::string link = std::string(api::kBoxScheme) + key;
    if (SystemURL::canOpenURL(link)) {
        SystemURL::openURL(link);
        return;
    }
    SystemURL::openURL(boxDownloadPage() + "?ag=" + platform::description(ShareVale::sharedInstance().chanelid()));
}

std::shared_ptr<OVTradeCell> OVTradeCell::create() {
    auto cell = std::make_shared<OVTradeCell>();
    cell->awakeFromNib();
    return cell;
}

// Runs once per cell, from create, and before setModel, which uses the views made here without a
// null check. A second run would add another set of views over the first.
void OVTradeCell::awakeFromNib() {
    setFrame({0, 0, 300, kHeight});
    setBackgroundColor(Color::white());
    // Adds the label to the cell and also returns it, so that the caller can keep it in a member
    // for setModel to fill.
    auto label = [this](Rect frame, const std::string& name, double size, Color color) {
        auto l = Label::create(frame);
        l->setName("OVTradeCell." + name);
        l->setFontSize(size);
        l->setTextColor(color);
        addSubview(l);
        return l;
    };
    gameIcon_ = ImageView::create({10, 12, 60, 60});
    gameIcon_->setName("OVTradeCell.gameIcon");
    gameIcon_->setBackgroundColor(rgb(238, 238, 238));
    gameIcon_->setCornerRadius(6);
    gameIcon_->setClipsToBounds(true);
    addSubview(gameIcon_);
    nameL_ = label({80, 10, 130, 20}, "nameL", 15, Color::black());
    moneyL_ = label({210, 10, 80, 20}, "moneyL", 16, kAccent);
    moneyL_->setTextAlignment(TextAlignment::Right);
    serverL_ = label({80, 34, 210, 16}, "serverL", 12, rgb(120, 120, 120));
    titleL_ = label({80, 54, 210, 34}, "titleL", 13, rgb(51, 51, 51));
    titleL_->setNumberOfLines(2);
    timeL_ = label({110, 96, 180, 16}, "timeL", 11, rgb(150, 150, 150));
    timeL_->setTextAlignment(TextAlignment::Right);
    anIcon_ = mark("安", rgb(61, 190, 110));
    anIcon_->setName("OVTradeCell.anIcon");
    anIcon_->setFrame({10, 96, 18, 16});
    addSubview(anIcon_);
    iosIcon_ = mark("iOS", rgb(90, 90, 90));
    iosIcon_->setName("OVTradeCell.iosIcon");
    // The Android mark covers x 10 to 28, so the default of 30 leaves a gap of 2 points between
    // the two.
    iosIcon_->setFrame({iosIconLeft_, 96, 18, 16});
    addSubview(iosIcon_);
    // A hairline on the row's lower edge, from y 124.5 to 125.
    auto rule = View::create({0, kHeight - 0.5, 300, 0.5});
    rule->setBackgroundColor(rgb(230, 230, 230));
    addSubview(rule);
}

void OVTradeCell::setModel(const OVSuTradeModel& model) {
    // Stored first because layoutSubviews, called at the end, reads the device type from model_
    // and not from the argument.
    model_ = model;
    // An empty picture address leaves the picture the cell showed before.
    if (!model.pic1.empty()) WebImageLoader::setImage(gameIcon_, model.pic1);
    timeL_->setText("上架时间：" + model.time);
    moneyL_->setText("¥" + model.prices);
    nameL_->setText(model.gamename);
    serverL_->setText("区服：" + model.server);
    titleL_->setText(model.title);
    // Picks the marks by device: 0 shows Android alone, 1 iOS alone and 2 both. Each case sets
    // both marks, since a cell used again may still show those of its previous listing.
    switch (codes::asIntegerText(model.devicetype)) {
    case 0:
        anIcon_->setHidden(false);
        iosIcon_->setHidden(true);
        break;
    case 1:
        anIcon_->setHidden(true);
        iosIcon_->setHidden(false);
        break;
    case 2:
        anIcon_->setHidden(false);
        iosIcon_->setHidden(false);
        break;
    default:
        break; // other values leave the marks as they were
    }
    // Called directly so that the iOS mark moves together with the change of model.
    layoutSubviews();
}

void OVTradeCell::layoutSubviews() {
    // With "1" the Android mark is hidden and the iOS mark takes its place at the left; otherwise
    // it keeps its own place to the right.
    iosIconLeft_ = model_.devicetype == "1" ? 10 : 30;
    Rect frame = iosIcon_->frame();
    frame.x = iosIconLeft_;
    iosIcon_->setFrame(frame);
}

std::shared_ptr<OVSuTradeHeadCell> OVSuTradeHeadCell::create() {
    auto cell = std::make_shared<OVSuTradeHeadCell>();
    cell->awakeFromNib();
    return cell;
}

void OVSuTradeHeadCell::awakeFromNib() {
    setFrame({0, 0, 300, kHeight});
    setBackgroundColor(rgb(245, 245, 245));
    // Leaves a margin of 10 on every side of the 300 by 82 row: 10 + 280 + 10 across and 10 + 62 +
    // 10 down.
    button_ = Button::create({10, 10, 280, 62});
    button_->setName("OVSuTradeHeadCell.button");
    button_->setTitle("进入交易市场  >");
    button_->setTitleColor(Color::white());
    button_->setFontSize(17);
    button_->setFontWeight(FontWeight::Medium);
    button_->setBackgroundColor(kAccent);
    button_->setCornerRadius(8);
    button_->setClipsToBounds(true);
    // This yields a usable pointer only once a shared_ptr owns the cell, which is why the set-up
    // runs from create and not from the constructor. Held weakly, the cell isn't kept alive by its
    // own button.
    std::weak_ptr<View> weak = weak_from_this();
    button_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVSuTradeHeadCell>(weak.lock())) self->btnClick();
    });
    addSubview(button_);
}

void OVSuTradeHeadCell::btnClick() { openBoxAppPage(api::kTradeMode); }

} // namespace sdk::gamebox
