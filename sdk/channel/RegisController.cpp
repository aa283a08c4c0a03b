/*
 * Builds a login form from fractions of the screen and turns an accepted name into the shared user
 * record. The button calls login(), which checks the text, writes uid, nick and token to
 * sdkuserinfo and only then dismisses the screen. A refused name returns before the record is
 * touched. The outcome is left in that record; nothing here reports it.
 */
#include "sdk/channel/RegisController.h"

#include "engine/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "sdk/channel/sdkuserinfo.h"

namespace sdk {

namespace {

// UTF-16 units of a UTF-8 text: four-byte sequences count two.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (unsigned char c : text) {
        // Continuation bytes (10xxxxxx) add nothing, so "登录" is 6 bytes but 2 units.
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

RegisController::RegisController(std::string tokenCode) : _tokenCode(std::move(tokenCode)) {}

void RegisController::viewDidLoad() {
    using namespace platform::ui;
    const Rect screen = Application::instance().screenBounds();
    const double w = screen.width, h = screen.height;
    view()->setBackgroundColor(Color::white());
    auto title = Label::create({0.25 * w, h / 5, 0.5 * w, h / 10});
    title->setFontSize(23);
    title->setText(kTitle);
    title->setTextAlignment(TextAlignment::Center);
    view()->addSubview(title);
    _loginText = TextField::create({0.25 * w, 2 * h / 5, 0.5 * w, h / 10});
    _loginText->setBorderStyle(BorderStyle::RoundedRect);
    _loginText->setPlaceholder("请输入用户名");
    view()->addSubview(_loginText);
    auto button = Button::create({3 * w / 8, 3 * h / 5, 0.25 * w, h / 10});
    button->setBackgroundColor({0, 1, 0, 1});
    button->setTitle("登录");
    // The handler holds the controller weakly, so the button inside its view does not keep it
    // alive; a tap after its end does nothing.
    std::weak_ptr<ViewController> self = weak_from_this();
    button->addTarget([self](Button&) {
        if (auto controller = self.lock()) static_cast<RegisController&>(*controller).login();
    });
    view()->addSubview(button);
}

void RegisController::alert(const std::string& message) {
    auto alert = platform::ui::AlertController::create("温馨提示", message);
    alert->addAction("好的", platform::ui::AlertController::ActionStyle::Default, {});
    present(alert, true);
}

void RegisController::login() {
    // The field exists only once viewDidLoad has run.
    if (!_loginText) return;
    const std::string name = _loginText->text();
    if (name.empty()) return alert("请输入用户名");
    // An emoji of four bytes takes two units: four emoji and a letter make 9 and pass, five emoji
    // make 10 and are refused.
    if (utf16Length(name) >= 10) return alert("长度不得大于9");
    engine::log("%s", name.c_str());
    sdkuserinfo& user = sdkuserinfo::defaultInstance();
    if (name == "htqxtest") {
        // The field itself is rewritten because the uid below is read from it again, not from
        // `name`: the result is "selfServerqxtest".
        _loginText->setText("qxtest");
        user.setSdkChannelId("400");
    }
    const std::string uid = "selfServer" + _loginText->text();
    user.setSdkChannelUID(uid);
    user.setSdkUserNick(uid);
    user.setSdkToken("selfServer" + _tokenCode);
    dismiss(true);
}

void RegisController::retu() { dismiss(true); }

void RegisController::touchesBegan(platform::ui::Point screenPoint) {
    if (_loginText) _loginText->resignFirstResponder();
    ViewController::touchesBegan(screenPoint);
}

} // namespace sdk
