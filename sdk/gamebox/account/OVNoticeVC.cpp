/*
 * Puts a notice panel over the current screen and turns a tap on its button into a call to the
 * owner's callback. loadView builds the views, viewDidLoad then locks the text, and a tap runs
 * through doCloseBtnClick to the block. The controller neither fills in the text nor removes
 * itself.
 */
#include "sdk/gamebox/account/OVNoticeVC.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {
const bool registered = (Storyboard::registerController("OVUserShow", "OVNoticeVC",
                                                        [] { return OVNoticeVC::create(); }),
                         true);
} // namespace

std::shared_ptr<OVNoticeVC> OVNoticeVC::create() { return std::make_shared<OVNoticeVC>(); }

void OVNoticeVC::loadView() {
    (void)registered;
    Rect screen = Application::instance().screenBounds();
    auto root = View::create(screen);
    // Clear and not opaque together let the screen underneath show around the panel.
    root->setBackgroundColor(Color::clear());
    root->setOpaque(false);
    auto panel = View::create({0, 0, 300, 300});
    panel->setName("OVNoticeVC.panel");
    panel->setCenter(screen.center());
    panel->setBackgroundColor(Color::white());
    panel->setCornerRadius(8);
    panel->setClipsToBounds(true);
    root->addSubview(panel);
    auto title = Label::create({0, 12, 300, 24});
    title->setText("公告");
    title->setFontSize(18);
    title->setBold(true);
    title->setTextAlignment(TextAlignment::Center);
    panel->addSubview(title);
    auto text = TextView::create({15, 46, 270, 190});
    text->setName("OVNoticeVC.textView");
    text->setFontSize(15);
    panel->addSubview(text);
    // Null until loadView has run, so the view must be loaded before the text can be set.
    textView_ = text;
    auto close = Button::create({100, 250, 100, 36});
    close->setName("OVNoticeVC.close");
    close->setTitle("关闭");
    close->setTitleColor(Color::white());
    close->setBackgroundColor({1.0, 0.4, 0.0, 1});
    close->setCornerRadius(4);
    // A strong pointer would make the controller own itself through its view, button and closure.
    std::weak_ptr<ViewController> weak = weak_from_this();
    close->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVNoticeVC>(weak.lock())) self->doCloseBtnClick();
    });
    panel->addSubview(close);
    setView(root);
}

void OVNoticeVC::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto text = textView()) text->setEditable(false);
}

void OVNoticeVC::doCloseBtnClick() {
    if (!noticeHiddenBlock_) return;
    // The copy also keeps the running closure intact if the block sets a new one.
    auto block = noticeHiddenBlock_; // the owner may drop the controller in it
    block(*this);
}

} // namespace sdk::gamebox
