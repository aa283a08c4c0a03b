/*
 * Puts a two-button tab header over the inherited paged list and lets the chosen button decide
 * which path is asked. chooseBtn_ is the state that links them: btnClick changes it and starts the
 * header's refresh, and listPath reads it when a path is needed. The base class does the fetching
 * and paging and keeps the rows, while cellForRow fills cells from them. The tab header therefore
 * has to exist before the table is set up.
 */
#include "sdk/gamebox/menu/OVSuCouponVC.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

const bool registered = (Storyboard::registerController("OVSuspendVC", OVSuCouponVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuCouponVC>(); }),
                         true);

constexpr Color kBackground{245 / 255.0, 245 / 255.0, 245 / 255.0, 1};
const char* const kTitles[] = {"可用代金券", "全部记录"};

// The indicator's frame under a button: its title's width, centred on it.
Rect indicatorFrame(const Button& button, double y) {
    // The x is measured in the button's parent, where the indicator also lies. A title 90 wide in
    // the first button, centred at 75, gives x 30 and width 90.
    double width = button.titleIntrinsicSize().width;
    return {button.center().x - width / 2, y, width, OVSuCouponVC::kIndicatorHeight};
}

} // namespace

void OVSuCouponVC::loadView() {
    (void)registered;
    auto root = View::create({0, 0, 300, listAreaHeight() - 104});
    root->setName("OVSuCouponVC");
    root->setBackgroundColor(kBackground);
    setView(root);
}

void OVSuCouponVC::viewDidLoad() {
    ViewController::viewDidLoad();
    // The header first: the table's frame and its first request read it.
    auto header = midView();
    view()->addSubview(header);
    double top = header->frame().height;
    // The table gets what the tab header leaves of the root view, whose height is also
    // listAreaHeight() less 104. The call starts the first refresh as well, so a tab must be
    // chosen by now.
    setUpTable({0, top, 300, listAreaHeight() - 104 - top}, {OVSuCouponCell::kNib});
    // The table's own settings come after setUpTable, which is what creates it.
    if (auto table = tableView()) {
        table->setName("OVSuCouponVC.tableView");
        table->setBackgroundColor(kBackground);
        table->setRowHeight(OVSuCouponCell::kHeight);
    }
}

// Later calls return the same view, so the chosen tab and the indicator's place are kept.
std::shared_ptr<View> OVSuCouponVC::midView() {
    if (midView_) return midView_;
    midView_ = View::create({0, 0, 300, 40});
    midView_->setName("OVSuCouponVC.midView");
    midView_->setBackgroundColor(Color::white());
    auto line = ImageView::create({0, 39.5, 300, 0.5},
                                  Image::named(NSStringURLEncode::getImagePath("OV_line.png"),
                                               NSStringURLEncode::applicationBundlePath()));
    line->setName("OVSuCouponVC.line");
    line->setAlpha(0.5);
    midView_->addSubview(line);
    // It starts with no width at y 38, the bottom edge of the 40-point header. The loop below
    // gives it the first button's title width.
    auto indicator = View::create({0, 40 - kIndicatorHeight, 0, kIndicatorHeight});
    indicator->setName("OVSuCouponVC.indicator");
    indicator->setBackgroundColor(listAccentColor());
    indicator->setCornerRadius(1);
    indicator->setClipsToBounds(true);
    // The page owns the header and the header its buttons, so a strong reference in their action
    // would form a cycle and keep the page alive.
    std::weak_ptr<OVSuCouponVC> self = std::static_pointer_cast<OVSuCouponVC>(shared_from_this());
    double width = midView_->frame().width / 2, height = midView_->frame().height;
    for (int i = 0; i < 2; ++i) {
        auto button = Button::create({width * i, 0, width, height});
        button->setName(std::string("OVSuCouponVC.tab") + std::to_string(i));
        button->setTag(kFirstTabTag + i);
        button->setTitle(kTitles[i]);
        button->setFontSize(18);
        button->setFontWeight(FontWeight::Medium);
        button->setTitleColor(Color::black());
        button->setTitleColor(listAccentColor(), ControlState::Disabled);
        button->setTouchUpInsideTarget([self](Button& sender) {
            if (auto page = self.lock()) page->btnClick(std::static_pointer_cast<Button>(sender.shared_from_this()));
        });
        midView_->addSubview(button);
        if (i == 0) {
            // Disabling marks the tab as selected: it brings up the accent title set for that
            // state and stops further taps on it.
            button->setEnabled(false);
            chooseBtn_ = button;
            // The title, font size and weight are set before this, because the measured title
            // width depends on them.
            indicator->setFrame(indicatorFrame(*button, indicator->frame().y));
        }
    }
    midView_->addSubview(indicator);
    indicator_ = indicator;
    return midView_;
}

std::shared_ptr<Button> OVSuCouponVC::tabButton(int index) const {
    if (!midView_) return nullptr;
    for (const auto& view : midView_->subviews())
        if (view->tag() == kFirstTabTag + index) return std::dynamic_pointer_cast<Button>(view);
    return nullptr;
}

// A null button or the tab already chosen changes nothing, so no reload is sent. The indicator
// keeps its y and only its x and width move.
void OVSuCouponVC::btnClick(const std::shared_ptr<Button>& button) {
    auto old = chooseBtn_.lock();
    if (!button || button == old) return;
    button->setEnabled(false);
    if (old) old->setEnabled(true);
    // Must come before the refresh below, since listPath takes the path from the chosen button.
    chooseBtn_ = button;
    if (auto indicator = indicator_.lock()) {
        Rect target = indicatorFrame(*button, indicator->frame().y);
        std::weak_ptr<View> weak = indicator;
        Animation::animate(0.25, [weak, target] {
            if (auto bar = weak.lock()) bar->setFrame(target);
        });
    }
    if (auto head = header()) head->beginRefreshing();
}

// Only the first tab's tag selects the coupons path. The second tab, or no chosen button at all,
// gives the log path.
std::string OVSuCouponVC::listPath() const {
    auto chosen = chooseBtn_.lock();
    return chosen && chosen->tag() == kFirstTabTag ? api::kCoupons : api::kCouponsLog;
}

void OVSuCouponVC::addListParameters(Value& form) const { addUserName(form); }

// Returns null when the dequeued cell is missing or of another type. For a row past the end, the
// cell is returned without a new model.
std::shared_ptr<TableViewCell> OVSuCouponVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OVSuCouponCell>(table.dequeueReusableCell(OVSuCouponCell::kNib));
    if (cell)
        if (auto item = itemAt(path.row)) cell->setModel(*item);
    return cell;
}

} // namespace sdk::gamebox
