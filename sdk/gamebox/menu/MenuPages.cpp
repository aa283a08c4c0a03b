#include "sdk/gamebox/menu/MenuPages.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"

namespace sdk::gamebox {

using namespace platform::ui;

void OVMenuPage::loadView() {
    auto root = View::create({0, 0, 300, 300});
    root->setBackgroundColor(Color::white());
    root->setName(title_);
    auto label = Label::create({0, 20, 300, 30});
    label->setText(title_);
    label->setTextAlignment(TextAlignment::Center);
    root->addSubview(label);
    setView(root);
}

void OVSuHomeVC::loadView() {
    OVMenuPage::loadView();
    auto logout = Button::create({100, 80, 100, 36});
    logout->setTitle("退出登录");
    logout->setTitleColor(Color{0.9, 0.2, 0.2, 1});
    logout->setName("logout");
    std::weak_ptr<ViewController> self = weak_from_this();
    logout->setTouchUpInsideTarget([self](Button&) {
        if (auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock())) page->loginOut();
    });
    view()->addSubview(logout);
}

void OVSuHomeVC::loginOut() {
    if (loginOutBlock_) loginOutBlock_();
}

namespace {

const bool registered = [] {
    const char* board = "OVSuspendVC";
    Storyboard::registerController(board, "OVSuHomeVC", [] { return std::make_shared<OVSuHomeVC>(); });
    return true;
}();

} // namespace

} // namespace sdk::gamebox
