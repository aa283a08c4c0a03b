#include "sdk/gamebox/account/OVGameOverView.h"

#include "platform/ui/Label.h"

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<OVGameOverView> OVGameOverView::initWithFrame(Rect frame) {
    auto view = std::make_shared<OVGameOverView>(frame);
    view->_initUI();
    return view;
}

void OVGameOverView::_initUI() {
    setBackgroundColor({0, 0, 0, 0.2});
    setOpaque(false);
    auto panel = View::create({0, 0, 300, 300});
    panel->setName("OVGameOverView.panel");
    // The view's centre point in its superview's coordinates, as the panel's
    // centre: the middle of the screen for a view covering it from the origin.
    panel->setCenter(center());
    panel->setBackgroundColor(Color::white());
    panel->setCornerRadius(8);
    panel->setClipsToBounds(true);
    addSubview(panel);
    auto title = Label::create();
    title->setText("防沉迷提示");
    title->setFontSize(18);
    title->setTextColor(Color::black());
    title->sizeToFit();
    Rect fitted = title->frame();
    title->setFrame({150 - fitted.width / 2, 15, fitted.width, fitted.height});
    panel->addSubview(title);
    auto message = Label::create({25, 100, 250, 100});
    message->setNumberOfLines(0);
    message->setTextAlignment(TextAlignment::Center);
    message->setText("根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。");
    message->setFontSize(16);
    message->setTextColor({1, 0, 0, 1});
    panel->addSubview(message);
}

} // namespace sdk::gamebox
