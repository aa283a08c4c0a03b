#pragma once
// The publisher's test login screen (the "0" channel of DataSDK): a title,
// a name field and a login button on white. A name of 1 to 9 UTF-16 units
// becomes the test user (uid "selfServer" + name, the same nick, the test
// token); an empty or longer name gets an alert and the screen stays.
// "htqxtest" logs in as "qxtest" on channel "400". Main thread only.

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class TextField;
}

namespace sdk {

class RegisController : public platform::ui::ViewController {
public:
    // The token's 9-digit code is the test flow's setting.
    explicit RegisController(std::string tokenCode);

    std::shared_ptr<platform::ui::TextField> loginText() const { return _loginText; }
    // The button's action.
    void login();
    // Dismisses the screen; nothing calls it.
    void retu();
    void touchesBegan(platform::ui::Point screenPoint) override;
    void didReceiveMemoryWarning() {}

    static constexpr const char* kTitle = "母包sdk登录";

protected:
    void viewDidLoad() override;

private:
    void alert(const std::string& message);

    std::string _tokenCode;
    std::shared_ptr<platform::ui::TextField> _loginText;
};

} // namespace sdk
