/*
 * Builds the card in code at a fixed size and connects its two buttons to the blocks the owner
 * sets. create must put the object into a shared_ptr before it calls awakeFromNib, because the
 * button handlers are made from weak_from_this. A tap goes through doCancel or doGo, which read
 * payError and payStatus at that moment, so the owner may change both until then.
 */
#include "sdk/gamebox/pay/OVPayNoticeView.h"

#include "platform/ui/Storyboard.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {
// The comma operator runs the registration during static initialisation and leaves the constant
// true.
const bool registered = (Nib::registerNib(OVPayNoticeView::kNib,
                                          [] { return std::vector<std::shared_ptr<View>>{OVPayNoticeView::create()}; }),
                         true);
// Dividing by 255.0 keeps the fraction: rgb(255, 102, 0) gives 1, 0.4 and 0.
constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
} // namespace

std::shared_ptr<OVPayNoticeView> OVPayNoticeView::create() {
    (void)registered;
    auto card = std::make_shared<OVPayNoticeView>();
    card->awakeFromNib();
    return card;
}

void OVPayNoticeView::awakeFromNib() {
    setFrame({0, 0, 280, 160});
    setName("OVPayNoticeView");
    setBackgroundColor(Color::white());
    setCornerRadius(5);
    setClipsToBounds(true);
    auto title = Label::create({0, 14, 280, 22});
    title->setText("支付提示");
    title->setFontSize(17);
    title->setBold(true);
    title->setTextAlignment(TextAlignment::Center);
    addSubview(title);
    statusL_ = Label::create({0, 52, 280, 24});
    statusL_->setName("OVPayNoticeView.statusL");
    statusL_->setText("支付中...");
    statusL_->setFontSize(15);
    statusL_->setTextAlignment(TextAlignment::Center);
    addSubview(statusL_);
    // The card holds the buttons and they hold these handlers, so a strong pointer here would form
    // a cycle and the card would never be freed.
    std::weak_ptr<View> weak = weak_from_this();
    auto make = [&](Rect frame, const char* name, const char* text, Color background) {
        auto b = Button::create(frame);
        b->setName(name);
        b->setTitle(text);
        b->setTitleColor(Color::white());
        b->setBackgroundColor(background);
        b->setCornerRadius(4);
        addSubview(b);
        return b;
    };
    // Across the width of 280 the buttons cover 20 to 130 and 150 to 260, which leaves 20 at each
    // side and between them.
    cancel_ = make({20, 104, 110, 38}, "OVPayNoticeView.cancel", "返回游戏", rgb(170, 170, 170));
    go_ = make({150, 104, 110, 38}, "OVPayNoticeView.go", "前往盒子", rgb(255, 102, 0));
    cancel_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVPayNoticeView>(weak.lock())) self->doCancel();
    });
    go_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVPayNoticeView>(weak.lock())) self->doGo();
    });
}

void OVPayNoticeView::doCancel() {
    if (!goToGameBlock_) return;
    // Removal may drop the last other reference to the card. This one keeps payError and payStatus
    // valid while the block reads them by reference.
    auto keep = shared_from_this();
    auto block = goToGameBlock_;
    removeFromSuperview();
    block(payError, payStatus);
}

void OVPayNoticeView::doGo() {
    if (!goToApplyBlock_) return;
    // The copy stays intact if the callback sets another block on the card while it runs.
    auto block = goToApplyBlock_;
    block(payError, payStatus);
}

} // namespace sdk::gamebox
