/*
 * Builds a full-size covering view with a centred box, spinner and label, and finds or removes it
 * again through the view it covers. show() creates and attaches it, hideFor() looks it up by type
 * and name and passes on to hide(). The name doubles as state: hide() changes it, so a HUD that is
 * fading out is no longer found and a new one can be shown meanwhile.
 */
#include "platform/ui/ProgressHUD.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"

namespace platform::ui {

namespace {
constexpr double kBox = 100;
constexpr const char* kName = "progress.hud";
} // namespace

ProgressHUD::ProgressHUD(Rect frame) : View(frame) {
    setName(kName);
    // Centred once, from the given frame: 320x480 puts the box at {110, 190}. The box is not
    // attached here; show() does that.
    box_ = View::create({(frame.width - kBox) * 0.5, (frame.height - kBox) * 0.5, kBox, kBox});
    box_->setBackgroundColor(Color::black(0.8));
    box_->setCornerRadius(8);
    box_->setClipsToBounds(true);
    indicator_ = ActivityIndicatorView::create(ActivityIndicatorView::Style::Large);
    indicator_->setCenter({kBox * 0.5, kBox * 0.5});
    indicator_->startAnimating();
    box_->addSubview(indicator_);
    label_ = Label::create({4, kBox - 26, kBox - 8, 20});
    label_->setTextColor(Color::white());
    label_->setFontSize(14);
    label_->setTextAlignment(TextAlignment::Center);
    box_->addSubview(label_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::show(const std::shared_ptr<View>& view, bool animated) {
    FAIL_IF(!view, nullptr, "no view to show a HUD on");
    // The size is copied from the view's bounds at this moment, with the origin at 0.
    auto hud = std::make_shared<ProgressHUD>(Rect{0, 0, view->bounds().width, view->bounds().height});
    hud->addSubview(hud->box_);
    view->addSubview(hud);
    if (animated) {
        // Set before the animation starts, so that the fade has 0 to start from.
        hud->setAlpha(0);
        Animation::animate(0.3, [hud] { hud->setAlpha(1); });
    }
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::hudFor(const std::shared_ptr<View>& view) {
    if (!view) return nullptr;
    const auto& subviews = view->subviews();
    // Searches from the last subview, which is drawn on top, back to the first.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it); hud && hud->name() == kName) return hud;
    return nullptr;
}

bool ProgressHUD::hideFor(const std::shared_ptr<View>& view, bool animated) {
    auto hud = hudFor(view);
    if (!hud) return false;
    hud->hide(animated);
    return true;
}

void ProgressHUD::setLabelText(const std::string& text) {
    label_->setText(text);
    // With a text the spinner's centre moves up from y = 50 to 40, making room for the label that
    // starts at y = 74.
    indicator_->setCenter({kBox * 0.5, text.empty() ? kBox * 0.5 : kBox * 0.4});
}

void ProgressHUD::setBoxColor(Color color) { box_->setBackgroundColor(color); }

void ProgressHUD::hide(bool animated) {
    setName("progress.hud.hiding"); // no longer found as the view's HUD
    // Holds the HUD through its removal, when the superview's reference goes away. This needs a
    // HUD owned by a shared_ptr, as show() makes it.
    auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
    if (!animated) {
        removeFromSuperview();
        return;
    }
    Animation::animate(0.3, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

} // namespace platform::ui
