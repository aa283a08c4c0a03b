#pragma once
// The forgot-password page: the web host's "/appview/User/forgetpwd" (no
// query) in a web view under a shown bar titled "忘记密码". Its back arrow
// pops it without animation and does nothing else. No spinner, no page
// callbacks; every navigation is let through.
//
// Ownership: the controller owns its page view. Threads: main thread only.

#include "platform/ui/WebViewBackend.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <memory>

namespace sdk::gamebox {

class OVForgetPasswordVC : public OVBaseVC {
public:
    static std::shared_ptr<OVForgetPasswordVC> create() { return std::make_shared<OVForgetPasswordVC>(); }

    platform::ui::WebViewBackend* web() const { return web_.get(); }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void popAction() override;

protected:
    void viewDidLoad() override;

private:
    std::unique_ptr<platform::ui::WebViewBackend> web_;
};

} // namespace sdk::gamebox
